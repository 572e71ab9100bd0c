#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/KLChannelProtocol.h"
#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLMediaResource;

// A live channel as the operator publishes it for a region, mapped from one
// element of the channel list. Only `id` and `ageRating` change after the
// record is made (they have a lock); every other value is set once by the
// mapping, before the record is shared, and only read afterwards.
class KLChannelInfo : public KLChannelProtocol {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  // The channel types of "type".
  enum : std::uint64_t { KLChannelTypeUnknown = 0, KLChannelTypeVideo = 1, KLChannelTypeAudio = 2, KLChannelTypeMosaic = 3 };

  KLChannelInfo() = default;
  // nullptr, and the mapper's error, when the dictionary cannot be mapped.
  static std::shared_ptr<KLChannelInfo> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);
  // "video" 1, "audio" 2, "mosaic" 3 (exact case); anything else, and no value, 0.
  static std::uint64_t channelTypeFromText(const Any* value);

  Any id() const;
  void setId(Any id);
  const Text& uid() const { return uid_; }
  const Text& name() const { return name_; }
  const Text& shortName() const { return shortName_; }
  const Any& number() const { return number_; }
  std::int64_t activated() const { return activated_; }
  std::int64_t deactivated() const { return deactivated_; }
  bool broadcasting() const { return broadcasting_; }
  bool pauseAndResume() const { return pauseAndResume_; }
  bool voidEpgPopup() const { return voidEpgPopup_; }
  bool localRecordable() const { return localRecordable_; }
  std::int64_t previewDuration() const { return previewDuration_; }
  std::uint64_t type() const { return type_; }
  // nullopt when the answer had no "icon" key; "" for null, "" and "null".
  const Text& iconUrl() const { return iconUrl_; }
  bool hd() const { return hd_; }
  bool timeshift() const { return timeshift_; }
  bool isTimeshiftEnabled() const { return isTimeshiftEnabled_; }
  bool isInstantRecordable() const { return isInstantRecordable_; }
  bool isProgramRecordable() const { return isProgramRecordable_; }
  std::int64_t ageRating() const;
  void setAgeRating(std::int64_t ageRating);
  const Text& poster() const { return poster_; }
  const std::vector<std::shared_ptr<KLMediaResource>>& mediaResources() const { return mediaResources_; }
  const Text& audioLanguage() const { return audioLanguage_; }
  const Text& subtitleLanguage() const { return subtitleLanguage_; }

  // KLChannelProtocol. The protocol's setter leaves the id as it is.
  Any channelId() const override { return id(); }
  void setChannelId(Any) override {}
  Text channelName() const override { return name_; }
  Text channelIconUrl() const override { return iconUrl_; }
  Any channelNumber() const override { return number_; }
  Text channelAudioLanguage() const override { return audioLanguage_; }
  Text channelSubtitleLanguage() const override { return subtitleLanguage_; }
  bool isMosaic() const override { return type_ == KLChannelTypeMosaic; }

  // "[KLChannelInfo] id: %@, name: %@".
  std::string description() const;

 private:
  friend struct KLChannelInfoMapping;

  mutable std::mutex mutex_;
  Any id_;
  std::int64_t ageRating_ = 0;

  Text uid_, name_, shortName_;
  Any number_;
  std::int64_t activated_ = 0, deactivated_ = 0, previewDuration_ = 0;
  bool broadcasting_ = false, pauseAndResume_ = false, voidEpgPopup_ = false, localRecordable_ = false;
  std::uint64_t type_ = 0;
  Text iconUrl_;
  bool hd_ = false, timeshift_ = false, isTimeshiftEnabled_ = false, isInstantRecordable_ = false,
       isProgramRecordable_ = false;
  Text poster_;
  std::vector<std::shared_ptr<KLMediaResource>> mediaResources_;
  Text audioLanguage_, subtitleLanguage_;
};

using KLChannelInfoPtr = std::shared_ptr<KLChannelInfo>;
// Channel id → channel, the shape of the channel answers.
using KLChannelInfoMap = std::map<std::int64_t, KLChannelInfoPtr>;

}  // namespace lumidor
