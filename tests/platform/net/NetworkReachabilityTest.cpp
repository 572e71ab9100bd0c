/*
 * Drives the shared reachability object through a run of forced statuses and checks what a status
 * observer and a notification-center observer hear of them. The object is shared, so the test
 * starts from ReachableViaWiFi and sets that status again before it ends. After each group of
 * changes it pumps the main queue through settle() before looking at what was heard.
 */
#include <gtest/gtest.h>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/NetworkReachability.h"

using namespace platform::net;
namespace foundation = platform::foundation;

TEST(NetworkReachabilityTest, AnnouncesChangesWhileTheNotifierRuns) {
  auto& reachability = NetworkReachability::shared();
  EXPECT_EQ(reachability.currentReachabilityStatus(), ReachableViaWiFi);
  EXPECT_TRUE(reachability.isReachableViaWiFi());

  std::vector<NetworkStatus> heard;
  int notifications = 0;
  auto token = reachability.addObserver([&](NetworkStatus s) {
    EXPECT_TRUE(platform::dispatch::isMainThread());
    heard.push_back(s);
  });
  auto named = foundation::NotificationCenter::defaultCenter().addObserver(
      nullptr, kNetworkReachabilityChangedNotification, nullptr, [&](const foundation::Notification& n) {
        EXPECT_EQ(n.object, &reachability);
        ++notifications;
      });

  // Runs the main queue past anything posted so far.
  auto settle = [] {
    bool marker = false;
    // Without this wait an empty list could mean that a delivery was still queued, not that none
    // was made.
    platform::dispatch::main()->async([&] { marker = true; });
    return platform::runMainUntil([&] { return marker; });
  };

  reachability.setStatusForTesting(NotReachable);  // notifier off: silent
  ASSERT_TRUE(settle());
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(reachability.isReachable());

  reachability.startNotifier();
  reachability.setStatusForTesting(ReachableViaWWAN);
  reachability.setStatusForTesting(ReachableViaWWAN);  // no change: silent
  reachability.setStatusForTesting(NotReachable);
  ASSERT_TRUE(settle());
  EXPECT_EQ(heard, (std::vector<NetworkStatus>{ReachableViaWWAN, NotReachable}));
  EXPECT_EQ(notifications, 2);

  foundation::NotificationCenter::defaultCenter().removeObserver(token);
  // With the status observer gone, heard stays at 2 while the notification count goes from 2 to 3.
  reachability.setStatusForTesting(ReachableViaWiFi);
  ASSERT_TRUE(settle());
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(notifications, 3);
  // Both callbacks capture locals by reference, so both must be removed before the test returns.
  foundation::NotificationCenter::defaultCenter().removeObserver(named);
  reachability.stopNotifier();
}
