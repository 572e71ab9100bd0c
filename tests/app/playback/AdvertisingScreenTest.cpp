// The advertisement screen on the scripted player: the count-down, the
// skip button after five seconds, and an end told once whatever ends it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pipeline/Ad.h"
#include "core/JSON.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/StreamCatalogue.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Font.h"
#include "playback/KLNativeMediaPlayer.h"
#include "playback/KOLAdvertisingViewController.h"
#include "support/ScreenTest.h"

#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif

namespace lumidor {
namespace {

class CountingAdDelegate : public KOLAdvertisingViewControllerDelegate {
 public:
  void didFinishPresentingAds() override { ++finishes; }
  int finishes = 0;
};

class AdvertisingScreen : public platform::testing::ScreenTest {
 protected:
  void TearDown() override {
    screen_.reset();
    ScreenTest::TearDown();
    platform::media::StreamCatalogue::shared().reset();
  }
  void open(Ad ad) {
    screen_ = std::make_shared<KOLAdvertisingViewController>();
    screen_->setAd(ad);
    screen_->setActionDelegate(delegate_);
    show(screen_);
  }
  // The asset loads by the clock and then off the main queue, so one jump of
  // the clock can end before the item is ready: step until it is, then count
  // the advertisement's seconds from there.
  bool waitUntilReady() {
    return platform::dispatch::runMainUntil([&] {
      advance(0.01);
      auto manager = screen_->mediaPlayerManager();
      auto native = manager ? std::dynamic_pointer_cast<KLNativeMediaPlayer>(manager->mediaPlayer()) : nullptr;
      return native && native->moviePlayerItem() &&
             native->moviePlayerItem()->status() == platform::media::PlayerItem::Status::ReadyToPlay;
    }, 30);
  }
  // An advertisement as the ads answer gives it: its address is its
  // rendition for this device ("" gives none).
  static Ad ad(bool skippable, std::string url = "http://ads/spot.m3u8") {
    nlohmann::json resources = nlohmann::json::array();
    if (!url.empty()) resources.push_back({{"src", url}, {"protocolStack", "hls,mp4"}, {"profiles", "mobile-device,tablet"}});
    Ad a;
    a.parse(*JSON::parse(
        nlohmann::json{{"id", 42}, {"duration", 15}, {"skippableAd", skippable}, {"mediaResources", resources}}.dump()));
    return a;
  }
  std::shared_ptr<KOLAdvertisingViewController> screen_;
  std::shared_ptr<CountingAdDelegate> delegate_ = std::make_shared<CountingAdDelegate>();
};

TEST_F(AdvertisingScreen, CountsDownAfterFiveSecondsAndEndsOncePastItsLength) {
  platform::media::StreamScript spot;
  spot.duration = 30;  // longer than the advertisement says
  platform::media::StreamCatalogue::shared().setScript("http://ads/spot.m3u8", spot);
  open(ad(false));
  ASSERT_TRUE(waitUntilReady());
  advance(1);
  EXPECT_EQ(screen_->countDownLabel()->alpha(), 0);
  EXPECT_FALSE(screen_->skipButton()->isUserInteractionEnabled()) << "no skip before five seconds";
  advance(5);
  EXPECT_EQ(screen_->countDownLabel()->alpha(), 1);
  EXPECT_EQ(screen_->skipButton()->alpha(), 0) << "not skippable: the button stays invisible";
  EXPECT_NE(screen_->countDownLabel()->text().value_or("").find("ends in"), std::string::npos);
  for (int second = 0; second < 14 && delegate_->finishes == 0; ++second) advance(1);
  EXPECT_EQ(delegate_->finishes, 1) << "the report at 16 s ends a 15 s advertisement";
  advance(5);
  EXPECT_EQ(delegate_->finishes, 1) << "told once";
}

TEST_F(AdvertisingScreen, ASkippableAdvertisementIsSkippedAfterFiveSeconds) {
  open(ad(true));
  advance(5.5);
  EXPECT_EQ(screen_->skipButton()->alpha(), 1);
  keepPicture("advertisement-skip");
  driver().tap(screen_->skipButton());
  EXPECT_EQ(delegate_->finishes, 1);
  EXPECT_FALSE(screen_->mediaPlayerManager());
}

TEST_F(AdvertisingScreen, AnAdvertisementWithoutAddressOrThatFailsEndsTheBreak) {
  open(ad(false, ""));
  EXPECT_EQ(delegate_->finishes, 1);
  platform::media::StreamScript broken;
  broken.loadFailure = platform::base::Error::make("AVFoundationErrorDomain", -11828, "Cannot Open");
  platform::media::StreamCatalogue::shared().setScript("http://ads/broken.m3u8", broken);
  delegate_ = std::make_shared<CountingAdDelegate>();
  open(ad(false, "http://ads/broken.m3u8"));
  EXPECT_TRUE(platform::dispatch::runMainUntil([&] {
    advance(0.05);
    return delegate_->finishes == 1;
  }, 20));
}

#ifdef LUMIDOR_TESTS_DRAW
// From five seconds in, the count-down and Skip are read over the brightest
// picture: a dark backing behind each, a large face, the count-down at the
// leading corner and Skip at the trailing one, both whole and apart, at
// every size and in both directions (they were small white text on the
// picture itself).
TEST_F(AdvertisingScreen, PicturesTheCountDownAndSkipStandOutOverABrightPicture) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    delegate_ = std::make_shared<CountingAdDelegate>();
    open(ad(true));
    // A white picture behind: the worst case for white text.
    auto bright = std::make_shared<platform::ui::View>(screen_->view()->bounds());
    bright->setBackgroundColor(platform::ui::Color::whiteColor());
    screen_->view()->insertSubviewAtIndex(bright, 0);
    ASSERT_TRUE(waitUntilReady());
    advance(4);
    EXPECT_EQ(screen_->countDownLabel()->alpha(), 0) << "shown before five seconds";
    advance(1.5);
    auto count = screen_->countDownLabel();
    auto skip = screen_->skipButton();
    ASSERT_EQ(count->alpha(), 1);
    ASSERT_EQ(skip->alpha(), 1);
    EXPECT_NE(count->text().value_or("").find("ends in"), std::string::npos) << explain("no count");
    keepPicture(std::string("advertisement-") + variant.name);
    const platform::ui::Rect bounds = screen_->view()->bounds();
    const platform::ui::Rect countFrame = count->frame(), skipFrame = skip->frame();
    EXPECT_TRUE(bounds.containsRect(countFrame)) << explain("the count-down is cut");
    EXPECT_TRUE(bounds.containsRect(skipFrame)) << explain("Skip is cut");
    EXPECT_FALSE(countFrame.intersects(skipFrame)) << explain("the two overlap");
    EXPECT_EQ(countFrame.midX() < skipFrame.midX(), !variant.rightToLeft) << explain("the count-down is not at the leading corner");
    EXPECT_EQ(count->displayedLines().size(), 1u);
    EXPECT_EQ(count->displayedLines().front().find("\u2026"), std::string::npos) << explain("the count-down is cut short");
    EXPECT_EQ(skip->titleLabel()->displayedLines().size(), 1u);
    EXPECT_GE(count->font()->pointSize(), 16) << "the count-down is small";
    EXPECT_GE(skip->titleLabel()->font()->pointSize(), 16) << "Skip is small";
    EXPECT_GE(skipFrame.size.height, 44) << "Skip is hard to hit";
    auto picture = platform::render::Renderer().render(*window());
    for (const auto& [name, frame] : {std::pair{"count-down", countFrame}, std::pair{"Skip", skipFrame}}) {
      // Just inside the box, clear of its text and border.
      auto behind = picture.colorAt({frame.minX() + 6, frame.minY() + 4});
      ASSERT_TRUE(behind) << name;
      EXPECT_GE(contrastRatio(platform::ui::Color::whiteColor(), *behind), 4.5) << explain(std::string(name) + " is hard to read");
    }
    EXPECT_GT(picture.inkIn(countFrame, *picture.colorAt({countFrame.minX() + 6, countFrame.minY() + 4})), 0) << "no count drawn";
    screen_.reset();
  }
}
#endif

}  // namespace
}  // namespace lumidor
