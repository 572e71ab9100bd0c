#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "middleware/records/KLStatisticsEvent.h"
#include "platform/dispatch/Dispatch.h"

namespace platform::dispatch {
class Timer;
}
namespace platform::foundation {
struct Notification;
}

namespace lumidor {

// Queues viewing-statistics events and uploads them in one request when the
// queue reaches STATISTICS_MAX_EVENTS_TO_SEND and every STATISTICS_INTERVAL
// seconds while started; each upload also reports the live channel playing
// at that moment. Both values are read once, when the manager is made.
// Sign-out (event 22) stops the timer; the queue stays.
//
// The timer runs on the main run loop. A flush asks the channel manager for
// the current channel, which may need the middleware, so flushes run one
// at a time on a serial queue of their own; the queue and the timer have a
// lock. An upload the middleware did not take puts its events back at the
// head of the queue for the next flush (at most kMaxKeptEvents are kept,
// the oldest dropped first).
class KLStatisticsManager {
 public:
  static KLStatisticsManager& sharedInstance();
  // Tests: the manager in use stops (its timer, its listener, a flush under
  // way) and the next sharedInstance() is a new one that reads its values
  // again, as at a launch. One handed out before stays usable.
  static void resetForTesting();
  KLStatisticsManager(const KLStatisticsManager&) = delete;
  KLStatisticsManager& operator=(const KLStatisticsManager&) = delete;

  static constexpr std::size_t kMaxKeptEvents = 1000;

  // Starts the repeating flush timer (logged); a second start only logs
  // "Statistics schedule already started.".
  void start();
  // Invalidates the timer (logged); the queue is left as it is.
  void stop();
  // Queues the event and, when the queue holds queueMaxSize events or more
  // (compared unsigned), starts a flush.
  void sendEvent(const KLStatisticsEventPtr& event);
  // The sign-out listener: stops.
  void p_userLoggedOutNotification(const platform::foundation::Notification& notification);
  // One flush on the calling thread: the live event of the current channel
  // is added, the queue is taken and handed to the upload. Blocks while the
  // channel manager asks the middleware; the timer and sendEvent run it on
  // flushQueue().
  void p_sendEvents();

  std::shared_ptr<platform::dispatch::Timer> timer() const;
  std::vector<KLStatisticsEventPtr> queue() const;
  std::int64_t queueMaxSize() const { return queueMaxSize_; }
  double queueFlushInterval() const { return queueFlushInterval_; }
  // The serial queue flushes run on.
  const platform::dispatch::QueuePtr& flushQueue() const { return flushQueue_; }

 private:
  KLStatisticsManager();
  void p_scheduleFlush();
  void p_keepUndelivered(const std::vector<KLStatisticsEventPtr>& events);

  const std::int64_t queueMaxSize_;
  const double queueFlushInterval_;
  const platform::dispatch::QueuePtr flushQueue_;
  mutable std::mutex mutex_;
  std::shared_ptr<platform::dispatch::Timer> timer_;
  std::vector<KLStatisticsEventPtr> queue_;
};

}  // namespace lumidor
