#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/ChannelChange.h"
#include "pipeline/MediaResourceResponseData.h"
#include "pipeline/Parsable.h"

namespace lumidor {

// A channel's kind, bits over an 8-bit raw value, from the "type" word.
struct ChannelTypeOptions {
  static constexpr std::int8_t unknown = 1, audio = 2, mosaic = 4, video = 8;
  static std::int8_t fromWord(const std::string& word);
};

// One channel of the newer road's channel list, as the middleware sends it;
// the channels store attaches the user's change of it and marks it hidden.
class ChannelResponseData : public ParsableRecord<ChannelResponseData> {
 public:
  using Streams = std::vector<std::shared_ptr<MediaResourceResponseData>>;

  std::int64_t id = -1;
  std::string uid = "-1";
  std::optional<std::string> name;
  std::optional<std::int64_t> number;
  std::int8_t type = ChannelTypeOptions::unknown;
  bool isHd = false;
  bool isBroadcasting = false;
  std::optional<double> activated;
  std::optional<double> deactivated;
  bool isProgramRecordable = false;
  bool hasTimeshift = false;
  bool hasPauseAndResume = false;
  bool isInstantRecordable = false;
  bool hasVoidEpgPopup = false;
  std::optional<std::int64_t> ageRating;
  std::optional<std::string> icon;
  std::optional<std::string> poster;
  bool isLocalRecordable = false;
  std::optional<double> previewDuration;
  std::optional<Streams> streams;
  std::optional<Streams> pipStreams;
  std::shared_ptr<ChannelChange> userChanges;
  // Set by the channels store for the channels the profile hides under
  // parental control.
  bool isHidden = false;

  void parse(const JSON& json) override;
};

using ChannelResponseDataPtr = std::shared_ptr<ChannelResponseData>;

}  // namespace lumidor
