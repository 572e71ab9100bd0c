#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLChannelTimeshiftInfo;
class KLContentMediaProtocol;
class KLMovie;
class KLRecording;
class KLUserReminder;

// What the middleware's records ask of the managers that keep the
// subscriber's channels, recordings, reminders, films and purchases. Those
// managers stand on the records, so they install the answers when the
// program starts; an answer not installed knows nothing (no channel, no
// recording, not bought).
class KLRecordLookups {
 public:
  using ErrorPtr = platform::base::ErrorPtr;
  using Any = platform::base::Any;
  using PurchaseStatusSource = std::function<std::uint64_t(const KLContentMediaProtocol& media)>;

  struct Answers {
    // Channels: whether the channel records programmes; whether it is
    // parentally locked (nothing, with the error, when there is no such channel).
    std::function<bool(const Any& channelId)> channelIsProgramRecordable;
    std::function<std::optional<bool>(const Any& channelId, ErrorPtr* error)> channelIsParentalLocked;
    std::function<std::shared_ptr<KLChannelTimeshiftInfo>(const Any& channelId)> timeshiftInfoForChannel;
    std::function<std::shared_ptr<KLRecording>(const std::string& recordingId)> recordingById;
    std::function<std::shared_ptr<KLRecording>(const Any& programId)> recordingByProgramId;
    std::function<std::shared_ptr<KLUserReminder>(const Any& programId)> reminderByProgramId;
    std::function<std::shared_ptr<KLMovie>(const std::string& movieId, ErrorPtr* error)> movieById;
    std::function<std::uint64_t(const std::string& contentId)> purchaseStatusForContentId;
    // One store's answer for a content's media, asked for each media in turn.
    std::function<PurchaseStatusSource()> contentMediaPurchaseStatus;
  };

  // Installed while the program starts, read afterwards from any thread.
  static Answers& installed();
};

}  // namespace lumidor
