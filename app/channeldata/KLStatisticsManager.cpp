/*
 * Collects statistics events in memory and uploads them in batches through the REST manager. A
 * batch goes out when the repeating timer fires or when the queue reaches its size limit; both
 * paths lead to one serial queue, where the flush adds a live event for the channel playing at
 * that moment. The mutex guards the timer and the event queue, and is released before logging,
 * uploading or invalidating a timer. Events from a failed upload return to the queue, up to a
 * fixed cap. Logging out stops the timer but leaves queued events in place.
 */
#include "channeldata/KLStatisticsManager.h"

#include "core/ReplaceableShared.h"

#include <algorithm>
#include <atomic>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Timer.h"

namespace lumidor {

using platform::base::SystemLog::write;

namespace {

// The live event of the channel playing now, or nothing.
KLStatisticsEventPtr liveEventOfCurrentChannel() {
  auto channel = KLChannelManager::sharedInstance().getCurrentPlayingChannel();
  if (!channel) return nullptr;
  return KLLiveTVWatchedStatisticsEvent::initWithChannelUid(channel->uid(), channel->type(), 1);
}

}  // namespace

namespace {

// The holder is allocated once and never deleted, so it stays usable while other static objects
// are destroyed at exit.
ReplaceableShared<KLStatisticsManager>& shared() {
  static auto* instance = new ReplaceableShared<KLStatisticsManager>();
  return *instance;
}

}  // namespace

KLStatisticsManager& KLStatisticsManager::sharedInstance() {
  return shared().get([] { return new KLStatisticsManager(); });
}

// The listener goes first, so a later logout no longer reaches the retired instance. The timer is
// then taken out under the lock, and the empty sync at the end waits for flushes already on the
// serial queue.
void KLStatisticsManager::resetForTesting() {
  KLStatisticsManager* retired = shared().retire();
  if (!retired) return;
  KLEventManager::removeListener(retired);
  std::shared_ptr<platform::dispatch::Timer> timer;
  {
    std::lock_guard lock(retired->mutex_);
    timer = std::move(retired->timer_);
    retired->timer_ = nullptr;
    retired->queue_.clear();
  }
  if (timer) timer->invalidate();
  // A flush under way ends against the middleware it started with.
  retired->flushQueue_->sync([] {});
}

KLStatisticsManager::KLStatisticsManager()
    : queueMaxSize_(KLConfigurationManager::sharedInstance().STATISTICS_MAX_EVENTS_TO_SEND()),
      queueFlushInterval_(static_cast<double>(KLConfigurationManager::sharedInstance().STATISTICS_INTERVAL())),
      flushQueue_(platform::dispatch::makeSerial("KLStatisticsManager.flush")) {
  KLEventManager::listenForEvent(KLEventUserLoggedOut, this,
                                 [this](const platform::foundation::Notification& n) { p_userLoggedOutNotification(n); });
}

std::shared_ptr<platform::dispatch::Timer> KLStatisticsManager::timer() const {
  std::lock_guard lock(mutex_);
  return timer_;
}

std::vector<KLStatisticsEventPtr> KLStatisticsManager::queue() const {
  std::lock_guard lock(mutex_);
  return queue_;
}

void KLStatisticsManager::start() {
  bool started = false;
  {
    std::lock_guard lock(mutex_);
    if (!timer_) {
      // A timer of the main run loop, whichever thread starts it; the
      // flush itself leaves the main thread.
      timer_ = platform::dispatch::Timer::scheduled(queueFlushInterval_, true,
                                                    [this](platform::dispatch::Timer&) { p_scheduleFlush(); });
      started = true;
    }
  }
  // Logged outside the lock: a log line can reach code that logs in turn.
  KLLog(1, started ? "Starting Statistics schedule" : "Statistics schedule already started.");
}

// Emptying timer_ lets a later start() schedule a new timer, and makes a second stop() return
// without logging. Flushes already scheduled still run.
void KLStatisticsManager::stop() {
  std::shared_ptr<platform::dispatch::Timer> stopped;
  {
    std::lock_guard lock(mutex_);
    stopped = std::move(timer_);
    timer_ = nullptr;
  }
  if (!stopped) return;
  stopped->invalidate();
  KLLog(1, "Sending Statistics stopped.");
}

void KLStatisticsManager::p_userLoggedOutNotification(const platform::foundation::Notification&) { stop(); }

void KLStatisticsManager::sendEvent(const KLStatisticsEventPtr& event) {
  if (!event) return;
  write(platform::base::format("Adding statistics event to queue.\nEvent: %@", event->description()));
  bool full = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(event);
    // From the limit on, each further event asks for a flush until one empties the queue. With a
    // limit of 10, the 10th event schedules the first.
    full = static_cast<std::uint64_t>(queue_.size()) >= static_cast<std::uint64_t>(queueMaxSize_);
  }
  if (full) p_scheduleFlush();
}

void KLStatisticsManager::p_scheduleFlush() {
  flushQueue_->async([this] { p_sendEvents(); });
}

void KLStatisticsManager::p_sendEvents() {
  // Fetched before the lock is taken, so the channel manager is not called with mutex_ held.
  auto live = liveEventOfCurrentChannel();
  std::vector<KLStatisticsEventPtr> events;
  {
    std::lock_guard lock(mutex_);
    if (live) queue_.push_back(live);
    if (queue_.empty()) return;
    // The swap takes the whole batch and leaves the queue empty, so events arriving during the
    // upload wait for the next one.
    events.swap(queue_);
  }
  write("========== Sending statistics events ==========");
  for (const auto& event : events) write(event->description());
  write("===============================================");
  KLRestAPIManager::sharedInstance().postStatistics(events, [this, events](bool delivered) {
    if (!delivered) p_keepUndelivered(events);
  });
}

void KLStatisticsManager::p_keepUndelivered(const std::vector<KLStatisticsEventPtr>& events) {
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    // Back at the head, in their order, ahead of what came meanwhile.
    queue_.insert(queue_.begin(), events.begin(), events.end());
    // The head holds the oldest events, so the cut starts with the returned batch. With a cap of
    // 100, 80 returned and 50 newer events make 130: 30 are dropped and 50 of the batch are
    // reported as kept. The min() below stops that count from wrapping when more than the batch is
    // dropped.
    if (queue_.size() > kMaxKeptEvents) {
      dropped = queue_.size() - kMaxKeptEvents;
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(dropped));
    }
  }
  KLLog(3, "Statistics upload failed; %lu events kept for the next upload.",
        static_cast<unsigned long>(events.size() - std::min(events.size(), dropped)));
  if (dropped > 0) KLLog(3, "Statistics queue full; dropped the %lu oldest events.", static_cast<unsigned long>(dropped));
}

}  // namespace lumidor
