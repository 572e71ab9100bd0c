// The item's access log: absent until ready, then one event whose figures
// follow playback and which key-value reads return by name.
#include <gtest/gtest.h>

#include "tests/platform/media/MediaTestSupport.h"

namespace platform::media {
namespace {

using testing::MediaTest;

using AccessLogTest = MediaTest;

// Follows one on-demand stream from creation through 13 seconds of playback, then reads the same
// figures as fields and by key.
TEST_F(AccessLogTest, FiguresFollowTheStreamAndPlayback) {
  StreamScript script;
  script.loadDelay = 0.5;
  script.segmentDuration = 6;
  script.indicatedBitrate = 4000000;
  auto item = itemFor("http://10.0.0.7:8080/vod/film.m3u8", script);
  player_ = Player::playerWithPlayerItem(item);
  // Nothing has advanced yet, so the 0.5 load delay is still running and there is no log to
  // return.
  EXPECT_EQ(item->accessLog(), nullptr);
  advance(0.5);
  ASSERT_NE(item->accessLog(), nullptr);
  player_->play();
  advance(13);

  // Fetched again after playback, so the figures read are the ones current at this point.
  auto log = item->accessLog();
  ASSERT_EQ(log->events().size(), 1u);
  const auto& e = log->events()[0];
  EXPECT_EQ(e.URI, "http://10.0.0.7:8080/vod/film.m3u8");
  // The address is the host alone, without the port 8080 that the URI keeps.
  EXPECT_EQ(e.serverAddress, "10.0.0.7");
  EXPECT_EQ(e.playbackType, "VOD");
  EXPECT_EQ(e.startupTime, 0.5);
  // After 13 seconds, playback is inside the third six-second segment, which counts in full: 3
  // requests and 3 x 6 = 18 seconds downloaded.
  EXPECT_EQ(e.numberOfMediaRequests, 3);  // segments 0-6, 6-12, 12-18
  EXPECT_EQ(e.segmentsDownloadedDuration, 18);
  EXPECT_EQ(e.numberOfStalls, 0);
  EXPECT_EQ(e.indicatedAverageBitrate, 4000000);

  // The names analytics read, with their values.
  const char* keys[] = {"segmentsDownloadedDuration", "downloadOverdue", "startupTime", "transferDuration",
                        "numberOfStalls", "numberOfMediaRequests", "playbackType", "numberOfDroppedVideoFrames",
                        "indicatedAverageBitrate", "averageVideoBitrate", "serverAddress",
                        "numberOfServerAddressChanges"};
  // Figures that are zero here, such as the stalls, must still be present: null is kept for names
  // that do not exist.
  for (const char* key : keys) EXPECT_FALSE(e.valueForKey(key).isNull()) << key;
  EXPECT_EQ(e.valueForKey("numberOfMediaRequests").stringValue(), "3");
  EXPECT_EQ(e.valueForKey("playbackType").stringValue(), "VOD");
  EXPECT_EQ(e.valueForKey("startupTime").stringValue(), "0.5");
  EXPECT_TRUE(e.valueForKey("noSuchField").isNull());
}

TEST_F(AccessLogTest, LiveStreamsSayLive) {
  StreamScript script;
  script.live = true;
  auto item = itemFor("http://cdn.test/live.m3u8", script);
  // The item has to be ready first, since before that accessLog returns null and the next line
  // would dereference it.
  readyPlayer(item);
  EXPECT_EQ(item->accessLog()->events()[0].playbackType, "LIVE");
}

}  // namespace
}  // namespace platform::media
