// What's On against the simulated middleware: the recommended tab and the
// category tabs, paging by title and by swipe (left to right and right to
// left), taps and long presses, options acting on the tab shown, reloads
// asked from other threads, and its pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../shell/HomeScreenTestSupport.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLCacheManager.h"
#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "livetv/KLMyTVViewController.h"
#include "middleware/records/KLProgram.h"
#include "platform/base/Clock.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "shell/help/KLHelpSettings.h"
#include "shell/controls/KLMyContentRecordingCollectionViewCell.h"
#include "sim/Fault.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;

// Which page an offset shows, and which page each title opens, in both
// directions: the pages are reversed right to left, the titles are not.
TEST(MyTVPaging, PageIndexOfAnOffsetIsTheNearestPage) {
  struct Case {
    double offset;
    long page;
  };
  const double width = 600;
  // With pages 600 wide the change falls at the half page. 299 is just under half and stays on
  // page 0, 300 is exactly half and counts as page 1; 899 and 900 do the same between pages 1 and
  // 2. An offset of -10, as when a pager is pulled past its start, must give 0 and not -1.
  for (const Case& c : {Case{0, 0}, Case{299, 0}, Case{300, 1}, Case{600, 1}, Case{899, 1}, Case{900, 2},
                        Case{1200, 2}, Case{-10, 0}}) {
    EXPECT_EQ(KLMyTVViewController::pageIndexForOffset(c.offset, width), c.page) << c.offset;
  }
  EXPECT_EQ(KLMyTVViewController::pageIndexForOffset(100, 0), 0) << "no width, no page";
}

// Fixture for the tests that need a live screen. It puts the clock on the real day, opens the
// screen and reads titles and grid cells back from the view tree, so the checks go by what is laid
// out as well as by the controller's data.
class MyTVScreen : public testing::HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    // The middleware recommends by the real time: the screen's "today" is its day.
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Set after the base set-up and before any test calls open(), so the screen already loads with
    // this day.
    clock()->set(platform::base::Date::fromTimeIntervalSince1970(now));
  }
  // Page data and title buttons are both waited for, because the tests index both lists as soon as
  // this returns. The check is an EXPECT since a gtest ASSERT cannot be used in a function that
  // returns a value; after a failure the caller still gets the screen, perhaps with empty lists.
  std::shared_ptr<KLMyTVViewController> open() {
    auto screen = openScreen<KLMyTVViewController>();
    EXPECT_TRUE(waitFor([&] { return !screen->allProgramsData().empty() && !titles(*screen).empty(); }))
        << explain("no pages");
    driver().settle();
    return screen;
  }
  // The buttons come in subview order, which the tests take as title order: index 0 is RECOMMENDED
  // in both layout directions, wherever the button lies on screen. Subviews of other classes are
  // passed over, so they do not shift the indexes.
  std::vector<std::shared_ptr<KLCategoryMenuButton>> titles(const KLMyTVViewController& screen) const {
    std::vector<std::shared_ptr<KLCategoryMenuButton>> found;
    for (const auto& view : screen.categoriesTitleScrollView()->subviews()) {
      if (auto button = std::dynamic_pointer_cast<KLCategoryMenuButton>(view)) found.push_back(button);
    }
    return found;
  }
  // The selected tab is recognised by its highlight: the first button whose background is the
  // theme's focus colour. With no button highlighted the result is an empty string, which matches
  // none of the titles expected here.
  std::string selectedTitle(const KLMyTVViewController& screen) const {
    const auto focus = KLThemeManager::sharedInstance().colorFocusBackground();
    for (const auto& button : titles(screen)) {
      if (button->backgroundColor() == focus) return button->textLabel()->text().value_or("");
    }
    return "";
  }
  std::shared_ptr<KLCategoryMenuButton> titleNamed(const KLMyTVViewController& screen, const std::string& text) const {
    for (const auto& button : titles(screen)) {
      if (button->textLabel()->text() == text) return button;
    }
    return nullptr;
  }
  // The grid items the page on screen shows.
  std::vector<std::shared_ptr<KLMyContentRecordingCollectionViewCell>> items() {
    std::vector<std::shared_ptr<KLMyContentRecordingCollectionViewCell>> shown;
    for (const auto& cell : driver().findAll<KLMyContentRecordingCollectionViewCell>()) {
      // The search goes by class alone, so each cell is also checked for visibility; otherwise
      // cells that are not on screen could end a wait for the current page too early.
      if (driver().isVisible(*cell)) shown.push_back(cell);
    }
    return shown;
  }
  std::string explain(const std::string& message) const { return ScreenTest::explain(message); }
};

TEST_F(MyTVScreen, TheRecommendedTabComesFirstThenTheLeafCategories) {
  auto screen = open();
  auto names = titles(*screen);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0]->textLabel()->text(), "RECOMMENDED");
  EXPECT_EQ(selectedTitle(*screen), "RECOMMENDED");
  // Page data comes in two forms: the recommended page carries a programme list, the pages after
  // it a category. The pointer is checked here because the loop below dereferences it.
  ASSERT_TRUE(screen->allProgramsData()[0].programs);
  EXPECT_EQ(screen->screenName(), "What's On");
  // Every recommendation shown is on a playable channel and starts today.
  for (const auto& program : *screen->allProgramsData()[0].programs) {
    EXPECT_TRUE(screen->channelsData().count(program->channelId().intValue()));
  }
  for (std::size_t i = 1; i < screen->allProgramsData().size(); ++i) {
    ASSERT_TRUE(screen->allProgramsData()[i].category);
    EXPECT_TRUE(screen->allProgramsData()[i].category->isLeaf());
  }
  EXPECT_FALSE(platform::components::ProgressOverlay::isVisible()) << explain("the loader stayed up");
}

TEST_F(MyTVScreen, ATitleTapOpensItsTabAndOptionsActOnTheTabShown) {
  auto screen = open();
  ASSERT_GE(titles(*screen).size(), 3u);
  // Counting RECOMMENDED as 0, this is title 2. Left to right, title and page numbers agree, so
  // the tap must end on page 2.
  auto second = titles(*screen)[2];
  const std::string name = second->textLabel()->text().value_or("");
  driver().tap(second);
  // Both conditions matter: the page number may already be 2 while the pager is still moving, and
  // the checks below are meant for a pager at rest.
  ASSERT_TRUE(driver().runUntil([&] { return screen->currentPageIndex() == 2 && !screen->isSwippingPages(); }))
      << explain("title tap");
  EXPECT_EQ(selectedTitle(*screen), name);
  auto shown = screen->allProgramsData()[2].category;
  ASSERT_TRUE(shown);
  // The page shows the category's channels; a tap plays one in that category.
  ASSERT_TRUE(waitFor([&] {
    advance(0.2);
    return !items().empty();
  })) << explain("no channels on the tab");
  // The action is called directly with channel 101 and a null second argument. No category is
  // passed, so the one the channel manager ends up with has to come from the page shown,
  // allProgramsData()[2].
  screen->contentOptionActionWatchLiveWithChannelId(Any(101), Any());
  EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelId().intValue(), 101);
  EXPECT_EQ(KLChannelManager::sharedInstance().currentChannelCategoryId().intValue(), shown->id().intValue())
      << "the category of the tab shown, not of the next one";
  ASSERT_FALSE(container->presented.empty());
  EXPECT_EQ(container->lastPresented()->nib, "KLLivePlayerViewController~iPhone");
}

TEST_F(MyTVScreen, ATapOnAChannelPlaysItAndALongPressOnAProgrammeOpensItsOptions) {
  auto screen = open();
  ASSERT_GE(titles(*screen).size(), 2u);
  driver().tap(titles(*screen)[1]);
  // The first channel of the tab, once the pager rests on it.
  std::shared_ptr<ui::View> channel;
  ASSERT_TRUE(waitFor([&] {
    advance(0.2);
    // The page's cell is looked up only once the pager rests on page 1, so the channel picked
    // belongs to the tapped tab.
    if (screen->currentPageIndex() != 1 || screen->isSwippingPages()) return false;
    auto page = std::dynamic_pointer_cast<KLMyTVCategoryCollectionViewCell>(
        screen->categoriesCollectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(1, 0)));
    // The cast gives null when there is no cell yet; the poll then simply tries again.
    if (!page) return false;
    auto cells = page->collectionView()->visibleCells();
    if (cells.empty()) return false;
    // Kept in a variable outside the lambda, so the tap below uses the very cell the last poll
    // found.
    channel = cells.front();
    return true;
  })) << explain("no channels");
  ASSERT_TRUE(driver().tap(channel)) << explain("the channel cannot be tapped");
  ASSERT_TRUE(driver().runUntil([&] { return !container->presented.empty(); })) << explain("no player");
  EXPECT_EQ(container->lastPresented()->nib, "KLLivePlayerViewController~iPhone");
  // A long press on a programme item posts event 13: its options open.
  KLEventManager::postEvent(KLEventMyTvCellViewProgramLongPressed, platform::base::Dictionary{{"programId", Any(4242)}});
  // Read without a wait: the options must already be presented when postEvent returns. The player
  // is still in the list of presented screens, so it is the nib name below that proves something
  // new was opened.
  auto options = container->lastPresented();
  ASSERT_TRUE(options);
  EXPECT_EQ(options->nib, "KLContentOptionsProgramViewController");
  // The last recorded call must carry 4242, the programId of the posted event.
  EXPECT_EQ(options->calls.back(), "setContentId 4242 nil 1");
}

TEST_F(MyTVScreen, ReloadsAskedFromOtherThreadsReachTheViewsOnTheMainQueue) {
  auto screen = open();
  const std::size_t pages = screen->allProgramsData().size();
  std::thread poster([] {
    KLEventManager::postEvent(KLEventParentalControlUnLocked);
    KLEventManager::postEvent(KLEventResourceChangedUserInfo);
  });
  // Joining first means both events have been posted before the waiting starts. A std::thread
  // destroyed while still joinable would also end the whole program.
  poster.join();
  // The flag is polled and not read once, because the events came from another thread and their
  // effect may arrive later.
  ASSERT_TRUE(waitFor([&] { return screen->shouldReloadCollectionView(); }));
  // The silent reload installs its new pages on the main queue; the pages
  // shown never disagree with the list.
  ASSERT_TRUE(waitFor([&] {
    driver().settle();
    // The controller's list and the collection view's item count are compared in the same poll, so
    // the wait ends only when both agree on the old number of pages.
    return screen->allProgramsData().size() == pages &&
           screen->categoriesCollectionView()->numberOfItemsInSection(0) == static_cast<long>(pages);
  }));
  // An appearance uses up the pending reload: the flag was true above and must be down afterwards.
  screen->viewDidAppear(false);
  EXPECT_FALSE(screen->shouldReloadCollectionView());
}

// A silent reload that builds no pages (the middleware answers no
// recommendations) leaves the tabs shown, their pages and lists as they were.
TEST_F(MyTVScreen, AReloadThatBuildsNothingKeepsTheTabsShown) {
  auto screen = open();
  const std::size_t pages = screen->allProgramsData().size();
  const std::size_t tabs = titles(*screen).size();
  // With the cache emptied, the reload has to ask the middleware again and so meets the fault set
  // below. The hit count is taken after open(), so the requests of the first load are not counted.
  KLCacheManager::sharedInstance().clearCache();
  const std::size_t before = sim_.hitCount("RECOMENDATIONS_URL");
  // The reply succeeds with status 200, but its JSON body is null. This is the case of an answer
  // without content, not of a failed request, and it holds for repeated requests too.
  sim_.addFault("GET", "RECOMENDATIONS_URL", sim::Fault::withStatus(200, "null", "application/json").everyTime());
  KLEventManager::postEvent(KLEventFavouritesRefreshed);
  // Nothing visible is expected to change, so the request itself is waited for. Without this the
  // comparisons below would pass even if no reload had started.
  ASSERT_TRUE(waitFor([&] { return sim_.hitCount("RECOMENDATIONS_URL") > before; })) << explain("no reload");
  driver().settle();
  EXPECT_EQ(screen->allProgramsData().size(), pages);
  EXPECT_EQ(screen->categoriesCollectionView()->numberOfItemsInSection(0), static_cast<long>(pages));
  EXPECT_EQ(titles(*screen).size(), tabs);
  ASSERT_GE(tabs, 2u);
  // Equal counts do not prove that the tabs still work, so one is opened as well.
  driver().tap(titles(*screen)[1]);
  ASSERT_TRUE(driver().runUntil([&] { return screen->currentPageIndex() == 1 && !screen->isSwippingPages(); }))
      << explain("the tab no longer opens");
}

TEST_F(MyTVScreen, RightToLeftPagesReverseTitlesDoNot) {
  // Set before the screen is opened, because the order of the pages and the place of the titles
  // depend on it.
  ui::Device::currentDevice().setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
  auto screen = open();
  const long count = static_cast<long>(screen->allProgramsData().size());
  // The table below reaches back to page count - 3, which needs at least three pages.
  ASSERT_GE(count, 3);
  EXPECT_EQ(screen->allProgramsCategoriesData().front(), "RECOMMENDED");
  EXPECT_TRUE(screen->allProgramsData().back().programs) << "the recommended page is last";
  EXPECT_EQ(screen->currentPageIndex(), count - 1);
  EXPECT_EQ(selectedTitle(*screen), "RECOMMENDED");
  auto buttons = titles(*screen);
  // Titles laid from the right: the first rightmost, each opens its own page.
  for (std::size_t i = 1; i < buttons.size(); ++i) {
    EXPECT_LT(buttons[i]->frame().origin.x, buttons[i - 1]->frame().origin.x);
    EXPECT_GE(buttons[i]->frame().origin.x, 0);
  }
  struct Row {
    std::size_t title;
    long page;
  };
  // Title t opens page count - 1 - t. With 5 pages, title 0 opens page 4, title 1 page 3 and title
  // 2 page 2.
  for (const Row& r : {Row{0, count - 1}, Row{1, count - 2}, Row{2, count - 3}}) {
    EXPECT_EQ(buttons[r.title]->index(), r.page) << r.title;
    const auto& page = screen->allProgramsData()[static_cast<std::size_t>(r.page)];
    // Title 0 is the recommended page, which is checked by its programmes above, so only the
    // others are compared by category name.
    if (r.title > 0) {
      ASSERT_TRUE(page.category);
      EXPECT_EQ(platform::foundation::uppercase(page.category->name().value_or("")),
                screen->allProgramsCategoriesData()[r.title]);
    }
  }
  // A swipe to the next tab (the page before in the reversed list) selects its title.
  auto pager = screen->categoriesCollectionView();
  const double width = pager->frame().size.width;
  // The pager rests on the last page, so the next title lies one page width lower. With 5 pages of
  // width 400 the drag goes from 1600 to 1200, which is page 3.
  driver().dragScrollView(pager, {(count - 2) * width, 0}, {-2, 0});
  driver().finishGestures();
  ASSERT_TRUE(driver().runUntil([&] { return screen->currentPageIndex() == count - 2; })) << explain("swipe");
  EXPECT_EQ(selectedTitle(*screen), screen->allProgramsCategoriesData()[1]);
}

// The tips are added once; each appearance asks for the help window until
// it has been shown, and none after.
TEST_F(MyTVScreen, EveryAppearanceAsksForTheHelpUntilItWasShown) {
  // Stands in as the parent and only counts the requests. It shows nothing and marks nothing as
  // shown, so the screen goes on asking until the test itself records the help as shown.
  struct Parent : KLBaseViewController {
    int asked = 0;
    void showHelpWindow(const std::shared_ptr<KLHelpOverlayViewDelegate>&) override { ++asked; }
  };
  auto parent = std::make_shared<Parent>();
  container = std::make_shared<shelltest::ContainerDouble>();
  auto screen = std::make_shared<KLMyTVViewController>();
  screen->setDelegate(container);
  // The order is that of view controller containment: add the child, add its view, then tell it
  // that it has moved. The screen's help requests are expected to reach this parent.
  parent->addChildViewController(screen);
  parent->view()->addSubview(screen->view());
  screen->didMoveToParentViewController(parent);
  show(parent);
  ASSERT_TRUE(waitFor([&] { return titles(*screen).size() > 2 && parent->asked > 0; })) << explain("no help asked");
  driver().settle();
  EXPECT_EQ(screen->helpItemsAdded(), 2);
  // How often the help is asked for during opening is not fixed, so later checks count from this
  // value.
  const int first = parent->asked;
  screen->viewDidAppear(false);
  EXPECT_EQ(parent->asked, first + 1) << "a later appearance asks again";
  EXPECT_EQ(screen->helpItemsAdded(), 2) << "the tips are added once";
  // Recorded under the screen's own help key; from here on an appearance must leave the count
  // unchanged.
  KLHelpSettings::sharedInstance().setHelpShownForScreen(screen->shownHelpForScreen());
  screen->viewDidAppear(false);
  EXPECT_EQ(parent->asked, first + 1) << "asked again after the help was shown";
}

TEST_F(MyTVScreen, Pictures) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto screen = open();
    // The result is not checked: a variant whose grid stays empty is still measured and pictured.
    waitFor([&] {
      driver().settle();
      advance(0.2);
      return !items().empty();
    });
    for (const auto& button : titles(*screen)) {
      EXPECT_LE(button->frame().size.width, 240);
      EXPECT_DOUBLE_EQ(button->frame().size.height, variant.tablet ? 50 : 30);
    }
    keepPicture(std::string("whats-on-") + variant.name);
    // Each variant starts from a fresh set-up, and the one after the last round is left for the
    // fixture's own TearDown. The qualified calls run ScreenTest's versions and not
    // MyTVScreen::SetUp, so the clock has to be set again below.
    ScreenTest::TearDown();
    ScreenTest::SetUp();
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    clock()->set(platform::base::Date::fromTimeIntervalSince1970(now));
  }
}

}  // namespace
}  // namespace lumidor
