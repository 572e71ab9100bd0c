/*
 * Decodes ads and their renditions from JSON, picks the rendition to play and decides which
 * address it is fetched from. Ad::parse builds an AdMediaResource per element of the media array;
 * playedResource chooses one, and mediaResourceUrl asks it for src. A rendition starts with its
 * delivered address, and updateWithTokenizedData can later add a signed one, which src prefers
 * until it expires. The rendition's accessors lock a non-recursive mutex, so code already holding
 * it must not call another of them.
 */
#include "pipeline/Ad.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pipeline/RecordReads.h"
#include "platform/base/Clock.h"

namespace lumidor {

namespace reads = RecordReads;
using platform::base::Any;

namespace {

// Compares whole entries exactly, case included; an absent list holds nothing.
bool holds(const std::optional<std::vector<std::string>>& list, const std::string& word) {
  return list && std::find(list->begin(), list->end(), word) != list->end();
}

// Keeps "no text" (nullopt) apart from a list: "hls,mp4" gives the two entries "hls" and "mp4".
std::optional<std::vector<std::string>> commaWords(const JSON& value) {
  auto text = reads::text(value);
  if (!text) return std::nullopt;
  return reads::splitAtCommas(*text);
}

Any anyOf(const std::optional<double>& n) { return n ? Any(*n) : Any(); }
Any anyOf(const std::optional<std::string>& t) { return t ? Any(*t) : Any(); }

}  // namespace

void AdMediaResource::parse(const JSON& j) {
  // Held for the whole decode so that no accessor reads a half-filled record. The signed address
  // and its expiry are not read from this JSON and stay as they were.
  std::lock_guard lock(mutex_);
  originSrc_ = reads::text(j["src"]);
  // A text other than "GENERIC_PROVIDER" sets unknown, while a missing one keeps the earlier
  // value.
  if (auto provider = reads::text(j["provider"])) {
    provider_ = *provider == "GENERIC_PROVIDER" ? Provider::generic : Provider::unknown;
  }
  protocolStack_ = commaWords(j["protocolStack"]);
  mediaProfiles_ = commaWords(j["profiles"]);
  capabilities_ = reads::text(j["capabilities"]);
  other_ = reads::text(j["other"]);
  streamProtocol_ = reads::text(j["protocol"]);
  dialect_ = reads::text(j["dialect"]);
  oTag_ = reads::text(j["oTag"]);
  duration_ = reads::number(j["duration"]);
  offset_ = reads::number(j["offset"]);
  signOauth_ = reads::flag(j["signOauth"]);
}

AdMediaResource::Provider AdMediaResource::provider() const {
  std::lock_guard lock(mutex_);
  return provider_;
}
AdMediaResource::Texts AdMediaResource::protocolStack() const {
  std::lock_guard lock(mutex_);
  return protocolStack_;
}
AdMediaResource::Texts AdMediaResource::mediaProfiles() const {
  std::lock_guard lock(mutex_);
  return mediaProfiles_;
}
std::optional<std::string> AdMediaResource::streamProtocol() const {
  std::lock_guard lock(mutex_);
  return streamProtocol_;
}
std::optional<bool> AdMediaResource::signOauth() const {
  std::lock_guard lock(mutex_);
  return signOauth_;
}
std::optional<std::string> AdMediaResource::tokenizedSrc() const {
  std::lock_guard lock(mutex_);
  return tokenizedSrc_;
}
std::optional<double> AdMediaResource::expiresAt() const {
  std::lock_guard lock(mutex_);
  return expiresAt_;
}
std::string AdMediaResource::description() const { return "SRC: " + originSrc(); }

Any AdMediaResource::capabilities() const {
  std::lock_guard lock(mutex_);
  return anyOf(capabilities_);
}
void AdMediaResource::setCapabilities(Any capabilities) {
  std::lock_guard lock(mutex_);
  // A value that is not a text clears the field instead of being converted.
  capabilities_ = capabilities.isString() ? std::optional<std::string>(*capabilities.getString()) : std::nullopt;
}
Any AdMediaResource::duration() const {
  std::lock_guard lock(mutex_);
  return anyOf(duration_);
}
void AdMediaResource::setDuration(Any duration) {
  std::lock_guard lock(mutex_);
  duration_ = duration.isNumber() ? std::optional<double>(duration.doubleValue()) : std::nullopt;
}
bool AdMediaResource::needsTokenization() const {
  std::lock_guard lock(mutex_);
  // An absent flag counts as no signing needed.
  return signOauth_.value_or(false);
}
Any AdMediaResource::offset() const {
  std::lock_guard lock(mutex_);
  return anyOf(offset_);
}
void AdMediaResource::setOffset(Any offset) {
  std::lock_guard lock(mutex_);
  offset_ = offset.isNumber() ? std::optional<double>(offset.doubleValue()) : std::nullopt;
}
std::string AdMediaResource::originSrc() const {
  std::lock_guard lock(mutex_);
  return originSrc_.value_or("");
}
void AdMediaResource::setOriginSrc(std::string originSrc) {
  std::lock_guard lock(mutex_);
  originSrc_ = std::move(originSrc);
}
// Leaves the signed address alone, so src() goes on returning that one until it expires.
void AdMediaResource::setSrc(std::string src) { setOriginSrc(std::move(src)); }

// The caller must already hold mutex_. isExpired and src share this check under their own lock,
// because locking again here would deadlock.
bool AdMediaResource::isExpiredLocked() const {
  if (!expiresAt_) return false;
  // The expiry is in milliseconds and the clock in seconds: 1700000000000 becomes 1700000000, and
  // the address has expired only once the clock is past that second, not at it.
  return *expiresAt_ / 1000.0 < platform::base::Clock::currentDate().timeIntervalSince1970();
}
bool AdMediaResource::isExpired() const {
  std::lock_guard lock(mutex_);
  return isExpiredLocked();
}
std::string AdMediaResource::src() const {
  std::lock_guard lock(mutex_);
  // A signed address without an expiry is used for as long as it is set, since isExpiredLocked is
  // then false.
  if (tokenizedSrc_ && !isExpiredLocked()) return *tokenizedSrc_;
  return originSrc_.value_or("");
}
bool AdMediaResource::isHls() const {
  std::lock_guard lock(mutex_);
  return holds(protocolStack_, "hls") || holds(protocolStack_, "mp4");
}
bool AdMediaResource::isMobileMedia() const {
  std::lock_guard lock(mutex_);
  return holds(mediaProfiles_, "mobile-device") || holds(mediaProfiles_, "tablet");
}
void AdMediaResource::updateWithTokenizedData(const Any& data) {
  const platform::base::Dictionary* d = data.getDictionary();
  if (!d) return;
  std::lock_guard lock(mutex_);
  if (const Any* url = d->find("url"); url && url->isString()) tokenizedSrc_ = *url->getString();
  // The two entries are taken independently, so a url without a usable expiry keeps the earlier
  // expiry. Booleans are turned away by name because a plain number test may let them through.
  if (const Any* expires = d->find("expiresAt"); expires && expires->isNumber() && !expires->isBool()) {
    expiresAt_ = expires->doubleValue();
  }
}

void Ad::parse(const JSON& j) {
  bannerImages = reads::texts(j["bannerImages"]);
  id = j["id"].intValue();
  activeFrom = reads::number(j["activeFrom"]);
  activeTo = reads::number(j["activeTo"]);
  // The text's content does not matter, since videoclip is the only kind; without a text the field
  // is left as it was.
  if (reads::text(j["type"])) type = AdType::videoclip;
  // A missing duration becomes 0, which makes hasEndedOn true from second 1 on.
  duration = reads::integer(j["duration"]).value_or(0);
  isBannerClickable = j["bannerClickable"].boolValue();
  // An ad can be skipped unless the data says otherwise.
  isSkippable = reads::flag(j["skippableAd"]).value_or(true);
  // Without an array the field is left alone; on a fresh record it stays unset and playedResource
  // returns null.
  if (auto elements = j["mediaResources"].array()) {
    std::vector<std::shared_ptr<AdMediaResource>> resources;
    for (const auto& element : *elements) {
      auto resource = std::make_shared<AdMediaResource>();
      resource->parse(element);
      resources.push_back(std::move(resource));
    }
    mediaResources = std::move(resources);
  }
}

std::shared_ptr<AdMediaResource> Ad::playedResource() const {
  if (!mediaResources) return nullptr;
  for (const auto& resource : *mediaResources) {
    if (!resource) continue;
    const auto stack = resource->protocolStack();
    // All three conditions must hold, and the first match in delivered order wins, so the order of
    // the array matters.
    if (holds(stack, "hls") && holds(stack, "mp4") && holds(resource->mediaProfiles(), profile)) return resource;
  }
  return nullptr;
}

std::string Ad::mediaResourceUrl() const {
  const auto resource = playedResource();
  return resource ? resource->src() : "";
}

bool Ad::hasEndedOn(double position) const {
  // A position that is not a finite whole number of seconds in range (the
  // screen's clock before playback starts) is no position: not ended.
  if (!std::isfinite(position) || std::fabs(position) >= 9.2e18) return false;
  // The cast drops the fraction: with a duration of 30, position 30.9 gives 30 and the ad still
  // runs, while 31.0 ends it. The range check above keeps the cast within 64 bits, outside which
  // its result is undefined.
  return duration < static_cast<std::int64_t>(position);
}

}  // namespace lumidor
