#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Any.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"

namespace lumidor {

// Plain requests outside the middleware's signed road: unsigned GETs whose
// body the caller decodes, and form-encoded POSTs the caller sends itself.
// Each caller makes one per request; nothing changes after it is made, so it
// needs no lock. Completions run on the shared session's delegate queue.
class Networking {
 public:
  using Data = platform::net::Data;
  using CachePolicy = platform::net::URLRequest::CachePolicy;
  // Body bytes, status code (-1 without an HTTP answer), error text.
  using RawCompletion = std::function<void(std::optional<Data> body, int statusCode, std::optional<std::string> errorText)>;

  Networking();
  explicit Networking(platform::net::URLSessionPtr session);

  // The platform's shared session, held strongly.
  const platform::net::URLSessionPtr session;

  // Unsigned GET of `address` with Content-Type "application/json". The
  // completion gets, once: with a body (whatever the status) the decoded list
  // (or none), the status and no error text; without one no list, the status
  // and the error's localised description. An address that makes no URL
  // answers at once with no list, -1 and an error text.
  template <class T>
  void getJSON(const std::string& address, std::function<std::optional<std::vector<T>>(const Data&)> decode,
               CachePolicy cachePolicy,
               std::function<void(std::optional<std::vector<T>>, int, std::optional<std::string>)> completion) const {
    getBody(address, cachePolicy,
            [decode = std::move(decode), completion = std::move(completion)](
                std::optional<Data> body, int status, std::optional<std::string> errorText) {
              if (!completion) return;
              if (body) {
                completion(decode ? decode(*body) : std::nullopt, status, std::nullopt);
              } else {
                completion(std::nullopt, status, std::move(errorText));
              }
            });
  }

  // The core of getJSON: the body as it came, undecoded.
  void getBody(const std::string& address, CachePolicy cachePolicy, RawCompletion completion) const;

  // A GET with Content-Type "application/json" and the default cache policy;
  // the data task's three values go to the completion unchanged.
  void get(const platform::net::URL& url, platform::net::URLSession::DataTaskCompletion completion) const;

  // A POST (not sent, not signed) with Content-Type
  // "application/x-www-form-urlencoded" and the parameters as its body.
  static platform::net::URLRequest formPostRequest(const platform::net::URL& url,
                                                   const std::vector<std::pair<std::string, std::string>>& parameters);
  static platform::net::URLRequest formPostRequest(const platform::net::URL& url,
                                                   const platform::base::Dictionary& parameters);

  // The form text: keys in ascending byte order, each key's pairs as
  // queryComponents gives them, written key=value and joined by "&".
  static std::string queryString(const platform::base::Dictionary& parameters);
  // Encoded pairs of one key: a dictionary gives key[entry] pairs, a list
  // key[] pairs, anything else one pair of its text form.
  static std::vector<std::pair<std::string, std::string>> queryComponents(const std::string& key,
                                                                          const platform::base::Any& value);
};

}  // namespace lumidor
