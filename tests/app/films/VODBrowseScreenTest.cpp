// The film catalogue screen against the simulated middleware: its bar of
// categories, a category's films a page of 20 at a time to its partial last
// page, the parental lock on every way in, and what a tap on a poster opens.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "../shell/HomeScreenTestSupport.h"
#include "middleware/records/KLStoreCategory.h"
#include "films/KLVODBrowseViewController.h"
#include "shell/controls/KLVODImageView.h"
#include "films/KLVodBrowseCategoryCollectionViewCell.h"
#include "films/KLVodBrowseVODItemCollectionViewCell.h"
#include "middleware/records/KLUser.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Device.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "shell/help/KLHelpSettings.h"
#include "core/KLLocalizationManager.h"
#include "details/KLContentOptionsProductViewController.h"
#include "sim/Fault.h"
#include "sim/StoreCatalogue.h"
#include "core/KLImageHelper.h"
#include "platform/ui/Image.h"
#include "core/JSON.h"
#include "pipeline/Product.h"
#include "model/KLProductProtocol.h"
#include "platform/foundation/TextICU.h"
#include "support/LogCapture.h"
#include "TabBarReach.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;

class VODBrowseScreen : public testing::HomeScreenTest {
 protected:
  std::shared_ptr<KLVODBrowseViewController> open() {
    auto screen = openScreen<KLVODBrowseViewController>();
    EXPECT_TRUE(waitFor([&] { return !screen->currentCategoryData().empty(); })) << explain("no films");
    return screen;
  }
  static std::shared_ptr<KLStoreCategory> category(const KLVODBrowseViewController& screen, const std::string& id) {
    for (const auto& c : screen.menuCategories()) {
      if (c->storeCategoryId() == id) return c;
    }
    return nullptr;
  }
  // The page of the selected entry.
  std::shared_ptr<KLVodBrowseCategoryCollectionViewCell> page(const KLVODBrowseViewController& screen) {
    screen.categoriesCollectionView()->layoutIfNeeded();
    for (const auto& cell : screen.categoriesCollectionView()->visibleCells()) {
      if (auto page = std::dynamic_pointer_cast<KLVodBrowseCategoryCollectionViewCell>(cell)) return page;
    }
    return nullptr;
  }
  // Picks a category in the "Choose" drop-down, as a user's pick does.
  void pick(KLVODBrowseViewController& screen, const std::string& id) {
    auto picked = category(screen, id);
    ASSERT_TRUE(picked) << id;
    screen.subMenuScrollView()->didSelectCategoryFromDropdown(picked);
  }
  // Drags the grid to its end and lets it come to rest there.
  void scrollToEnd(const std::shared_ptr<KLVodBrowseCategoryCollectionViewCell>& page) {
    auto grid = page->collectionView();
    grid->layoutIfNeeded();
    const double end = std::max(0.0, grid->contentSize().height - grid->bounds().size.height);
    // Touches reach the grid once the loading overlay has left the window.
    ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::sharedView()->superview(); }))
        << explain("the loader stays");
    // A finger drags the grid to its end and lets go there; a drag that
    // left the grid where it was (seen on a busy two-core machine) is made
    // again, as the finger would.
    const double before = grid->contentOffset().y;
    driver().dragScrollView(grid, {0, end});
    auto stayed = [&] { return std::abs(end - before) >= 1 && std::abs(grid->contentOffset().y - before) < 1; };
    for (int again = 0; again < 3 && stayed(); ++again) {
      driver().settle();
      driver().dragScrollView(grid, {0, end});
    }
  }
};

TEST_F(VODBrowseScreen, TheBarHoldsChooseTheTaggedAndTheAllowedSystemCategories) {
  usePhone();
  auto screen = open();
  EXPECT_EQ(screen->screenName(), "Video");
  const auto& tree = screen->categoryTree();
  ASSERT_GE(tree.size(), 3u);
  EXPECT_EQ(tree.front()->storeCategoryId(), "placeholderId");
  EXPECT_EQ(tree.front()->title(), "Choose");
  std::vector<std::string> system;
  for (const auto& c : tree) {
    if (c->isSystem()) system.push_back(c->storeCategoryId().value_or(""));
  }
  std::vector<std::string> allowed = KLVODBrowseViewController::allowedSystemCategories();
  EXPECT_EQ(system, allowed) << "Marko wants recommendations, so -1 stays";
  EXPECT_EQ(screen->selectedCategoryIndex(), 1) << "the first entry after Choose";
  EXPECT_EQ(screen->subMenuScrollView()->numberOfTopCategories(), tree.size());
  EXPECT_EQ(screen->categoriesCollectionView()->numberOfItemsInSection(0), static_cast<long>(tree.size()));
}

// A window opened small and made larger: the category bar runs to the new
// edge, and right to left its buttons stay at its right end.
TEST_F(VODBrowseScreen, AResizedWindowWidensTheCategoryBar) {
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "rtl" : "ltr");
    usePhone();
    ui::Device::currentDevice().setUserInterfaceLayoutDirection(rtl ? ui::UserInterfaceLayoutDirection::rightToLeft
                                                                    : ui::UserInterfaceLayoutDirection::leftToRight);
    ui::Screen::mainScreen().setBoundsSize({480, 320});
    auto screen = open();
    driver().resizeWindow({690, 440});
    advance(0.1);
    auto bar = screen->subMenuScrollView();
    const ui::Rect seen = bar->convertRectToView(bar->bounds(), nullptr);
    EXPECT_GE(seen.maxX(), 690) << explain("the bar stops short of the edge");
    EXPECT_LE(seen.minX(), 0);
    if (rtl) {
      double right = 0;
      for (const auto& view : bar->subviews()) {
        if (std::dynamic_pointer_cast<KLCategoryMenuButton>(view)) right = std::max(right, view->frame().maxX());
      }
      EXPECT_DOUBLE_EQ(right - bar->contentOffset().x, bar->bounds().size.width)
          << explain("the buttons left the right end");
    }
    keepPicture(std::string("films-resized-") + (rtl ? "rtl" : "ltr"));
  }
}

// The bar of categories scrolls (its tabs are wider than the view): at rest
// it may end in the middle of a tab, but each tab reads whole with the bar
// dragged to one end or the other, in both directions and after the window
// was made narrower.
TEST_F(VODBrowseScreen, EveryTabReadsWholeWithTheBarAtOneEnd) {
  for (const auto& variant : kVariants) {
    for (const bool narrowed : {false, true}) {
      SCOPED_TRACE(std::string(variant.name) + (narrowed ? " narrowed" : ""));
      use(variant);
      auto screen = open();
      if (narrowed) driver().resizeWindow({variant.tablet ? 900.0 : 568.0, variant.tablet ? 700.0 : 320.0});
      advance(1);
      auto bar = screen->subMenuScrollView();
      const auto reach = testing::reachOfTabs(driver(), bar);
      ASSERT_EQ(reach.tabs.size(), screen->categoryTree().size());
      for (const auto& tab : reach.tabs) EXPECT_TRUE(reach.readsWhole(tab)) << tab << ": " << testing::describe(reach);
      keepPicture(std::string("films-tabs-") + variant.name + (narrowed ? "-narrowed" : "") + "-scrolled");
      TearDown();
      SetUp();
    }
  }
}

TEST_F(VODBrowseScreen, ACategoryPagesByTwentyToItsPartialLastPage) {
  useTablet();
  auto screen = open();
  pick(*screen, "cat-family");
  auto family = category(*screen, "cat-family");
  ASSERT_TRUE(waitFor([&] { return screen->currentCategory() == family && screen->currentCategoryData().size() == 20; }))
      << explain("the first page");
  EXPECT_TRUE(family->pagination()->hasMoreRecords()) << "a full first page leaves more to load";
  auto grid = page(*screen);
  ASSERT_TRUE(grid);
  struct Step {
    std::size_t shown;
    bool more;
  } steps[] = {{40, true}, {45, false}, {45, false}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.shown);
    scrollToEnd(grid);
    ASSERT_TRUE(waitFor([&] { return grid->contentItems().size() == step.shown; }, 30))
        << explain("after load-more: " + std::to_string(grid->contentItems().size()));
    EXPECT_EQ(screen->currentCategoryData().size(), step.shown) << "what the screen shows grows with the page";
    EXPECT_EQ(family->pagination()->count(), step.shown);
    EXPECT_EQ(family->pagination()->hasMoreRecords(), step.more);
  }
  // Each film once.
  std::set<std::string> groups;
  for (const auto& product : screen->currentCategoryData()) groups.insert(product->purchaseGroupId().value_or(""));
  EXPECT_EQ(groups.size(), 45u);

  // A category of fewer than a page asks for nothing more.
  pick(*screen, "cat-short");
  auto shortFilms = category(*screen, "cat-short");
  ASSERT_TRUE(waitFor([&] { return screen->currentCategoryData().size() == 12; }));
  EXPECT_FALSE(shortFilms->pagination()->canLoadMore());
  // Back to the first category: its pages are shown again from its page book.
  pick(*screen, "cat-family");
  ASSERT_TRUE(waitFor([&] { return screen->currentCategoryData().size() == 45; }));
}

// Films shown again in the page (here after a change elsewhere, back on
// the screen) start from its top, even in the category it showed.
TEST_F(VODBrowseScreen, FilmsShownAgainStartAtTheTopOfThePage) {
  useTablet();
  auto screen = open();
  pick(*screen, "cat-family");
  auto family = category(*screen, "cat-family");
  ASSERT_TRUE(waitFor([&] { return screen->currentCategory() == family && screen->currentCategoryData().size() == 20; }));
  auto grid = page(*screen);
  ASSERT_TRUE(grid);
  scrollToEnd(grid);
  ASSERT_TRUE(waitFor([&] { return grid->contentItems().size() == 40; }, 30)) << explain("load-more");
  ASSERT_GT(grid->collectionView()->contentOffset().y, 0);
  KLEventManager::postEvent(KLEventMyContentViewShouldUpdateData);
  driver().settle();
  screen->viewWillAppear(false);
  screen->viewDidAppear(false);
  ASSERT_TRUE(waitFor([&] {
    auto shown = page(*screen);
    return shown && shown->collectionView()->contentOffset().y == 0;
  })) << explain("the page kept its place");
  EXPECT_EQ(screen->currentCategoryData().size(), 40u);
}

TEST_F(VODBrowseScreen, ALockedCategoryAsksForThePinHoweverItIsReachedAndShowsAtOnceWhenUnlocked) {
  usePhone();
  users().getCurrentUser()->setAgeRating(Any(12));
  auto screen = open();
  auto horror = category(*screen, "cat-horror");
  ASSERT_TRUE(horror && horror->isParentalyLocked());
  pick(*screen, "cat-horror");
  ASSERT_TRUE(container->lastPresented());
  EXPECT_EQ(container->lastPresented()->nib, "KLParentalControlViewController~iPhone");
  EXPECT_TRUE(screen->currentCategoryData().empty()) << "nothing loaded before is shown";

  // A swipe to a locked entry asks too.
  const auto presented = container->presented.size();
  const auto& tree = screen->categoryTree();
  ASSERT_GE(tree.size(), 3u);
  // A swipe shows the entry itself (only "Choose" stands for a
  // subcategory): that one is locked.
  const auto shown = tree[2];
  shown->setAgeRating(Any(18));
  auto pages = screen->categoriesCollectionView();
  driver().dragScrollView(pages, {pages->bounds().size.width * 2, 0});
  ASSERT_TRUE(waitFor([&] { return screen->selectedCategoryIndex() == 2; })) << explain("the swipe");
  EXPECT_EQ(container->presented.size(), presented + 1);
  EXPECT_EQ(screen->currentCategory(), shown);
  EXPECT_EQ(screen->shownCategory(), shown);

  // The PIN opens the lock: the films come without leaving the screen.
  users().getCurrentUser()->setAgeRating(Any(0));
  screen->parentalControlDidUnlock();
  EXPECT_TRUE(waitFor([&] { return !screen->currentCategoryData().empty(); })) << explain("after the unlock");
}

// An entry with subcategories, selected: the entry is the current category
// while its first subcategory's films show; coming back to the screen after
// a change elsewhere fetches the entry itself.
// Shown again after a purchase (the screen left for the film and back),
// the highlighted entry shows the films it showed, those a tap on it shows:
// not the entry's own list under the same highlight (the Family films first).
TEST_F(VODBrowseScreen, AnEntryWithSubcategoriesShowsTheFirstAndShownAgainTheSame) {
  KLHelpSettings::sharedInstance().setHelpShownForScreen(5);  // no tip over the bar
  useTablet();
  auto screen = open();
  const auto& tree = screen->categoryTree();
  ASSERT_GE(tree.size(), 3u);
  const auto entry = tree[1];
  ASSERT_EQ(entry->storeCategoryId(), "cat-all");
  const auto children = entry->subCategories().value_or(KLVODBrowseViewController::Categories{});
  ASSERT_FALSE(children.empty()) << "all films has subcategories";
  EXPECT_EQ(screen->currentCategory(), entry);
  EXPECT_EQ(screen->shownCategory(), children.front());
  ASSERT_TRUE(waitFor([&] { return children.front()->pagination()->count() > 0; }));
  EXPECT_EQ(screen->currentCategoryData().size(), children.front()->pagination()->count());

  // Family from the drop-down, then the entry's tab (the bar at rest), as a
  // person does.
  advance(1);
  driver().settle();
  auto family = category(*screen, "cat-family");
  ASSERT_TRUE(family);
  screen->subMenuScrollView()->menuDelegate()->didSelectCategory(family, 0);
  ASSERT_TRUE(waitFor([&] { return family->pagination()->count() > 0 && screen->currentCategoryData().size() ==
                                                                             family->pagination()->count(); }));
  auto tab = driver().findByLabel(entry->title().value_or("?"));
  ASSERT_TRUE(tab) << explain("no tab of the entry");
  ASSERT_TRUE(driver().tap(tab)) << explain("the entry's tab cannot be tapped");
  ASSERT_TRUE(waitFor([&] { return screen->currentCategory() == entry && !platform::components::ProgressOverlay::isVisible(); }));
  const auto tapped = screen->currentCategoryData();
  ASSERT_FALSE(tapped.empty());
  EXPECT_EQ(screen->shownCategory(), children.front());

  // Bought: the screen is told to load again when it shows next.
  KLEventManager::postEvent(KLEventMyContentViewShouldUpdateData);
  driver().settle();
  screen->viewWillAppear(false);
  screen->viewDidAppear(false);
  ASSERT_TRUE(waitFor([&] { return !platform::components::ProgressOverlay::isVisible(); }));
  EXPECT_EQ(screen->selectedCategoryIndex(), 1);
  EXPECT_EQ(screen->currentCategory(), entry);
  EXPECT_EQ(screen->shownCategory(), children.front());
  EXPECT_EQ(screen->currentCategoryData(), tapped) << explain("another list under the same highlight");
}

// A finger swiping the pages: once past half a page the page scrolls on to
// its left edge by itself; "Choose" gives back its title; the entry swiped
// to is shown itself, and only "Choose" stands for the tree's first
// subcategory. Right to left the same, the pages mirrored, and the opening
// page is the first entry's, so a small drag selects nothing else.
TEST_F(VODBrowseScreen, ASwipeSettlesOnTheEntrysPageAndShowsTheEntryItself) {
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "rtl" : "ltr");
    useTablet();
    ui::Device::currentDevice().setUserInterfaceLayoutDirection(rtl ? ui::UserInterfaceLayoutDirection::rightToLeft
                                                                    : ui::UserInterfaceLayoutDirection::leftToRight);
    auto screen = open();
    advance(1);
    driver().settle();
    auto pages = screen->categoriesCollectionView();
    const auto& tree = screen->categoryTree();
    const long count = static_cast<long>(tree.size());
    ASSERT_GE(count, 4);
    const double width = pages->bounds().size.width;
    auto pageOf = [&](long entry) { return (rtl ? count - 1 - entry : entry) * width; };
    EXPECT_DOUBLE_EQ(pages->contentOffset().x, pageOf(1)) << "the opening page is the selected entry's";
    // A finger moves the pages `part` of a page on towards the next entry's
    // page (or the one before), and stays down. It moves against the
    // content, in the pages' own coordinates (mirrored right to left).
    auto drag = [&](double part, bool towardsNext) {
      const ui::Rect frame = pages->convertRectToView(pages->bounds(), nullptr);
      const ui::Point start{frame.midX(), frame.midY()};
      const long at = screen->selectedCategoryIndex();
      const double along = pageOf(towardsNext ? at + 1 : at - 1) > pageOf(at) ? 1 : -1;
      const double origin = pages->convertPointToView({0, 0}, nullptr).x;
      const double sign = pages->convertPointToView({-along, 0}, nullptr).x - origin;
      auto touch = driver().touchDown(start);
      for (int step = 1; step <= 10; ++step) {
        driver().touchMove(touch, {start.x + sign * (part * width * step / 10 + 11), start.y});
      }
      return touch;
    };
    // A small drag from the opening page selects nothing else.
    auto touch = drag(0.2, true);
    driver().touchUp(touch);
    advance(1);
    EXPECT_EQ(screen->selectedCategoryIndex(), 1);
    EXPECT_DOUBLE_EQ(pages->contentOffset().x, pageOf(1));

    pick(*screen, "cat-family");
    ASSERT_TRUE(waitFor([&] { return screen->shownCategory() == category(*screen, "cat-family"); }));
    auto first = std::dynamic_pointer_cast<KLCategoryMenuButton>(
        screen->subMenuScrollView()->viewWithTag(KLCategoryMenuScrollView::kFirstButtonTag));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textLabel()->text(), "FAMILY");
    ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::sharedView()->superview(); }));

    // Past half a page towards the next entry, the finger still down.
    touch = drag(0.6, true);
    ASSERT_EQ(screen->selectedCategoryIndex(), 2) << explain("the swipe");
    advance(1);
    EXPECT_DOUBLE_EQ(pages->contentOffset().x, pageOf(2)) << "the page's left edge";
    driver().touchUp(touch);
    advance(2);
    EXPECT_DOUBLE_EQ(pages->contentOffset().x, pageOf(2));
    EXPECT_EQ(first->textLabel()->text(), "CHOOSE") << "the drop-down reset";
    EXPECT_EQ(screen->currentCategory(), tree[2]);
    EXPECT_EQ(screen->shownCategory(), tree[2]);

    // Back to the entry with subcategories: the entry itself.
    ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::sharedView()->superview(); }));
    touch = drag(0.6, false);
    advance(1);
    driver().touchUp(touch);
    advance(2);
    ASSERT_EQ(screen->selectedCategoryIndex(), 1) << explain("the swipe back");
    EXPECT_DOUBLE_EQ(pages->contentOffset().x, pageOf(1));
    EXPECT_TRUE(tree[1]->subCategories() && !tree[1]->subCategories()->empty());
    EXPECT_EQ(screen->shownCategory(), tree[1]) << "not its first subcategory";
    ASSERT_TRUE(waitFor([&] { return !screen->currentCategoryData().empty(); }));

    // On to "Choose": the tree's first subcategory, named on its button.
    ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::sharedView()->superview(); }));
    touch = drag(0.6, false);
    advance(1);
    driver().touchUp(touch);
    advance(2);
    ASSERT_EQ(screen->selectedCategoryIndex(), 0) << explain("the swipe to Choose");
    const auto firstOfTree = tree.front()->subCategories().value_or(KLVODBrowseViewController::Categories{});
    ASSERT_FALSE(firstOfTree.empty());
    EXPECT_EQ(screen->shownCategory(), firstOfTree.front());
    EXPECT_EQ(first->textLabel()->text(), platform::foundation::uppercase(firstOfTree.front()->title().value_or("")));
    TearDown();
    SetUp();
  }
}

// On a notched phone the pages keep their whole-width offsets: no inset
// for the safe area shifts them.
TEST_F(VODBrowseScreen, OnANotchedPhoneThePagesFillTheViewEdgeToEdge) {
  ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::phone);
  ui::Screen::mainScreen().setBoundsSize({812, 375});
  ui::Screen::mainScreen().setNativeBoundsSize(ui::Size{1125, 2436});
  auto screen = open();
  advance(1);
  driver().settle();
  auto pages = screen->categoriesCollectionView();
  EXPECT_EQ(pages->contentInsetAdjustmentBehavior(), ui::ScrollViewContentInsetAdjustmentBehavior::never);
  EXPECT_EQ(pages->adjustedContentInset().left, 0);
  EXPECT_EQ(pages->adjustedContentInset().right, 0);
  EXPECT_DOUBLE_EQ(pages->contentOffset().x, pages->bounds().size.width);
}

// A subcategory picked in a tab's drop-down names the first tab, which
// widens to its title (Horror is wider than Choose and Family), moving the
// tabs after it; Escape closes an open drop-down as a tap beside it does.
TEST_F(VODBrowseScreen, APickedSubcategoryReadsWholeAndEscapeClosesTheDropDown) {
  // Its tips seen before: none comes over the bar while the films load.
  KLHelpSettings::sharedInstance().setHelpShownForScreen(5);
  for (const int variant : {0, 1, 2, 3}) {
    const bool rtl = variant % 2 == 1;
    const bool tablet = variant >= 2;
    const std::string name = std::string(tablet ? "tablet" : "phone") + (rtl ? "-rtl" : "-ltr");
    SCOPED_TRACE(name);
    tablet ? useTablet() : usePhone();
    ui::Device::currentDevice().setUserInterfaceLayoutDirection(rtl ? ui::UserInterfaceLayoutDirection::rightToLeft
                                                                    : ui::UserInterfaceLayoutDirection::leftToRight);
    auto screen = open();
    // The bar at rest: a tap on a bar still scrolling only stops it.
    advance(1);
    driver().settle();
    auto bar = screen->subMenuScrollView();
    auto tab = driver().findByLabel("All films");
    ASSERT_TRUE(tab) << explain("no All films tab");
    ASSERT_TRUE(driver().tap(tab));
    ASSERT_FALSE(bar->isDropDownHidden()) << explain("its drop-down did not open");
    ASSERT_TRUE(driver().window()->pressEscapeKey());
    driver().settle();
    EXPECT_TRUE(bar->isDropDownHidden()) << explain("Escape left the drop-down open");
    EXPECT_TRUE(screen->view()->window());

    ASSERT_TRUE(driver().tap(tab));
    ASSERT_FALSE(bar->isDropDownHidden());
    bar->didSelectCategoryFromDropdown(category(*screen, "cat-horror"));
    driver().settle();
    auto first = bar->firstButton();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textLabel()->text().value_or(""), "HORROR");
    EXPECT_EQ(first->textLabel()->displayedLines(), std::vector<std::string>{"HORROR"})
        << explain("the picked subcategory's name is cut");
    // The tabs still lie side by side, none over another.
    auto buttons = bar->menuButtons();
    std::sort(buttons.begin(), buttons.end(), [](const auto& a, const auto& b) { return a->frame().minX() < b->frame().minX(); });
    for (std::size_t i = 1; i < buttons.size(); ++i) {
      EXPECT_NEAR(buttons[i]->frame().minX(), buttons[i - 1]->frame().maxX(), 0.01) << explain("tabs overlap or part");
    }
    keepPicture("films-horror-picked-" + name);
  }
}

TEST_F(VODBrowseScreen, ADropDownsOwnChoiceIsOnlyNoted) {
  usePhone();
  auto screen = open();
  const auto before = screen->currentCategory();
  platform::testing::LogCapture log;
  screen->didSelectCategoryFromDropdown(category(*screen, "cat-family"));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[-[KLVODBrowseViewController didSelectCategoryFromDropdown:]]"});
  EXPECT_EQ(screen->currentCategory(), before);
}

TEST_F(VODBrowseScreen, ATapOnAPosterOpensTheProductsOptionsAndALongPressNothing) {
  usePhone();
  auto screen = open();
  auto grid = page(*screen);
  ASSERT_TRUE(grid);
  grid->collectionView()->layoutIfNeeded();
  auto poster = std::dynamic_pointer_cast<KLVodBrowseVODItemCollectionViewCell>(
      grid->collectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(1, 0)));
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster->titleLabel()->text(), screen->currentCategoryData()[1]->title());
  driver().longPress(poster);
  EXPECT_TRUE(container->presented.empty());
  driver().tap(poster);
  ASSERT_TRUE(container->lastPresented());
  EXPECT_EQ(container->lastPresented()->nib, "KLContentOptionsProductViewController");
}

// A film added to the favourites from its screen and taken out again: the
// favourites are fetched anew each time (the screen hears the change) and
// the catalogue's grid still shows its films when the film's screen closes.
TEST_F(VODBrowseScreen, AFavouriteAddedAndRemovedFromTheFilmsScreenLeavesTheGridShowingItsFilms) {
  KLContentOptionsProductViewController::registerScreen();
  auto text = [](const char* key) { return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt); };
  const std::string add = text("RAZIV_CONTENT_OPTION_MARK_FAVOURITE");
  const std::string remove = text("RAZIV_CONTENT_OPTION_UNMARK_FAVOURITE");
  useTablet();
  auto screen = open();
  const auto films = screen->currentCategoryData();
  ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::sharedView()->superview(); }))
      << explain("the loader stays");
  // A finger on the film's poster (its cell, around the title), once the
  // pages have come to rest on the first category.
  advance(1);
  driver().settle();
  std::shared_ptr<ui::View> poster;
  auto grid = page(*screen);
  ASSERT_TRUE(grid);
  for (const auto& cell : grid->collectionView()->visibleCells()) {
    auto film = std::dynamic_pointer_cast<KLVodBrowseVODItemCollectionViewCell>(cell);
    if (film && film->titleLabel()->text() == "The Golden Witness") poster = film;
  }
  ASSERT_TRUE(driver().tap(poster)) << explain("cannot tap the film");
  auto details = std::dynamic_pointer_cast<KLContentOptionsProductViewController>(
      container->presented.empty() ? nullptr : container->presented.back());
  ASSERT_TRUE(details) << "the film's screen; presented: " << container->presented.size();
  // The container becomes the delegate of what the screen hands it and
  // shows it over the catalogue.
  details->setDelegate(container);
  screen->presentViewController(details, false);
  driver().settle();
  ASSERT_TRUE(waitFor([&] { return !details->contentOptions().empty(); })) << explain("no options");
  advance(0.3);  // the first options reach the menu a moment later
  std::string group;
  for (const auto& film : films) {
    if (film->title() == "The Golden Witness") group = film->purchaseGroupId().value_or("");
  }
  auto listed = [&] {
    const auto ids = sim::storeCatalogue(sim_).favourites(1001);
    return std::find(ids.begin(), ids.end(), group) != ids.end();
  };
  ASSERT_FALSE(listed()) << "not among Marko's favourites yet";
  ASSERT_TRUE(waitFor([&] { return driver().findByText(add) != nullptr; })) << explain("no " + add);
  ASSERT_TRUE(driver().tap(driver().findByText(add)));
  ASSERT_TRUE(waitFor([&] { return driver().findByText(remove) != nullptr; })) << explain("the option did not turn over");
  EXPECT_TRUE(listed());
  advance(5);  // the saved notice goes
  ASSERT_TRUE(driver().tap(driver().findByText(remove))) << explain("cannot tap " + remove);
  ASSERT_TRUE(waitFor([&] { return driver().findByText(add) != nullptr; })) << explain("the option did not turn back");
  EXPECT_FALSE(listed());
  // The catalogue fetched its favourites anew on hearing the change.
  auto liked = category(*screen, "-2");
  ASSERT_TRUE(waitFor([&] { advance(0.1); return !liked->pagination()->hasMoreRecords(); }))
      << explain("the favourites were not fetched again");
  advance(5);
  // The film's screen closes.
  ASSERT_TRUE(driver().tap(driver().findByLabel("close")));
  ASSERT_FALSE(container->dismissed.empty()) << "the close asks the container";
  screen->dismissViewControllerAnimated(false);
  driver().settle();
  EXPECT_EQ(screen->currentCategoryData().size(), films.size()) << explain("the grid lost its films");
  auto shown = page(*screen);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->noDataLabel()->isHidden());
  EXPECT_TRUE(driver().findByText("The Golden Witness")) << explain("the film left the grid");
  // The favourites category no longer holds the film.
  const auto& tree = screen->categoryTree();
  const auto at = std::find(tree.begin(), tree.end(), category(*screen, "-2"));
  ASSERT_NE(at, tree.end());
  screen->didSelectCategory(*at, static_cast<std::size_t>(at - tree.begin()));
  ASSERT_TRUE(waitFor([&] { return screen->currentCategory() == category(*screen, "-2"); }));
  driver().settle();
  driver().settle();
  for (const auto& film : screen->currentCategoryData()) EXPECT_NE(film->title(), "The Golden Witness") << "a removed favourite";
}

// A catalogue that cannot be had is said to have failed, with a Retry that
// brings the films once the middleware answers again: never "No content
// available", whatever failed.
struct FailedLoad {
  const char* name;
  const char* route;
  sim::Fault fault;
};

class VODBrowseFailedLoad : public VODBrowseScreen, public ::testing::WithParamInterface<FailedLoad> {};

TEST_P(VODBrowseFailedLoad, SaysTheFilmsCouldNotBeLoadedAndRetryShowsThem) {
  const auto& failure = GetParam();
  useTablet();
  sim_.addFault("GET", failure.route, failure.fault.everyTime());
  auto screen = openScreen<KLVODBrowseViewController>();
  ASSERT_TRUE(waitFor([&] { return screen->loadFailed(); })) << explain("no failure");
  advance(1);  // the pages come to rest on the first category
  driver().settle();
  auto shown = page(*screen);
  ASSERT_TRUE(shown);
  const std::string said = KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_VOD_LOAD_ERROR", std::nullopt);
  EXPECT_FALSE(shown->noDataLabel()->isHidden());
  EXPECT_EQ(shown->noDataLabel()->text(), said);
  EXPECT_FALSE(driver().findByText("No content available")) << explain("a failure shown as an empty catalogue");
  ASSERT_FALSE(shown->retryButton()->isHidden());
  keepPicture(std::string("films-failed-") + failure.name);

  sim_.clearFaults();
  ASSERT_TRUE(waitFor([] { return !platform::components::ProgressOverlay::sharedView()->superview(); }))
      << explain("the loader stays");
  ASSERT_TRUE(driver().tap(shown->retryButton())) << explain("cannot tap Retry");
  ASSERT_TRUE(waitFor([&] { return !screen->currentCategoryData().empty(); })) << explain("no films after Retry");
  driver().settle();
  EXPECT_FALSE(screen->loadFailed());
  auto again = page(*screen);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->noDataLabel()->isHidden());
  EXPECT_TRUE(again->retryButton()->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, VODBrowseFailedLoad,
    ::testing::Values(FailedLoad{"status-500", "STORE_PRODUCTS_VISIBLE_URL", sim::Fault::withStatus(500)},
                      FailedLoad{"dropped", "STORE_PRODUCTS_VISIBLE_URL", sim::Fault::closedConnection()},
                      FailedLoad{"short-body", "STORE_PRODUCTS_VISIBLE_URL", sim::Fault::truncatedBody()},
                      FailedLoad{"long-body", "STORE_PRODUCTS_VISIBLE_URL", sim::Fault::overlongBody()},
                      FailedLoad{"malformed", "STORE_PRODUCTS_VISIBLE_URL", sim::Fault::malformedBody()},
                      FailedLoad{"status-429", "STORE_PRODUCTS_VISIBLE_URL",
                                 sim::Fault::withStatus(429).withHeader("Retry-After", "30")},
                      FailedLoad{"status-503", "STORE_PRODUCTS_VISIBLE_URL",
                                 sim::Fault::withStatus(503).withHeader("Retry-After", "30")},
                      FailedLoad{"purchased-only", "PURCHASED_PRODUCTS_URL", sim::Fault::withStatus(500)}),
    [](const ::testing::TestParamInfo<FailedLoad>& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// A catalogue whose answer stalls and then fails (a time-out's end, without
// waiting for one): while it loads the screen says so, and the failure is
// said once it is over; at no moment is it shown as an empty catalogue,
// neither at the first opening nor on coming back, nor while Retry asks.
TEST_F(VODBrowseScreen, ACatalogueThatStallsAndFailsIsLoadingThenFailedNeverEmpty) {
  useTablet();
  const std::string loading = KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_LOADING", std::nullopt);
  const std::string failed = KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_VOD_LOAD_ERROR", std::nullopt);
  auto shows = [&](const std::string& text) {
    for (const auto& label : driver().findAllByText(text))
      if (driver().isVisible(*label)) return true;
    return false;
  };
  bool sawEmpty = false;
  // Every turn of the main loop is looked at.
  auto watching = [&](const std::function<bool()>& until) {
    return waitFor([&] {
      sawEmpty = sawEmpty || shows("No content available");
      return until();
    });
  };
  auto saysLoading = [&] { return platform::components::ProgressOverlay::isVisible() || shows(loading); };
  std::shared_ptr<KLVODBrowseViewController> screen;
  for (const char* opening : {"first", "again", "retry"}) {
    SCOPED_TRACE(opening);
    auto gate = std::make_shared<sim::FaultGate>();
    sim_.clearFaults();
    sim_.addFault("GET", "STORE_PRODUCTS_VISIBLE_URL", sim::Fault::closedConnectionAt(gate).everyTime());
    const std::size_t asked = sim_.requestsTo("STORE_PRODUCTS_VISIBLE_URL").size();
    if (std::string(opening) == "retry") {
      ASSERT_TRUE(watching([] { return !platform::components::ProgressOverlay::sharedView()->superview(); }));
      ASSERT_TRUE(driver().tap(page(*screen)->retryButton())) << explain("cannot tap Retry");
    } else {
      screen = openScreen<KLVODBrowseViewController>();
    }
    ASSERT_TRUE(watching([&] { return sim_.requestsTo("STORE_PRODUCTS_VISIBLE_URL").size() > asked; }))
        << explain("the films are not asked for");
    advance(1);
    ASSERT_TRUE(watching([] { return true; }));
    EXPECT_TRUE(saysLoading()) << explain("nothing says the films are loading");
    // Asked again from a page that said the failure: the page says it is
    // loading, without a Retry.
    if (std::string(opening) == "retry") {
      EXPECT_TRUE(shows(loading)) << explain("the page does not say it is loading");
      EXPECT_TRUE(page(*screen)->retryButton()->isHidden());
      keepPicture("films-loading-again-tablet-ltr");
    }
    EXPECT_FALSE(shows(failed)) << explain("the failure before is said while asking again");
    gate->open();
    ASSERT_TRUE(watching([&] { return shows(failed); })) << explain("the failure is not said");
    advance(2);
    driver().settle();
    ASSERT_TRUE(watching([] { return true; }));
    EXPECT_TRUE(shows(failed)) << explain("the failure gave way");
    auto shown = page(*screen);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->retryButton()->isHidden());
    EXPECT_FALSE(sawEmpty) << "a catalogue loading or failed was shown as empty";
  }
  // Once the middleware answers, Retry shows the films.
  sim_.clearFaults();
  ASSERT_TRUE(watching([] { return !platform::components::ProgressOverlay::sharedView()->superview(); }));
  ASSERT_TRUE(driver().tap(page(*screen)->retryButton()));
  ASSERT_TRUE(watching([&] { return !screen->currentCategoryData().empty(); })) << explain("no films after Retry");
  EXPECT_FALSE(sawEmpty);
}

// A poster cell: a parentally locked product shows the lock's title and
// picture; a package gets one badge however often it is shown, and a film
// shown in that cell next has none.
TEST_F(VODBrowseScreen, APosterCellShowsALockAndOnePackageBadge) {
  auto product = [](const std::string& id, const std::string& items) {
    auto p = std::make_shared<Product>();
    p->parse(*JSON::parse(R"({"id":")" + id + R"(","title":"Film )" + id + R"(","type":"on-demand",)" +
                          R"("poster":"{server}/images/products/)" + id + R"(.png","items":)" + items + "}"));
    return p;
  };
  auto cell = std::make_shared<KLVodBrowseVODItemCollectionViewCell>(ui::Rect{0, 0, 120, 220});
  show<ui::ViewController>()->view()->addSubview(cell);
  // The profile's lock is closed: a film with no rating to go by is locked.
  auto locked = product("pg-film-locked", "[]");
  ASSERT_TRUE(locked->isParentallyLocked());
  cell->setProduct(locked, nullptr, false);
  EXPECT_EQ(cell->titleLabel()->text(),
            KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_PARENTAL_LOCK_VOD_TITLE", std::nullopt));
  // The lock's picture is the app's own: no middleware to wait for.
  driver().settle();
  const auto lockImage = KLImageHelper::getImageForKey("defaultImageParentalLockVod");
  ASSERT_TRUE(lockImage && cell->imageView()->contentImage()->image());
  EXPECT_EQ(cell->imageView()->contentImage()->image()->size(), lockImage->size()) << explain("not the lock's picture");

  auto badges = [&] {
    std::size_t count = 0;
    for (const auto& view : cell->imageView()->subviews()) {
      if (view->tag() == KLVodBrowseVODItemCollectionViewCell::kPackageBadgeTag) ++count;
    }
    return count;
  };
  auto package = product("pg-film-pack", R"([{"id":"1","type":"on-demand"},{"id":"2","type":"on-demand"}])");
  ASSERT_TRUE(package->isPackage());
  cell->setProduct(package, nullptr, false);
  cell->setProduct(package, nullptr, false);
  EXPECT_EQ(badges(), 1u) << explain("a package shown twice");
  cell->setProduct(product("pg-film-single", R"([{"id":"1","type":"on-demand"}])"), nullptr, false);
  EXPECT_EQ(badges(), 0u) << explain("a film kept the package's badge");
}

TEST(VODBrowseGrid, SeparatorsAndTheNoContentText) {
  struct Case {
    bool tablet;
    long row;
    bool separator;
  } cases[] = {{true, 0, true}, {true, 4, false}, {true, 9, false}, {true, 10, true}, {false, 0, false}, {false, 3, false}};
  for (const auto& c : cases) {
    ui::Device::currentDevice().setUserInterfaceIdiom(c.tablet ? ui::UserInterfaceIdiom::pad : ui::UserInterfaceIdiom::phone);
    EXPECT_EQ(KLVodBrowseCategoryCollectionViewCell::separatorForRow(c.row), c.separator) << c.tablet << " " << c.row;
  }
  auto page = KLVodBrowseCategoryCollectionViewCell::make({0, 0, 600, 300});
  page->setContentItems({}, nullptr);
  EXPECT_FALSE(page->noDataLabel()->isHidden());
  EXPECT_EQ(page->noDataLabel()->text(), "No content available");

  KLVODImageView poster({0, 0, 100, 140});
  poster.setRibbon(0, "NEW");
  EXPECT_FALSE(poster.ribbonImage()->isHidden());
  poster.setRibbon(2, "");
  EXPECT_TRUE(poster.ribbonImage()->isHidden());
  EXPECT_EQ(poster.ribbonLabel()->text(), "NEW") << "type 2 only hides";
}

#ifdef LUMIDOR_TESTS_DRAW
TEST_F(VODBrowseScreen, Pictures) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto screen = open();
    pick(*screen, "cat-family");
    ASSERT_TRUE(waitFor([&] { return screen->currentCategoryData().size() == 20; }));
    // The grid's cells are laid out (and start their posters' loads) before
    // the loads are waited for: a picture shows the posters, not spinners.
    driver().settle();
    screen->view()->layoutIfNeeded();
    EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
    platform::dispatch::drainMain();
    // A shown pre-order strip lies inside its poster, on its leading
    // corner, and its caption reads whole (it was cut to "Pre-ord…").
    std::size_t strips = 0;
    for (const auto& view : driver().findAll([](const ui::View& v) {
           return dynamic_cast<const KLVodBrowseVODItemCollectionViewCell*>(&v) != nullptr;
         })) {
      const auto& cell = dynamic_cast<KLVodBrowseVODItemCollectionViewCell&>(*view);
      const auto strip = cell.preorderLabel();
      if (strip->isHidden()) continue;
      ++strips;
      const double poster = strip->superview()->bounds().size.width;
      EXPECT_GT(strip->frame().size.width, 0);
      EXPECT_GE(strip->frame().origin.x, 0);
      EXPECT_LE(strip->frame().origin.x + strip->frame().size.width, poster);
      EXPECT_LT(variant.rightToLeft ? poster - strip->frame().maxX() : strip->frame().origin.x, 5) << "the leading corner";
      EXPECT_FALSE(strip->textLayout().truncated) << strip->displayedLines().front();
      EXPECT_EQ(strip->displayedLines(), std::vector<std::string>{"Pre-order"});
      EXPECT_EQ(strip->displayedPointSize(), strip->font()->pointSize()) << "no smaller than the poster needs";
    }
    EXPECT_GT(strips, 0u) << "the family films are pre-ordered";
    keepPicture(std::string("films-") + variant.name);
  }
}

TEST_F(VODBrowseScreen, PicturesOfAFailedLoad) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    sim_.clearFaults();
    sim_.addFault("GET", "STORE_PRODUCTS_VISIBLE_URL", sim::Fault::withStatus(500).everyTime());
    auto screen = openScreen<KLVODBrowseViewController>();
    ASSERT_TRUE(waitFor([&] { return screen->loadFailed(); }));
    advance(1);
    driver().settle();
    auto shown = page(*screen);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->noDataLabel()->textLayout().truncated);
    EXPECT_GE(shown->retryButton()->frame().minY(), shown->noDataLabel()->frame().maxY()) << "Retry under the text";
    keepPicture(std::string("films-failed-") + variant.name);
  }
}
#endif

}  // namespace
}  // namespace lumidor

