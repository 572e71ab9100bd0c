/*
 * Exercises NotificationCenter through its public calls: which registrations a post reaches, in
 * what order and on which thread, and what removal guarantees. The single-threaded tests register
 * callbacks made by Log, post, then drain the log and compare the whole sequence, so a surplus or
 * misplaced delivery fails as surely as an absent one. The threaded tests use atomics and a
 * condition variable to hold deliveries in known states while an observer is removed. Observers
 * and senders are plain local ints, because only their addresses serve as identity.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace platform::foundation {
namespace {

constexpr auto kFaultTimeout = std::chrono::seconds(30);  // only a fault waits this long

// Records what each observer received, in order.
struct Log {
  // Guards entries, since a callback runs on whichever thread posts while take runs on the thread
  // of the test.
  std::mutex mutex;
  std::vector<std::string> entries;
  // The returned callback holds a copy of the label but a bare pointer to this Log, so the Log
  // must outlive the last post that can reach it.
  NotificationCenter::Callback record(std::string who) {
    return [this, who](const Notification& n) {
      std::lock_guard lock(mutex);
      entries.push_back(who + ":" + n.name);
    };
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    // The exchange leaves the list empty, so each expectation sees just the posts made since the
    // previous take.
    return std::exchange(entries, {});
  }
};

// Observers a and b register alternately, so the expected lists show that order follows
// registration and is not grouped by observer or by kind of filter.
TEST(NotificationCenterTest, MatchesNameAndSenderInRegistrationOrder) {
  NotificationCenter center;
  Log log;
  int a = 0, b = 0, senderA = 0, senderB = 0;
  center.addObserver(&a, "Ping", &senderA, log.record("a-fromA"));
  center.addObserver(&b, "Ping", nullptr, log.record("b-any"));
  // With neither name nor sender given, this registration hears each post below, including
  // "Other", which no named registration matches.
  center.addObserver(&a, log.record("a-all"));
  center.addObserver(&b, "Pong", nullptr, log.record("b-pong"));

  center.post("Ping", &senderA);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"a-fromA:Ping", "b-any:Ping", "a-all:Ping"}));
  center.post("Ping", &senderB);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"b-any:Ping", "a-all:Ping"}));
  // A post without a sender still reaches registrations that accept any sender, but not the one
  // bound to senderA.
  center.post("Ping");
  EXPECT_EQ(log.take(), (std::vector<std::string>{"b-any:Ping", "a-all:Ping"}));
  center.post("Pong", &senderA);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"a-all:Pong", "b-pong:Pong"}));
  center.post("Other");
  EXPECT_EQ(log.take(), (std::vector<std::string>{"a-all:Other"}));
}

TEST(NotificationCenterTest, DeliversSenderAndUserInfo) {
  NotificationCenter center;
  int sender = 0, observer = 0;
  Notification got;
  std::thread::id thread;
  center.addObserver(&observer, "Info", nullptr, [&](const Notification& n) {
    got = n;
    thread = std::this_thread::get_id();
  });
  std::thread poster([&] { center.post("Info", &sender, base::Dictionary{{"count", 3}, {"name", "x"}}); });
  // The id has to be read before join, because a joined std::thread reports the empty id.
  auto posterId = poster.get_id();
  // Joining also orders the callback's plain writes to got and thread before the reads below, so
  // neither needs a lock.
  poster.join();
  EXPECT_EQ(got.name, "Info");
  EXPECT_EQ(got.object, &sender);
  EXPECT_EQ(got.userInfo, (base::Dictionary{{"count", 3}, {"name", "x"}}));
  EXPECT_EQ(thread, posterId);  // synchronous, on the posting thread
}

// Removal narrows by whatever is given: observer with name and sender, a single token, an observer
// with wildcards, or the observer alone. After each removal the surviving registrations must still
// fire in their original order.
TEST(NotificationCenterTest, RemovalForms) {
  NotificationCenter center;
  Log log;
  int a = 0, b = 0, s1 = 0, s2 = 0;
  center.addObserver(&a, "N", &s1, log.record("a1"));
  center.addObserver(&a, "N", &s2, log.record("a2"));
  center.addObserver(&a, "M", nullptr, log.record("aM"));
  // Observer b registers twice for the same name, so that removing by token can be told apart from
  // removing by observer: "b" must go while "b2" stays.
  auto token = center.addObserver(&b, "N", nullptr, log.record("b"));
  center.addObserver(&b, "N", nullptr, log.record("b2"));

  center.removeObserver(&a, "N", &s1);  // just that sender
  center.post("N", &s1);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"b:N", "b2:N"}));
  center.post("N", &s2);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"a2:N", "b:N", "b2:N"}));

  center.removeObserver(token);  // just that registration
  center.post("N", &s2);
  EXPECT_EQ(log.take(), (std::vector<std::string>{"a2:N", "b2:N"}));

  center.removeObserver(&a, "", nullptr);  // every name, every sender
  center.post("N", &s2);
  // Posting "M" as well proves that the empty name removed the "aM" registration along with the
  // remaining "N" one.
  center.post("M");
  EXPECT_EQ(log.take(), (std::vector<std::string>{"b2:N"}));

  center.removeObserver(&b);
  center.removeObserver(nullptr);  // harmless
  center.post("N", &s2);
  EXPECT_TRUE(log.take().empty());
}

// Calling back into the center from inside a callback must neither deadlock nor upset the delivery
// in progress.
TEST(NotificationCenterTest, CallbacksMayPostAddAndRemove) {
  NotificationCenter center;
  Log log;
  int a = 0, b = 0;
  center.addObserver(&a, "First", nullptr, [&](const Notification&) {
    center.removeObserver(&a);  // its own registration: must not wait for itself
    center.addObserver(&b, "Second", nullptr, log.record("b"));
    center.post("Second");
  });
  center.post("First");
  // The second post finds no "First" observer. Had the removal failed, b would be registered twice
  // and "Second" posted again, leaving three entries instead of one.
  center.post("First");
  EXPECT_EQ(log.take(), std::vector<std::string>{"b:Second"});
}

// Once removeObserver returns, the callback must not run again, even with four threads posting
// throughout. A caller may therefore destroy what the callback uses straight after removal.
TEST(NotificationCenterTest, NoDeliveryStartsAfterRemovalReturns) {
  NotificationCenter center;
  int observer = 0;
  std::atomic<long> delivered{0};
  std::atomic<bool> stop{false};
  center.addObserver(&observer, "Tick", nullptr, [&](const Notification&) { delivered++; });
  std::vector<std::thread> posters;
  for (int i = 0; i < 4; ++i) {
    posters.emplace_back([&] {
      while (!stop) center.post("Tick");
    });
  }
  // Let some deliveries happen, then remove while the posters keep going.
  auto deadline = std::chrono::steady_clock::now() + kFaultTimeout;
  while (delivered < 100 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_GE(delivered, 100);
  center.removeObserver(&observer);
  // Sampled right after removal returns, so a delivery still running or starting later would raise
  // the counter above this value.
  long atRemoval = delivered;
  // Posting from this thread too means the check does not depend on the other posters being
  // scheduled after the removal.
  for (int i = 0; i < 1000; ++i) center.post("Tick");
  stop = true;
  for (auto& t : posters) t.join();
  EXPECT_EQ(delivered, atRemoval);
}

TEST(NotificationCenterTest, RemovalWaitsForADeliveryRunningElsewhere) {
  NotificationCenter center;
  int observer = 0;
  std::mutex m;
  std::condition_variable cv;
  // These three flags are guarded by m: the callback sets entered and finished, and the test sets
  // release to let the callback go on.
  bool entered = false, release = false, finished = false;
  std::atomic<int> later{0};

  center.addObserver(&observer, "Slow", nullptr, [&](const Notification&) {
    std::unique_lock lock(m);
    entered = true;
    cv.notify_all();
    // Waiting gives up m, which is what lets the test lock it to see entered and later to set
    // release.
    cv.wait(lock, [&] { return release; });
    finished = true;
  });
  // Shares the observer with "Slow", so the same removal covers both and this one can serve as a
  // probe for when that removal has begun.
  center.addObserver(&observer, "Fast", nullptr, [&](const Notification&) { later++; });

  std::thread slowPoster([&] { center.post("Slow"); });
  {
    std::unique_lock lock(m);
    // Removal must not start until the slow callback is running, or there would be no delivery for
    // it to wait for.
    ASSERT_TRUE(cv.wait_for(lock, kFaultTimeout, [&] { return entered; }));
  }
  std::atomic<bool> removeReturned{false};
  bool finishedWhenRemoveReturned = false;
  std::thread remover([&] {
    center.removeObserver(&observer);
    {
      std::lock_guard lock(m);
      // Copied as soon as removal returns; a removal that did not wait would see false here.
      finishedWhenRemoveReturned = finished;
    }
    removeReturned = true;
  });
  // Once "Fast" stops arriving the remover is inside removeObserver; it must
  // still be waiting, because the slow delivery has not finished.
  auto deadline = std::chrono::steady_clock::now() + kFaultTimeout;
  for (;;) {
    int before = later;
    center.post("Fast");
    // Delivery is synchronous, so an unchanged counter after post means "Fast" is no longer
    // registered.
    if (later == before) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
  }
  EXPECT_FALSE(removeReturned);
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  remover.join();
  slowPoster.join();
  EXPECT_TRUE(finishedWhenRemoveReturned);
}

TEST(NotificationCenterTest, DefaultCenterAndWellKnownNames) {
  NotificationCenter& center = NotificationCenter::defaultCenter();
  EXPECT_EQ(&center, &NotificationCenter::defaultCenter());
  int observer = 0;
  std::string got;
  center.addObserver(&observer, UIApplicationDidEnterBackgroundNotification, nullptr,
                     [&](const Notification& n) { got = n.name; });
  center.post(UIApplicationDidEnterBackgroundNotification);
  // The default center outlives this test, and the callback refers to the local got, so the
  // registration has to go before the test returns.
  center.removeObserver(&observer);
  EXPECT_EQ(got, "UIApplicationDidEnterBackgroundNotification");
  EXPECT_STREQ(NSUserDefaultsDidChangeNotification, "NSUserDefaultsDidChangeNotification");
  EXPECT_STREQ(AVPlayerItemDidPlayToEndTimeNotification, "AVPlayerItemDidPlayToEndTimeNotification");
}

}  // namespace
}  // namespace platform::foundation
