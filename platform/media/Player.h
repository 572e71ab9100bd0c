#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Date.h"
#include "platform/media/KeyValueObservable.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/Time.h"

namespace platform::dispatch {
class Queue;
class Timer;
}  // namespace platform::dispatch

namespace platform::media {

// The token of a periodic time observer, for removing it.
class TimeObserverToken {
 public:
  explicit TimeObserverToken(std::uint64_t id) : id_(id) {}
  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_;
};
using TimeObserverTokenPtr = std::shared_ptr<const TimeObserverToken>;

// One seek as the player received it, for tests to read.
struct SeekRecord {
  Time time;
  Time toleranceBefore;
  Time toleranceAfter;
  // Where it landed (NaN when there was no item or the time was not numeric;
  // the asked time, clamped, while the item was not ready yet).
  double landedSeconds = 0;
  bool isExact() const { return toleranceBefore == Time::zero() && toleranceAfter == Time::zero(); }
};

// The native player. With a real engine under the current item (see
// MediaEngineFactory) the engine keeps the time, tells buffering, stalls,
// the end and failures, and the player turns them into the same statuses,
// notifications and observer calls. Otherwise time runs by base::Clock: while playing at rate r the
// current item's time grows by r seconds per clock second; its end, a
// scripted failure or stall, and the periodic observers fire from main
// run-loop timers. At the end of an item the player pauses (rate 0) and the
// item posts its did-play-to-end notification once. Observable keys: "rate"
// (a real, notified on every set), "currentItem" (the item object or Null,
// notified on every replacement), "timeControlStatus" (an integer, on change).
// Main thread only.
class Player : public KeyValueObservable, public std::enable_shared_from_this<Player> {
 public:
  enum class TimeControlStatus { Paused = 0, WaitingToPlayAtSpecifiedRate = 1, Playing = 2 };
  using PeriodicBlock = std::function<void(Time)>;
  using SeekCompletion = std::function<void(bool finished)>;

  static std::shared_ptr<Player> make();
  static std::shared_ptr<Player> playerWithPlayerItem(PlayerItemPtr item);
  ~Player() override;

  // Null when the player has no item.
  const PlayerItemPtr& currentItem() const { return currentItem_; }
  // An item that is another player's current item is refused (the platform
  // raises an exception); the player keeps its own item.
  void replaceCurrentItemWithPlayerItem(PlayerItemPtr item);

  double rate() const { return rate_; }
  void setRate(double rate);
  void play() { setRate(1.0); }
  void pause() { setRate(0.0); }

  TimeControlStatus timeControlStatus() const { return timeControlStatus_; }
  // Set while the status is WaitingToPlayAtSpecifiedRate: one of the
  // AVPlayerWaiting...Reason names.
  const std::optional<std::string>& reasonForWaitingToPlay() const { return reasonForWaitingToPlay_; }

  // The current item's time; zero without an item.
  Time currentTime() const;

  // With the platform's default tolerance (lands on the key frame at or
  // before the time) or with the given tolerances (zero both ways: exactly).
  // The time is clamped to the item's seekable range. The completion runs on
  // the main queue: true when the seek finished, false when a later seek
  // replaced it or there was nothing to seek.
  void seekToTime(Time time, SeekCompletion completion = nullptr);
  void seekToTime(Time time, Time toleranceBefore, Time toleranceAfter, SeekCompletion completion = nullptr);
  const std::vector<SeekRecord>& recordedSeeks() const { return seeks_; }

  // `block` runs on `queue` (null: the main queue) every `interval` of the
  // item's time while playing, and also when playback starts or stops and
  // when the time jumps (a seek). Keep the token to remove the observer.
  TimeObserverTokenPtr addPeriodicTimeObserverForInterval(Time interval, std::shared_ptr<dispatch::Queue> queue,
                                                          PeriodicBlock block);
  // A token of another player, or one already removed, is ignored (the
  // platform raises an exception).
  void removeTimeObserver(const TimeObserverTokenPtr& token);

  base::Any valueForKey(std::string_view key) const override;

 private:
  friend class PlayerItem;
  Player() = default;

  struct PeriodicObserver {
    std::uint64_t id;
    double interval;
    std::shared_ptr<dispatch::Queue> queue;
    std::shared_ptr<PeriodicBlock> block;
    std::shared_ptr<dispatch::Timer> timer;
    double timerRate = 0;
    std::shared_ptr<std::atomic<bool>> alive;  // read by blocks already queued
  };

  // Brings the player's state up to date with the clock and its item, handles
  // boundaries reached, and arms the timers. Re-entrant calls are folded into
  // the running one.
  void update();
  bool step();
  // step() for an item a real engine plays: the engine keeps the time.
  bool stepEngine(const PlayerItemPtr& item);
  void finishEngineSeek(std::uint64_t generation, bool finished);
  static void failWhilePlaying(const PlayerItemPtr& item, base::ErrorPtr error);
  void setTimeControlStatus(TimeControlStatus status, std::optional<std::string> reason);
  void setRateValue(double rate);
  void armBoundaryTimer(double delay);
  void armPeriodicTimers(bool playing);
  void notifyPeriodicObservers();
  void notifyPeriodicObserver(const PeriodicObserver& observer, Time time);
  void cancelPendingSeek();
  void finishSeek(std::uint64_t generation);

  PlayerItemPtr currentItem_;
  double rate_ = 0;
  TimeControlStatus timeControlStatus_ = TimeControlStatus::Paused;
  std::optional<std::string> reasonForWaitingToPlay_;

  bool updating_ = false;
  bool updateAgain_ = false;
  bool wasPlaying_ = false;
  std::shared_ptr<dispatch::Timer> boundaryTimer_;
  std::shared_ptr<dispatch::Timer> stallTimer_;

  std::vector<PeriodicObserver> observers_;
  std::uint64_t nextObserverId_ = 1;

  std::vector<SeekRecord> seeks_;
  std::uint64_t seekGeneration_ = 0;
  SeekCompletion pendingSeekCompletion_;
};
using PlayerPtr = std::shared_ptr<Player>;

}  // namespace platform::media
