// The casting screens: the cast controls with the volume keys, the cast
// summary, the toolbox that shows them, and the device picker's fan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "casting/CastSummaryView.h"
#include "casting/FlingControlsView.h"
#include "casting/FlingManager.h"
#include "casting/FlingToolbox.h"
#include "model/KLFlingData.h"
#include "casting/KLFlingView.h"
#include "casting/KLGoogleCastDevice.h"
#include "core/KLThemeManager.h"
#include "platform/base/Console.h"
#include "platform/base/FileUtil.h"
#include "platform/cast/DeviceScanner.h"
#include "platform/media/AudioSession.h"
#include "platform/media/VolumeView.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextMetrics.h"
#include "support/LogCapture.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;

class CastScreens : public platform::testing::ScreenTest {
 protected:
  // A screen with a toolbox whose manager is connected to a receiver that
  // casts `contentType` (no network: the record of a connection).
  std::shared_ptr<FlingToolbox> connectedToolbox(std::int64_t contentType = 7) {
    screen_ = show<ui::ViewController>();
    screen_->view()->setBackgroundColor(ui::Color::colorWithRed(0.1, 0.3, 0.5, 1));
    auto toolbox = std::make_shared<FlingToolbox>(screen_->view());
    auto manager = FlingManager::make(2);
    manager->connectedDevice = std::make_shared<KLGoogleCastDevice>("10.0.0.9", "Living Room TV");
    // 42 is the content id that the tap tests expect to get back, along with `contentType`.
    manager->castingContent = std::make_shared<CastingContent>(contentType, 42);
    toolbox->setFlingManager(manager);
    return toolbox;
  }
  // Held by the fixture so a test can measure the screen and, by resetting it, let the screen go.
  std::shared_ptr<ui::ViewController> screen_;
};

TEST_F(CastScreens, VolumeIconFollowsTheLevel) {
  struct Case {
    float level;
    const char* icon;
  };
  // The pairs pin the steps: 0.002 still counts as silent and 0.003 does not, 0.25 already has the
  // second icon and 0.75 the third. Levels outside 0 to 1 fall back to icon_volume1.
  const Case cases[] = {{0, "icon_volume0"},      {0.002f, "icon_volume0"}, {0.003f, "icon_volume1"}, {0.25f, "icon_volume2"},
                        {0.5f, "icon_volume2"},   {0.75f, "icon_volume3"},  {1.0f, "icon_volume3"},   {1.1f, "icon_volume1"},
                        {-0.1f, "icon_volume1"}};
  for (const auto& c : cases) EXPECT_EQ(FlingControlsView::volumeIconName(c.level), c.icon) << c.level;
}

// Slider and volume keys both end in volumeChangedCallback, with a muted flag and a level. The
// test records the calls and checks that level 0 comes with muted set.
TEST_F(CastScreens, ControlsTurnTheSliderAndTheVolumeKeysIntoVolumeChanges) {
  auto toolbox = connectedToolbox();
  ASSERT_TRUE(toolbox->showFlingControls());
  // Lets the controls be laid out and drawn; the look-ups and measurements below need that.
  driver().settle();
  auto controls = toolbox->flingControlsView();
  ASSERT_TRUE(controls);
  EXPECT_TRUE(driver().findByText("Living Room TV"));
  std::vector<std::pair<bool, float>> changes;
  controls->volumeChangedCallback = [&](bool muted, float level) { changes.emplace_back(muted, level); };

  // The slider stands upright; dragged to its bottom end it mutes.
  auto slider = controls->volumeSlider.lock();
  ASSERT_TRUE(slider);
  // Converted to the window's coordinates, where the slider's turn shows.
  const ui::Rect upright = slider->convertRectToView(slider->bounds(), nullptr);
  EXPECT_GT(upright.size.height, upright.size.width);
  slider->setValue(0.6);
  // The points are in the slider's own coordinates, where its track runs along x. -400 lies far
  // past the low end, so the value stops at 0.
  driver().pan(slider, slider->bounds().mid(), ui::Point(-400, slider->bounds().mid().y));
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), std::make_pair(true, 0.0f));
  EXPECT_EQ(controls->currentVolumeIcon, "icon_volume0");

  // Hardware keys: the direction decides, the phone's level is sent.
  changes.clear();
  auto& audio = platform::media::AudioSession::sharedInstance();
  audio.setOutputVolumeForTesting(0);
  audio.setOutputVolumeForTesting(0);  // down at the bottom still counts
  audio.setOutputVolumeForTesting(1);
  audio.setOutputVolumeForTesting(1);  // up at the top too
  // One call for each of the four settings. Calls 1 and 3 are the repeats, where the level stays
  // at 0 or at 1 and still has to be reported as a key press.
  ASSERT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[1], std::make_pair(true, 0.0f));
  EXPECT_EQ(changes[3], std::make_pair(false, 1.0f));
  EXPECT_EQ(controls->systemVolume()->lastSoundVolumeChange, KLSystemVolumeChange::up);

  // A touch outside the panels reaches the screen beneath.
  EXPECT_EQ(controls->hitTest(ui::Point(5, 5), nullptr), nullptr);
  // hitTest takes a point in the controls' own coordinates, so the button's middle is converted
  // first. This is the other half of the check above: touches on a panel must still arrive.
  EXPECT_EQ(controls->hitTest(controls->minimizeButton.lock()->convertRectToView(
                                  controls->minimizeButton.lock()->bounds(), controls.get()).mid(), nullptr),
            controls->minimizeButton.lock());

  // Removed, nothing of it runs any more.
  controls->removeFromSuperview();
  changes.clear();
  audio.setOutputVolumeForTesting(0.3f);
  // Both are checked: a key press reports nothing, and the callback itself is dropped, which also
  // releases what it captured.
  EXPECT_TRUE(changes.empty());
  EXPECT_FALSE(controls->volumeChangedCallback);
}

TEST_F(CastScreens, RedrawsKeepOneVolumeViewAndControlsLeftOnAClosedScreenAreFreed) {
  auto toolbox = connectedToolbox();
  ASSERT_TRUE(toolbox->showFlingControls());
  driver().settle();
  auto controls = toolbox->flingControlsView();
  int changes = 0;
  controls->volumeChangedCallback = [&](bool, float) { ++changes; };
  // Each forced draw is a chance to add a second volume view or a second observer by mistake.
  for (int i = 0; i < 3; ++i) {
    controls->setNeedsDisplay();
    driver().settle();
  }
  int volumeViews = 0;
  for (const auto& view : controls->subviews()) volumeViews += std::dynamic_pointer_cast<platform::media::VolumeView>(view) != nullptr;
  EXPECT_EQ(volumeViews, 1);
  platform::media::AudioSession::sharedInstance().setOutputVolumeForTesting(0.4f);
  // Two observers would make a single press count 2.
  EXPECT_EQ(changes, 1) << "one observer of the volume keys";

  // The screen closes without dismissing its toolbox: nothing of the cast
  // controls stays behind.
  std::weak_ptr<FlingControlsView> weakControls = controls;
  std::weak_ptr<KLSystemVolume> weakObserver = controls->systemVolume();
  // The test's own references have to go first, or they would keep the objects alive themselves.
  // Showing another controller then takes the old one off the window, and only after that can the
  // weak pointers be expected to be empty.
  controls.reset();
  toolbox.reset();
  screen_.reset();
  show<ui::ViewController>();
  EXPECT_TRUE(weakControls.expired());
  EXPECT_TRUE(weakObserver.expired());
}

// Follows one cast through the toolbox: controls, Minimize, summary, a tap, controls again, Stop,
// and at last dismiss. Each step relies on the state the one before left behind.
TEST_F(CastScreens, MinimiseShowsTheSummaryAndStopForgetsTheCast) {
  auto toolbox = connectedToolbox();
  auto manager = toolbox->flingManager();
  ASSERT_TRUE(toolbox->showFlingControls());
  driver().settle();
  ASSERT_TRUE(driver().tap(driver().findByText("Minimize")));
  EXPECT_FALSE(toolbox->flingControlsView());
  EXPECT_TRUE(toolbox->hasStoredState()) << "minimise stores the state";
  // The summary fades in, so its place is measured only once it is fully opaque.
  ASSERT_TRUE(driver().runUntil([&] { return toolbox->castSummaryView() && toolbox->castSummaryView()->alpha() == 1; }));
  auto summary = toolbox->castSummaryView();
  EXPECT_EQ(summary->frame(), ui::Rect(screen_->view()->frame().size.width - 110, screen_->view()->frame().size.height - 240, 100, 100));
  // Half of the 100 point side, which makes the picture a circle.
  EXPECT_EQ(summary->imageView()->layer()->cornerRadius(), 50);
  EXPECT_EQ(summary->imageView()->frame(), ui::Rect(0, 0, 100, 100));

  // Dragging it past the edge stops it at its last place.
  driver().pan(summary, ui::Point(50, 50), ui::Point(-40, 50));
  EXPECT_GE(summary->frame().origin.x, 0);

  std::optional<std::pair<Any, Any>> tapped;
  // Has to be set before the tap, since the tap both calls the block and removes the summary.
  toolbox->castSummaryViewDidTap([&](const Any& id, const Any& type) { tapped = {id, type}; });
  ASSERT_TRUE(driver().tap(summary));
  ASSERT_TRUE(tapped);
  EXPECT_EQ(tapped->first, Any(42));
  EXPECT_EQ(tapped->second, Any(7));
  EXPECT_FALSE(toolbox->castSummaryView()) << "a tap removes the summary";

  // Minimising did not end the cast, so the controls can be opened again.
  ASSERT_TRUE(toolbox->showFlingControls());
  driver().settle();
  ASSERT_TRUE(driver().tap(driver().findByText("Stop")));
  EXPECT_FALSE(toolbox->flingControlsView());
  EXPECT_FALSE(toolbox->hasStoredState()) << "disconnect deletes the state";
  // Asked for after Stop deleted the stored state, so the call must leave the screen as it is.
  toolbox->showCastSummaryView();
  EXPECT_FALSE(toolbox->castSummaryView()) << "no state, no summary";

  // Dismissed, the toolbox holds no manager and answers nothing.
  manager->connectedDevice = std::make_shared<KLGoogleCastDevice>("10.0.0.9", "Living Room TV");
  // Stop deleted the state, so it is stored once more; otherwise there would be none before
  // dismiss either, and the check after it would prove nothing.
  manager->persistCurrentState();
  toolbox->dismiss();
  EXPECT_FALSE(toolbox->hasStoredState());
  bool called = false;
  toolbox->connectiWithLastKnownDevice([&](bool, const auto&, const auto&) { called = true; });
  EXPECT_FALSE(called);
  // Empty while the callback has not run, and "" when it ran without an error, so the two cannot
  // be mistaken for each other.
  std::optional<std::string> playError;
  // Unlike the connection above, playing does answer without a manager: it calls back with an
  // error.
  toolbox->playContent(std::make_shared<KLFlingData>(), manager->connectedDevice,
                       [&](bool, const platform::base::ErrorPtr& e) { playError = e ? e->localizedDescription() : ""; });
  EXPECT_EQ(playError, "No device connected. Connect with device first.");
}

// A window made larger or smaller keeps the summary 10 points from the
// right edge and its bottom 140 points above the bottom, as it was made.
TEST_F(CastScreens, TheSummaryKeepsToItsEdgesWhenTheWindowChangesSize) {
  // Set before the screen is shown, so the first frame is known: 960 - 110 = 850 and 640 - 240 =
  // 400.
  ui::Screen::mainScreen().setBoundsSize({960, 640});
  auto toolbox = connectedToolbox();
  ASSERT_TRUE(toolbox->showFlingControls());
  driver().settle();
  ASSERT_TRUE(driver().tap(driver().findByText("Minimize")));
  ASSERT_TRUE(driver().runUntil([&] { return toolbox->castSummaryView() && toolbox->castSummaryView()->alpha() == 1; }));
  auto summary = toolbox->castSummaryView();
  ASSERT_EQ(summary->frame(), ui::Rect(850, 400, 100, 100));
  // One size larger, one smaller, then the first again, so a small shift left over from a resize
  // would show at the end. At 1334 by 750 the summary belongs at 1224, 510, and at 667 by 375 at
  // 557, 135.
  for (const ui::Size size : {ui::Size(1334, 750), ui::Size(667, 375), ui::Size(960, 640)}) {
    SCOPED_TRACE(size.width);
    driver().resizeWindow(size);
    driver().settle();
    EXPECT_EQ(summary->frame(), ui::Rect(size.width - 110, size.height - 240, 100, 100)) << explain("the summary moved off its edges");
  }
  // Still the summary a person taps.
  ASSERT_TRUE(driver().tap(summary));
  EXPECT_FALSE(toolbox->castSummaryView());
}

// A tap on the summary works out what is cast with its look-ups, whose
// lines come from a worker; the screen's block has the id and type at once.
TEST_F(CastScreens, ATapOnTheSummaryLooksTheContentUpAndTellsTheScreenAtOnce) {
  struct Case {
    std::int64_t type;
    std::vector<std::string> lines;
  };
  // Type 5 goes through the movie look-up and type 1 through the channel one; neither finds 42.
  // The texts are compared letter by letter with what the app logs, so "Faild" has to stay as it
  // is.
  const Case cases[] = {
      {5, {"FlingToolbox - movieByContentId(_:):", "Failed to get movie with contentId: 42",
           "FlingToolbox - currentlyCastingContent():", "Failed to get movie with contentId 42"}},
      {1, {"Faild to get channel for channelId: 42"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    auto toolbox = connectedToolbox(c.type);
    // Storing the state by hand lets the summary be shown without going through the controls and
    // Minimize.
    toolbox->persistCurrentState();
    toolbox->showCastSummaryView();
    ASSERT_TRUE(driver().runUntil([&] { return toolbox->castSummaryView() && toolbox->castSummaryView()->alpha() == 1; }));
    std::mutex mutex;
    std::vector<std::string> lines;
    // Lines can arrive from a worker thread while the test reads them, hence the lock here and in
    // `seen`.
    platform::base::Console::setSink([&](std::string_view line) {
      std::lock_guard lock(mutex);
      lines.emplace_back(line);
    });
    auto seen = [&](const std::string& text) {
      std::lock_guard lock(mutex);
      // Looks for part of a line, as the logged line may hold more than the text asked for.
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    std::optional<std::pair<Any, Any>> tapped;
    toolbox->castSummaryViewDidTap([&](const Any& id, const Any& type) { tapped = {id, type}; });
    ASSERT_TRUE(driver().tap(toolbox->castSummaryView()));
    // Checked with no wait after the tap; the failed look-ups below are given time, because their
    // lines come later.
    ASSERT_TRUE(tapped) << "the screen is told at once";
    EXPECT_EQ(tapped->first, Any(42));
    EXPECT_EQ(tapped->second, Any(c.type));
    EXPECT_FALSE(toolbox->castSummaryView());
    EXPECT_TRUE(seen("FlingToolbox - currentlyCastingContent():")) << "the toolbox's lines name its file";
    for (const auto& line : c.lines) EXPECT_TRUE(driver().runUntil([&] { return seen(line); }, 30)) << line;
    // The sink refers to `lines` and `mutex` of this turn of the loop, so it has to be removed
    // before they go.
    platform::base::Console::setSink(nullptr);
    toolbox->dismiss();
  }
}

TEST_F(CastScreens, ControlsShownAgainReplaceTheOnesOnTheScreen) {
  auto toolbox = connectedToolbox();
  ASSERT_TRUE(toolbox->showFlingControls());
  // Shown a second time with no dismiss between, which must replace the first controls and not lay
  // new ones over them.
  ASSERT_TRUE(toolbox->showFlingControls());
  driver().settle();
  int shown = 0;
  for (const auto& view : screen_->view()->subviews()) shown += std::dynamic_pointer_cast<FlingControlsView>(view) != nullptr;
  EXPECT_EQ(shown, 1) << driver().explain("");
  // "Stop" on the screen is the one the toolbox steers.
  ASSERT_TRUE(driver().tap(driver().findByText("Stop")));
  EXPECT_FALSE(toolbox->flingControlsView());
  // Were an older set still beneath, its "Stop" would be found here.
  EXPECT_FALSE(driver().findByText("Stop"));
}

// Checks the layout in each variant and keeps a picture of the controls and one of the summary.
TEST_F(CastScreens, Pictures) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto toolbox = connectedToolbox();
    ASSERT_TRUE(toolbox->showFlingControls());
    driver().settle();
    auto controls = toolbox->flingControlsView();
    // Icon and slider are both set to 0.6, so the picture does not depend on the level left by an
    // earlier test.
    controls->updateVolumeIcon(0.6f);
    controls->volumeSlider.lock()->setValue(0.6);
    driver().settle();
    for (auto panel : {controls->mainControlsView.lock(), controls->volumeSliderContainer.lock()}) {
      const ui::Rect frame = panel->frame();
      // Each panel has to lie whole inside the screen.
      EXPECT_TRUE(ui::Rect(0, 0, screen_->view()->bounds().size.width, screen_->view()->bounds().size.height).containsRect(frame));
    }
    // A name or heading that wrapped would show two lines.
    for (auto label : {controls->deviceLabel.lock(), controls->headingLabel.lock()}) EXPECT_LE(label->displayedLines().size(), 1u);
    // Both on the left half, the volume at the edge: the middle is the
    // loader's, the right the players' panels.
    const ui::Rect volume = controls->volumeSliderContainer.lock()->frame();
    const ui::Rect main = controls->mainControlsView.lock()->frame();
    EXPECT_FALSE(volume.intersects(main));
    EXPECT_LT(volume.origin.x, main.origin.x);
    EXPECT_LE(main.maxX(), screen_->view()->bounds().size.width / 2);
    keepPicture(std::string("cast-controls-") + variant.name);
    ASSERT_TRUE(driver().tap(driver().findByText("Minimize")));
    ASSERT_TRUE(driver().runUntil([&] { return toolbox->castSummaryView() && toolbox->castSummaryView()->alpha() == 1; }));
    keepPicture(std::string("cast-summary-") + variant.name);
    // Takes the toolbox's views away before the next variant builds its own.
    toolbox->dismiss();
  }
}

// The picker over a screen, the devices configured receivers (the theme
// offers cast receivers only).
struct PickerHost : KLFlingViewDelegate {
  // The counters let a test tell whether the picker reported a started cast or asked to be closed.
  void castDidStart() override { ++started; }
  void closeFlingView() override { ++closed; }
  std::shared_ptr<KLFlingData> getFlingData() override { return data; }
  // Null until a test fills it in, which to the picker means the screen has nothing to play.
  std::shared_ptr<KLFlingData> data;
  int started = 0, closed = 0;
};

class DevicePicker : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // In place before a picker is made, because the theme decides which kinds of device are
    // offered.
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(platform::base::Dictionary{{"feature-fling", 2}}, true);
  }
  void receivers(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
      list += (i ? ";" : "") + std::string("10.0.0.") + std::to_string(10 + i) + ":8009/TV " + static_cast<char>('E' - i);
    }
    platform::cast::DeviceScanner::setConfiguredReceivers(platform::cast::DeviceScanner::parseReceiverList(list));
  }
  std::shared_ptr<KLFlingView> open(ui::Point touch) {
    screen_ = show<ui::ViewController>();
    screen_->view()->setBackgroundColor(ui::Color::colorWithRed(0.1, 0.3, 0.5, 1));
    toolbox_ = std::make_shared<FlingToolbox>(screen_->view());
    auto picker = std::make_shared<KLFlingView>(screen_->view()->bounds(), touch);
    // Toolbox and delegate are set before the picker joins the screen, so its first draw already
    // has them; without a toolbox it finds no devices.
    picker->setFlingToolbox(toolbox_);
    picker->setDelegate(host_);
    screen_->view()->addSubview(picker);
    driver().settle();
    return picker;
  }
  bool fanned(const std::shared_ptr<KLFlingView>& picker) {
    // The devices appear some time after the picker opens. Waiting for the positions as well as
    // the selector makes sure the buttons have been placed.
    return driver().runUntil([&] { return picker->selectorView() && !picker->itemsPosition().empty(); }, 5);
  }
  std::shared_ptr<ui::ViewController> screen_;
  std::shared_ptr<FlingToolbox> toolbox_;
  // One host for the whole test, so its counts add up over several pickers.
  std::shared_ptr<PickerHost> host_ = std::make_shared<PickerHost>();
};

TEST_F(DevicePicker, FansTheDevicesOutAroundTheFinger) {
  usePhone();
  struct Case {
    const char* where;
    ui::Point touch;
    int devices;
    std::uint64_t orientation;
    // In degrees from the right, turning upwards: 0 is right, 90 straight up and 180 left, all
    // before the selector itself is turned.
    std::vector<double> angles;  // of the buttons about the arc's centre
  };
  const double W = 667, H = 375;
  // The cases go through the middle, the four corners and the four edges, and between them expect
  // each orientation from 0 to 7. Three devices in the middle sit 45 degrees apart, four sit 40
  // apart and five 30 apart.
  const Case cases[] = {
      {"middle, three", {W / 2, H / 2}, 3, 0, {135, 90, 45}},
      {"middle, four", {W / 2, H / 2}, 4, 0, {150, 110, 70, 30}},
      {"six offered, five shown", {W / 2, H / 2}, 6, 0, {150, 120, 90, 60, 30}},
      {"top left corner", {30, 30}, 3, 5, {180, 135, 90}},
      {"top right corner", {W - 30, 30}, 2, 4, {90, 0}},
      {"bottom left, one", {20, H - 20}, 1, 2, {45}},
      {"bottom right", {W - 40, H - 40}, 3, 1, {180, 135, 90}},
      {"left edge", {30, H / 2}, 3, 6, {135, 90, 45}},
      {"right edge", {W - 30, H / 2}, 3, 7, {135, 90, 45}},
      {"top edge", {W / 2, 20}, 3, 3, {135, 90, 45}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    receivers(c.devices);
    auto picker = open(c.touch);
    // Seen right after opening, before the devices have been fanned out.
    EXPECT_TRUE(driver().findByText("Looking for devices..."));
    ASSERT_TRUE(fanned(picker));
    EXPECT_FALSE(picker->infoLabel()) << "the loading text goes";
    EXPECT_EQ(picker->flingOrientation(), c.orientation);
    ASSERT_EQ(picker->itemsPosition().size(), c.angles.size());
    const double L = picker->arcViewSize().width / 2, N = picker->arcViewSize().height;
    for (std::size_t i = 0; i < c.angles.size(); ++i) {
      const double a = c.angles[i] * M_PI / 180;
      // The angle is negated because y grows downwards. With an arc view of 250 by 130, L is 125
      // and N is 130: 90 degrees gives 125, 5 and 45 degrees gives 213, 41 after rounding down.
      EXPECT_EQ(picker->itemsPosition()[i], ui::Point(std::floor(L + L * std::cos(-a)), std::floor(N + L * std::sin(-a)))) << i;
    }
    // Ordered by description, at most five: "TV A" ... first.
    EXPECT_EQ(picker->deviceList().front()->deviceDescription(), c.devices >= 5 ? "TV A" : std::string("TV ") + static_cast<char>('E' - c.devices + 1));
    // The start button lies under the finger, or as near as the screen allows.
    auto start = picker->startButton();
    // Converted to the picker's coordinates, in which the touch was given.
    const ui::Point centre = start->convertRectToView(start->bounds(), picker.get()).mid();
    // The button may move by its radius, and one point for rounding, to stay on the screen when
    // the touch is close to an edge.
    EXPECT_LE(std::fabs(centre.x - c.touch.x), KLFlingView::buttonRadius() + 1);
    EXPECT_LE(std::fabs(centre.y - c.touch.y), KLFlingView::buttonRadius() + 1);
    picker->removeFromSuperview();
  }
}

// Off: the picker its draw builds is kept alive by a cycle the leak check finds.
TEST_F(DevicePicker, LabelsSitBesideTheirButtonsAndReadUpright) {
  usePhone();
  receivers(3);
  auto picker = open(ui::Point(667 / 2.0, 375 / 2.0));
  ASSERT_TRUE(fanned(picker));
  auto selector = picker->selectorView();
  // Button and label of the same device share an index, each counted from its own base tag.
  auto button = [&](int i) { return selector->viewWithTag(KLFlingView::kButtonTag + i)->frame(); };
  auto label = [&](int i) { return selector->viewWithTag(KLFlingView::kLabelTag + i)->frame(); };
  // Three devices in the middle sit at 135, 90 and 45 degrees, so their labels are expected to the
  // left, above and to the right.
  EXPECT_LE(label(0).maxX(), button(0).minX()) << "the first left of its button";
  EXPECT_LE(label(1).maxY(), button(1).minY()) << "the middle one above";
  EXPECT_GE(label(2).minX(), button(2).maxX()) << "the last right of its button";
  picker->removeFromSuperview();

  receivers(3);
  // A touch near the left edge, where the fan is turned on its side.
  picker = open(ui::Point(30, 375 / 2.0));
  ASSERT_TRUE(fanned(picker));
  // Turned a quarter, the icons and labels are turned back.
  auto first = std::dynamic_pointer_cast<ui::Button>(picker->selectorView()->viewWithTag(KLFlingView::kButtonTag));
  // The icon's own turn joined with the selector's. In a rotation `a` is the cosine and `b` the
  // sine, so 1 and 0 mean that the two cancel out.
  const auto total = first->imageView()->transform().concat(picker->selectorView()->transform());
  EXPECT_NEAR(total.b, 0, 1e-9);
  EXPECT_NEAR(total.a, 1, 1e-9);
}

// Off: as above, a cycle keeps the picker alive.
TEST_F(DevicePicker, NothingFoundOrNothingToFling) {
  usePhone();
  receivers(0);
  auto picker = open(ui::Point(300, 200));
  ASSERT_TRUE(driver().runUntil([&] { return driver().findByText("No devices found.") != nullptr; }, 5));
  driver().tapInWindow(ui::Point(300, 200));
  EXPECT_EQ(host_->closed, 1) << "any tap closes it";
  picker->removeFromSuperview();

  receivers(2);
  picker = open(ui::Point(300, 200));
  ASSERT_TRUE(fanned(picker));
  // Counted before the forced draw, so that extra buttons or labels would show as a larger number.
  const int drawn = static_cast<int>(picker->selectorView()->subviews().size());
  picker->setNeedsDisplay();
  driver().settle();
  EXPECT_EQ(static_cast<int>(picker->selectorView()->subviews().size()), drawn) << "a second draw builds nothing";
  // Lifting between two buttons selects nothing.
  picker->setEndTouchPoint(ui::Point(300, 200 - 300));
  EXPECT_FALSE(picker->infoLabel());
  // No fling data from the screen: the failure text.
  auto first = picker->selectorView()->viewWithTag(KLFlingView::kButtonTag);
  // Touch points are given in the picker's coordinates, while the button's frame is in those of
  // its parent.
  const ui::Point over = first->superview()->convertRectToView(first->frame(), picker.get()).mid();
  // Moving over a button only highlights it; lifting the finger there, two lines on, selects it.
  picker->setMiddleTouchPoint(over);
  EXPECT_EQ(first->backgroundColor(), KLThemeManager::sharedInstance().colorText());
  picker->setEndTouchPoint(over);
  // With no data from the host the failure shows without waiting for a connection, so there is no
  // runUntil here.
  ASSERT_TRUE(picker->infoLabel());
  EXPECT_EQ(picker->infoLabel()->text(), "Playing on the TV failed.");
  EXPECT_TRUE(picker->selectorView()->isHidden());
}

// Made with its frame alone it builds at once, before any draw, around the
// middle of the frame; with no toolbox yet there are no devices to offer.
TEST_F(DevicePicker, MadeWithItsFrameAloneItBuildsAtOnce) {
  usePhone();
  screen_ = show<ui::ViewController>();
  const ui::Rect bounds = screen_->view()->bounds();
  auto picker = std::make_shared<KLFlingView>(bounds);
  EXPECT_EQ(picker->arcViewSize(), ui::Size(250, 130));
  // On a 667 by 375 phone this is 333, 219.5: the middle less half a point, cut to whole numbers,
  // and then a quarter of the arc view's height, 32.5, further down.
  EXPECT_EQ(picker->touchPoint(), ui::Point(std::trunc(bounds.size.width / 2 - 0.5),
                                            std::trunc(bounds.size.height / 2 - 0.5) + 130.0 / 4));
  ASSERT_TRUE(picker->infoLabel());
  // Present straight after construction, as the picker has not yet been added to a screen or given
  // a toolbox.
  EXPECT_EQ(picker->infoLabel()->text(), "No devices found.");
  EXPECT_FALSE(picker->isPresented()) << "not drawn yet";
  picker->setDelegate(host_);
  screen_->view()->addSubview(picker);
  driver().settle();
  EXPECT_TRUE(picker->isPresented());
  // A picker built twice would have two recognizers.
  EXPECT_EQ(picker->gestureRecognizers().size(), 1u) << "a draw builds no second picker";
  driver().tapInWindow(ui::Point(20, 20));
  EXPECT_EQ(host_->closed, 1) << "a tap closes it";
}

TEST_F(DevicePicker, AScreenClosedWithThePickerOpenFreesItAndItsToolbox) {
  usePhone();
  receivers(2);
  // The result goes straight into a weak pointer, so the test itself never owns the picker and the
  // view tree alone can keep it alive.
  std::weak_ptr<KLFlingView> picker = open(ui::Point(300, 200));
  ASSERT_TRUE(fanned(picker.lock()));
  std::weak_ptr<FlingToolbox> toolbox = toolbox_;
  std::weak_ptr<ui::View> view = screen_->view();
  // The fixture's own references to the toolbox and the screen have to go before the window takes
  // another controller, or nothing could be freed.
  toolbox_.reset();
  screen_.reset();
  show<ui::ViewController>();  // another screen takes the window
  EXPECT_TRUE(view.expired());
  EXPECT_TRUE(picker.expired());
  EXPECT_TRUE(toolbox.expired());
}

TEST_F(DevicePicker, AFailedConnectionSaysSoAndStopsTheSpinner) {
  usePhone();
  // A receiver that is listed but refuses the connection.
  platform::cast::DeviceScanner::setConfiguredReceivers(platform::cast::DeviceScanner::parseReceiverList("127.0.0.1:1/Dead TV"));
  // With data present the choice gets past the "nothing to play" failure and really tries to
  // connect.
  host_->data = std::make_shared<KLFlingData>();
  host_->data->contentId = Any(101);
  host_->data->contentType = 1;
  auto picker = open(ui::Point(333, 200));
  ASSERT_TRUE(fanned(picker));
  // Starts after the fan is open, so it holds the lines of the choice and not those of the
  // opening.
  platform::testing::LogCapture log;
  auto button = picker->selectorView()->viewWithTag(KLFlingView::kButtonTag);
  picker->setEndTouchPoint(button->superview()->convertRectToView(button->frame(), picker.get()).mid());
  // Fetched while the connection is under way and kept, so it can still be asked afterwards
  // whether it stopped.
  auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(picker->selectorView()->viewWithTag(KLFlingView::kSpinnerTag));
  ASSERT_TRUE(spinner);
  // Runs the main loop until the failure text appears, since the result of the connection arrives
  // later.
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return picker->infoLabel() != nullptr; }, 60));
  EXPECT_TRUE(log.contains("-[KLFlingView itemSelected:]_block_invoke line"));
  // The text has to match the app's log letter by letter, "Goole" included.
  EXPECT_TRUE(log.contains("Message: Fling to Goole Cast failed. Error: "));
  EXPECT_TRUE(log.contains("Could not connect to cast device. Error: "));
  // rfind from position 0 means "starts with". The line break shows that the error's own text
  // follows, which the failure for missing data does not have.
  EXPECT_EQ(picker->infoLabel()->text().value_or("").rfind("Playing on the TV failed.\n", 0), 0u) << picker->infoLabel()->text().value_or("");
  EXPECT_FALSE(spinner->isAnimating());
  // The delegate hears of a start only when the cast works.
  EXPECT_EQ(host_->started, 0);
}

TEST_F(DevicePicker, AChosenDeviceTakesNoSecondTouch) {
  usePhone();
  // Two receivers that are listed but refuse the connection: the first
  // choice stays under way.
  platform::cast::DeviceScanner::setConfiguredReceivers(
      platform::cast::DeviceScanner::parseReceiverList("127.0.0.1:1/Dead TV A;127.0.0.2:1/Dead TV B"));
  host_->data = std::make_shared<KLFlingData>();
  host_->data->contentId = Any(101);
  host_->data->contentType = 1;
  auto picker = open(ui::Point(333, 200));
  ASSERT_TRUE(fanned(picker));
  // Both have to be listed, or the touches on the second button below would test nothing.
  ASSERT_EQ(picker->deviceList().size(), 2u);
  auto centre = [&](int i) {
    auto button = picker->selectorView()->viewWithTag(KLFlingView::kButtonTag + i);
    return button->superview()->convertRectToView(button->frame(), picker.get()).mid();
  };
  picker->setEndTouchPoint(centre(0));
  // The spinner's tag carries the index of the chosen device, so this one belongs to the first.
  ASSERT_TRUE(picker->selectorView()->viewWithTag(KLFlingView::kSpinnerTag));
  // Both the move and the lift over the second button have to be ignored: no spinner for it and no
  // highlight.
  picker->setMiddleTouchPoint(centre(1));
  picker->setEndTouchPoint(centre(1));
  EXPECT_FALSE(picker->selectorView()->viewWithTag(KLFlingView::kSpinnerTag + 1)) << "no second connection";
  EXPECT_NE(picker->selectorView()->viewWithTag(KLFlingView::kButtonTag + 1)->backgroundColor(),
            KLThemeManager::sharedInstance().colorText());
  // Waits for the first attempt to fail, so that it does not run on into the next test.
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return picker->infoLabel() != nullptr; }, 60));
}

// Held near the left edge of a 960 by 640 window, the one receiver's name
// reads whole inside the window (it was cut to "oom TV"), and so near the
// other edges and corners, phone and tablet, both directions.
TEST_F(DevicePicker, TheDevicesNameStaysWholeInsideTheWindowNearEveryEdge) {
  struct Where {
    const char* name;
    double x, y;
  };
  // Points in the 960 by 640 window. The five on the left move inwards from 20 to 260, to cover
  // the stretch where the fan goes over from the edge to the middle.
  const Where places[] = {{"left", 20, 320}, {"left-60", 60, 320}, {"left-120", 120, 320}, {"left-200", 200, 320},
                          {"left-260", 260, 320}, {"right", 940, 320}, {"top", 480, 20}, {"bottom", 480, 620},
                          {"top-left", 20, 20}, {"bottom-left", 20, 620}, {"top-right", 940, 20}, {"bottom-right", 940, 620}};
  for (const auto& variant : kVariants) {
    for (const auto& place : places) {
      SCOPED_TRACE(std::string(variant.name) + " " + place.name);
      use(variant);
      // Comes after use(variant), so this is the size that holds in each variant.
      ui::Screen::mainScreen().setBoundsSize({960, 640});
      platform::cast::DeviceScanner::setConfiguredReceivers(
          platform::cast::DeviceScanner::parseReceiverList("10.0.0.10:8009/Living Room TV"));
      auto picker = open(ui::Point(place.x, place.y));
      ASSERT_TRUE(fanned(picker));
      driver().settle();
      auto label = std::dynamic_pointer_cast<ui::Label>(picker->selectorView()->viewWithTag(KLFlingView::kLabelTag));
      ASSERT_TRUE(label);
      EXPECT_EQ(label->text(), "Living Room TV");
      // The text's own box, where the label draws it, in the window.
      const ui::Size text = ui::TextMetrics::sizeWithFont(label->text().value_or(""), *label->font());
      const ui::Rect onScreen = label->superview()->convertRectToView(label->frame(), picker.get());
      // The longer side on the screen is the direction the name runs in, whether the label lies
      // flat or is turned.
      const double along = std::max(onScreen.width(), onScreen.height());
      // The text is centred, so half of the spare length lies on each side: a name 100 long in a
      // label of 150 starts 25 in.
      const double slack = (along - text.width) / 2;
      const bool upright = onScreen.width() >= onScreen.height();
      // For a turned label the text's length counts along y, so width and height change places.
      const ui::Rect drawn = upright ? ui::Rect(onScreen.minX() + slack, onScreen.minY(), text.width, onScreen.height())
                                     : ui::Rect(onScreen.minX(), onScreen.minY() + slack, onScreen.width(), text.width);
      EXPECT_TRUE(ui::Rect(0, 0, 960, 640).containsRect(drawn)) << explain("the name is cut by the window's edge");
      // A name broken over two lines could fit the window and still not read whole.
      EXPECT_EQ(label->displayedLines().size(), 1u);
      // Only the places whose name starts with "left" are kept as pictures; the others are checked
      // but not saved.
      if (std::string(place.name).rfind("left", 0) == 0) keepPicture(std::string("device-picker-960x640-") + place.name + "-" + variant.name);
      picker->removeFromSuperview();
    }
  }
}

TEST_F(DevicePicker, Pictures) {
  struct Where {
    const char* name;
    double x, y;  // share of the screen
    int devices;
  };
  const Where places[] = {{"middle", 0.5, 0.55, 3}, {"top-left", 0.03, 0.04, 3}, {"right", 0.97, 0.5, 4},
                          {"top", 0.5, 0.04, 5},    {"bottom-left", 0.03, 0.96, 1}};
  for (const auto& variant : kVariants) {
    for (const auto& place : places) {
      SCOPED_TRACE(std::string(variant.name) + " " + place.name);
      use(variant);
      receivers(place.devices);
      const ui::Size size = ui::Screen::mainScreen().bounds().size;
      // Shares turn into points of the variant's own screen: on 667 by 375, "top-left" is about
      // 20, 15.
      auto picker = open(ui::Point(size.width * place.x, size.height * place.y));
      ASSERT_TRUE(fanned(picker));
      driver().settle();
      // Every button stays on the screen.
      for (int i = 0; i < place.devices; ++i) {
        auto b = picker->selectorView()->viewWithTag(KLFlingView::kButtonTag + i);
        const ui::Rect onScreen = b->superview()->convertRectToView(b->frame(), picker.get());
        // One point of slack on each side, for positions that were rounded.
        EXPECT_TRUE(ui::Rect(-1, -1, size.width + 2, size.height + 2).containsRect(onScreen)) << i;
      }
      keepPicture(std::string("device-picker-") + place.name + "-" + variant.name);
      // Each turn opens a new screen and picker, so the old picker is taken down first.
      picker->removeFromSuperview();
    }
  }
}

}  // namespace
}  // namespace lumidor
