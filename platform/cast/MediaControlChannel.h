/*
 * Lets an owner control media on a receiver and hear the outcome later. A request returns its id
 * at once; the result arrives through didReceiveTextMessage(), which updates the stored status
 * before it calls the delegate. The delegate is held weakly, so someone else must keep it alive.
 */
#pragma once
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "platform/base/Error.h"
#include "platform/cast/CastChannel.h"
#include "platform/cast/MediaInformation.h"

namespace platform::cast {

class MediaControlChannel;

// The callbacks have empty bodies, so a delegate overrides just those it needs.
class MediaControlChannelDelegate {
 public:
  virtual ~MediaControlChannelDelegate() = default;
  virtual void mediaControlChannelDidCompleteLoad(MediaControlChannel& /*channel*/, long /*mediaSessionID*/) {}
  virtual void mediaControlChannelDidFailToLoad(MediaControlChannel& /*channel*/, const base::ErrorPtr& /*error*/) {}
  virtual void mediaControlChannelDidUpdateStatus(MediaControlChannel& /*channel*/) {}
  virtual void mediaControlChannelDidUpdateMetadata(MediaControlChannel& /*channel*/) {}
};

// The media namespace: load, seek and the receiver's media status.
// Requests answer their request id, 0 when nothing was sent.
class MediaControlChannel : public CastChannel {
 public:
  MediaControlChannel();
  void setDelegate(std::weak_ptr<MediaControlChannelDelegate> delegate) { delegate_ = std::move(delegate); }

  long loadMedia(const MediaInformation& information, bool autoplay);
  long loadMedia(const MediaInformation& information, bool autoplay, double playPosition);
  long seekToTimeInterval(double position);
  long requestStatus();
  // Null until a first status arrives and again after the receiver reports an empty list.
  std::shared_ptr<const MediaStatus> mediaStatus() const { return mediaStatus_; }

  void didReceiveTextMessage(const std::string& message) override;

 private:
  long send(nlohmann::json& request);
  long load(const MediaInformation& information, bool autoplay, const double* position);

  std::weak_ptr<MediaControlChannelDelegate> delegate_;
  std::shared_ptr<MediaStatus> mediaStatus_;
  // Request id of the latest load still waiting for its answer, 0 when there is none.
  long pendingLoad_ = 0;
};

}  // namespace platform::cast
