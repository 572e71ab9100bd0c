/*
 * Turns a JSON description of a stream into a record and decides which address is played. Mapping
 * first collects the raw values, then derives the protocol and device flags from them. After
 * signing, updateWithTokenizedData stores the signed address with its expiry, and src compares
 * that expiry with the app's clock on every call, falling back to the stored address once it has
 * passed.
 */
#include "middleware/records/KLMediaResource.h"

#include <set>

#include "middleware/rest/KLJSONMapper.h"
#include "platform/base/Clock.h"

namespace lumidor {

using platform::base::Any;

namespace {

// The comma-separated words of a text, blanks kept; "" gives none.
std::vector<std::string> splitAtCommas(const std::string& text) {
  // Words are not trimmed: "a,,b" gives "a", "" and "b", while "a, b" gives "a" and " b", which
  // would not equal "b".
  std::vector<std::string> words;
  if (text.empty()) return words;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    words.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return words;
}

}  // namespace

std::shared_ptr<KLMediaResource> KLMediaResource::initWithDictionary(const Any& dictionary,
                                                                     platform::base::ErrorPtr* error) {
  auto resource = std::make_shared<KLMediaResource>();
  // The mapper fills this plain holder instead of the record, because the flags need the complete
  // protocol and profile texts, and a failed mapping then leaves no half-filled record.
  struct Raw {
    Any src, protocol, profiles, capabilities, offset, duration, signOauth;
  } raw;
  using Field = KLJSONField<Raw>;
  static const std::vector<Field> fields = {
      {"src", "src", KLJSONKind::Text, [](Raw& r, const Any& v) { r.src = v; }, nullptr},
      {"protocol", "protocolStack", KLJSONKind::Text, [](Raw& r, const Any& v) { r.protocol = v; }, nullptr,
       KLJSONMapper::emptyTextRule},
      {"profiles", "profiles", KLJSONKind::Text, [](Raw& r, const Any& v) { r.profiles = v; }, nullptr},
      {"capabilities", "capabilities", KLJSONKind::Text, [](Raw& r, const Any& v) { r.capabilities = v; }, nullptr},
      {"offset", "offset", KLJSONKind::Number, [](Raw& r, const Any& v) { r.offset = v; }, nullptr},
      // The length in milliseconds: the film player's bar shows it.
      {"duration", "duration", KLJSONKind::Number, [](Raw& r, const Any& v) { r.duration = v; }, nullptr},
      {"needsTokenization", "signOauth", KLJSONKind::Boolean, [](Raw& r, const Any& v) { r.signOauth = v; },
       nullptr},
  };
  if (!KLJSONMapper::map(dictionary, raw, fields, error)) return nullptr;

  const std::string src = raw.src.isString() ? *raw.src.getString() : std::string();
  const std::string protocol = raw.protocol.isString() ? *raw.protocol.getString() : std::string();
  std::vector<std::string> profiles = splitAtCommas(raw.profiles.isString() ? *raw.profiles.getString() : "");
  bool hls = false;
  // One matching word is enough: "dash,hls" sets the flag. The comparison is exact, so "HLS" does
  // not count.
  for (const auto& word : splitAtCommas(protocol)) hls = hls || word == "hls" || word == "mp4";
  bool mobile = false;
  for (const auto& profile : profiles) mobile = mobile || profile == "mobile-device" || profile == "tablet";

  std::lock_guard lock(resource->mutex_);
  resource->src_ = src;
  resource->protocol_ = protocol;
  resource->profiles_ = std::move(profiles);
  resource->capabilities_ = raw.capabilities;
  resource->offset_ = raw.offset;
  resource->duration_ = raw.duration;
  resource->needsTokenization_ = raw.signOauth.boolValue();
  resource->isHls_ = hls;
  resource->isMobileMedia_ = mobile;
  return resource;
}

namespace {

// Expects the caller to hold the record's lock. The expiry is in milliseconds and the clock in
// seconds: 1700000000000 becomes 1700000000, which counts as expired only once now is greater, not
// at the equal second. No expiry counts as expired.
bool expiredAt(const std::optional<double>& expiresAt) {
  if (!expiresAt) return true;
  const double now = platform::base::Clock::currentDate().timeIntervalSince1970();
  return *expiresAt / 1000.0 < now;
}

}  // namespace

std::string KLMediaResource::src() const {
  std::lock_guard lock(mutex_);
  // Uses the helper, not isExpired, because that method would lock the same non-recursive mutex
  // again. A signed address without an expiry is not used.
  if (!expiredAt(expiresAt_) && tokenizedSrc_) return *tokenizedSrc_;
  return src_;
}

bool KLMediaResource::isExpired() const {
  std::lock_guard lock(mutex_);
  return expiredAt(expiresAt_);
}

void KLMediaResource::updateWithTokenizedData(const Any& data) {
  const platform::base::Dictionary* d = data.getDictionary();
  std::optional<std::string> url;
  std::optional<double> expires;
  if (d) {
    // An entry of the wrong type counts as missing: an "expiresAt" sent as text clears the expiry,
    // and src then returns the stored address.
    if (const Any* u = d->find("url"); u && u->isString()) url = *u->getString();
    if (const Any* e = d->find("expiresAt"); e && e->isNumber()) expires = e->doubleValue();
  }
  // Both fields change under one lock, so src cannot pair a new address with an old expiry.
  std::lock_guard lock(mutex_);
  tokenizedSrc_ = std::move(url);
  expiresAt_ = expires;
}

std::optional<std::vector<std::shared_ptr<KLMediaResource>>> KLMediaResource::arrayOfModelsFromArray(
    const Any& array, platform::base::ErrorPtr* error) {
  // Has to come before the array check, which would otherwise report a missing list as invalid
  // data.
  if (array.isNull()) return std::nullopt;
  const platform::base::Array* elements = array.getArray();
  if (!elements) {
    platform::base::setError(error, platform::base::Error::make(kKLJSONMapperErrorDomain,
                                                                KLJSONMapperErrorInvalidData,
                                                                "Invalid JSON data: expected an array of media resources."));
    return std::nullopt;
  }
  std::vector<std::shared_ptr<KLMediaResource>> resources;
  resources.reserve(elements->size());
  for (const Any& element : *elements) {
    auto resource = initWithDictionary(element, error);
    // One unreadable element discards the whole list, unlike
    // KLFilmRecordsSupport::mediaResourcesFromJSON, which skips it.
    if (!resource) return std::nullopt;
    resources.push_back(std::move(resource));
  }
  return resources;
}

}  // namespace lumidor
