#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Parsable.h"
#include "model/KLMediaResourceProtocol.h"

namespace lumidor {

// One playable rendition of an ad. The player reads and signs it through
// the media-resource interface, from any thread, so its fields are kept
// under the record's lock.
class AdMediaResource : public KLMediaResourceProtocol {
 public:
  enum class Provider { generic, unknown };
  using Texts = std::optional<std::vector<std::string>>;

  // Reads "src" (through setSrc), "provider" (only when a text),
  // "protocolStack" and "profiles" (texts cut at ","), "capabilities",
  // "other", "protocol", "dialect", "oTag", "duration", "offset" and
  // "signOauth"; a missing key clears its field.
  void parse(const JSON& json);

  Provider provider() const;
  Texts protocolStack() const;
  Texts mediaProfiles() const;
  std::optional<std::string> streamProtocol() const;
  std::optional<bool> signOauth() const;
  std::optional<std::string> tokenizedSrc() const;
  std::optional<double> expiresAt() const;
  // "SRC: " and the delivered address.
  std::string description() const;

  // ---- KLMediaResourceProtocol ----
  Any capabilities() const override;
  void setCapabilities(Any capabilities) override;
  Any duration() const override;
  void setDuration(Any duration) override;
  bool needsTokenization() const override;  // signOauth is YES
  void setNeedsTokenization(bool) override {}
  Any offset() const override;
  void setOffset(Any offset) override;
  std::string originSrc() const override;
  void setOriginSrc(std::string originSrc) override;
  // The signed address while it holds, else the delivered one.
  std::string src() const override;
  void setSrc(std::string src) override;  // the delivered address
  // Only a set expiry that lies before now has run out.
  bool isExpired() const override;
  bool isHls() const override;          // "hls", else "mp4", in the stack
  bool isMobileMedia() const override;  // "mobile-device" or "tablet"
  // A text under "url" and a number under "expiresAt" are taken; a
  // missing or mistyped entry leaves its field.
  void updateWithTokenizedData(const platform::base::Any& data) override;

 private:
  bool isExpiredLocked() const;

  mutable std::mutex mutex_;
  std::optional<std::string> originSrc_;
  Provider provider_ = Provider::unknown;
  Texts protocolStack_, mediaProfiles_;
  std::optional<std::string> capabilities_, other_;
  std::optional<double> duration_, offset_;
  std::optional<std::string> streamProtocol_, dialect_, oTag_;
  std::optional<bool> signOauth_;
  std::optional<std::string> tokenizedSrc_;
  std::optional<double> expiresAt_;
};

// One advertisement with its validity window and renditions. Filled by
// parse before it is handed on and only read afterwards.
class Ad : public ParsableRecord<Ad> {
 public:
  enum class AdType { videoclip };

  std::string profile = "mobile-device";  // what a played rendition must suit
  std::optional<std::vector<std::string>> bannerImages;
  std::int64_t id = -1;
  std::optional<double> activeFrom, activeTo;  // milliseconds since 1970
  std::optional<AdType> type;
  std::int64_t duration = 0;  // seconds
  bool isBannerClickable = false;
  std::optional<std::string> clicableTarget;
  std::optional<std::vector<std::shared_ptr<AdMediaResource>>> mediaResources;
  bool isSkippable = true;

  void parse(const JSON& json) override;
  // The first rendition whose stack holds both "hls" and "mp4" and whose
  // profiles hold `profile`: the one an ad plays; null when none does.
  std::shared_ptr<AdMediaResource> playedResource() const;
  // The played rendition's src; "" when none is playable.
  std::string mediaResourceUrl() const;
  // Over once the whole seconds of the position pass the duration.
  bool hasEndedOn(double position) const;
  std::string description() const { return std::to_string(id); }
};

}  // namespace lumidor
