// The widget canvas places widgets in rows of whole, half and quarter
// widths; a widget turns its data into a row of cards or its own layout
// with a loading indicator and a no-content message; its cards turn
// touches into taps and 0.5 s long presses.
#include <gtest/gtest.h>

#include "platform/components/SwipeView.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "shell/home/KLContentWidgetLayoutViewController.h"
#include "shell/home/KLWidget.h"
#include "shell/home/KLFavouriteChannelsWidget.h"
#include "middleware/records/KLProgram.h"
#include "platform/base/Format.h"
#include "platform/components/ProgressBar.h"
#include "platform/foundation/JSON.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Array;

// A widget of a given size that records what the canvas and the data did.
class SizedWidget : public KLWidget {
 public:
  // The width is a divisor of the row, not a length: on the 1000-point screen 1 gives 1000, 2
  // gives 500 and 4 gives 250. The height is in points.
  SizedWidget(std::uint64_t width, std::uint64_t height, bool scrollable = false) {
    setWidgetWidth(width);
    setWidgetHeight(height);
    setScrollable(scrollable);
  }
  // Counts the call and still runs the base, so the widget gets its real structure and the tests
  // can check that the canvas asked for it once.
  void setStructure() override {
    ++structures;
    KLWidget::setStructure();
  }
  // Replaces the base without calling it. The count tells a widget with its own layout, which is
  // reloaded for data, from a scrolling one, which fills its row instead.
  void reloadContent() override { ++reloads; }
  // The base handles the missing data first; the message then creates or reuses the label that the
  // empty-data test reads.
  void noDataAvailable() override {
    KLWidget::noDataAvailable();
    showNoContentMessage("nothing here");
  }
  std::shared_ptr<ui::View> viewForItemAtIndex(platform::components::SwipeView&, long,
                                               std::shared_ptr<ui::View> reusing) override {
    // Hands back the view offered for reuse before making another. The item index is ignored, so
    // the records' values never matter, only how many there are.
    return reusing ? reusing : std::make_shared<ui::View>(ui::Rect{0, 0, 100, 50});
  }
  int structures = 0;
  int reloads = 0;
};

class Canvas : public KLContentWidgetLayoutViewController {
 public:
  // Scrollability is settled in the constructor, before the controller's view is shown, because it
  // decides whether there is a scroll view at all.
  explicit Canvas(bool scrollable) { setContentScrollable(scrollable); }
};

class WidgetCanvas : public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A fixed width of 1000 keeps the expected frames whole numbers (1000 / 4 = 250). It must be
    // set before a test shows a canvas, which takes its size from the screen.
    ui::Screen::mainScreen().setBoundsSize({1000, 700});
  }
};

TEST_F(WidgetCanvas, RowsCloseWhenTheNextWidgetWouldNotFitAndTakeTheClosingWidgetsHeight) {
  struct Placed {
    std::uint64_t width, height;
    ui::Rect frame;
  };
  struct Case {
    const char* name;
    std::vector<Placed> widgets;
  };
  // Each widget uses 1/width of its row. In the second case 1/4 + 1/2 leaves too little for
  // another half, so that one starts at y = 320, the height of the half placed just before it. In
  // the third, two widths of 3 use 2/3 of the row although they get empty frames, so the half
  // drops to y = 100. A width of 0 uses nothing, and its height of 100 does not push the next
  // widget down.
  const Case cases[] = {
      {"full, two halves, a quarter",
       {{1, 260, {0, 0, 1000, 260}}, {2, 320, {0, 260, 500, 320}}, {2, 320, {500, 260, 500, 320}},
        {4, 90, {0, 580, 250, 90}}}},
      {"quarter, half, half: the second half starts a row at the first half's height",
       {{4, 90, {0, 0, 250, 90}}, {2, 320, {250, 0, 500, 320}}, {2, 100, {0, 320, 500, 100}}}},
      {"a width of 3 has no frame but takes a third of the row",
       {{3, 100, {0, 0, 0, 0}}, {3, 100, {0, 0, 0, 0}}, {2, 50, {0, 100, 500, 50}}}},
      {"a width of 0 takes no share and no frame",
       {{0, 100, {0, 0, 0, 0}}, {1, 60, {0, 0, 1000, 60}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new canvas for each case, so that its rows start again at the top.
    auto canvas = show<Canvas>(true);
    for (const auto& placed : c.widgets) {
      auto widget = std::make_shared<SizedWidget>(placed.width, placed.height);
      // Placement happens during the add: when it returns, the widget already has its final frame
      // and superview and has had one setStructure() call. Widgets added later do not move it.
      canvas->addWidgetToCanvas(widget);
      EXPECT_EQ(widget->frame(), placed.frame) << explain("widget frame");
      EXPECT_EQ(widget->superview(), canvas->scrollView());
      EXPECT_EQ(widget->structures, 1);
    }
    EXPECT_EQ(canvas->widgets().size(), c.widgets.size());
    const ui::Rect last = c.widgets.back().frame;
    // The content ends at the bottom of the last widget: 580 + 90 = 670 in the first case.
    EXPECT_EQ(canvas->scrollView()->contentSize(), (ui::Size{1000, last.origin.y + last.size.height}));
  }
}

TEST_F(WidgetCanvas, TheScrollingCanvasTiltsAndAFixedOneHoldsItsWidgetsInItsView) {
  auto scrolling = show<Canvas>(true);
  ASSERT_TRUE(scrolling->scrollView());
  EXPECT_EQ(scrolling->scrollView()->frame(), scrolling->view()->bounds());
  EXPECT_EQ(scrolling->scrollView()->motionEffects().size(), 2u);
  EXPECT_FALSE(scrolling->scrollView()->showsVerticalScrollIndicator());

  // A fixed canvas applies the same width rule directly in its view, so a width of 2 is again 1000
  // / 2 = 500.
  auto fixed = show<Canvas>(false);
  EXPECT_FALSE(fixed->scrollView());
  auto widget = std::make_shared<SizedWidget>(2, 100);
  fixed->addWidgetToCanvas(widget);
  EXPECT_EQ(widget->superview(), fixed->view());
  EXPECT_EQ(widget->frame(), (ui::Rect{0, 0, 500, 100}));
}

TEST_F(WidgetCanvas, DataFillsTheRowOrTheLayoutAndEmptyDataShowsTheMessage) {
  auto canvas = show<Canvas>(true);
  auto fixed = std::make_shared<SizedWidget>(1, 200);
  auto scrolling = std::make_shared<SizedWidget>(1, 200, true);
  canvas->addWidgetToCanvas(fixed);
  canvas->addWidgetToCanvas(scrolling);
  // The loading indicator shows from the start.
  ASSERT_TRUE(fixed->contentLoaderView());
  // The indicator object outlives its removal, so whether it shows is judged by its superview and
  // not by the pointer.
  EXPECT_TRUE(fixed->contentLoaderView()->superview());

  auto records = Array{Any(1), Any(2), Any(3)};
  fixed->setWidgetData(records);
  EXPECT_EQ(fixed->reloads, 1);
  EXPECT_FALSE(fixed->contentLoaderView()->superview()) << "the indicator goes with the first data";
  scrolling->setWidgetData(records);
  ASSERT_TRUE(scrolling->swipeView());
  auto row = scrolling->swipeView();
  EXPECT_EQ(row->numberOfItems(), 3);
  EXPECT_EQ(scrolling->reloads, 0) << "a scrolling widget has no layout of its own";
  scrolling->setWidgetData(Array{Any(1)});
  // Comparing pointers proves that new data refills the existing row; the item count drops from 3
  // to 1 without a new view.
  EXPECT_EQ(scrolling->swipeView(), row) << "the row is made once";
  EXPECT_EQ(row->numberOfItems(), 1);

  // Anything but a non-empty array is no data: the fixed parts again and the message.
  for (const Any& empty : {Any(Array{}), Any(), Any("not a list")}) {
    // An empty array, a null value and a string must all end in the same no-data path.
    fixed->setWidgetData(empty);
    ASSERT_TRUE(fixed->noContentLabel());
    EXPECT_EQ(fixed->noContentLabel()->text(), "nothing here");
  }
  auto label = fixed->noContentLabel();
  fixed->setWidgetData(Array{});
  EXPECT_EQ(fixed->noContentLabel(), label) << "two empty data reuse the label";
  // Data clears the label pointer itself, unlike the indicator, which stays held but detached.
  fixed->setWidgetData(records);
  EXPECT_FALSE(fixed->noContentLabel()) << "data drops the message";
  EXPECT_FALSE(fixed->contentLoaderView()->superview()) << "the indicator shows only for the first load";
  // The bare class name, without its namespaces.
  EXPECT_EQ(fixed->description(), "SizedWidget");
}

TEST_F(WidgetCanvas, AFlungRowGlidesOnAsAListDoes) {
  auto canvas = show<Canvas>(true);
  auto widget = std::make_shared<SizedWidget>(1, 200, true);
  canvas->addWidgetToCanvas(widget);
  // Thirty cards of 100 points are far more than the 1000-point row can show, which leaves room
  // for the whole glide.
  widget->setWidgetData(Array(30, Any(1)));
  ASSERT_TRUE(widget->swipeView());
  auto row = widget->swipeView()->scrollView();
  ASSERT_TRUE(row);
  // Let go at 1,000 points a second: a list glides on about 500 points
  // (a quick-stopping one only about 100).
  driver().dragScrollView(row, {100, 0}, {1000, 0});
  // Read after the release, so the 100 points of the drag itself are not counted as glide.
  const double from = row->contentOffset().x;
  ASSERT_TRUE(driver().runUntil([&] { return !row->isDecelerating(); }));
  EXPECT_NEAR(row->contentOffset().x - from, 499, 2);
}

class WidgetItemTouches : public WidgetCanvas {
 protected:
  // Puts a new item on a fixed canvas, where no canvas scroll view can compete for the touch. It
  // covers x 100 to 300 and y 100 to 200, so the scripts' starting points lie on it. The handlers
  // write to the fixture's counters, which therefore carry over from one item to the next.
  std::shared_ptr<KLWidgetItem> place() {
    auto canvas = show<Canvas>(false);
    item_ = std::make_shared<KLWidgetItem>(ui::Rect{100, 100, 200, 100});
    item_->setOnSelect([this](bool) { ++taps_; });
    item_->setOnLongPress([this] { ++longPresses_; });
    canvas->view()->addSubview(item_);
    return item_;
  }
  std::shared_ptr<KLWidgetItem> item_;
  int taps_ = 0;
  int longPresses_ = 0;
};

TEST_F(WidgetItemTouches, TouchScriptsGiveTapsOrLongPresses) {
  struct Case {
    const char* name;
    ui::Point start;
    std::vector<ui::Point> moves;
    double hold;
    bool cancel;
    int taps, longPresses;
  };
  // The 10-point limit is not on straight-line distance: moving by (10, 10) covers about 14.1
  // points and keeps the long press, while 11 points along x alone ends it. Losing the long press
  // does not lose the tap. The touch starting at x = 100 is at 0 within the item, and there even a
  // 30-point move leaves the long press running.
  const Case cases[] = {
      {"a short touch is a tap", {150, 150}, {}, 0.1, false, 1, 0},
      {"a touch held 0.5 s long-presses and is no tap", {150, 150}, {}, 0.6, false, 0, 1},
      {"a touch that moved 11 points never long-presses but still taps", {150, 150}, {{161, 150}}, 0.6, false, 1, 0},
      {"a move of 10 points keeps the long press", {150, 150}, {{160, 160}}, 0.6, false, 0, 1},
      {"a touch from the item's left edge is not cancelled by moving", {100, 150}, {{130, 150}}, 0.6, false, 0, 1},
      {"a cancelled touch does nothing", {150, 150}, {}, 0.1, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    place();
    // The counters belong to the fixture, so each case has to start them from zero.
    taps_ = longPresses_ = 0;
    auto touch = driver().touchDown(c.start);
    for (const auto& point : c.moves) driver().touchMove(touch, point);
    // The moves are made before any time passes, so they act on a long press that is still
    // pending.
    advance(c.hold);
    if (c.cancel) {
      driver().touchCancel(touch);
    } else {
      driver().touchUp(touch);
    }
    // A further second lets a timer that survived the release fire, so a late long press would
    // show in the count.
    advance(1);
    EXPECT_EQ(taps_, c.taps);
    EXPECT_EQ(longPresses_, c.longPresses);
    EXPECT_FALSE(item_->longPressTimer()) << "no timer is left after the touch";
  }
}

// The favourite cards' progress band: a programme under way moves it; one
// that has ended stops the 5 s refresh and asks the delegate for new data,
// when it answers that.
TEST_F(WidgetCanvas, AFavouriteCardsBandMovesUntilItsProgrammeEndsThenTheWidgetAsksForNewData) {
  // Gives the same answer for every optional operation, so a case can turn the request off while
  // the method that counts it still exists.
  struct Asker : KLWidgetDelegate {
    bool answers = true;
    int asked = 0;
    bool respondsTo(Operation) const override { return answers; }
    void widgetDidRequestDataUpdate(KLWidget&) override { ++asked; }
    void didSelectWidget(KLWidget&, const Any&, const Any&) override {}
    void didSelectWidget(KLWidget&, const std::shared_ptr<KLProductProtocol>&, const Any&) override {}
    void didLongPressedWidget(KLWidget&, const Any&) override {}
  };
  struct Case {
    const char* name;
    double startedMinutesAgo;  // of a 20-minute programme
    bool answers;
    bool runs;  // the refresh timer afterwards
    int asked;
  };
  // Five minutes into a 20-minute programme is 5 / 20 = 0.25 of the band; 25 minutes is past its
  // end. The timer stops in both ended cases, whether or not the delegate can be asked.
  const Case cases[] = {
      {"under way", 5, true, true, 0},
      {"ended", 25, true, false, 1},
      {"ended, delegate does not ask", 25, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto asker = std::make_shared<Asker>();
    asker->answers = c.answers;
    auto widget = std::make_shared<KLFavouriteChannelsWidget>();
    widget->setDelegate(asker);
    // The widget is on no canvas here, so the timer is started by hand; it must be running for the
    // later check to show that updateProgress() stopped it.
    widget->activateRefreshTimer();
    ASSERT_TRUE(widget->refreshTimer() && widget->refreshTimer()->isValid());
    // The start is in milliseconds since 1970 while the duration is in minutes, so 5 minutes ago
    // is now less 300 seconds, times 1000.
    const long long startMs = static_cast<long long>(
        (platform::base::Clock::currentDate().timeIntervalSince1970() - c.startedMinutesAgo * 60) * 1000.0);
    auto program = KLProgram::initWithDictionary(
        *platform::foundation::JSONSerialization::parse(
            platform::base::format(R"({"id": 1, "channelId": 7, "start": %@, "duration": 20})", startMs)),
        nullptr);
    ASSERT_TRUE(program);
    platform::components::ProgressBar band;
    // Called directly, so the case does not wait for the 5 s refresh.
    widget->updateProgress(band, program);
    EXPECT_EQ(widget->refreshTimer()->isValid(), c.runs);
    EXPECT_EQ(asker->asked, c.asked);
    if (c.runs) {
      // The tolerance of 0.01 is 12 seconds of the 20 minutes, room for the time that passes
      // between computing the start and updating the band.
      EXPECT_NEAR(band.progress(), 0.25, 0.01);
    }
    // The case under way leaves its timer valid; stopping it keeps it from running on into the
    // next case.
    widget->refreshTimer()->invalidate();
  }
}

}  // namespace
}  // namespace lumidor
