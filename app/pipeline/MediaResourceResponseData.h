#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pipeline/Parsable.h"
#include "model/KLMediaResourceProtocol.h"

namespace lumidor {

// Device profiles a resource serves (bits over a signed 8-bit value).
enum MediaResourceDeviceProfileOptions : std::int8_t {
  MediaResourceDeviceProfileUnknown = 1,
  MediaResourceDeviceProfilePcWeb = 2,
  MediaResourceDeviceProfileMobileDevice = 4,
  MediaResourceDeviceProfileStb = 8,
  MediaResourceDeviceProfileTablet = 16,
};
// Stream protocols of a resource.
enum MediaResourceProtocolStackOptions : std::int8_t {
  MediaResourceProtocolStackUnknown = 1,
  MediaResourceProtocolStackHttp = 2,
  MediaResourceProtocolStackHls = 4,
  MediaResourceProtocolStackDvbc = 8,
  MediaResourceProtocolStackMcast = 16,
  MediaResourceProtocolStackMp4 = 32,
};
enum MediaResourceProvider : std::int8_t { MediaResourceProviderUnknown = 1, MediaResourceProviderGeneric = 2 };

// One stream of a channel or a film on the newer road, as the middleware
// describes it. Filled once by parse; the signature (tokenizedSrc,
// expiresAt) and the setters of the media-resource interface may change it
// afterwards from any thread, so every value is kept under the record's lock.
class MediaResourceResponseData : public ParsableRecord<MediaResourceResponseData>, public KLMediaResourceProtocol {
 public:
  // "src", "provider" (exactly "GENERIC_PROVIDER" generic, any other text
  // unknown), "protocolStack" and "profiles" (comma lists of exact words,
  // an unknown word the unknown bit), "capabilities", "other", "duration",
  // "offset", "protocol", "dialect", "oTag", "signOauth".
  void parse(const JSON& json) override;

  // The comma-list rules.
  static std::int8_t protocolStackOf(const std::string& text);
  static std::int8_t profilesOf(const std::string& text);

  std::optional<std::string> backedSrc() const;
  std::optional<std::int8_t> provider() const;
  std::optional<std::int8_t> protocolStack() const;
  std::optional<std::int8_t> profiles() const;
  std::optional<std::string> other() const;
  std::optional<std::string> protocol() const;
  std::optional<std::string> dialect() const;
  std::optional<std::string> oTag() const;
  bool signOauth() const;
  std::optional<double> expiresAt() const;
  std::optional<std::string> tokenizedSrc() const;

  // ---- KLMediaResourceProtocol ----
  Any capabilities() const override;
  void setCapabilities(Any capabilities) override;
  Any duration() const override;
  void setDuration(Any duration) override;
  bool needsTokenization() const override;  // signOauth
  void setNeedsTokenization(bool) override {}
  Any offset() const override;
  void setOffset(Any offset) override;
  // The signed address while it holds, else the raw one.
  std::string originSrc() const override { return src(); }
  void setOriginSrc(std::string) override {}
  std::string src() const override;
  void setSrc(std::string src) override;  // the raw address
  bool isExpired() const override;
  bool isHls() const override;         // hls or mp4
  bool isMobileMedia() const override;  // mobile-device or tablet
  // "url" (a text) and "expiresAt" (a number); an answer without both
  // changes nothing and prints "Failed to parse tokenized info.".
  void updateWithTokenizedData(const platform::base::Any& data) override;

  // The values a stored copy of the resource takes, read in one go: the
  // address as src() chooses it, the rest as their accessors answer.
  struct Values {
    std::optional<std::string> src;
    std::optional<std::int8_t> provider, protocolStack, profiles;
    std::optional<std::string> capabilities, other;
    std::optional<double> duration, offset;
    std::optional<std::string> protocol, dialect, oTag;
    bool signOauth = false;
  };
  Values values() const;

 private:
  bool isExpiredLocked() const;

  mutable std::mutex mutex_;
  std::optional<std::string> backedSrc_;
  std::optional<std::int8_t> provider_, protocolStack_, profiles_;
  std::optional<std::string> capabilities_, other_;
  std::optional<double> duration_, offset_;
  std::optional<std::string> protocol_, dialect_, oTag_;
  bool signOauth_ = false;
  std::optional<double> expiresAt_;
  std::optional<std::string> tokenizedSrc_;
};

}  // namespace lumidor
