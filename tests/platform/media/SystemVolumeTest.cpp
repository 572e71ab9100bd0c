// The system output volume and the notification the hardware keys make.
#include <gtest/gtest.h>

#include "platform/media/AudioSession.h"
#include "platform/media/MediaConstants.h"
#include "tests/platform/media/MediaTestSupport.h"

namespace platform::media {
namespace {

using testing::NotificationRecorder;

// The session is a shared instance, so its level outlives a single use: the test expects to find
// 0.5 and leaves 1.0 behind.
TEST(SystemVolume, TheTestHookSetsTheLevelAndPostsItEvenWhenUnchanged) {
  auto& session = AudioSession::sharedInstance();
  EXPECT_FLOAT_EQ(session.outputVolume(), 0.5f);
  NotificationRecorder volume(AVSystemController_SystemVolumeDidChangeNotification);

  session.setOutputVolumeForTesting(0.75f);
  session.setOutputVolumeForTesting(0.75f);
  session.setOutputVolumeForTesting(-1.0f);  // clamped
  session.setOutputVolumeForTesting(3.0f);

  // Each call posts, the repeated 0.75 included, so four calls make four notifications.
  ASSERT_EQ(volume.received.size(), 4u);
  std::vector<double> levels;
  for (const auto& n : volume.received) {
    levels.push_back(n.userInfo[AVSystemController_AudioVolumeNotificationParameter].doubleValue());
  }
  // The notification carries the clamped level: -1 becomes 0 and 3 becomes 1. These values are
  // exact in a float, so they compare equal as doubles.
  EXPECT_EQ(levels, (std::vector<double>{0.75, 0.75, 0.0, 1.0}));
  EXPECT_FLOAT_EQ(session.outputVolume(), 1.0f);
  EXPECT_EQ(volume.received[0].userInfo[AVSystemController_AudioVolumeChangeReasonNotificationParameter].stringValue(),
            "ExplicitVolumeChange");
}

}  // namespace
}  // namespace platform::media
