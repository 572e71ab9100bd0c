// The bottom info bar and its parts: progress types, slider events turned
// into actions, helper tabs per kind and direction, the film time text.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/Clock.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "core/Util.h"
#include "playback/KLPlayerInfoBarBottomView.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

// The bar's delegate: the actions it raised, with their values.
class RecordingBarDelegate : public KLPlayerInfoBarBottomViewDelegate {
 public:
  // Action and value are pushed together, so the same index in both lists belongs to the same
  // call; a test can read the value of the second action at index 1.
  void bottomBarViewDidPerformAction(std::uint64_t action, const platform::base::Any& value) override {
    actions.push_back(action);
    values.push_back(value);
  }
  // Held apart from the actions, so the exact action lists compared below contain nothing from
  // this callback.
  void bottomBarViewDidChangeProgressWithoutTracking(double seconds) override { untracked.push_back(seconds); }
  std::vector<std::uint64_t> actions;
  std::vector<platform::base::Any> values;
  std::vector<double> untracked;
};

class InfoBar : public platform::testing::ScreenTest {
 protected:
  // Every bar made in one test reports to the same recorder. The type and delegate are set before
  // buildIfNeeded, so the parts a test reads are there when the bar is returned.
  std::shared_ptr<KLPlayerInfoBarBottomView> makeBar(std::uint64_t type) {
    auto bar = std::make_shared<KLPlayerInfoBarBottomView>(platform::ui::Rect(0, 0, 667, KLPlayerInfoBarBottomView::barHeight()));
    bar->setBottomBarViewType(type);
    bar->setDelegate(delegate_);
    bar->buildIfNeeded();
    return bar;
  }
  // A programme that started `elapsed` seconds ago and lasts `duration`.
  static KLInfoBarContentData programme(double elapsed, std::int64_t duration) {
    // Both dates hang on the platform clock, so advance() ages the programme. An elapsed time
    // beyond the duration puts the end in the past: 3700 of 3600 seconds ended 100 seconds ago.
    KLInfoBarContentData data;
    data.title = "Dnevnik";
    data.startDate = platform::base::Clock::currentDate().dateByAddingTimeInterval(-elapsed);
    data.endDate = data.startDate->dateByAddingTimeInterval(static_cast<double>(duration));
    data.duration = duration;
    return data;
  }
  std::shared_ptr<RecordingBarDelegate> delegate_ = std::make_shared<RecordingBarDelegate>();
};

TEST_F(InfoBar, ProgressTypesMoveTheBarAndTheHandleAsTheirTableSays) {
  auto bar = makeBar(KLBottomBarViewTypeLive);
  bar->setContentData(programme(900, 3600), 0);  // a quarter on air
  struct Case {
    std::uint64_t type;
    double value;
    double progress;
    double handle;
    bool label;
  };
  // The programme is 900 of 3600 seconds in, so its live edge is at 0.25. Live ignores the passed
  // 0 and puts the handle on that edge; timeshift keeps the edge and puts the handle at 360 / 3600
  // = 0.1; recording fills the bar with the handle at 1800 / 3600 = 0.5; a movie moves both to 900
  // / 3600.
  const Case cases[] = {
      {KLInfoBarProgressTypeLive, 0, 0.25, 0.25, false},
      {KLInfoBarProgressTypeTimeshift, 360, 0.25, 0.1, true},
      {KLInfoBarProgressTypeRecording, 1800, 1, 0.5, true},
      {KLInfoBarProgressTypeMovie, 900, 0.25, 0.25, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // One bar runs through all the rows, so each type must also undo what the one before left,
    // such as the full bar of the recording.
    bar->updateProgress(c.value, c.type);
    EXPECT_NEAR(bar->progressSlider()->progress(), c.progress, 1e-3);
    EXPECT_NEAR(bar->progressSlider()->progressHandle(), c.handle, 1e-3);
    EXPECT_EQ(!bar->progressTimeLabel()->isHidden(), c.label);
  }
  // The time label rides just above the handle, from 6 pt above the slider.
  EXPECT_EQ(bar->progressTimeLabel()->frame().minY(), bar->progressSlider()->frame().minY() - 6);
  // Live pause moves the live edge on with the clock, the handle stays.
  bar->updateProgress(0, KLInfoBarProgressTypeLive);
  const double handle = bar->progressSlider()->progressHandle();
  // 900 + 360 = 1260 seconds of 3600 puts the edge at 0.35.
  advance(360);
  bar->updateProgress(0, KLInfoBarProgressTypeLivePause);
  EXPECT_NEAR(bar->progressSlider()->progress(), 0.35, 1e-3);
  EXPECT_DOUBLE_EQ(bar->progressSlider()->progressHandle(), handle);
}

TEST_F(InfoBar, TheEndOfAProgrammeIsToldAtEveryUpdatePastItAndADurationOfZeroGivesNoInfiniteHandle) {
  auto bar = makeBar(KLBottomBarViewTypeLive);
  bar->setContentData(programme(3700, 3600), 0);
  // The end is not latched: three updates past it raise three actions, so a delegate has to cope
  // with repeats.
  for (int tick = 0; tick < 3; ++tick) bar->updateProgress(0, KLInfoBarProgressTypeLive);
  EXPECT_EQ(std::count(delegate_->actions.begin(), delegate_->actions.end(), KLBottomBarViewActionLiveProgramEnded), 3);
  // Start and end now coincide, and 120 seconds divided by a length of 0 would be infinite; the
  // handle must fall back to 0.
  bar->setContentData(programme(10, 0), 0);
  bar->updateProgress(120, KLInfoBarProgressTypeTimeshift);
  EXPECT_TRUE(std::isfinite(bar->progressSlider()->progressHandle()));
  EXPECT_EQ(bar->progressSlider()->progressHandle(), 0);
}

TEST_F(InfoBar, RightToLeftThePanelsWaveStartsAtThePhonesOrTheTabletsOwnInset) {
  for (bool tablet : {false, true}) {
    SCOPED_TRACE(tablet ? "tablet" : "phone");
    use({"", tablet, true});
    EXPECT_EQ(makeBar(KLBottomBarViewTypeLive)->titleContainerViewOffset(), tablet ? 60 : 40);
  }
}

TEST_F(InfoBar, ReleasingTheLiveHandleAtTheEdgeGoesLiveElseSeeksToItsSecond) {
  auto bar = makeBar(KLBottomBarViewTypeLive);
  bar->setContentData(programme(1800, 3600), 0);
  bar->updateProgress(0, KLInfoBarProgressTypeLive);
  // The live update left the handle on the edge at 0.5, so this release asks for the end of the
  // stream and not for a second.
  bar->onProgressViewEventType(KLProgressSliderEventEnded, {});
  bar->progressSlider()->setProgressHandle(0.25);
  bar->onProgressViewEventType(KLProgressSliderEventEnded, {});
  ASSERT_EQ(delegate_->actions, (std::vector<std::uint64_t>{KLBottomBarViewActionSeekToEnd, KLBottomBarViewActionSeekEnded}));
  // A handle at 0.25 of 3600 seconds gives second 900, passed as the value of the second action.
  EXPECT_NEAR(delegate_->values[1].doubleValue(), 900, 1e-3);
}

TEST_F(InfoBar, TabsSitByKindAndDirectionAndThePlayPauseTabReportsWhatItShowed) {
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "rtl" : "ltr");
    use({"", false, rtl});
    // The recorder outlives each pass, so the first direction's actions must go before the exact
    // comparison.
    delegate_->actions.clear();
    auto live = makeBar(KLBottomBarViewTypeLive);
    ASSERT_EQ(live->helpersArray().size(), 2u);
    auto playPause = live->helperViewForType(KLHelperViewTypePlayPause);
    auto subtitles = live->helperViewForType(KLHelperViewTypeSubtitles);
    EXPECT_EQ(playPause->helperPosition(), rtl ? 1 : 0);
    EXPECT_EQ(subtitles->helperPosition(), rtl ? 0 : 1);
    EXPECT_FALSE(playPause->isEnabled()) << "starts disabled, showing pause";
    EXPECT_EQ(playPause->helperAction(), KLHelperViewActionPause);
    playPause->setEnabled(true);
    // Each touch reports the action on display and then flips it, hence pause first and play
    // second.
    playPause->touchUpInside();
    playPause->touchUpInside();
    EXPECT_EQ(delegate_->actions, (std::vector<std::uint64_t>{KLBottomBarViewActionPause, KLBottomBarViewActionPlay}));
    auto film = makeBar(KLBottomBarViewTypeMovie);
    EXPECT_EQ(film->helpersArray().size(), 3u);
    EXPECT_FALSE(film->helperViewForType(KLHelperViewTypeSubtitles)->isEnabled());
    // Negating both sides for right to left turns the comparison round, so one check covers both
    // directions: the play/pause tab has the smaller x left to right and the larger one right to
    // left.
    EXPECT_LT(film->helperViewForType(KLHelperViewTypePlayPause)->frame().minX() * (rtl ? -1 : 1),
              film->helperViewForType(KLHelperViewTypeBookmark)->frame().minX() * (rtl ? -1 : 1))
        << "the play/pause tab further out";
  }
}

TEST_F(InfoBar, OnTheTallNotchedPhoneTheSliderAndArrowsKeepClearOfTheBottomEdgeAndCorners) {
  use({"", false, false});
  platform::ui::Screen::mainScreen().setBoundsSize({812, 375});
  platform::ui::Screen::mainScreen().setScale(3);
  // Without this the insets below could be measured on the ordinary phone layout.
  ASSERT_TRUE(Util::isPhoneX());
  for (auto [type, inset] : {std::pair{KLBottomBarViewTypeLive, 16.0}, {KLBottomBarViewTypeMovie, 10.0}}) {
    SCOPED_TRACE(type);
    // Built by hand because makeBar fixes the width at 667, while the arrow checks need the full
    // 812.
    auto bar = std::make_shared<KLPlayerInfoBarBottomView>(platform::ui::Rect(0, 0, 812, KLPlayerInfoBarBottomView::barHeight()));
    bar->setBottomBarViewType(type);
    const double H = bar->bounds().height();
    EXPECT_EQ(bar->progressSlider()->frame().maxY(), H - inset);
    // The arrows and the start and end times are checked on the live bar alone; the film bar ends
    // with its slider inset.
    if (type != KLBottomBarViewTypeLive) continue;
    EXPECT_EQ(bar->fromImageView()->frame().minX(), 24);
    EXPECT_EQ(bar->toImageView()->frame().maxX(), 812 - 24);
    EXPECT_EQ(bar->fromImageView()->frame().maxY(), H - 2);
    EXPECT_EQ(bar->toImageView()->frame().maxY(), H - 2);
    EXPECT_FALSE(bar->startTimeContainerView()->frame().intersects(bar->fromImageView()->frame())) << "the times clear the arrows";
    EXPECT_FALSE(bar->endTimeContainerView()->frame().intersects(bar->toImageView()->frame()));
  }
}

TEST_F(InfoBar, FilmTimesReadAsMinutesAndSecondsWithHoursWhenThereAreAny) {
  // 3725 is 3600 + 2 * 60 + 5, giving 1:02:05. Minutes and seconds are padded to two digits, hours
  // are not, and below an hour the hour part is left out.
  for (auto [seconds, text] : {std::pair{0.0, "00:00"}, {59.0, "00:59"}, {3600.0, "1:00:00"}, {3725.0, "1:02:05"}}) {
    EXPECT_EQ(KLPlayerInfoBarBottomView::getMovieTimeStringForOffset(seconds), text);
  }
}

}  // namespace
}  // namespace lumidor
