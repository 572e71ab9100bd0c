/*
 * Checks KLEventManager, which maps event numbers to notification names and passes posts on to
 * listeners. A post looks up the name, adds the number to the user info under "eventType" and runs
 * the listeners on the calling thread before it returns. Observers are identified by address, and
 * that same address removes them. The tests gather notifications in a Recorder or in local
 * counters and compare what arrived.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/LogCapture.h"

using lumidor::KLEventManager;
using platform::base::Any;
using platform::base::Dictionary;
using platform::foundation::Notification;

namespace {

// Records what it hears; the address is the observer's identity.
struct Recorder {
  // Guards heard, because a callback runs on whichever thread posts the event.
  std::mutex mutex;
  std::vector<Notification> heard;
  // With a null object the recorder hears the event from any sender, otherwise just from that one.
  void listen(long event, const void* object = nullptr) {
    KLEventManager::listenForEvent(
        event, this,
        [this](const Notification& n) {
          std::lock_guard lock(mutex);
          heard.push_back(n);
        },
        object);
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return heard.size();
  }
  // The callbacks capture this, so they must be unregistered before the recorder's memory goes
  // away.
  ~Recorder() { KLEventManager::removeListener(this); }
};

class EventBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made first, so its own creation lines are not captured.
    lumidor::KLConfigurationManager::sharedInstance();
    log_.emplace();
  }
  std::optional<platform::testing::LogCapture> log_;
};

TEST_F(EventBusTest, NamesOfTheTable) {
  EXPECT_EQ(KLEventManager::stringForEventType(1), "favouritesRefreshedNotification");
  // The spelling is part of the expected name, here and for 31, so correcting it in the test would
  // break the match.
  EXPECT_EQ(KLEventManager::stringForEventType(4), "parentalControlLockedNofitication");
  EXPECT_EQ(KLEventManager::stringForEventType(23), "userLoggedInNotification");
  EXPECT_EQ(KLEventManager::stringForEventType(31), "resourceChangedUserListNofitication");
  EXPECT_EQ(KLEventManager::stringForEventType(41), "resourceChangedUserToUserRecommendationsNotification");
  // 42 and 46 map to the platform's own notification names, so listening for them also hears what
  // the platform posts.
  EXPECT_EQ(KLEventManager::stringForEventType(42), "UIApplicationDidBecomeActiveNotification");
  EXPECT_EQ(KLEventManager::stringForEventType(46), "AVPlayerItemDidPlayToEndTimeNotification");
  // 3 is a gap inside the table and 47 the number after 46. Both give no name, just like zero and
  // negatives.
  for (long none : {0L, -1L, 3L, 47L, 1000L}) EXPECT_EQ(KLEventManager::stringForEventType(none), std::nullopt);
}

TEST_F(EventBusTest, EventsWithoutANamePostNothingAndLogOnlyWhenPosted) {
  Recorder recorder;
  // Listening for a nameless event is silently accepted, while posting one logs a line, hence
  // three lines for the three posts.
  for (long event : {47L, 0L, -1L}) recorder.listen(event);
  EXPECT_TRUE(log_->lines().empty());
  for (long event : {47L, 0L, -1L}) KLEventManager::postEvent(event);
  EXPECT_EQ(recorder.count(), 0u);
  auto lines = log_->lines();
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& line : lines) EXPECT_NE(line.find("Message: Could not send event with empty name!"), std::string::npos);
}

TEST_F(EventBusTest, UserInfoHoldsTheDataAndTheEventType) {
  Recorder recorder;
  recorder.listen(29);
  int sender = 0;

  KLEventManager::postEvent(29, Dictionary{{"eventData", "X"}});
  // The caller's own eventType of 99 is overwritten, and the listener sees 29.
  KLEventManager::postEvent(29, Dictionary{{"eventData", "Y"}, {"eventType", 99}}, nullptr);
  // Without data the user info still carries the event type, and getObjectForEvent then gives a
  // null value.
  KLEventManager::postEvent(29, std::nullopt, &sender);

  ASSERT_EQ(recorder.count(), 3u);
  const auto& first = recorder.heard[0];
  EXPECT_EQ(first.userInfo, (Dictionary{{"eventData", "X"}, {"eventType", 29}}));
  EXPECT_EQ(KLEventManager::getTypeForEvent(first), 29);
  EXPECT_EQ(KLEventManager::getObjectForEvent(first), Any("X"));
  EXPECT_EQ(first.object, nullptr);

  EXPECT_EQ(recorder.heard[1].userInfo, (Dictionary{{"eventData", "Y"}, {"eventType", 29}}));

  const auto& third = recorder.heard[2];
  EXPECT_EQ(third.userInfo, (Dictionary{{"eventType", 29}}));
  EXPECT_EQ(third.object, &sender);
  EXPECT_TRUE(KLEventManager::getObjectForEvent(third).isNull());
}

TEST_F(EventBusTest, PlatformNotificationsHaveTypeZeroUnlessPostedThroughTheBus) {
  Recorder recorder;
  recorder.listen(42);
  // Posted straight to the centre with no user info, so there is no number to read and the type
  // comes out as 0.
  platform::foundation::NotificationCenter::defaultCenter().post(
      platform::foundation::UIApplicationDidBecomeActiveNotification, nullptr, {});
  KLEventManager::postEvent(42);
  ASSERT_EQ(recorder.count(), 2u);
  EXPECT_EQ(KLEventManager::getTypeForEvent(recorder.heard[0]), 0);
  EXPECT_EQ(KLEventManager::getTypeForEvent(recorder.heard[1]), 42);
}

TEST_F(EventBusTest, ListenersRunOnThePostingThreadBeforeThePostReturns) {
  // These are plain variables written on the other thread. The join below makes it safe to read
  // them afterwards.
  std::thread::id heardOn;
  int calls = 0;
  int observer = 0;
  KLEventManager::listenForEvent(28, &observer, [&](const Notification&) {
    heardOn = std::this_thread::get_id();
    ++calls;
  });
  std::thread::id postedOn;
  std::thread poster([&] {
    postedOn = std::this_thread::get_id();
    KLEventManager::postEvent(28);
    // Checked inside the posting thread right after the post, which shows that the listener had
    // already run by then.
    EXPECT_EQ(calls, 1);
  });
  poster.join();
  EXPECT_EQ(heardOn, postedOn);
  KLEventManager::removeListener(&observer);
}

TEST_F(EventBusTest, RemoveListenerStopsEveryEventFromEveryThread) {
  Recorder recorder;
  recorder.listen(22);
  recorder.listen(23);
  // One call drops both registrations, as they share the recorder's address.
  KLEventManager::removeListener(&recorder);
  std::thread other([] { KLEventManager::postEvent(22); });
  other.join();
  KLEventManager::postEvent(23);
  EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(EventBusTest, AListenerLimitedToOneSenderHearsOnlyThatSender) {
  // Their values do not matter, since senders are told apart by address.
  int itemA = 0, itemB = 0;
  Recorder recorder;
  recorder.listen(46, &itemA);
  KLEventManager::postEvent(46, std::nullopt, &itemB);
  EXPECT_EQ(recorder.count(), 0u);
  KLEventManager::postEvent(46, std::nullopt, &itemA);
  EXPECT_EQ(recorder.count(), 1u);
}

}  // namespace
