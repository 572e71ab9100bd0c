/*
 * Starts GET requests on a URL session and builds form-encoded POST requests, which are returned
 * for the caller to send. getBody reduces the session's answer to body, status and error text,
 * while get hands the caller's completion straight to the session. For a form, queryComponents
 * flattens nested values into encoded pairs and queryString joins them into the body.
 */
#include "core/Networking.h"

#include <algorithm>

#include "platform/base/Error.h"
#include "platform/net/PercentEncoding.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::net::URL;
using platform::net::URLRequest;

namespace {

// Only the unreserved characters stay: a value holding "&", "=" or "+" must
// reach the form decoder unchanged, which the wider URL-host set would break.
std::string encode(std::string_view text) { return platform::net::encodeUnreserved(text); }

// Booleans are tested first so that they go out as 1 or 0, whatever their general text form is.
std::string textForm(const Any& value) {
  if (const bool* b = value.getBool()) return *b ? "1" : "0";
  return value.stringValue();
}

}  // namespace

Networking::Networking() : session(platform::net::URLSession::sharedSession()) {}

// A null session is replaced by the shared one, because getBody and get use the member without
// testing it.
Networking::Networking(platform::net::URLSessionPtr s)
    : session(s ? std::move(s) : platform::net::URLSession::sharedSession()) {}

void Networking::getBody(const std::string& address, CachePolicy cachePolicy, RawCompletion completion) const {
  auto url = URL::parse(address);
  // Text without a scheme, such as "guide/list", is refused here too. The completion then runs
  // before getBody returns, on the caller's own thread.
  if (!url || url->scheme().empty()) {
    // Callers pass well-formed addresses; a bad one answers like a load that
    // found no server rather than crashing.
    if (completion) completion(std::nullopt, -1, std::string("unsupported URL"));
    return;
  }
  URLRequest request(*url, cachePolicy);
  request.setValue("application/json", "Content-Type");
  auto task = session->dataTaskWithRequest(
      std::move(request), [completion = std::move(completion)](std::optional<platform::net::Data> data,
                                                               platform::net::HTTPURLResponsePtr response,
                                                               platform::ErrorPtr error) {
        if (!completion) return;
        // Status 0 marks an answer that is not HTTP: no status to give.
        int status = (response && response->statusCode() > 0) ? response->statusCode() : -1;
        // The presence of data decides, not the status: a 404 with a body arrives as data with
        // status 404 and no error text, so callers must check the status themselves.
        if (data) {
          completion(std::move(data), status, std::nullopt);
        } else {
          std::optional<std::string> text;
          if (error) text = error->localizedDescription();
          completion(std::nullopt, status, std::move(text));
        }
      });
  // A new task is suspended; without this call nothing is sent and the completion never runs.
  task->resume();
}

void Networking::get(const URL& url, platform::net::URLSession::DataTaskCompletion completion) const {
  URLRequest request(url);
  request.setValue("application/json", "Content-Type");
  auto task = session->dataTaskWithRequest(std::move(request), std::move(completion));
  task->resume();
}

URLRequest Networking::formPostRequest(const URL& url, const std::vector<std::pair<std::string, std::string>>& parameters) {
  Dictionary dictionary;
  // The pairs lose their order here, and a key listed twice keeps only its later value.
  for (const auto& [key, value] : parameters) dictionary.set(key, Any(value));
  return formPostRequest(url, dictionary);
}

URLRequest Networking::formPostRequest(const URL& url, const Dictionary& parameters) {
  URLRequest request(url);
  request.setHTTPMethod("POST");
  request.setValue("application/x-www-form-urlencoded", "Content-Type");
  request.setHTTPBody(queryString(parameters));
  return request;
}

std::string Networking::queryString(const Dictionary& parameters) {
  std::vector<std::string> keys = parameters.keys();
  // Sorting makes the top-level order predictable: b=2 and a=1 give "a=1&b=2". Entries of a nested
  // dictionary keep that dictionary's own iteration order.
  std::sort(keys.begin(), keys.end());
  std::string out;
  for (const auto& key : keys) {
    for (const auto& [k, v] : queryComponents(key, parameters[key])) {
      if (!out.empty()) out += '&';
      out += k;
      out += '=';
      out += v;
    }
  }
  return out;
}

// Recurses until it reaches plain values, growing the key on the way. Key "f" with {"ids": [3,
// true]} becomes "f[ids]", then "f[ids][]" for each element, giving the values 3 and 1. An empty
// dictionary or array yields no pair, so its key is absent from the body.
std::vector<std::pair<std::string, std::string>> Networking::queryComponents(const std::string& key, const Any& value) {
  std::vector<std::pair<std::string, std::string>> out;
  if (const Dictionary* d = value.getDictionary()) {
    for (const auto& [entryKey, entryValue] : *d) {
      auto nested = queryComponents(key + "[" + entryKey + "]", entryValue);
      out.insert(out.end(), nested.begin(), nested.end());
    }
  } else if (const auto* a = value.getArray()) {
    for (const auto& element : *a) {
      auto nested = queryComponents(key + "[]", element);
      out.insert(out.end(), nested.begin(), nested.end());
    }
  } else {
    // Keys are encoded only here, once complete, so "f[]" goes out as "f%5B%5D"; encoding at each
    // level would escape the percent signs again.
    out.emplace_back(encode(key), encode(textForm(value)));
  }
  return out;
}

}  // namespace lumidor
