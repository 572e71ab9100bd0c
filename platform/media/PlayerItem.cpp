/*
 * Keeps one item's place on its timeline and its status, from two sources: the engine session when
 * the asset has one, otherwise an anchor (position, date, rate) from which the position is worked
 * out on demand. attachTo starts the load, finishPreparing settles the status, and the player's
 * update is then called to act on it. On the scripted path a change of rate goes through reanchor,
 * which fixes the position reached so far and picks the next point where movement must stop.
 * Status and error are stored before observers are told, because observers read them back from
 * inside the notification.
 */
#include "platform/media/PlayerItem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/media/MediaConstants.h"
#include "platform/media/Player.h"
#include "platform/net/URL.h"

namespace platform::media {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kTimeEpsilon = 1e-9;

base::Date clockNow() { return base::Clock::currentDate(); }

}  // namespace

// A null asset gives a null item. The constructor is private, so std::make_shared cannot reach it
// and the pointer is built from new.
std::shared_ptr<PlayerItem> PlayerItem::playerItemWithAsset(URLAssetPtr asset) {
  if (!asset) return nullptr;
  return std::shared_ptr<PlayerItem>(new PlayerItem(std::move(asset)));
}

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithURL(const net::URL& url) {
  return playerItemWithAsset(URLAsset::URLAssetWithURL(url));
}

PlayerItem::PlayerItem(URLAssetPtr asset) : asset_(std::move(asset)), anchorDate_(clockNow()) {}

PlayerItem::~PlayerItem() = default;

bool PlayerItem::isLive() const {
  if (engine()) return engine()->state().live;
  return asset_->script().live;
}

// The seconds since the item became ready: 30 when it turned ready half a minute ago. It is 0
// before that, and also if the clock has been set back behind the ready date.
double PlayerItem::liveEdge(base::Date at) const {
  return readyDate_ ? std::max(0.0, at.timeIntervalSinceDate(*readyDate_)) : 0.0;
}

// Infinite until ready, since the script's duration does not count before then; a seek kept until
// that moment is clamped in finishPreparing instead.
double PlayerItem::upperBound(base::Date at) const {
  if (status_ != Status::ReadyToPlay) return kInfinity;
  return isLive() ? liveEdge(at) : asset_->script().duration;
}

// Computed from the anchor without changing it, so it can be called at any moment. From anchor 10
// at rate 2, three seconds later gives 16, or 15 if limit_ is 15.
double PlayerItem::positionAt(base::Date at) const {
  double p = anchorPosition_;
  if (anchorRate_ != 0) {
    p += anchorRate_ * at.timeIntervalSinceDate(anchorDate_);
    // limit_ is a ceiling when moving forward and a floor when moving backward; at rate 0 it is
    // not looked at.
    p = anchorRate_ > 0 ? std::min(p, limit_) : std::max(p, limit_);
  }
  // A live stream cannot be ahead of what has been broadcast.
  if (isLive()) p = std::min(p, liveEdge(at));
  return std::max(p, 0.0);
}

void PlayerItem::reanchor(base::Date at, double rate) {
  // Must come before the anchor fields are overwritten, as it depends on the old ones. The
  // distance covered since the last anchor is added to playedSeconds_ as a positive amount, also
  // for reverse play.
  double p = positionAt(at);
  if (anchorRate_ != 0) playedSeconds_ += std::fabs(p - anchorPosition_);
  anchorPosition_ = p;
  anchorDate_ = at;
  anchorRate_ = rate;
  boundary_ = Boundary::None;
  limit_ = rate > 0 ? kInfinity : 0;
  // Moving backward, only the start of the timeline stops the item; scripted failures and stalls
  // are not considered.
  if (rate < 0) {
    boundary_ = Boundary::Start;
    return;
  }
  if (rate == 0) return;
  const auto& script = asset_->script();
  // In order of precedence: the first boundary considered wins a tie.
  auto consider = [&](double at, Boundary kind, std::size_t index) {
    // Points already behind p are skipped; the epsilon keeps one that the position has just
    // reached despite rounding. The strict comparison with limit_ lets the earlier call win: with
    // a failure and the end both at 30, the failure is kept.
    if (at >= p - kTimeEpsilon && at < limit_) {
      limit_ = at;
      boundary_ = kind;
      boundaryIndex_ = index;
    }
  };
  // Without the consumed flags, a failure or stall already handled at this very position would
  // pass the test again and stop playback at once.
  if (script.failureAt && !failureConsumed_) consider(*script.failureAt, Boundary::Failure, 0);
  // stallsConsumed_ is empty until finishPreparing sizes it, so the second bound keeps the index
  // in range before then.
  for (std::size_t i = 0; i < script.stalls.size() && i < stallsConsumed_.size(); ++i) {
    if (!stallsConsumed_[i]) consider(script.stalls[i].at, Boundary::Stall, i);
  }
  if (!isLive()) consider(script.duration, Boundary::End, 0);
}

// Tries the key frame before the target first, then the one after, then the target itself. With
// key frames every 10 s and target 27: a tolerance before of 7 or more gives 20; tolerances of 0
// before and 5 after give 30 if upper allows it; 2 and 2 give 27. `upper` must not be negative, as
// std::clamp needs ordered bounds.
double PlayerItem::landingPosition(double target, double toleranceBefore, double toleranceAfter,
                                   double upper) const {
  double t = std::clamp(target, 0.0, upper);
  double k = asset_->script().keyFrameInterval;
  if (k <= 0 || (toleranceBefore == 0 && toleranceAfter == 0)) return t;
  double previous = std::floor(t / k) * k;
  // A target a rounding error past a key frame counts as on it; otherwise a zero tolerance before
  // could send it on to the next one.
  if (t - previous <= kTimeEpsilon) return t;
  double next = previous + k;
  if (t - previous <= toleranceBefore) return previous;
  if (next - t <= toleranceAfter && next <= upper) return next;
  return t;
}

// Safe to repeat for an item that moves between players: the listener is set anew, but the load
// starts only while the status is Unknown and preparing_ is not set. The callbacks hold the item
// weakly, so a pending load does not keep it alive.
void PlayerItem::attachTo(const std::shared_ptr<Player>& player) {
  player_ = player;
  attached_ = true;
  std::weak_ptr<PlayerItem> weak = weak_from_this();
  if (const auto& session = engine()) {
    session->setListener([weak] {
      if (auto item = weak.lock()) item->engineChanged();
    });
    engineRate_.reset();
    if (status_ != Status::Unknown || preparing_) return;
    preparing_ = true;
    session->load([weak] {
      // The load callback hops to the main queue because the item may only be touched on the main
      // thread.
      dispatch::main()->async([weak] {
        if (auto item = weak.lock()) item->engineChanged();
      });
    });
    return;
  }
  if (status_ != Status::Unknown || preparing_) return;
  preparing_ = true;
  dispatch::after(asset_->remainingLoadDelay(), dispatch::main(), [weak] {
    if (auto item = weak.lock()) item->finishPreparing();
  });
}

// finishPreparing does not update the player for an engine's item, so that happens here, once,
// whether the load has just settled or something else changed. The player is looked up afterwards
// because status observers run in between and may detach the item.
void PlayerItem::engineChanged() {
  if (status_ == Status::Unknown && preparing_) {
    const auto load = engine()->state().load;
    if (load == EngineState::Load::loaded || load == EngineState::Load::failed) finishPreparing();
  }
  if (auto player = player_.lock(); player && attached_) player->update();
}

void PlayerItem::detach() {
  if (const auto& session = engine()) {
    // The listener goes first, so that stopping the session is not reported back to the player
    // letting go.
    session->setListener(nullptr);
    session->setRate(0);
    engineRate_.reset();
    player_.reset();
    attached_ = false;
    return;
  }
  // Freezes the position; otherwise it would go on growing with the clock while no player holds
  // the item.
  reanchor(clockNow(), 0);
  stalledUntil_.reset();
  player_.reset();
  attached_ = false;
}

void PlayerItem::finishPreparing() {
  if (status_ != Status::Unknown) return;
  if (const auto& session = engine()) {
    const EngineState state = session->state();
    if (state.load == EngineState::Load::failed) {
      fail(state.error ? state.error
                       : base::Error::make(AVFoundationErrorDomain, AVErrorUnknown, "Cannot Open"));
    } else {
      readyDate_ = clockNow();
      // A seek asked before now goes to the engine once it is ready.
      if (pendingSeek_) {
        // The engine is told only exact or not: any nonzero tolerance on either side makes the
        // seek inexact.
        bool exact = pendingSeek_->toleranceBefore == 0 && pendingSeek_->toleranceAfter == 0;
        session->seek(pendingSeek_->target, exact, nullptr);
        pendingSeek_.reset();
      }
      setStatus(Status::ReadyToPlay);
    }
    return;  // the caller brings the player up to date
  }
  asset_->finishLoadingNow();
  const auto& script = asset_->script();
  if (script.loadFailure) {
    fail(script.loadFailure);
  } else if (!script.playable) {
    fail(base::Error::make(AVFoundationErrorDomain, AVErrorUnknown, "Cannot Open"));
  } else {
    // The ready date, anchor and stall flags are all in place before setStatus, whose observers
    // may read the time or the access log straight away.
    auto at = clockNow();
    readyDate_ = at;
    anchorDate_ = at;
    anchorRate_ = 0;
    stallsConsumed_.assign(script.stalls.size(), false);
    // A seek asked before now lands within what is known at last.
    double upper = isLive() ? 0 : script.duration;
    // For a live stream the edge is 0 at this instant, so an earlier seek lands at 0. Otherwise a
    // seek to 50 in a stream of 40 seconds is clamped to 40 before key frames are considered.
    anchorPosition_ = pendingSeek_ ? landingPosition(pendingSeek_->target, pendingSeek_->toleranceBefore,
                                                     pendingSeek_->toleranceAfter, upper)
                                   : 0;
    pendingSeek_.reset();
    setStatus(Status::ReadyToPlay);
  }
  if (auto player = player_.lock(); player && attached_) player->update();
}

void PlayerItem::setStatus(Status status) {
  if (status == status_) return;
  base::Any old = static_cast<int>(status_);
  status_ = status;
  didChangeValueForKey("status", old);
}

// A scripted item stays at the position where it failed, and currentTime keeps returning it.
void PlayerItem::fail(base::ErrorPtr error) {
  if (!engine()) reanchor(clockNow(), 0);
  stalledUntil_.reset();
  error_ = std::move(error);
  setStatus(Status::Failed);
}

Time PlayerItem::currentTime() const {
  if (status_ == Status::Unknown) return Time::zero();
  if (engine()) return Time::makeWithSeconds(std::max(0.0, engine()->state().position));
  return Time::makeWithSeconds(positionAt(clockNow()));
}

std::optional<base::Date> PlayerItem::currentDate() const {
  if (!readyDate_) return std::nullopt;
  if (engine()) {
    // A live stream's position counts from the moment it became ready.
    const EngineState state = engine()->state();
    if (!state.live) return std::nullopt;
    return readyDate_->dateByAddingTimeInterval(state.position);
  }
  // The programme date takes precedence over the ready date: position 90 with a programme date of
  // 20:00:00 gives 20:01:30.
  const auto& script = asset_->script();
  double p = positionAt(clockNow());
  if (script.programDate) return script.programDate->dateByAddingTimeInterval(p);
  if (isLive()) return readyDate_->dateByAddingTimeInterval(p);
  return std::nullopt;
}

Time PlayerItem::duration() const {
  if (status_ != Status::ReadyToPlay || isLive()) return Time::indefinite();
  if (engine()) return Time::makeWithSeconds(engine()->state().duration);
  return Time::makeWithSeconds(asset_->script().duration);
}

ui::Size PlayerItem::presentationSize() const {
  if (engine()) return status_ == Status::ReadyToPlay ? engine()->state().videoSize : ui::Size{};
  if (status_ != Status::ReadyToPlay || !asset_->script().hasVideo) return {};
  const double delay = asset_->script().presentationSizeDelay;
  // Until the delay has passed since readiness the size stays zero, so a layer showing the item is
  // not ready for display either.
  if (delay > 0 && (!readyDate_ || clockNow().timeIntervalSinceDate(*readyDate_) < delay)) return {};
  return asset_->script().presentationSize;
}

VideoFramePtr PlayerItem::currentVideoFrame() const { return engine() ? engine()->currentFrame() : nullptr; }

VideoFramePtr PlayerItem::videoFrameAfter(std::uint64_t serial) const {
  return engine() ? engine()->frameAfter(serial) : nullptr;
}

// Each call builds a new log with a single event, a snapshot that does not follow later playback.
AccessLogPtr PlayerItem::accessLog() const {
  if (!readyDate_) return nullptr;
  if (engine()) {
    const EngineState state = engine()->state();
    AccessLogEvent event;
    const auto& url = asset_->url();
    event.URI = url.absoluteString();
    event.serverAddress = url.host();
    event.playbackStartDate = *readyDate_;
    event.playbackType = state.live ? "LIVE" : (url.scheme() == "file" ? "FILE" : "VOD");
    if (state.loadStarted && state.loadedAt) event.startupTime = state.loadedAt->timeIntervalSinceDate(*state.loadStarted);
    event.numberOfMediaRequests = state.mediaRequests;
    event.segmentsDownloadedDuration = state.position;
    event.numberOfStalls = state.stalls;
    // Both are pictures never shown: late at the output or skipped by the decoder.
    event.numberOfDroppedVideoFrames = state.droppedFrames + state.decoderDroppedFrames;
    event.indicatedAverageBitrate = state.bitrate;
    event.averageVideoBitrate = state.bitrate;
    return std::make_shared<const AccessLog>(std::vector<AccessLogEvent>{event});
  }
  const auto& script = asset_->script();
  auto at = clockNow();
  double p = positionAt(at);
  // playedSeconds_ only grows in reanchor, so the stretch since the last anchor is added here.
  double played = playedSeconds_ + (anchorRate_ != 0 ? std::fabs(p - anchorPosition_) : 0);
  double segment = std::max(script.segmentDuration, 0.001);
  // The segment being played counts as requested. With 6-second segments and 13 seconds played
  // that is 3 requests and 18 seconds downloaded, cut to the duration unless live.
  auto requests = static_cast<std::int64_t>(std::floor(played / segment)) + 1;
  double downloaded = static_cast<double>(requests) * segment;
  if (!isLive()) downloaded = std::min(downloaded, script.duration);

  AccessLogEvent event;
  const auto& url = asset_->url();
  event.URI = url.absoluteString();
  event.serverAddress = url.host();
  event.playbackStartDate = *readyDate_;
  event.playbackType = isLive() ? "LIVE" : (url.scheme() == "file" ? "FILE" : "VOD");
  event.startupTime = script.loadDelay;
  event.numberOfMediaRequests = requests;
  event.segmentsDownloadedDuration = downloaded;
  event.transferDuration = downloaded / 20;  // a network twenty times faster than the stream
  event.numberOfStalls = stallCount_;
  event.indicatedAverageBitrate = script.indicatedBitrate;
  event.averageVideoBitrate = script.hasVideo ? script.indicatedBitrate * 0.9 : 0;
  return std::make_shared<const AccessLog>(std::vector<AccessLogEvent>{event});
}

void PlayerItem::selectMediaOption(const MediaSelectionOptionPtr& option, const MediaSelectionGroupPtr& group) {
  if (!group) return;
  bool ours = group == asset_->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicAudible) ||
              group == asset_->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicLegible);
  if (!ours) return;
  if (!(option ? group->containsOption(option) : group->allowsEmptySelection())) return;
  // A null option is stored too, so that a cleared selection differs from one never made, which
  // falls back to the default.
  selections_[group.get()] = option;
  if (const auto& session = engine()) {
    std::optional<std::size_t> index;
    const auto& options = group->options();
    // The engine knows tracks by number, taken from the option's place in the group. With no
    // option, subtitles receive an empty index, while the audio track is left as it is.
    if (auto it = std::find(options.begin(), options.end(), option); option && it != options.end()) {
      index = static_cast<std::size_t>(it - options.begin());
    }
    if (group == asset_->mediaSelectionGroupForMediaCharacteristic(AVMediaCharacteristicAudible)) {
      if (index) session->selectAudioTrack(*index);
    } else {
      session->selectSubtitleTrack(index);
    }
  }
}

MediaSelectionOptionPtr PlayerItem::selectedMediaOptionInMediaSelectionGroup(
    const MediaSelectionGroupPtr& group) const {
  if (!group) return nullptr;
  if (auto it = selections_.find(group.get()); it != selections_.end()) return it->second;
  if (group->defaultOption()) return group->defaultOption();
  // A group that must have a selection plays its first option.
  if (!group->allowsEmptySelection() && !group->options().empty()) return group->options().front();
  return nullptr;
}

bool PlayerItem::isPlaybackBufferEmpty() const {
  if (status_ != Status::ReadyToPlay) return false;
  if (engine()) return engine()->state().buffering;
  return stalledUntil_.has_value();
}

bool PlayerItem::isPlaybackLikelyToKeepUp() const {
  return status_ == Status::ReadyToPlay && !isPlaybackBufferEmpty();
}

void PlayerItem::refreshBufferState() {
  // Both values are read before either notification, and each is stored before its observers run,
  // so a nested call from an observer does not announce the same change twice.
  const bool empty = isPlaybackBufferEmpty();
  const bool keepUp = isPlaybackLikelyToKeepUp();
  if (empty != bufferEmptyTold_) {
    const bool old = bufferEmptyTold_;
    bufferEmptyTold_ = empty;
    didChangeValueForKey("playbackBufferEmpty", old);
  }
  if (keepUp != likelyToKeepUpTold_) {
    const bool old = likelyToKeepUpTold_;
    likelyToKeepUpTold_ = keepUp;
    didChangeValueForKey("playbackLikelyToKeepUp", old);
  }
}

base::Any PlayerItem::valueForKey(std::string_view key) const {
  if (key == "status") return static_cast<int>(status_);
  if (key == "playbackBufferEmpty") return isPlaybackBufferEmpty();
  if (key == "playbackLikelyToKeepUp") return isPlaybackLikelyToKeepUp();
  return {};
}

}  // namespace platform::media
