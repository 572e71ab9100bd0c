// The player layer's video rectangle for each gravity.
#include <gtest/gtest.h>

#include "platform/media/MediaConstants.h"
#include "platform/media/PlayerLayer.h"
#include "tests/platform/media/MediaTestSupport.h"

namespace platform::media {
namespace {

using testing::MediaTest;

using PlayerLayerTest = MediaTest;

// Checks the rectangle the layer computes from its bounds, its gravity and the picture size of the
// player's current item. The first test works through the gravities with a 1920 x 1080 picture,
// the second through the states in which there is no picture and the rectangle is empty. The item
// must have loaded before a rectangle exists, so time is advanced before a real one is expected.
TEST_F(PlayerLayerTest, VideoRectFitsThePictureByGravity) {
  StreamScript script;
  script.presentationSize = {1920, 1080};
  auto layer = PlayerLayer::playerLayerWithPlayer(readyPlayer(itemFor("http://cdn.test/a.mp4", script)));
  EXPECT_EQ(layer->videoGravity(), AVLayerVideoGravityResizeAspect);
  layer->setBounds(ui::Rect(0, 0, 400, 400));
  struct Case {
    const char* gravity;
    ui::Rect rect;
  };
  // Aspect fit scales by 400 / 1920, giving a height of 225 and a margin of (400 - 225) / 2 =
  // 87.5. Fill scales by 400 / 1080, giving a width of 711.11 and an offset of (400 - 711.11) / 2
  // = -155.56. An unknown gravity behaves like aspect fit.
  const Case cases[] = {
      {AVLayerVideoGravityResizeAspect, ui::Rect(0, 87.5, 400, 225)},
      {AVLayerVideoGravityResizeAspectFill, ui::Rect(-155.55555555555554, 0, 711.1111111111111, 400)},
      {AVLayerVideoGravityResize, ui::Rect(0, 0, 400, 400)},
      {"SomethingElse", ui::Rect(0, 87.5, 400, 225)},
  };
  for (const auto& c : cases) {
    layer->setVideoGravity(c.gravity);
    auto r = layer->videoRect();
    EXPECT_NEAR(r.origin.x, c.rect.origin.x, 1e-9) << c.gravity;
    EXPECT_NEAR(r.origin.y, c.rect.origin.y, 1e-9) << c.gravity;
    EXPECT_NEAR(r.size.width, c.rect.size.width, 1e-9) << c.gravity;
    EXPECT_NEAR(r.size.height, c.rect.size.height, 1e-9) << c.gravity;
  }
  // Bounds with an origin move the picture with them.
  layer->setVideoGravity(AVLayerVideoGravityResizeAspect);
  // The width fits at scale 1, leaving 2080 - 1080 = 1000 points of height. Half of that plus the
  // origin's 20 gives y = 520.
  layer->setBounds(ui::Rect(10, 20, 1920, 2080));
  EXPECT_EQ(layer->videoRect(), ui::Rect(10, 520, 1920, 1080));
}

TEST_F(PlayerLayerTest, NoPictureNoRectangle) {
  PlayerLayer layer;
  layer.setBounds(ui::Rect(0, 0, 320, 180));
  EXPECT_EQ(layer.videoRect(), ui::Rect());  // no player
  EXPECT_FALSE(layer.isReadyForDisplay());

  auto item = itemFor("http://cdn.test/a.mp4", StreamScript{});
  layer.setPlayer(Player::playerWithPlayerItem(item));
  EXPECT_EQ(layer.videoRect(), ui::Rect());  // not ready
  advance(0.25);
  EXPECT_TRUE(layer.isReadyForDisplay());
  EXPECT_EQ(layer.videoRect(), ui::Rect(0, 0, 320, 180));

  StreamScript radio;
  radio.hasVideo = false;
  auto audioOnly = itemFor("http://cdn.test/radio.aac", radio);
  // The layer keeps its player while the item changes underneath, so the rectangle must follow the
  // current item and not the earlier picture.
  layer.player()->replaceCurrentItemWithPlayerItem(audioOnly);
  advance(0.25);
  // The item has had its loading time, so the empty rectangle comes from the missing video track.
  EXPECT_EQ(layer.videoRect(), ui::Rect());
}

}  // namespace
}  // namespace platform::media
