/*
 * Stores the answer to a URL as a record and decides from its headers how long it stays fresh. A
 * caller finds or creates the record by the URL's digest, then update fills it and derives
 * `expires` from max-age; refreshExpiry later renews that date from the stored header alone.
 * isExpired judges the date, and conditionalHeaders turns the stored validators into request
 * headers. Nothing here saves, so the caller must save the context after a change.
 */
#include "middleware/rest/CachedURLResponse.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include "core/Console.h"
#include "core/String+MD5.h"
#include "platform/base/Clock.h"
#include "platform/records/ManagedObjectContext.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Clock;
namespace records = platform::records;

namespace {
double now() { return Clock::currentDate().timeIntervalSince1970(); }

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}
}  // namespace

void CachedURLResponse::registerEntityClass() {
  static std::once_flag once;
  // One call registers all three entity classes, whichever class asks first; call_once lets
  // several threads ask at the same time.
  std::call_once(once, [] {
    ManagedObject::registerClass<CachedURLResponse>(kEntityName);
    ManagedObject::registerClass<ResourceMeta>(ResourceMeta::kEntityName);
    ManagedObject::registerClass<ResourcesExpirations>(ResourcesExpirations::kEntityName);
  });
}
void ResourceMeta::registerEntityClass() { CachedURLResponse::registerEntityClass(); }
void ResourcesExpirations::registerEntityClass() { CachedURLResponse::registerEntityClass(); }

std::optional<std::int64_t> CachedURLResponse::parseMaxAge(const std::string& cacheControl) {
  static constexpr std::string_view kKey = "max-age=";
  // For "public, max-age=300" the key is found at 8, the digits run from 16 to 19 and the result
  // is 300. A key with no digit after it, as in "max-age=-1", is passed over and the search goes
  // on one character later.
  for (size_t at = cacheControl.find(kKey); at != std::string::npos; at = cacheControl.find(kKey, at + 1)) {
    const size_t begin = at + kKey.size();
    size_t end = begin;
    while (end < cacheControl.size() && std::isdigit(static_cast<unsigned char>(cacheControl[end]))) ++end;
    if (end == begin) continue;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(cacheControl.data() + begin, cacheControl.data() + end, value);
    // A number too large for 64 bits ends the search at once; later max-age entries are not tried.
    if (ec != std::errc() || ptr != cacheControl.data() + end) return std::nullopt;
    return value;
  }
  consolePrint("Could not find max-age in cacheControl: " + cacheControl);
  return std::nullopt;
}

void CachedURLResponse::update(const platform::net::URLRequest& request, const platform::net::HTTPURLResponse& response,
                               const platform::net::Data& body) {
  // The clock is read once, so `expires` is exactly `timestamp` plus max-age: an answer stored at
  // 1000 with max-age=300 expires at 1300.
  const double t = now();
  setValue(Any(body), "data");
  if (!request.url().empty()) {
    const std::string url = request.url().absoluteString();
    setValue(Any(url), "url");
    setValue(Any(md5(url)), "urlHash");
  } else {
    // Both fields are cleared together, so the digest never belongs to a URL the record no longer
    // holds.
    setValue(Any(), "url");
    setValue(Any(), "urlHash");
  }
  // Type and encoding are overwritten with null when the answer lacks them, unlike the header
  // fields below, which keep their old values.
  setValue(response.MIMEType() ? Any(*response.MIMEType()) : Any(), "mimeType");
  setValue(response.textEncodingName() ? Any(*response.textEncodingName()) : Any(), "encoding");
  setValue(Any(t), "timestamp");

  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : response.allHeaderFields()) headers[lower(name)] = value;
  if (auto it = headers.find("cache-control"); it != headers.end()) {
    setValue(Any(it->second), "cacheControl");
    // When no max-age can be read, `expires` keeps its earlier value; a new record then has none
    // and counts as expired.
    if (auto maxAge = parseMaxAge(it->second)) setValue(Any(t + static_cast<double>(*maxAge)), "expires");
  }
  if (auto it = headers.find("last-modified"); it != headers.end()) setValue(Any(it->second), "lastModified");
  if (auto it = headers.find("etag"); it != headers.end()) setValue(Any(it->second), "eTag");
}

void CachedURLResponse::refreshExpiry() {
  auto control = cacheControl();
  if (!control) return;
  // Counts from now, not from `timestamp`, which stays as it was. A record with max-age=300
  // renewed at 5000 is fresh until 5300.
  if (auto maxAge = parseMaxAge(*control)) setValue(Any(now() + static_cast<double>(*maxAge)), "expires");
}

bool CachedURLResponse::isExpired() const { return isExpired(expires()); }

bool CachedURLResponse::isExpired(std::optional<double> expires) {
  if (!expires || *expires <= 0) return true;
  // The comparison is strict, so a record is still fresh at the very second it expires.
  return *expires < now();
}

std::optional<CachedURLResponse::Stamp> CachedURLResponse::storedStamp(const std::string& urlHash, Context& context) {
  registerEntityClass();
  records::FetchRequest request(kEntityName);
  request.predicate = urlHashPredicate(urlHash);
  request.fetchLimit = 1;
  // Only the two numbers are requested, so a freshness check does not load a possibly large body.
  auto rows = context.fetchStoredValues(request, {"timestamp", "expires"});
  if (!rows || rows->empty()) return std::nullopt;
  const auto& row = rows->front();
  // A missing or non-numeric value becomes nothing, and isExpired treats an absent `expires` as
  // expired. A row without dates thus still gives a Stamp, unlike a missing row.
  auto number = [&row](const char* key) -> std::optional<double> {
    const Any* value = row.find(key);
    return value && value->isNumber() ? std::optional<double>(value->doubleValue()) : std::nullopt;
  };
  return Stamp{number("timestamp"), number("expires")};
}

std::optional<std::map<std::string, std::string>> CachedURLResponse::conditionalHeaders() const {
  // One validator at most is sent; the etag is used only when no last-modified value is stored.
  if (auto value = lastModified()) return std::map<std::string, std::string>{{"If-Modified-Since", *value}};
  if (auto value = eTag()) return std::map<std::string, std::string>{{"If-None-Match", *value}};
  return std::nullopt;
}

records::Predicate CachedURLResponse::urlHashPredicate(const std::string& urlHash) {
  return records::Predicate::equal("urlHash", Any(urlHash));
}

std::optional<std::vector<std::shared_ptr<CachedURLResponse>>> CachedURLResponse::fetch(
    const std::optional<Predicate>& predicate, std::optional<std::size_t> limit, Context& context) {
  registerEntityClass();
  records::FetchRequest request(kEntityName);
  request.predicate = predicate;
  if (limit) request.fetchLimit = *limit;
  platform::ErrorPtr error;
  auto objects = context.executeFetchRequest(request, &error);
  if (!objects) {
    consolePrint("Failed to execute fetch request. Error: " + (error ? error->localizedDescription() : std::string()));
    return std::nullopt;
  }
  std::vector<std::shared_ptr<CachedURLResponse>> out;
  out.reserve(objects->size());
  for (const auto& object : *objects) {
    auto record = std::dynamic_pointer_cast<CachedURLResponse>(object);
    // A single record of another class fails the whole fetch, without a console line.
    if (!record) return std::nullopt;
    out.push_back(std::move(record));
  }
  return out;
}

std::shared_ptr<CachedURLResponse> CachedURLResponse::find(const Predicate& predicate, Context& context) {
  auto list = fetch(predicate, 1, context);
  if (!list || list->empty()) return nullptr;
  return list->front();
}

std::shared_ptr<CachedURLResponse> CachedURLResponse::findOrCreate(const Predicate& predicate, Context& context) {
  // find answers null for a failed fetch as well as for no match, so a new record is inserted in
  // both cases.
  if (auto found = find(predicate, context)) return found;
  consolePrint("Resource not found. Will create fresh one.");
  registerEntityClass();
  // The new record does not carry the predicate's values. Until update sets `urlHash`, a lookup by
  // digest will not find it, and a second call would insert another.
  return context.insertNewObject<CachedURLResponse>(kEntityName);
}

}  // namespace lumidor
