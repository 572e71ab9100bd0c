// The test driver: finding visible views, touching them through the window
// (buttons fire, recognisers recognise), typing, selecting rows, pressing
// alert buttons and explaining a failure with the window's outline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

namespace ui = platform::ui;
using platform::base::Clock;
using platform::base::ManualClock;
using ui::Point;
using ui::Rect;

// Adds nothing to Label but a class of its own, so a lookup by class name or by C++ type has
// something narrower than Label to find. It still counts as a Label where the search goes by C++
// type.
class Badge : public ui::Label {
 public:
  using Label::Label;
};

// Each test gets a manual clock, a 320 by 480 window and a driver working on that window. Time
// moves only when the clock is moved, so waits for double taps, long presses and timeouts cost no
// real time. The members are built before SetUp runs, so the window and driver already exist when
// the clock becomes the current one.
class Driver : public ::testing::Test {
 protected:
  void SetUp() override { Clock::setCurrent(clock_); }
  void TearDown() override {
    // The driver is replaced by one without a root before the fixture lets go of the window, so
    // driver_ no longer refers to it when window_ is reset.
    driver_ = ui::UIDriver(std::shared_ptr<ui::View>());
    window_.reset();
    Clock::setCurrent(nullptr);
    // The main queue belongs to the process and not to the fixture, so what a test has left on it
    // is drained here rather than during the next test.
    platform::dispatch::drainMain();
  }
  // Makes a view of the asked type and puts it in the given parent, or straight in the window when
  // there is none. A later view lies above earlier ones in the same parent, so the order of the
  // calls decides what covers what. The result keeps its own type, so tests can call its setters
  // without a cast.
  template <class T>
  std::shared_ptr<T> add(Rect frame, std::shared_ptr<ui::View> parent = nullptr) {
    auto view = std::make_shared<T>(frame);
    (parent ? parent : std::static_pointer_cast<ui::View>(window_))->addSubview(view);
    return view;
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  // Has to stay declared before driver_, whose initialiser reads it: members are initialised in
  // the order of their declaration.
  std::shared_ptr<ui::Window> window_ = std::make_shared<ui::Window>(Rect(0, 0, 320, 480));
  ui::UIDriver driver_{window_};
};

TEST_F(Driver, FindsOnlyVisibleViewsByLabelIdentifierClassAndText) {
  auto title = add<ui::Label>(Rect(10, 10, 100, 20));
  title->setText("Channels");
  title->setAccessibilityIdentifier("title");
  auto badge = add<Badge>(Rect(10, 40, 40, 20));
  badge->setText("3");
  auto button = add<ui::Button>(Rect(10, 70, 100, 40));
  button->setTitle("Play", ui::ControlStateNormal);
  // Differs from the title "Play" on purpose, so that the lookup by label and the lookup by text
  // can't stand in for each other.
  button->setAccessibilityLabel("Play now");

  auto hidden = add<ui::Label>(Rect(10, 120, 100, 20));
  hidden->setText("Hidden");
  hidden->setHidden(true);
  auto faded = add<ui::Label>(Rect(10, 150, 100, 20));
  faded->setText("Faded");
  // Not quite zero, yet the driver has to treat so faint a view as unseen.
  faded->setAlpha(0.01);
  // Starts at x 400, past the window's width of 320, so no part of it is inside.
  auto offscreen = add<ui::Label>(Rect(400, 10, 100, 20));
  offscreen->setText("Offscreen");
  auto clipper = add<ui::View>(Rect(10, 200, 50, 50));
  clipper->setClipsToBounds(true);
  // Starts at x 60 in a clipper only 50 wide, so all of it is cut off, although it would lie
  // inside the window.
  auto clipped = add<ui::Label>(Rect(60, 0, 50, 20), clipper);
  clipped->setText("Clipped");
  // Runs from x 40 to 90 in the same clipper, so its first 10 points show. Being visible in part
  // is enough to be found.
  auto sticking = add<ui::Label>(Rect(40, 0, 50, 20), clipper);
  sticking->setText("Half shown");

  // Whether a view counts as visible depends on where it lies, so the layout is brought up to date
  // before the first lookup.
  window_->layoutIfNeeded();
  EXPECT_EQ(driver_.findByText("Channels"), title);
  EXPECT_EQ(driver_.findByIdentifier("title"), title);
  EXPECT_EQ(driver_.findByLabel("Play now"), button);
  EXPECT_EQ(driver_.findByText("Play"), button);  // the button before its title label
  EXPECT_EQ(driver_.findByClassName("Badge"), badge);
  EXPECT_EQ(driver_.findByClassName("Label"), title);
  // The title, the badge, the button's title label and the half-shown one.
  EXPECT_EQ(driver_.findAll<ui::Label>().size(), 4u) << driver_.outline();
  EXPECT_EQ(driver_.findFirst<Badge>(), badge);
  EXPECT_EQ(driver_.findByText("Half shown"), sticking);

  // Pairs the text of a view the user can't see with the view itself, which only a search that
  // takes in unseen views may return.
  struct Case {
    const char* text;
    std::shared_ptr<ui::View> view;
  } unseen[] = {{"Hidden", hidden}, {"Faded", faded}, {"Offscreen", offscreen}, {"Clipped", clipped}};
  for (auto& c : unseen) {
    EXPECT_EQ(driver_.findByText(c.text), nullptr) << c.text;
    // Passing true takes in the views that can't be seen. Finding the view this way proves that
    // the null above came from its visibility and not from a text that is missing.
    EXPECT_EQ(driver_.findByText(c.text, true), c.view) << c.text;
  }
  EXPECT_EQ(driver_.findByText("Nothing"), nullptr);
}

// A tap goes to the button only if the window would deliver a touch there. Otherwise the driver
// returns false and the button's handler is not run, so a covered button can't pass for a working
// one.
TEST_F(Driver, TapsAButtonAndSaysWhenSomethingCoversIt) {
  auto button = add<ui::Button>(Rect(10, 10, 100, 40));
  int presses = 0;
  button->addTarget(this, [&](ui::Control&, const ui::Event*) { ++presses; }, ui::ControlEventTouchUpInside);
  EXPECT_TRUE(driver_.tap(button));
  EXPECT_EQ(presses, 1);

  // Added after the button and covering (0,0) to (200,100), it hides the whole button, which spans
  // (10,10) to (110,50).
  auto cover = add<ui::View>(Rect(0, 0, 200, 100));
  EXPECT_FALSE(driver_.tap(button));
  EXPECT_EQ(presses, 1);
  cover->setUserInteractionEnabled(false);  // touches go through it
  EXPECT_TRUE(driver_.tap(button));
  EXPECT_EQ(presses, 2);
  EXPECT_FALSE(driver_.tap(nullptr));
}

// Puts competing recognisers on one view and checks that each gesture is driven far enough for its
// own recogniser to act, and that none of the others logs anything.
TEST_F(Driver, DrivesEachGestureToItsEnd) {
  auto view = add<ui::View>(Rect(20, 20, 200, 200));
  std::vector<std::string> log;
  auto single = std::make_shared<ui::TapGestureRecognizer>(this, [&](ui::GestureRecognizer&) { log.push_back("tap"); });
  auto twice = std::make_shared<ui::TapGestureRecognizer>(this, [&](ui::GestureRecognizer&) { log.push_back("double"); });
  twice->setNumberOfTapsRequired(2);
  // Without this the first touch of a double tap would already log "tap". The price is that a
  // single tap is recognised only once the second tap can no longer come.
  single->requireGestureRecognizerToFail(twice);
  auto press = std::make_shared<ui::LongPressGestureRecognizer>(this, [&](ui::GestureRecognizer& r) {
    // The handler can be called for several states of one press, so only began is logged, which
    // leaves one entry for each press.
    if (r.state() == ui::GestureRecognizerState::began) log.push_back("press");
  });
  auto swipe = std::make_shared<ui::SwipeGestureRecognizer>(this, [&](ui::GestureRecognizer&) { log.push_back("swipe"); });
  swipe->setDirection(ui::SwipeGestureRecognizerDirectionLeft);
  for (auto& r : std::vector<ui::GestureRecognizerPtr>{single, twice, press, swipe}) view->addGestureRecognizer(r);

  double start = clock_->now().timeIntervalSince1970();
  EXPECT_TRUE(driver_.tap(view));  // waits out the double tap on the clock
  EXPECT_TRUE(driver_.doubleTap(view));
  EXPECT_TRUE(driver_.longPress(view));
  EXPECT_TRUE(driver_.swipe(view, ui::SwipeGestureRecognizerDirectionLeft));
  // Four gestures give exactly four entries, so this also checks that the double tap did not log a
  // single one and that the long press did not end as a tap.
  EXPECT_EQ(log, (std::vector<std::string>{"tap", "double", "press", "swipe"}));
  EXPECT_GT(clock_->now().timeIntervalSince1970(), start);

  auto pan = std::make_shared<ui::PanGestureRecognizer>();
  Point translation;
  // The target is added after construction because its handler reads the recogniser itself. It
  // overwrites translation at each call, so the value left at the end is that of the last
  // movement.
  pan->addTarget(this, [&](ui::GestureRecognizer&) { translation = pan->translationInView(view); });
  // Taken off so that the drag is left to the pan and doesn't have to be shared with a second
  // recogniser of moving touches.
  view->removeGestureRecognizer(swipe);
  view->addGestureRecognizer(pan);
  EXPECT_TRUE(driver_.pan(view, {10, 10}, {70, 30}));
  // From (10,10) to (70,30) is 70 - 10 = 60 across and 30 - 10 = 20 down. The whole way has to be
  // reported, with nothing lost to the distance needed before a pan begins.
  EXPECT_EQ(translation, (Point{60, 20}));
}

// A card that counts its own press from its touchesBegan, as home's do: a
// lift before its half second is a tap.
class Card : public ui::View {
 public:
  using View::View;
  // Gets one entry for a finished touch: "press" from the timer or "tap" from the lift, not both.
  std::vector<std::string> log;
  void touchesBegan(const ui::Touches&, const ui::Event*) override {
    // Cleared when a touch arrives, so a press counted for an earlier touch doesn't turn the next
    // quick lift into a press.
    pressed_ = false;
    // The handler holds a plain this, so the card has to live until the timer has fired or been
    // invalidated. The timer is kept in a member so that touchesEnded can stop it.
    timer_ = platform::dispatch::Timer::scheduled(0.5, false, [this](platform::dispatch::Timer&) {
      pressed_ = true;
      log.push_back("press");
    });
  }
  void touchesEnded(const ui::Touches&, const ui::Event*) override {
    // Stops a count that is still running, or a short touch would log "tap" now and "press" later.
    // The check covers a lift that comes before any timer was made.
    if (timer_) timer_->invalidate();
    if (!pressed_) log.push_back("tap");
  }
  bool pressed() const { return pressed_; }

 private:
  bool pressed_ = false;
  std::shared_ptr<platform::dispatch::Timer> timer_;
};

TEST_F(Driver, ALongPressHoldsUntilTheAppHasTakenIt) {
  // In a list that holds a touch back before its content gets it: the
  // card's half second counts from then, not from the finger coming down.
  auto list = add<ui::ScrollView>(Rect(0, 0, 300, 300));
  // Three times as high as the list's frame, so the list has something to scroll and a reason to
  // wait before passing a touch on.
  list->setContentSize({300, 900});
  auto card = add<Card>(Rect(20, 20, 200, 100), list);
  EXPECT_TRUE(driver_.longPress(card));
  EXPECT_EQ(card->log, (std::vector<std::string>{"press"}));
  // Held until the card says it has taken the press, however long past
  // the length asked that comes.
  card->log.clear();
  // The length of 0.2 is shorter than the card's 0.5, so a lift at the asked time would log "tap".
  // Only the condition keeps the finger down long enough.
  EXPECT_TRUE(driver_.longPress(card, 0.2, [&] { return card->pressed(); }));
  EXPECT_EQ(card->log, (std::vector<std::string>{"press"}));
  // A recogniser counting its half second: held until it began, also
  // when asked for less than a frame more than it needs.
  auto held = add<ui::View>(Rect(20, 400, 100, 100));
  std::vector<std::string> states;
  auto press = std::make_shared<ui::LongPressGestureRecognizer>(this, [&](ui::GestureRecognizer& r) {
    if (r.state() == ui::GestureRecognizerState::began) states.push_back("began");
  });
  // Equal to the length asked of the driver below, which leaves no margin: the driver has to go on
  // holding until the recogniser has begun.
  press->setMinimumPressDuration(0.5);
  held->addGestureRecognizer(press);
  EXPECT_TRUE(driver_.longPress(held, 0.5));
  EXPECT_EQ(states, (std::vector<std::string>{"began"}));
}

TEST_F(Driver, TypesIntoAFieldAndPressesReturn) {
  auto field = add<ui::TextField>(Rect(10, 10, 200, 30));
  std::vector<std::string> changes;
  // Keeps the field's whole text at each change, so the log shows both how many changes were sent
  // and what the field held at each.
  field->addTarget(this, [&](ui::Control&, const ui::Event*) { changes.push_back(field->text()); },
                   ui::ControlEventEditingChanged);
  EXPECT_TRUE(driver_.typeText(field, "1234č"));
  // typeText leaves the field as first responder, and pressReturn relies on that, since it is not
  // told which field to use.
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_EQ(field->text(), "1234č");
  // Five characters give five changes. The last one takes two bytes in UTF-8 but has to arrive
  // whole, as one change, and not byte by byte.
  EXPECT_EQ(changes, (std::vector<std::string>{"1", "12", "123", "1234", "1234č"}));
  EXPECT_TRUE(driver_.pressReturn());
  // A plain view takes no text, so the driver reports failure.
  EXPECT_FALSE(driver_.typeText(add<ui::View>(Rect(0, 300, 10, 10)), "x"));
}

TEST_F(Driver, SelectsARowAsAUserWouldScrollingItIntoView) {
  // Serves as both data source and delegate of a table with one section of 50 rows, and notes
  // which rows the table says were selected.
  struct Rows : ui::TableViewDataSource, ui::TableViewDelegate {
    std::vector<long> selected;
    long numberOfRowsInSection(ui::TableView&, long) override { return 50; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override {
      // Relies on the class registered for "row" below, as the cell is used without a null check.
      auto cell = table.dequeueReusableCellWithIdentifier("row");
      // Set at every call, because a reused cell would otherwise still show the text of the row it
      // served before.
      cell->textLabel()->setText("Row " + std::to_string(path.row()));
      return cell;
    }
    void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override { selected.push_back(path.row()); }
  };
  auto table = add<ui::TableView>(Rect(0, 0, 320, 480));
  auto rows = std::make_shared<Rows>();
  table->registerClassForCellReuseIdentifier<ui::TableViewCell>("row");
  table->setDataSource(rows);
  table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(rows));
  table->layoutIfNeeded();

  // Row 40 is far down the list and has to be scrolled into view before it can be touched. The
  // outline is printed only if this fails.
  EXPECT_TRUE(driver_.selectRow(table, ui::IndexPath::indexPathForRow(40, 0))) << driver_.outline();
  EXPECT_EQ(rows->selected, (std::vector<long>{40}));
  // The search leaves out unseen views, so finding the text proves that the row is on screen.
  EXPECT_TRUE(driver_.findByText("Row 40"));
  EXPECT_FALSE(driver_.selectRow(table, ui::IndexPath::indexPathForRow(50, 0)));  // no such row
}

TEST_F(Driver, PressesTheButtonOfTheAlertOnTop) {
  auto screen = std::make_shared<ui::ViewController>();
  window_->setRootViewController(screen);
  window_->makeKeyAndVisible();
  // With no alert shown there is nothing to press, which gives false.
  EXPECT_FALSE(driver_.pressAlertButton("OK"));

  std::string pressed;
  auto alert = ui::AlertController::alertControllerWithTitle("Notice", "Saved", ui::AlertControllerStyle::alert);
  alert->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::defaultStyle,
                                                    [&](ui::AlertAction& a) { pressed = *a.title(); }));
  screen->presentViewController(alert, false);
  // Lets the presentation finish before the driver is asked about the alert.
  driver_.settle();
  EXPECT_TRUE(driver_.isAlertShown());
  // A title that no button has gives false and leaves the alert up, so OK can still be pressed
  // next.
  EXPECT_FALSE(driver_.pressAlertButton("Cancel"));
  EXPECT_TRUE(driver_.pressAlertButton("OK"));
  EXPECT_EQ(pressed, "OK");
  // Pressing a button runs its handler and also takes the alert down, without a further settle
  // here.
  EXPECT_FALSE(driver_.isAlertShown());
}

TEST_F(Driver, ExplainsAFailureWithTheOutline) {
  auto label = add<ui::Label>(Rect(0, 0, 100, 20));
  label->setText("Hello");
  std::string text = driver_.explain("no Goodbye");
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // message comes first, on a line of its own.
  EXPECT_EQ(text.rfind("no Goodbye\n", 0), 0u);
  EXPECT_NE(text.find("Window (0,0,320,480)"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Hello\""), std::string::npos) << text;
}

// A screen that writes down the motions that reach it; like the sign-in
// screen it can become first responder, so that shakes reach it.
struct MotionScreen : ui::ViewController {
  std::vector<std::string> heard;
  // Can be turned off by a test, to tell a shake that reaches the screen as the one on top from
  // one that comes up the responder chain.
  bool canBecome = true;
  bool canBecomeFirstResponder() const override { return canBecome; }
  void motionBegan(ui::EventSubtype motion, const ui::Event* event) override {
    // Any other motion is written without " shake", so a wrong subtype shows up in the comparison
    // of the log.
    heard.push_back(std::string("began") + (motion == ui::EventSubtype::motionShake ? " shake" : ""));
  }
  void motionEnded(ui::EventSubtype motion, const ui::Event* event) override {
    // Guards the uses of event below. In this function it ends only the function, not the test
    // that caused the motion.
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type(), ui::Event::Type::motion);
    EXPECT_EQ(event->subtype(), motion);
    heard.push_back(std::string("ended") + (motion == ui::EventSubtype::motionShake ? " shake" : ""));
  }
};

TEST_F(Driver, AShakeReachesTheFirstResponderOrElseTheScreenOnTop) {
  auto root = std::make_shared<MotionScreen>();
  window_->setRootViewController(root);
  window_->makeKeyAndVisible();
  driver_.settle();
  const std::vector<std::string> shake{"began shake", "ended shake"};

  // No first responder: the screen on top hears it, if it can become first responder.
  driver_.shake();
  EXPECT_EQ(root->heard, shake);
  EXPECT_EQ(driver_.topScreen<MotionScreen>(), root);
  // Stays false for the rest of the test, which matters for the field below.
  root->canBecome = false;
  root->heard.clear();
  driver_.shake();
  EXPECT_TRUE(root->heard.empty());

  // A field being edited passes it up its chain to the screen it is on.
  auto field = std::make_shared<ui::TextField>(Rect(10, 100, 200, 30));
  // The root still refuses to be first responder, so the shake it hears while the field is edited
  // can have come only up the chain from the field.
  root->view()->addSubview(field);
  ASSERT_TRUE(driver_.typeText(field, "12"));
  root->heard.clear();
  driver_.shake();
  EXPECT_EQ(root->heard, shake);
  // Otherwise the field could remain first responder and take the next shake in place of the
  // presented screen.
  field->resignFirstResponder();

  // A screen presented over it is on top and hears it alone.
  auto presented = std::make_shared<MotionScreen>();
  root->presentViewController(presented, false);
  driver_.settle();
  EXPECT_EQ(driver_.topScreen<MotionScreen>(), presented);
  EXPECT_EQ(window_->topViewController(), presented);
  root->heard.clear();
  driver_.shake();
  EXPECT_EQ(presented->heard, shake);
  EXPECT_TRUE(root->heard.empty());
  root->dismissViewControllerAnimated(false);
  driver_.settle();
  EXPECT_EQ(driver_.topViewController(), root);
}

TEST_F(Driver, TheScreenOnTopIsTheOneTheUserSeesThroughTabsAndNavigation) {
  auto home = std::make_shared<ui::ViewController>();
  auto guide = std::make_shared<ui::ViewController>();
  auto details = std::make_shared<ui::ViewController>();
  auto navigation = ui::NavigationController::initWithRootViewController(guide);
  auto tabs = std::make_shared<ui::TabBarController>();
  // The first controller is the one selected at the start, so home is expected on top before any
  // index is set.
  tabs->setViewControllers({home, navigation});
  window_->setRootViewController(tabs);
  window_->makeKeyAndVisible();
  driver_.settle();
  EXPECT_EQ(driver_.topViewController(), home);

  tabs->setSelectedIndex(1);
  driver_.settle();
  EXPECT_EQ(driver_.topViewController(), guide);
  // The tab stays the same while the top of its navigation stack changes, so the search has to go
  // down through both containers.
  navigation->pushViewController(details, false);
  driver_.settle();
  EXPECT_EQ(driver_.topViewController(), details);

  // What is presented covers them all, from whichever controller presents it.
  auto alert = ui::AlertController::alertControllerWithTitle("T", "M", ui::AlertControllerStyle::alert);
  alert->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::defaultStyle));
  details->presentViewController(alert, false);
  driver_.settle();
  EXPECT_EQ(driver_.topScreen<ui::AlertController>(), alert);
  ASSERT_TRUE(driver_.pressAlertButton("OK"));
  driver_.settle();
  // With the alert gone the answer falls back to the pushed screen, not to the tab's or the
  // stack's root.
  EXPECT_EQ(driver_.topViewController(), details);
}

TEST_F(Driver, RunUntilMovesAManualClockOnToWhatTheScreenWaitsFor) {
  bool loaded = false;
  double start = clock_->now().timeIntervalSince1970();
  // A screen that shows its content a while after it loads.
  platform::dispatch::after(1.5, platform::dispatch::main(), [&] { loaded = true; });
  // The block is due 1.5 seconds ahead on a clock that doesn't move by itself, so runUntil has to
  // move the clock and run the main queue until the condition holds.
  EXPECT_TRUE(driver_.runUntil([&] { return loaded; }));
  double waited = clock_->now().timeIntervalSince1970() - start;
  EXPECT_GE(waited, 1.5);
  // The upper bound shows that the clock moves in small steps and stops soon after the condition
  // holds, rather than jumping to the timeout.
  EXPECT_LT(waited, 1.6);

  // What never comes: the clock runs on up to the timeout, then false.
  start = clock_->now().timeIntervalSince1970();
  EXPECT_FALSE(driver_.runUntil([] { return false; }, 3));
  waited = clock_->now().timeIntervalSince1970() - start;
  EXPECT_GE(waited, 3);
  EXPECT_LT(waited, 3.1);

  driver_.advanceBy(2);
  // start still dates from before the wait that timed out, so the total is that wait plus 2. The
  // tolerance allows for rounding in large floating-point times.
  EXPECT_NEAR(clock_->now().timeIntervalSince1970() - start, waited + 2, 1e-6);
}

}  // namespace
