// The script's screen actions played on a small screen in the key window:
// each finds what it acts on by what the user sees and touches it as a
// finger would; a step that cannot be done ends the script with the reason
// and the screen; the walk's pictures are written when the screen changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "headless/ScriptRunner.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif
#include "platform/components/ProgressOverlay.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TextField.h"
#include "shell/help/KLHelpDataObject.h"
#include "shell/help/KLHelpOverlayView.h"
#include "support/ScreenTest.h"

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;
using ui::Rect;

// A screen with one of everything the actions touch; what was done shows
// in its status line.
class Board : public ui::ViewController,
              public ui::TableViewDataSource,
              public ui::TableViewDelegate,
              public ui::TextFieldDelegate {
 public:
  std::shared_ptr<ui::Label> status = std::make_shared<ui::Label>(Rect(10, 50, 220, 30));
  std::shared_ptr<ui::TextField> pin = std::make_shared<ui::TextField>(Rect(250, 90, 200, 30));

  void viewDidLoad() override {
    ViewController::viewDidLoad();
    auto root = view();
    status->setText("Ready");
    root->addSubview(status);
    button("Sign in", Rect(10, 90, 120, 30), [this] { status->setText("Signed in"); });
    // A status that hides by itself a moment after it shows.
    button("Flash", Rect(450, 50, 80, 30), [this] {
      status->setText("Flashed");
      platform::dispatch::after(0.3, platform::dispatch::main(), [this] { status->setText("Ready"); });
    });
    button("Next", Rect(250, 50, 80, 30), [this] {
      auto next = std::make_shared<ui::ViewController>();
      auto title = std::make_shared<ui::Label>(Rect(10, 60, 200, 30));
      title->setText("Second screen");
      next->view()->addSubview(title);
      navigationController()->pushViewController(next, false);
    });
    button("Ask", Rect(350, 50, 80, 30), [this] {
      auto alert = ui::AlertController::alertControllerWithTitle("Sure?", std::nullopt, ui::AlertControllerStyle::alert);
      alert->addAction(ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::defaultStyle,
                                                        [this](ui::AlertAction&) { status->setText("Answered"); }));
      presentViewController(alert, false);
    });

    auto hold = std::make_shared<ui::Label>(Rect(150, 90, 90, 30));
    hold->setText("Hold me");
    hold->setUserInteractionEnabled(true);
    auto press = std::make_shared<ui::LongPressGestureRecognizer>(this, [this](ui::GestureRecognizer& g) {
      if (g.state() == ui::GestureRecognizer::State::began) status->setText("Held");
    });
    hold->addGestureRecognizer(press);
    root->addSubview(hold);

    // Sends the list gliding, as a menu glides to the item chosen.
    button("Glide", Rect(550, 50, 80, 30), [this] { table_->setContentOffset({0, 400}, true); });

    pin->setPlaceholder("PIN");
    pin->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this()));
    root->addSubview(pin);

    auto swipe = std::make_shared<ui::SwipeGestureRecognizer>(this, [this](ui::GestureRecognizer& g) {
      if (g.state() == ui::GestureRecognizer::State::ended) status->setText("Swiped left");
    });
    swipe->setDirection(ui::SwipeGestureRecognizerDirectionLeft);
    root->addGestureRecognizer(swipe);

    table_ = std::make_shared<ui::TableView>(Rect(0, 130, 667, 245));
    table_->setAccessibilityLabel("rows");
    table_->registerClassForCellReuseIdentifier<ui::TableViewCell>("row");
    table_->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
    table_->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    root->addSubview(table_);
  }

  bool textFieldShouldReturn(ui::TextField& field) override {
    status->setText("Returned " + field.text());
    return true;
  }
  long numberOfRowsInSection(ui::TableView&, long) override { return 40; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    cell->textLabel()->setText("Row " + std::to_string(path.row() + 1));
    return cell;
  }
  void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override {
    status->setText("Picked row " + std::to_string(path.row() + 1));
  }
  void scrollViewDidEndScrollingAnimation(ui::ScrollView&) override {
    if (onRest) onRest();
  }

  // What the board does when its list has glided to where it was sent.
  std::function<void()> onRest;

 private:
  void button(const std::string& title, Rect frame, std::function<void()> action) {
    auto b = std::make_shared<ui::Button>(ui::ButtonType::system, frame);
    b->setTitle(title, ui::ControlStateNormal);
    b->addTarget(this, [action](ui::Control&, const ui::Event*) { action(); }, ui::ControlEventTouchUpInside);
    view()->addSubview(b);
  }

  std::shared_ptr<ui::TableView> table_;
};

class ScreenActionsTest : public platform::testing::ScreenTest {
 protected:
  struct Run {
    std::optional<int> status;  // nothing: the script is still going
    std::string out, err;
  };

  void SetUp() override {
    ScreenTest::SetUp();
    board_ = std::make_shared<Board>();
    show(ui::NavigationController::initWithRootViewController(board_));
  }

  void TearDown() override {
    headless::setPictureFolder("");
    ScreenTest::TearDown();
  }

  Run play(const std::vector<std::string>& lines) {
    std::vector<std::string> problems;
    auto steps = headless::checkScript(lines, "screen.script", &problems);
    EXPECT_TRUE(steps) << (problems.empty() ? "" : problems[0]);
    if (!steps) return {};
    auto status = std::make_shared<std::optional<int>>();
    // A script without quit keeps going after its last step: quit ends it.
    steps->push_back({lines.size() + 1, steps->size() + 1, "quit", "", {}});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    headless::playScript(std::move(*steps), [status](int s) { *status = s; });
    platform::dispatch::runMainUntil([status] { return status->has_value(); }, 30.0);
    Run run;
    run.out = ::testing::internal::GetCapturedStdout();
    run.err = ::testing::internal::GetCapturedStderr();
    run.status = *status;
    return run;
  }

  std::shared_ptr<Board> board_;
};

TEST_F(ScreenActionsTest, EachActionDoesWhatAFingerWouldOnWhatTheScreenShows) {
  struct Case {
    std::vector<std::string> lines;
    const char* status;  // the board's status line afterwards
  };
  const Case cases[] = {
      {{"tap \"Sign in\""}, "Signed in"},
      {{"long-press \"Hold me\""}, "Held"},
      {{"swipe left"}, "Swiped left"},
      {{"swipe right"}, "Ready"},
      {{"select-row 3 \"rows\""}, "Picked row 3"},
      // Row 35 is far below what shows: the row is scrolled to first.
      {{"select-row 35"}, "Picked row 35"},
      {{"scroll-to \"Row 30\"", "tap \"Row 30\""}, "Picked row 30"},
      {{"tap \"Ask\"", "wait-for \"Sure?\" 2", "press-alert \"OK\""}, "Answered"},
      // What shows only sometimes is tapped when it shows and else let be.
      {{"tap-if-shown \"Sign in\" 1"}, "Signed in"},
      {{"tap-if-shown \"Close all tips\" 0.2"}, "Ready"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    board_->status->setText("Ready");
    const Run run = play(c.lines);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(board_->status->text(), c.status) << explain("");
  }
}

// A finger on a list still gliding to a place stops it there: a tap waits
// for the list to come to rest, then touches the row where it is.
TEST_F(ScreenActionsTest, ATapWaitsForItsListToComeToRest) {
  auto table = driver().findFirst<ui::TableView>();
  ASSERT_TRUE(table);
  table->setContentOffset({0, 200}, true);
  ASSERT_TRUE(table->isScrollAnimating());
  const Run run = play({"tap \"Row 6\""});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(table->isScrollAnimating());
  EXPECT_EQ(board_->status->text(), "Picked row 6") << explain("");
}

// A panel's button may be disabled while its list turns a page: a tap waits,
// as a person does, until the button is enabled and the list beside it has
// come to rest, and says so when the button stays disabled.
TEST_F(ScreenActionsTest, ATapWaitsForItsButtonToBeEnabledAndItsScreenToRest) {
  auto table = driver().findFirst<ui::TableView>();
  auto signIn = std::dynamic_pointer_cast<ui::Control>(driver().findByText("Sign in"));
  ASSERT_TRUE(table && signIn);
  signIn->setEnabled(false);
  board_->onRest = [signIn] { signIn->setEnabled(true); };
  table->setContentOffset({0, 200}, true);
  ASSERT_TRUE(table->isScrollAnimating());
  Run run = play({"tap \"Sign in\""});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(board_->status->text(), "Signed in") << explain("");

  board_->status->setText("Ready");
  signIn->setEnabled(false);
  run = play({"tap \"Sign in\""});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("\"Sign in\" stays disabled"), std::string::npos) << run.err;
  EXPECT_EQ(board_->status->text(), "Ready");
}

// The row after the marked one; at the list's end the one before it, and
// with nothing marked (a programme list whose programme on air began the
// day before) the first.
TEST_F(ScreenActionsTest, SelectNextRowTakesTheRowAfterTheMarkedOne) {
  auto table = driver().findFirst<ui::TableView>();
  ASSERT_TRUE(table);
  struct Case {
    std::optional<long> marked;
    const char* status;
  };
  const Case cases[] = {{5, "Picked row 7"}, {39, "Picked row 39"}, {std::nullopt, "Picked row 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    if (auto shown = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*shown, false);
    if (c.marked) table->selectRowAtIndexPath(ui::IndexPath::indexPathForRow(*c.marked, 0), false, ui::TableViewScrollPosition::none);
    board_->status->setText("Ready");
    const Run run = play({"select-next-row \"rows\""});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(board_->status->text(), c.status) << explain("");
  }
}

// What comes over the screen by itself during the walk: an operator's
// message (its mask the one a blocking loader left) and a screen's tips,
// which come once its content is in. The user puts it away and touches what
// they wanted, as a person would.
TEST_F(ScreenActionsTest, WhatCameOverTheControlIsPutAwayFirst) {
  namespace components = platform::components;
  struct Cover {
    const char* what;
    std::function<void()> show;
    std::function<bool()> gone;
  };
  const std::vector<Cover> covers = {
      {"an operator's message",
       [] {
         components::ProgressOverlay::setDefaultMaskType(components::ProgressOverlayMaskType::black);
         components::ProgressOverlay::showInfoWithStatus(std::string("Hello from the operator"));
       },
       [] { return components::ProgressOverlay::sharedView()->state() != components::ProgressOverlayState::info; }},
      {"the screen's tips",
       [this] {
         auto tip = std::make_shared<KLHelpDataObject>();
         tip->index = 1;
         tip->text = "Swipe to browse categories";
         tip->centerPoint = {333, 187};
         board_->navigationController()->view()->addSubview(KLHelpOverlayView::make(Rect(0, 0, 667, 375), {tip}, 5));
       },
       [this] { return !driver().findFirst<KLHelpOverlayView>(); }},
  };
  for (const auto& cover : covers) {
    for (const char* line : {"tap \"Sign in\"", "long-press \"Hold me\"", "swipe left \"Ready\""}) {
      SCOPED_TRACE(std::string(cover.what) + ": " + line);
      board_->status->setText("Ready");
      cover.show();
      driver().settle();
      ASSERT_FALSE(cover.gone());
      const Run run = play({line});
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_NE(board_->status->text(), "Ready") << explain("the control was not reached");
      EXPECT_TRUE(cover.gone()) << explain("it was not put away");
    }
  }
  components::ProgressOverlay::setDefaultMaskType(components::ProgressOverlayMaskType::none);
}

TEST_F(ScreenActionsTest, TypingGoesToTheNamedFieldOrTheFirstOne) {
  Run run = play({"type \"4829\" \"PIN\""});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(board_->pin->text(), "4829");
  run = play({"type \"15\""});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(board_->pin->text(), "482915");
  // The keyboard's return key goes to the field being edited.
  run = play({"return"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(board_->status->text(), "Returned 482915");
}

TEST_F(ScreenActionsTest, BackLeavesAPushedScreenAndOutlinePrintsWhatShows) {
  const Run run = play({"tap \"Next\"", "wait-for \"Second screen\"", "outline", "back", "wait-for \"Sign in\""});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"Second screen\""), std::string::npos) << run.out;
  EXPECT_EQ(board_->navigationController()->viewControllers().size(), 1u);
}

TEST_F(ScreenActionsTest, AStepThatCannotBeDoneEndsTheScriptWithTheReasonAndTheScreen) {
  struct Case {
    std::vector<std::string> lines;
    const char* reason;
  };
  const Case cases[] = {
      {{"tap \"Nowhere\"", "tap \"Sign in\""}, "Nothing on the screen shows \"Nowhere\"; the screen shows:\n"},
      {{"type \"1\" \"Name\""}, "No field on the screen shows \"Name\""},
      {{"select-row 41"}, "The list has no row 41"},
      {{"select-row 1 \"films\""}, "No list on the screen is called \"films\""},
      {{"press-alert \"OK\""}, "No alert is shown to press \"OK\""},
      {{"return"}, "No field is being edited to press return in"},
      {{"back"}, "There is no screen to go back to"},
      {{"scroll-to \"Row 99\""}, "No list of the screen brings \"Row 99\" into view"},
      {{"wait-for \"Never\" 0.5"}, "Nothing showed \"Never\" within 0.5 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    board_->status->setText("Ready");
    const Run run = play(c.lines);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    // The script ended there: nothing after the failing step ran.
    EXPECT_EQ(board_->status->text(), "Ready");
  }
}

// The walk is told by its screens: a said line's figures come from what the
// screen shows, and the summary lists each screen told.
TEST_F(ScreenActionsTest, SayTellsTheScreenWithItsFiguresAndTheSummaryListsTheScreens) {
  const std::string folder = platform::base::Paths::documents() + "/walk";
  headless::setPictureFolder(folder);
  Run run = play({"tap \"Sign in\"", "wait-for \"Signed in\"", "say \"Board: {#rows} rows, {Signed in}\"",
                  "say \"Signed in twice\"", "summary"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Board: 40 rows, Signed in\nSigned in twice\n"), std::string::npos) << run.out;
  const auto summary = run.out.find("The walk is over: 2 screens in ");
  ASSERT_NE(summary, std::string::npos) << run.out;
  // Each screen by its told line: two told screens of one kind stay apart.
  EXPECT_NE(run.out.find("\n  Board: 40 rows, Signed in ", summary), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n  Signed in twice ", summary), std::string::npos) << run.out;
  // The pictures' folder is named once, by the app as it ends.
  EXPECT_EQ(run.out.find(folder, summary), std::string::npos) << run.out;
  // A status seen by the wait before is told though it hid meanwhile.
  run = play({"tap \"Flash\"", "wait-for \"Flashed\"", "wait-gone \"Flashed\"", "say \"Seen: {Flashed}\""});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Seen: Flashed\n"), std::string::npos) << run.out;
  // A figure the screen does not show ends the walk there.
  run = play({"say \"{#Nowhere} things\"", "tap \"Next\""});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Nothing on the screen shows \"Nowhere\" to count"), std::string::npos) << run.err;
  EXPECT_EQ(board_->navigationController()->viewControllers().size(), 1u);
}

// A films screen in small: a menu wider than the screen over a pager of
// shelves; each shelf is a list of posters that loads its next page of 20
// a moment after it is dragged to its end, 45 in all.
class Shelf : public ui::TableViewDataSource, public ui::TableViewDelegate {
 public:
  explicit Shelf(std::shared_ptr<ui::Label> status) : status_(std::move(status)) {}
  long posters = 20;
  long numberOfRowsInSection(ui::TableView&, long) override { return posters; }
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("poster");
    cell->textLabel()->setText("Poster " + std::to_string(path.row()));
    return cell;
  }
  void didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) override {
    status_->setText("Opened poster " + std::to_string(path.row()));
  }
  void scrollViewDidEndDragging(ui::ScrollView& list, bool willDecelerate) override {
    if (!willDecelerate) loadMoreAtEnd(list);
  }
  void scrollViewDidEndDecelerating(ui::ScrollView& list) override { loadMoreAtEnd(list); }

 private:
  void loadMoreAtEnd(ui::ScrollView& list) {
    if (loading_ || posters >= 45 ||
        list.contentOffset().y + list.bounds().size.height < list.contentSize().height - 1) {
      return;
    }
    loading_ = true;
    auto table = std::static_pointer_cast<ui::TableView>(list.shared_from_this());
    platform::dispatch::after(0.5, platform::dispatch::main(), [this, table] {
      loading_ = false;
      posters = std::min<long>(posters + 20, 45);
      table->reloadData();
    });
  }
  std::shared_ptr<ui::Label> status_;
  bool loading_ = false;
};

class Shelves : public ui::ViewController {
 public:
  std::shared_ptr<ui::Label> status = std::make_shared<ui::Label>(Rect(420, 5, 240, 30));
  std::shared_ptr<ui::ScrollView> menu = std::make_shared<ui::ScrollView>(Rect(0, 0, 400, 40));
  std::shared_ptr<ui::ScrollView> pager = std::make_shared<ui::ScrollView>(Rect(0, 40, 667, 335));
  std::vector<std::shared_ptr<ui::TableView>> lists;

  void viewDidLoad() override {
    ViewController::viewDidLoad();
    status->setText("Ready");
    view()->addSubview(status);
    for (int i = 1; i <= 10; ++i) {
      auto item = std::make_shared<ui::Button>(ui::ButtonType::system, Rect(90 * (i - 1), 0, 90, 40));
      const std::string title = "Item " + std::to_string(i);
      item->setTitle(title, ui::ControlStateNormal);
      item->addTarget(this, [this, title](ui::Control&, const ui::Event*) { status->setText(title); },
                      ui::ControlEventTouchUpInside);
      menu->addSubview(item);
    }
    menu->setContentSize({900, 40});
    view()->addSubview(menu);
    pager->setPagingEnabled(true);
    pager->setContentSize({667 * 3, 335});
    for (int page = 0; page < 3; ++page) {
      auto list = std::make_shared<ui::TableView>(Rect(667 * page, 0, 667, 335));
      list->registerClassForCellReuseIdentifier<ui::TableViewCell>("poster");
      auto shelf = std::make_shared<Shelf>(status);
      shelves_.push_back(shelf);
      list->setDataSource(shelf);
      list->setDelegate(shelf);
      pager->addSubview(list);
      lists.push_back(list);
    }
    view()->addSubview(pager);
  }

 private:
  std::vector<std::shared_ptr<Shelf>> shelves_;
};

// scroll-to drags the list that holds what it looks for, toward it, and no
// other: a menu item out of view, a poster the shelf has not loaded yet.
TEST_F(ScreenActionsTest, ScrollToDragsOnlyTheListThatHoldsOrWouldLoadTheTarget) {
  auto shelves = std::make_shared<Shelves>();
  show(shelves);
  struct Case {
    std::vector<std::string> lines;
    const char* status;
  };
  const Case cases[] = {
      {{"scroll-to \"Item 10\"", "tap \"Item 10\""}, "Item 10"},
      {{"scroll-to \"Item 2\"", "tap \"Item 2\""}, "Item 2"},
      {{"scroll-to \"Poster 44\"", "wait-gone \"Poster 45\" 1", "tap \"Poster 44\""}, "Opened poster 44"},
      {{"scroll-to \"Poster 3\"", "tap \"Poster 3\""}, "Opened poster 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.front());
    const Run run = play(c.lines);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(shelves->status->text(), c.status) << explain("");
    // The pager stays on its first shelf, the other shelves where they were.
    EXPECT_EQ(shelves->pager->contentOffset(), ui::Point()) << explain("the pager was turned");
    for (std::size_t i = 1; i < shelves->lists.size(); ++i) {
      EXPECT_EQ(shelves->lists[i]->contentOffset(), ui::Point()) << i;
      EXPECT_EQ(shelves->lists[i]->numberOfRowsInSection(0), 20) << i;
    }
  }
  EXPECT_EQ(shelves->lists[0]->numberOfRowsInSection(0), 45);
}

// A shelf is dragged once the page that holds it has come to rest (a
// finger on a turning page stops it between two shelves, and the shelf it
// left holds posters of the same names) and once nothing that goes lies
// over it: the loader of its films goes by itself, the screen's tips are
// closed; either would take every drag meant for the shelf.
TEST_F(ScreenActionsTest, ScrollToDragsAShelfOnceItsPageRestsAndWhatCoversItIsGone) {
  namespace components = platform::components;
  struct Cover {
    const char* what;
    std::function<void(Shelves&)> show;
  };
  const std::vector<Cover> covers = {
      {"nothing", [](Shelves&) {}},
      {"its loader, gone in 8 s",
       [](Shelves&) {
         components::ProgressOverlay::setDefaultMaskType(components::ProgressOverlayMaskType::black);
         components::ProgressOverlay::show();
         platform::dispatch::after(8, platform::dispatch::main(), [] { components::ProgressOverlay::dismiss(); });
       }},
      {"the screen's tips",
       [](Shelves& shelves) {
         auto tip = std::make_shared<KLHelpDataObject>();
         tip->index = 1;
         tip->text = "Swipe to browse categories";
         tip->centerPoint = {333, 187};
         shelves.view()->addSubview(KLHelpOverlayView::make(Rect(0, 0, 667, 375), {tip}, 5));
       }},
  };
  for (const auto& cover : covers) {
    SCOPED_TRACE(cover.what);
    auto shelves = std::make_shared<Shelves>();
    show(shelves);
    cover.show(*shelves);
    shelves->pager->setContentOffset({667, 0}, true);
    const Run run = play({"scroll-to \"Poster 44\"", "wait-gone \"Poster 45\" 1", "tap \"Poster 44\""});
    components::ProgressOverlay::dismiss();
    components::ProgressOverlay::setDefaultMaskType(components::ProgressOverlayMaskType::none);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(shelves->status->text(), "Opened poster 44") << explain("");
    EXPECT_EQ(shelves->pager->contentOffset(), ui::Point(667, 0)) << explain("the page stopped short");
    EXPECT_EQ(shelves->lists[1]->numberOfRowsInSection(0), 45);
    for (std::size_t i : {0u, 2u}) {
      EXPECT_EQ(shelves->lists[i]->contentOffset(), ui::Point()) << i;
      EXPECT_EQ(shelves->lists[i]->numberOfRowsInSection(0), 20) << i;
    }
  }
}

#ifdef LUMIDOR_TESTS_DRAW
TEST_F(ScreenActionsTest, ThePicturesOfTheWalkAreOnePerStepThatChangedTheScreen) {
  platform::render::Renderer::install();
  const std::filesystem::path folder = std::filesystem::path(platform::base::Paths::documents()) / "walk";
  headless::setPictureFolder(folder.string());
  const Run run =
      play({"tap \"Sign in\"", "outline", "say \"Signed in: the board\"", "tap \"Sign in\"", "tap \"Next\""});
  EXPECT_EQ(run.status, 0) << run.err;

  // Named by the step, zero-padded, and the screen: the one told, else the
  // kind in front. The told step takes over the picture of what it tells.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"003-signed-in.png", "005-view.png"}));
  EXPECT_EQ(headless::picturesWritten(), 2u);
  auto picture = platform::render::Picture::readPNG((folder / "005-view.png").string());
  ASSERT_TRUE(picture);
  const auto& screen = ui::Screen::mainScreen();
  EXPECT_EQ(picture->width(), static_cast<int>(screen.bounds().size.width * screen.scale()));
}

// A step that sets a list gliding (a menu on its way to the item chosen) is
// pictured once the list has come to rest, told or not: a picture caught
// half-way showed items cut at both ends.
TEST_F(ScreenActionsTest, AStepsPictureWaitsForAGlidingListToComeToRest) {
  platform::render::Renderer::install();
  const std::filesystem::path folder = std::filesystem::path(platform::base::Paths::documents()) / "walk";
  auto table = driver().findFirst<ui::TableView>();
  ASSERT_TRUE(table);
  for (const std::string told : {"", "say \"The board: its rows\""}) {
    SCOPED_TRACE(told.empty() ? "a tap" : "a told tap");
    headless::setPictureFolder((folder / (told.empty() ? "tap" : "told")).string());
    table->setContentOffset({0, 0}, false);
    const std::size_t before = 0;
    std::optional<std::size_t> atRest;
    board_->onRest = [&] { atRest = headless::picturesWritten(); };
    std::vector<std::string> lines{"tap \"Glide\""};
    if (!told.empty()) lines.push_back(told);
    const Run run = play(lines);
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(atRest) << "the list never came to rest";
    EXPECT_EQ(*atRest, before) << "the step was pictured while its list still glided";
    EXPECT_GT(headless::picturesWritten(), before);
    EXPECT_EQ(table->contentOffset().y, 400);
  }
}
#endif

}  // namespace
}  // namespace lumidor::testing
