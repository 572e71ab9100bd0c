/*
 * Keeps one player's rate, status and observers in step with its current item. Rate changes,
 * accepted item changes, accepted seeks and timer firings lead to update(), which repeats step()
 * until a pass finds nothing left to handle. An item with an engine session goes through
 * stepEngine(), which polls the engine for failure, end and stalls; for other items step() works
 * out the position from the clock and handles scripted boundaries. A settled pass derives the
 * status, re-arms the timers and then tells observers. Each seek takes a new generation number, so
 * the late finish of a replaced seek is ignored.
 */
#include "platform/media/Player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaConstants.h"

namespace platform::media {

namespace {

// Slack in seconds for comparing positions and dates, which come out of floating-point arithmetic
// and may fall just short of a limit.
constexpr double kEpsilon = 1e-9;
// Stays in a seek record's landedSeconds when the seek was refused and so landed nowhere.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

base::Date now() { return base::Clock::currentDate(); }

// Ids are unique across players, so another player's token matches nothing.
std::uint64_t nextTokenId() {
  // Atomic, so that observers added from different threads still get distinct ids.
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

// A tolerance in seconds: invalid or negative means none.
double toleranceSeconds(const Time& t) {
  double s = t.seconds();
  // Positive infinity passes both tests, so an unlimited tolerance stays unlimited.
  return std::isnan(s) || s < 0 ? 0 : s;
}

void post(const char* name, const PlayerItemPtr& item, base::Dictionary userInfo = {}) {
  foundation::NotificationCenter::defaultCenter().post(name, item.get(), std::move(userInfo));
}

}  // namespace

// A playing item fails once: with `error`, or the generic one.
void Player::failWhilePlaying(const PlayerItemPtr& item, base::ErrorPtr error) {
  if (!error) {
    error = base::Error::make(AVFoundationErrorDomain, AVErrorUnknown, "The operation could not be completed");
  }
  // stepEngine() tests this flag, so a later pass does not report the same engine failure again.
  item->failureConsumed_ = true;
  item->fail(error);
  base::Dictionary info;
  info.set(AVPlayerItemFailedToPlayToEndTimeErrorKey, base::Any::object(error));
  post(AVPlayerItemFailedToPlayToEndTimeNotification, item, std::move(info));
}

// A player has to be owned by a shared_ptr: update() calls shared_from_this(), which throws
// std::bad_weak_ptr without one.
std::shared_ptr<Player> Player::make() { return std::shared_ptr<Player>(new Player()); }

// The item is attached only after make() has returned, because attaching needs shared_from_this(),
// which does not work inside a constructor. If the item is refused as attached elsewhere, the
// player comes back without an item.
std::shared_ptr<Player> Player::playerWithPlayerItem(PlayerItemPtr item) {
  auto player = make();
  if (item) player->replaceCurrentItemWithPlayerItem(std::move(item));
  return player;
}

Player::~Player() {
  if (boundaryTimer_) boundaryTimer_->invalidate();
  if (stallTimer_) stallTimer_->invalidate();
  // Invalidating a timer stops further ticks; clearing the alive flag also silences blocks already
  // queued, which share that flag but do not hold the player.
  for (auto& o : observers_) {
    if (o.timer) o.timer->invalidate();
    *o.alive = false;
  }
  if (currentItem_) currentItem_->detach();
}

// An item that is attached but is not this player's current one is refused without any
// notification. Null is accepted and leaves the player empty. Passing the current item again keeps
// its attachment and any pending seek, yet still announces the key and runs update().
void Player::replaceCurrentItemWithPlayerItem(PlayerItemPtr item) {
  if (item && item != currentItem_ && item->attached_) return;
  base::Any old = base::Any::object(currentItem_);
  if (item != currentItem_) {
    // A pending seek belongs to the outgoing item, so its completion is told false and its finish
    // callback is made stale before the swap.
    cancelPendingSeek();
    if (currentItem_) currentItem_->detach();
    currentItem_ = item;
    if (item) item->attachTo(shared_from_this());
  }
  didChangeValueForKey("currentItem", old);
  update();
}

void Player::setRate(double rate) {
  // The rate is a divisor in the timer delays, and NaN would also compare unequal to itself, so
  // timers would be rebuilt on every pass.
  if (!std::isfinite(rate)) return;
  setRateValue(rate);
  update();
}

// Stores and announces the rate without calling update(), because the step functions use it in
// mid-pass and return true to ask for another pass. It announces even an unchanged value.
void Player::setRateValue(double rate) {
  base::Any old = rate_;
  rate_ = rate;
  didChangeValueForKey("rate", old);
}

Time Player::currentTime() const { return currentItem_ ? currentItem_->currentTime() : Time::zero(); }

base::Any Player::valueForKey(std::string_view key) const {
  if (key == "rate") return rate_;
  if (key == "currentItem") return base::Any::object(currentItem_);
  if (key == "timeControlStatus") return static_cast<int>(timeControlStatus_);
  if (key == "reasonForWaitingToPlay") {
    return reasonForWaitingToPlay_ ? base::Any(*reasonForWaitingToPlay_) : base::Any();
  }
  return {};
}

// ---- the clock-driven state

void Player::update() {
  // An observer called during a pass may change the rate or seek and so arrive here again. The
  // nested call only leaves a flag, and the outer loop then runs another pass on the new state, so
  // passes never nest.
  if (updating_) {
    updateAgain_ = true;
    return;
  }
  auto keepAlive = shared_from_this();  // observers may drop their last reference
  updating_ = true;
  // Each pass handles at most one boundary; a small bound guards against a
  // script that would keep finding new ones at the same instant.
  for (int pass = 0; pass < 64; ++pass) {
    // Cleared before step(), so that a request made during the pass is still seen after it.
    updateAgain_ = false;
    if (step()) updateAgain_ = true;
    if (!updateAgain_) break;
  }
  updating_ = false;
  if (currentItem_) currentItem_->refreshBufferState();
}

// One pass for an item with an engine. Each event found is handled alone and returns true, so the
// next pass starts from a fresh engine state; false means the status and timers are settled.
bool Player::stepEngine(const PlayerItemPtr& item) {
  const auto& session = item->engine();
  const EngineState state = session->state();
  if (item->status_ == PlayerItem::Status::ReadyToPlay && state.failedAfterLoading && !item->failureConsumed_) {
    failWhilePlaying(item, state.error);
    return true;
  }
  if (item->status_ == PlayerItem::Status::Failed && rate_ != 0) {
    setRateValue(0);
    return true;
  }
  // The engine may go on reporting the end over many passes, so endTold_ limits the notification
  // to one. It is released once the engine no longer reports the end, and a later end is announced
  // again.
  if (!state.ended) item->endTold_ = false;
  if (state.ended && !item->endTold_ && item->status_ == PlayerItem::Status::ReadyToPlay) {
    item->endTold_ = true;
    post(foundation::AVPlayerItemDidPlayToEndTimeNotification, item);
    if (rate_ != 0) setRateValue(0);  // the player pauses at the end of its item
    return true;
  }
  // Stalls counted between two passes collapse into one notification: with stallCount_ at 2 and
  // the engine at 5, one is posted and the count becomes 5.
  if (state.stalls > item->stallCount_) {
    item->stallCount_ = state.stalls;
    post(AVPlayerItemPlaybackStalledNotification, item);
    return true;
  }

  TimeControlStatus status = TimeControlStatus::Playing;
  std::optional<std::string> reason;
  if (rate_ == 0) {
    status = TimeControlStatus::Paused;
  } else if (item->status_ != PlayerItem::Status::ReadyToPlay) {
    status = TimeControlStatus::WaitingToPlayAtSpecifiedRate;
    reason = AVPlayerWaitingWhileEvaluatingBufferingRateReason;
  } else if (state.buffering) {
    status = TimeControlStatus::WaitingToPlayAtSpecifiedRate;
    reason = AVPlayerWaitingToMinimizeStallsReason;
  }
  // The engine plays forwards only; any other rate holds it.
  double engineRate = item->status_ == PlayerItem::Status::Failed || rate_ < 0 ? 0 : rate_;
  // The engine hears only of changes, so repeated passes at the same rate do not disturb it.
  if (item->engineRate_ != engineRate) {
    item->engineRate_ = engineRate;
    session->setRate(engineRate);
  }
  const bool playing = status == TimeControlStatus::Playing;
  // The engine reports ends and stalls itself, so the boundary and stall timers are dropped and
  // only the periodic ones remain.
  armBoundaryTimer(-1);
  if (stallTimer_) stallTimer_->invalidate();
  stallTimer_.reset();
  armPeriodicTimers(playing);
  setTimeControlStatus(status, reason);
  if (playing != wasPlaying_) {
    wasPlaying_ = playing;
    notifyPeriodicObservers();  // playback started or stopped
  }
  return false;
}

bool Player::step() {
  auto at = now();
  // This copy keeps the item alive for the whole pass, even if an observer replaces the current
  // item meanwhile.
  PlayerItemPtr item = currentItem_;
  if (item && item->engine()) return stepEngine(item);

  // A boundary the advancing position has reached.
  if (item && item->anchorRate_ != 0 && item->boundary_ != PlayerItem::Boundary::None) {
    double p = item->positionAt(at);
    // The comparison follows the direction of play: at a positive rate the limit is reached from
    // below, at a negative one from above.
    bool reached = item->anchorRate_ > 0 ? p >= item->limit_ - kEpsilon : p <= item->limit_ + kEpsilon;
    if (reached) {
      auto kind = item->boundary_;
      std::size_t index = item->boundaryIndex_;
      // Handled as of the moment the position got there, which a large
      // clock jump may have left behind.
      double toReach = (item->limit_ - item->anchorPosition_) / item->anchorRate_;
      // With the anchor at position 4, rate 2 and limit 10, the boundary was due 3 seconds after
      // the anchor date. If the clock has jumped 60 seconds, the event still counts from second 3.
      auto reachedAt = std::min(at, item->anchorDate_.dateByAddingTimeInterval(std::max(0.0, toReach)));
      item->reanchor(reachedAt, 0);
      const auto& script = item->asset_->script();
      switch (kind) {
        case PlayerItem::Boundary::End:
          post(foundation::AVPlayerItemDidPlayToEndTimeNotification, item);
          setRateValue(0);  // the player pauses at the end of its item
          return true;
        case PlayerItem::Boundary::Start:
          setRateValue(0);
          return true;
        case PlayerItem::Boundary::Failure: {
          failWhilePlaying(item, script.playbackFailure);
          return true;
        }
        case PlayerItem::Boundary::Stall:
          if (index < item->stallsConsumed_.size()) item->stallsConsumed_[index] = true;
          // Counted from the moment the stall was reached, not from now, so a large clock jump may
          // find it already over on the next pass. A negative duration counts as zero.
          item->stalledUntil_ = reachedAt.dateByAddingTimeInterval(std::max(0.0, script.stalls[index].duration));
          ++item->stallCount_;
          post(AVPlayerItemPlaybackStalledNotification, item);
          return true;
        case PlayerItem::Boundary::None:
          break;
      }
    }
  }

  // A failed item cannot play: the player stops.
  if (item && item->status_ == PlayerItem::Status::Failed && rate_ != 0) {
    setRateValue(0);
    return true;
  }
  // Playback resumes when a stall ends, however late the clock tells.
  auto resumeAt = at;
  // If the stall ended at second 8 and the clock now reads 20, resumeAt is 8, and the 12 seconds
  // since then count as played. The min matters when the slack lets this test pass slightly early.
  if (item && item->stalledUntil_ && at >= item->stalledUntil_->dateByAddingTimeInterval(-kEpsilon)) {
    resumeAt = std::min(at, *item->stalledUntil_);
    item->stalledUntil_.reset();
  }

  TimeControlStatus status = TimeControlStatus::Playing;
  std::optional<std::string> reason;
  if (rate_ == 0) {
    status = TimeControlStatus::Paused;
  } else if (!item) {
    status = TimeControlStatus::WaitingToPlayAtSpecifiedRate;
    reason = AVPlayerWaitingWithNoItemToPlayReason;
  } else if (item->status_ != PlayerItem::Status::ReadyToPlay) {
    status = TimeControlStatus::WaitingToPlayAtSpecifiedRate;
    reason = AVPlayerWaitingWhileEvaluatingBufferingRateReason;
  } else if (item->stalledUntil_) {
    status = TimeControlStatus::WaitingToPlayAtSpecifiedRate;
    reason = AVPlayerWaitingToMinimizeStallsReason;
  }
  bool playing = status == TimeControlStatus::Playing;
  if (item) {
    // Backdating applies only to an item whose clock stood still and whose stall ended in the
    // past; otherwise the item is anchored at the present instant.
    bool resuming = playing && item->anchorRate_ == 0 && resumeAt < at;
    item->reanchor(resuming ? resumeAt : at, playing ? rate_ : 0);
  }

  // Timers before observers hear anything, so a re-entrant call sees them armed.
  double boundaryDelay = -1;
  if (playing && item->boundary_ != PlayerItem::Boundary::None) {
    // Position 4, limit 10 and rate 2 give 3 seconds; position 4, limit 0 and rate -2 give 2.
    // After a late resume the position may already be past the limit, and the clamp to 0 makes
    // armBoundaryTimer() queue an update at once.
    boundaryDelay = std::max(0.0, (item->limit_ - item->positionAt(at)) / rate_);
  }
  armBoundaryTimer(boundaryDelay);
  // Rebuilt on each settled pass, so a stall that a seek has cleared leaves no timer behind.
  if (stallTimer_) stallTimer_->invalidate();
  stallTimer_.reset();
  if (item && item->stalledUntil_) {
    std::weak_ptr<Player> weak = weak_from_this();
    stallTimer_ = dispatch::Timer::scheduled(std::max(0.0, item->stalledUntil_->timeIntervalSinceDate(at)), false,
                                             [weak](dispatch::Timer&) {
                                               if (auto p = weak.lock()) p->update();
                                             });
  }
  armPeriodicTimers(playing);

  setTimeControlStatus(status, reason);
  if (playing != wasPlaying_) {
    wasPlaying_ = playing;
    notifyPeriodicObservers();  // playback started or stopped
  }
  return false;
}

// Replaces the single boundary timer. A negative delay only disarms it, which differs from zero,
// meaning the boundary is due now.
void Player::armBoundaryTimer(double delay) {
  if (boundaryTimer_) boundaryTimer_->invalidate();
  boundaryTimer_.reset();
  if (delay < 0) return;
  std::weak_ptr<Player> weak = weak_from_this();
  auto fire = [weak] {
    if (auto p = weak.lock()) p->update();
  };
  if (delay <= kEpsilon) {
    // Due now: a timer would wait for the clock to move.
    dispatch::main()->async(fire);
    return;
  }
  boundaryTimer_ = dispatch::Timer::scheduled(delay, false, [fire](dispatch::Timer&) { fire(); });
}

void Player::setTimeControlStatus(TimeControlStatus status, std::optional<std::string> reason) {
  // The reason changes before the status, so an observer of timeControlStatus already reads the
  // matching reason, while an observer of the reason still sees the old status. Unchanged values
  // are not announced.
  if (reason != reasonForWaitingToPlay_) {
    base::Any old = reasonForWaitingToPlay_ ? base::Any(*reasonForWaitingToPlay_) : base::Any();
    reasonForWaitingToPlay_ = std::move(reason);
    didChangeValueForKey("reasonForWaitingToPlay", old);
  }
  if (status != timeControlStatus_) {
    base::Any old = static_cast<int>(timeControlStatus_);
    timeControlStatus_ = status;
    didChangeValueForKey("timeControlStatus", old);
  }
}

// ---- periodic observers

TimeObserverTokenPtr Player::addPeriodicTimeObserverForInterval(Time interval, std::shared_ptr<dispatch::Queue> queue,
                                                                PeriodicBlock block) {
  double seconds = interval.seconds();
  // The platform refuses an interval that is not a positive number; here it
  // becomes the smallest sensible one instead of a crash.
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0.001;
  auto token = std::make_shared<const TimeObserverToken>(nextTokenId());
  PeriodicObserver observer;
  observer.id = token->id();
  observer.interval = seconds;
  observer.queue = queue ? std::move(queue) : dispatch::main();
  // Shared, so that a call already queued keeps the block alive after its observer has been
  // erased.
  observer.block = std::make_shared<PeriodicBlock>(std::move(block));
  observer.alive = std::make_shared<std::atomic<bool>>(true);
  observers_.push_back(std::move(observer));
  armPeriodicTimers(timeControlStatus_ == TimeControlStatus::Playing);
  return token;
}

// A null, foreign or already removed token is ignored. Calls still waiting in the queue are
// dropped through the alive flag, but one already running is not interrupted.
void Player::removeTimeObserver(const TimeObserverTokenPtr& token) {
  if (!token) return;
  auto it = std::find_if(observers_.begin(), observers_.end(),
                         [&](const PeriodicObserver& o) { return o.id == token->id(); });
  if (it == observers_.end()) return;
  if (it->timer) it->timer->invalidate();
  *it->alive = false;
  observers_.erase(it);
}

void Player::armPeriodicTimers(bool playing) {
  for (auto& o : observers_) {
    if (!playing) {
      if (o.timer) o.timer->invalidate();
      o.timer.reset();
      continue;
    }
    // A timer that still fits the rate is left running; restarting it on every update would keep
    // pushing its next tick back.
    if (o.timer && o.timer->isValid() && o.timerRate == rate_) continue;
    if (o.timer) o.timer->invalidate();
    std::weak_ptr<Player> weak = weak_from_this();
    // The timer captures the id rather than a pointer, because the vector may move or erase its
    // elements before the tick comes.
    std::uint64_t id = o.id;
    // The interval is of the item's time: the clock's is shorter at a higher rate.
    o.timer = dispatch::Timer::scheduled(o.interval / std::fabs(rate_), true, [weak, id](dispatch::Timer&) {
      auto player = weak.lock();
      if (!player) return;
      for (const auto& observer : player->observers_) {
        if (observer.id == id) player->notifyPeriodicObserver(observer, player->currentTime());
      }
    });
    o.timerRate = rate_;
  }
}

void Player::notifyPeriodicObservers() {
  // Read once, so that all observers are given the same time.
  Time time = currentTime();
  for (const auto& o : observers_) notifyPeriodicObserver(o, time);
}

void Player::notifyPeriodicObserver(const PeriodicObserver& observer, Time time) {
  auto block = observer.block;
  auto alive = observer.alive;
  // The flag is tested when the block runs, not when it is queued, so a removal in between still
  // takes effect.
  observer.queue->async([block, alive, time] {
    if (*alive && *block) (*block)(time);
  });
}

// ---- seeking

void Player::seekToTime(Time time, SeekCompletion completion) {
  // The platform's default tolerance lets the seek land where it is cheapest.
  seekToTime(time, Time::positiveInfinity(), Time::positiveInfinity(), std::move(completion));
}

void Player::cancelPendingSeek() {
  // Raised even when no completion is waiting, since a finish callback may still be on its way and
  // has to become stale.
  ++seekGeneration_;
  if (auto cut = std::move(pendingSeekCompletion_)) {
    // A moved-from callable need not be empty, so it is cleared explicitly. The cancelled
    // completion runs later from the main queue, not inside the caller's seek.
    pendingSeekCompletion_ = nullptr;
    dispatch::main()->async([cut] { cut(false); });
  }
}

// Cancels the previous seek first, even if the new one is then refused. Without an item, with a
// non-numeric time or on a failed item, the seek is recorded with a NaN landing and completes with
// false.
void Player::seekToTime(Time time, Time toleranceBefore, Time toleranceAfter, SeekCompletion completion) {
  cancelPendingSeek();
  SeekRecord record{time, toleranceBefore, toleranceAfter, kNaN};
  PlayerItemPtr item = currentItem_;
  bool seekable = item && time.isNumeric() && item->status_ != PlayerItem::Status::Failed;
  if (!seekable) {
    seeks_.push_back(record);
    if (completion) dispatch::main()->async([completion] { completion(false); });
    return;
  }
  double target = time.seconds();
  double before = toleranceSeconds(toleranceBefore);
  double after = toleranceSeconds(toleranceAfter);
  if (const auto& session = item->engine()) {
    target = std::max(0.0, target);
    // The upper clamp needs a ready item that is not live. With a duration of 90, a target of 95
    // becomes 90, and -3 becomes 0 in either case.
    if (item->status_ == PlayerItem::Status::ReadyToPlay && !item->isLive()) {
      target = std::min(target, session->state().duration);
    }
    record.landedSeconds = target;
    seeks_.push_back(record);
    // Stored before the engine is asked, so that it is in place even if the engine calls back at
    // once.
    pendingSeekCompletion_ = std::move(completion);
    // The engine learns only whether the seek must be exact; a tolerance on either side makes it
    // inexact.
    const bool exact = before == 0 && after == 0;
    if (item->status_ != PlayerItem::Status::ReadyToPlay) {
      // Not ready yet: the item hands it to the engine once it is.
      item->pendingSeek_ = PlayerItem::PendingSeek{target, before, after};
      dispatch::main()->async([weak = weak_from_this(), generation = seekGeneration_] {
        if (auto p = weak.lock()) p->finishEngineSeek(generation, true);
      });
    } else {
      // If this seek has generation 5 and another one follows, the counter moves on to 6 and this
      // callback does nothing when it arrives.
      session->seek(target, exact, [weak = weak_from_this(), generation = seekGeneration_](bool finished) {
        if (auto p = weak.lock()) p->finishEngineSeek(generation, finished);
      });
    }
    update();
    return;
  }
  auto at = now();
  if (item->status_ == PlayerItem::Status::ReadyToPlay) {
    // The item is held at rate 0 while its position is overwritten; the update() at the end
    // restarts it from the new place if it should play.
    item->reanchor(at, 0);
    item->anchorPosition_ = item->landingPosition(target, before, after, item->upperBound(at));
    // A seek ends a stall in progress, so playback need not wait for it.
    item->stalledUntil_.reset();
    record.landedSeconds = item->anchorPosition_;
  } else {
    // Not ready yet: the item starts there once it is.
    item->pendingSeek_ = PlayerItem::PendingSeek{target, before, after};
    record.landedSeconds = std::max(0.0, target);
  }
  seeks_.push_back(record);
  pendingSeekCompletion_ = std::move(completion);
  std::weak_ptr<Player> weak = weak_from_this();
  std::uint64_t generation = seekGeneration_;
  dispatch::main()->async([weak, generation] {
    if (auto p = weak.lock()) p->finishSeek(generation);
  });
  update();
}

// The completion is moved out and the member cleared before the call, so a completion that starts
// a new seek does not get itself cancelled and called a second time. Periodic observers are told
// only if the seek finished.
void Player::finishEngineSeek(std::uint64_t generation, bool finished) {
  if (generation != seekGeneration_) return;
  auto completion = std::move(pendingSeekCompletion_);
  pendingSeekCompletion_ = nullptr;
  if (finished) notifyPeriodicObservers();  // the time jumped
  if (completion) completion(finished);
}

// Can always report true: a replaced seek fails the generation test, and cancelPendingSeek() has
// already queued false for it.
void Player::finishSeek(std::uint64_t generation) {
  if (generation != seekGeneration_) return;
  auto completion = std::move(pendingSeekCompletion_);
  pendingSeekCompletion_ = nullptr;
  notifyPeriodicObservers();  // the time jumped
  if (completion) completion(true);
}

}  // namespace platform::media
