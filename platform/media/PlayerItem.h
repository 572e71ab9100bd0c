#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/media/AccessLog.h"
#include "platform/media/KeyValueObservable.h"
#include "platform/media/MediaSelectionGroup.h"
#include "platform/media/Time.h"
#include "platform/media/URLAsset.h"
#include "platform/ui/Geometry.h"

namespace platform::net {
class URL;
}

namespace platform::media {

class Player;

// What a player plays: an asset, its status and its own position on the
// timeline (an engine's position when a real engine plays the asset; the
// scripted model's below otherwise). An item stays Unknown until a player takes it as its current
// item; it turns ReadyToPlay (or Failed) on the main thread once the asset's
// keys are loaded, as the stream's script says. Observable keys: "status"
// (an integer), "playbackBufferEmpty" and "playbackLikelyToKeepUp" (flags:
// a stall empties the buffer until playback can go on), each notified on
// change. Notifications, posted on the main thread
// through the default notification centre with the item as the object:
// AVPlayerItemDidPlayToEndTimeNotification,
// AVPlayerItemFailedToPlayToEndTimeNotification (the error under
// AVPlayerItemFailedToPlayToEndTimeErrorKey), AVPlayerItemPlaybackStalledNotification.
// Main thread only.
class PlayerItem : public KeyValueObservable, public std::enable_shared_from_this<PlayerItem> {
 public:
  enum class Status { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

  static std::shared_ptr<PlayerItem> playerItemWithAsset(URLAssetPtr asset);
  static std::shared_ptr<PlayerItem> playerItemWithURL(const net::URL& url);
  ~PlayerItem() override;

  const URLAssetPtr& asset() const { return asset_; }
  Status status() const { return status_; }
  // Set when the status is Failed.
  const base::ErrorPtr& error() const { return error_; }

  Time currentTime() const;
  // The wall-clock date of the current position, when the stream carries
  // programme dates (see StreamScript::programDate); none otherwise.
  std::optional<base::Date> currentDate() const;
  // Indefinite until ready, and for a live stream.
  Time duration() const;
  // The picture's size; zero until ready and for a stream without video.
  ui::Size presentationSize() const;
  // True while playback waits for media (a stall); false before ready.
  bool isPlaybackBufferEmpty() const;
  // Ready and not stalled.
  bool isPlaybackLikelyToKeepUp() const;
  // Null until the item is ready.
  AccessLogPtr accessLog() const;
  // The latest decoded picture when a real engine plays the item; null
  // otherwise and before the first.
  VideoFramePtr currentVideoFrame() const;
  // The earliest picture the engine still keeps after the one with
  // `serial`; the latest when it keeps none earlier (a display that shows
  // every picture takes them so).
  VideoFramePtr videoFrameAfter(std::uint64_t serial) const;

  // Selects `option` in `group`; a null option clears the selection of a
  // group that allows an empty one. An option of another group is ignored.
  void selectMediaOption(const MediaSelectionOptionPtr& option, const MediaSelectionGroupPtr& group);
  // The group's default option until something else is selected.
  MediaSelectionOptionPtr selectedMediaOptionInMediaSelectionGroup(const MediaSelectionGroupPtr& group) const;

  base::Any valueForKey(std::string_view key) const override;

 private:
  friend class Player;
  explicit PlayerItem(URLAssetPtr asset);

  // What stops an advancing position.
  enum class Boundary { None, End, Start, Failure, Stall };

  // Called by the player that takes or lets go of the item.
  void attachTo(const std::shared_ptr<Player>& player);
  void detach();
  void finishPreparing();
  void setStatus(Status status);
  // Tells observers of the buffer's keys what changed since last told.
  void refreshBufferState();
  void fail(base::ErrorPtr error);

  // Position on the timeline, moving at anchorRate_ from anchorPosition_ at
  // anchorDate_, never past limit_ (the next boundary) nor the live edge.
  double positionAt(base::Date now) const;
  double liveEdge(base::Date now) const;
  double upperBound(base::Date now) const;
  bool isLive() const;
  // The engine session of the asset, null for a scripted one.
  const EngineSessionPtr& engine() const { return asset_->engineSession(); }
  // The engine told of a change (main queue).
  void engineChanged();
  // Freezes the position now and sets it moving at `rate`, finding the next boundary.
  void reanchor(base::Date now, double rate);
  // Where a seek to `target` lands, clamped to 0...upper.
  double landingPosition(double target, double toleranceBefore, double toleranceAfter, double upper) const;

  URLAssetPtr asset_;
  Status status_ = Status::Unknown;
  base::ErrorPtr error_;
  std::weak_ptr<Player> player_;
  bool attached_ = false;
  bool preparing_ = false;
  std::optional<base::Date> readyDate_;

  double anchorPosition_ = 0;
  base::Date anchorDate_;
  double anchorRate_ = 0;
  double limit_ = 0;
  Boundary boundary_ = Boundary::None;
  std::size_t boundaryIndex_ = 0;  // the stall, when the boundary is one
  double playedSeconds_ = 0;

  struct PendingSeek {
    double target;
    double toleranceBefore;
    double toleranceAfter;
  };
  std::optional<PendingSeek> pendingSeek_;  // asked before the item was ready
  bool failureConsumed_ = false;
  std::vector<bool> stallsConsumed_;
  std::optional<base::Date> stalledUntil_;
  long stallCount_ = 0;

  std::map<const MediaSelectionGroup*, MediaSelectionOptionPtr> selections_;

  // An engine's item: the rate last handed to it and whether its end was told.
  std::optional<double> engineRate_;
  bool endTold_ = false;
  // The buffer's keys as last told.
  bool bufferEmptyTold_ = false;
  bool likelyToKeepUpTold_ = false;
};
using PlayerItemPtr = std::shared_ptr<PlayerItem>;

}  // namespace platform::media
