/*
 * Holds one stream description parsed from JSON and decides which address to give out: the signed
 * one while it is valid, otherwise the raw one. parse fills the fields and turns comma-separated
 * words into bit sets, which isHls and isMobileMedia test with masks. updateWithTokenizedData
 * later adds the signed address and its expiry, which src, isExpired and values consult. Each
 * public method that touches the fields takes the same mutex, so parsing, signing and reading may
 * happen on different threads.
 */
#include "pipeline/MediaResourceResponseData.h"

#include "core/Console.h"
#include "pipeline/RecordReads.h"
#include "platform/base/Clock.h"

namespace lumidor {

namespace reads = RecordReads;
using platform::base::Any;

namespace {
// Joins the bits of all listed words; a word not in the table sets bit 1 instead of being lost.
// With the protocol table, "http,hls" gives 2 | 4 = 6 and "hls,foo" gives 4 | 1 = 5.
std::int8_t bitsOf(const std::string& text, const std::vector<std::pair<const char*, std::int8_t>>& words) {
  std::int8_t bits = 0;
  for (const auto& word : reads::splitAtCommas(text)) {
    std::int8_t bit = 1;
    for (const auto& [name, value] : words) {
      if (word == name) bit = value;
    }
    // The operator works in int, hence the cast back. A full protocol set is 63, which fits; a bit
    // of 128 would not fit in int8_t.
    bits = static_cast<std::int8_t>(bits | bit);
  }
  return bits;
}
Any anyOf(const std::optional<double>& v) { return v ? Any(*v) : Any(); }
Any anyOf(const std::optional<std::string>& v) { return v ? Any(*v) : Any(); }
}  // namespace

// These numbers must agree with the MediaResourceProtocolStack constants that isHls uses as its
// mask.
std::int8_t MediaResourceResponseData::protocolStackOf(const std::string& text) {
  return bitsOf(text, {{"http", 2}, {"hls", 4}, {"dvbc", 8}, {"mcast", 16}, {"mp4", 32}});
}

// Likewise tied to the MediaResourceDeviceProfile constants in isMobileMedia.
std::int8_t MediaResourceResponseData::profilesOf(const std::string& text) {
  return bitsOf(text, {{"pc-web", 2}, {"mobile-device", 4}, {"stb", 8}, {"tablet", 16}});
}

// An absent text or number field is reset to nullopt, but provider, protocolStack and profiles
// keep their earlier value when their key gives no text. The signed address and its expiry are not
// touched.
void MediaResourceResponseData::parse(const JSON& j) {
  std::lock_guard lock(mutex_);
  backedSrc_ = reads::text(j["src"]);
  if (auto p = reads::text(j["provider"])) {
    provider_ = *p == "GENERIC_PROVIDER" ? MediaResourceProviderGeneric : MediaResourceProviderUnknown;
  }
  if (auto p = reads::text(j["protocolStack"])) protocolStack_ = protocolStackOf(*p);
  if (auto p = reads::text(j["profiles"])) profiles_ = profilesOf(*p);
  capabilities_ = reads::text(j["capabilities"]);
  other_ = reads::text(j["other"]);
  duration_ = reads::number(j["duration"]);
  offset_ = reads::number(j["offset"]);
  protocol_ = reads::text(j["protocol"]);
  dialect_ = reads::text(j["dialect"]);
  oTag_ = reads::text(j["oTag"]);
  signOauth_ = j["signOauth"].boolValue();
}

// Each getter returns by value, and the copy is made before the guard releases the lock, so
// callers never hold a reference into guarded fields. The member argument may be an expression,
// such as anyOf(duration_), which is then also evaluated under the lock.
#define LOCKED_READ(Type, name, member)                   \
  Type MediaResourceResponseData::name() const {          \
    std::lock_guard lock(mutex_);                         \
    return member;                                        \
  }
LOCKED_READ(std::optional<std::string>, backedSrc, backedSrc_)
LOCKED_READ(std::optional<std::int8_t>, provider, provider_)
LOCKED_READ(std::optional<std::int8_t>, protocolStack, protocolStack_)
LOCKED_READ(std::optional<std::int8_t>, profiles, profiles_)
LOCKED_READ(std::optional<std::string>, other, other_)
LOCKED_READ(std::optional<std::string>, protocol, protocol_)
LOCKED_READ(std::optional<std::string>, dialect, dialect_)
LOCKED_READ(std::optional<std::string>, oTag, oTag_)
LOCKED_READ(bool, signOauth, signOauth_)
LOCKED_READ(bool, needsTokenization, signOauth_)
LOCKED_READ(std::optional<double>, expiresAt, expiresAt_)
LOCKED_READ(std::optional<std::string>, tokenizedSrc, tokenizedSrc_)
LOCKED_READ(Any, capabilities, anyOf(capabilities_))
LOCKED_READ(Any, duration, anyOf(duration_))
LOCKED_READ(Any, offset, anyOf(offset_))
#undef LOCKED_READ

void MediaResourceResponseData::setCapabilities(Any capabilities) {
  std::lock_guard lock(mutex_);
  capabilities_ = capabilities.isNull() ? std::nullopt : std::optional<std::string>(capabilities.stringValue());
}
// A value that is not a number clears the duration rather than leaving the old one; setOffset does
// the same.
void MediaResourceResponseData::setDuration(Any duration) {
  std::lock_guard lock(mutex_);
  duration_ = duration.isNumber() ? std::optional<double>(duration.doubleValue()) : std::nullopt;
}
void MediaResourceResponseData::setOffset(Any offset) {
  std::lock_guard lock(mutex_);
  offset_ = offset.isNumber() ? std::optional<double>(offset.doubleValue()) : std::nullopt;
}

// The caller must already hold mutex_. Without an expiry the answer is true, so an unsigned
// resource counts as expired.
bool MediaResourceResponseData::isExpiredLocked() const {
  if (!expiresAt_) return true;
  // The expiry is in milliseconds and the clock in seconds: 1700000000000 becomes 1700000000. The
  // comparison is strict, so the address still holds at exactly that second.
  return *expiresAt_ / 1000.0 < platform::base::Clock::currentDate().timeIntervalSince1970();
}

bool MediaResourceResponseData::isExpired() const {
  std::lock_guard lock(mutex_);
  return isExpiredLocked();
}

// Checked on each call, so the same resource goes back to its raw address once the signature runs
// out. With neither address the result is an empty string.
std::string MediaResourceResponseData::src() const {
  std::lock_guard lock(mutex_);
  if (tokenizedSrc_ && !isExpiredLocked()) return *tokenizedSrc_;
  return backedSrc_.value_or("");
}

// Replaces only the raw address; a signed one that still holds keeps winning in src().
void MediaResourceResponseData::setSrc(std::string src) {
  std::lock_guard lock(mutex_);
  backedSrc_ = std::move(src);
}

// MP4 counts as well: "mp4" is stored as 32 and matches, while "http,mcast" is 18 and does not. An
// unknown protocol stack gives false.
bool MediaResourceResponseData::isHls() const {
  std::lock_guard lock(mutex_);
  return protocolStack_ && (*protocolStack_ & (MediaResourceProtocolStackHls | MediaResourceProtocolStackMp4));
}

bool MediaResourceResponseData::isMobileMedia() const {
  std::lock_guard lock(mutex_);
  // A resource for the phone or the tablet profile serves this device, the
  // older road's rule and the channel filter's.
  constexpr int mobile = MediaResourceDeviceProfileMobileDevice | MediaResourceDeviceProfileTablet;
  // For "stb,tablet" the stored 24 shares bit 16 with the mask 20, so the result is true; "pc-web"
  // is 2 and gives false.
  return profiles_ && (*profiles_ & mobile) != 0;
}

void MediaResourceResponseData::updateWithTokenizedData(const Any& answer) {
  // An empty stand-by dictionary lets an answer of another type take the same failure path as one
  // with missing keys.
  static const platform::base::Dictionary none;
  const platform::base::Dictionary& data = answer.getDictionary() ? *answer.getDictionary() : none;
  const Any* url = data.find("url");
  const Any* expiresAt = data.find("expiresAt");
  // Checked before anything is stored, so a bad answer leaves an earlier signed address and its
  // expiry in place.
  if (!url || !url->isString() || !expiresAt || !(expiresAt->isInt() || expiresAt->isDouble())) {
    consolePrint("Failed to parse tokenized info.");
    return;
  }
  std::lock_guard lock(mutex_);
  // Address and expiry change under one lock, so a reader cannot pair the new address with the old
  // expiry.
  tokenizedSrc_ = *url->getString();
  expiresAt_ = expiresAt->doubleValue();
}

// Copies all fields under a single lock, so they belong together; separate getter calls could
// straddle a parse. Unlike src(), it leaves a missing address as nullopt.
MediaResourceResponseData::Values MediaResourceResponseData::values() const {
  std::lock_guard lock(mutex_);
  Values v;
  v.src = tokenizedSrc_ && !isExpiredLocked() ? tokenizedSrc_ : backedSrc_;
  v.provider = provider_;
  v.protocolStack = protocolStack_;
  v.profiles = profiles_;
  v.capabilities = capabilities_;
  v.other = other_;
  v.duration = duration_;
  v.offset = offset_;
  v.protocol = protocol_;
  v.dialect = dialect_;
  v.oTag = oTag_;
  v.signOauth = signOauth_;
  return v;
}

}  // namespace lumidor
