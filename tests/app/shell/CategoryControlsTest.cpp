// The category controls: the drop-down of categories with its fold state
// machine and parent level, the store-category menu bar with its buttons,
// and the drop-down view's pages, in both directions, with their pictures.
#include <gtest/gtest.h>

#include "../../support/JsonText.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLThemeManager.h"
#include "middleware/records/KLStoreCategory.h"
#include "middleware/records/KLChannelCategoryInfo.h"
#include "middleware/records/KLMovieCategory.h"
#include "middleware/records/KLSeriesRecordings.h"
#include "middleware/records/KLSeriesRecordingsInfo.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "shell/controls/DropDownView.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "shell/controls/KLCategorySelectionDropdown.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using lumidor_test::anyFromJson;

// Builds a film category without going through JSON. Callers that do not care about the level
// above leave the parent at -1.
std::shared_ptr<KLMovieCategory> film(std::int64_t id, const std::string& title, std::int64_t parent = -1) {
  auto category = std::make_shared<KLMovieCategory>();
  category->setId(Any(id));
  category->setTitle(title);
  category->setParentCategoryId(Any(parent));
  return category;
}

// A channel category is made from its info record, which is read from a dictionary, so the values
// go through JSON text. The name is pasted in as it is and must not contain quotes or backslashes.
// Its parent sits under parentId, not parentCategoryId as for films.
std::shared_ptr<KLUserChannelCategory> channels(std::int64_t id, const std::string& name, std::int64_t parentId) {
  auto info = KLChannelCategoryInfo::initWithDictionary(
      anyFromJson(R"({"id":)" + std::to_string(id) + R"(,"parentId":)" + std::to_string(parentId) + R"(,"name":")" +
                  name + R"("})"),
      nullptr);
  return KLUserChannelCategory::initWithData(info, nullptr);
}

std::shared_ptr<KLSeriesRecordings> series(const std::string& title, const std::string& uid = "") {
  auto info = std::make_shared<KLSeriesRecordingsInfo>();
  info->setSeriesTitle(title);
  // The uid is set only when one is given, so other series keep the field as the record was made.
  if (!uid.empty()) info->setSeriesUid(uid);
  return KLSeriesRecordings::initWithData(info);
}

// Builds a node of the store's category tree. The argument subs has three meanings: left out makes
// a leaf; an empty list makes a category that can be opened but shows nothing; a filled list makes
// a parent, and its children get this id as their parent.
std::shared_ptr<KLStoreCategory> store(const std::string& id, const std::string& title,
                                       std::optional<std::vector<std::shared_ptr<KLStoreCategory>>> subs = std::nullopt,
                                       std::optional<std::string> parent = std::nullopt) {
  auto category = KLStoreCategory::initWithCategoryId(id, title);
  category->setSubCategories(subs);
  category->setIsLeaf(!subs);
  category->setParentCategoryId(parent);
  // The list may be a copy, but its elements are shared pointers, so the parent id reaches the
  // real children. For a leaf the fallback is an empty list and the loop does not run.
  for (const auto& sub : subs.value_or(std::vector<std::shared_ptr<KLStoreCategory>>{})) sub->setParentCategoryId(id);
  return category;
}

// Records what the drop-down tells and answers its parent fetch.
class DropdownDelegate : public KLCategorySelectionDropdownDelegate {
 public:
  std::vector<KLDropdownEntry> chosen;
  std::vector<Any> parentsAsked;
  // Tells the drop-down whether this delegate can supply parent levels at all.
  bool answers = true;
  KLCategorySelectionDropdown::Entries above;
  // The completion is stored, not called, so a test chooses the moment at which the parent data
  // arrives and can look at the state before it.
  ParentDataCompletion pending;

  void didSelectCategoryFromDropdown(const KLDropdownEntry& entry) override { chosen.push_back(entry); }
  bool answersFetchParentData() const override { return answers; }
  // Every request is noted, even a repeated one, so the number of entries shows whether the
  // drop-down asked more than once.
  void fetchParentData(const Any& parentCategoryId, ParentDataCompletion success) override {
    parentsAsked.push_back(parentCategoryId);
    pending = std::move(success);
  }
};

class MenuDelegate : public KLCategoryMenuDelegate {
 public:
  // Pairs of category id and index in the order they were reported; a category without an id is
  // noted with an empty text.
  std::vector<std::pair<std::string, std::size_t>> told;
  void didSelectCategory(const std::shared_ptr<KLStoreCategory>& category, std::size_t index) override {
    told.emplace_back(category->storeCategoryId().value_or(""), index);
  }
};

class CategoryControls : public platform::testing::ScreenTest {
 protected:
  // A screen of the size the variant gives, holding `view`.
  std::shared_ptr<ui::ViewController> host(const Variant& variant) {
    // The variant is applied before the screen is shown, so size and direction are already right
    // when its view is laid out.
    use(variant);
    auto screen = show<ui::ViewController>();
    screen->view()->setBackgroundColor(ui::Color(0.08, 0.1, 0.15, 1));
    return screen;
  }
  static std::string rowText(const std::shared_ptr<ui::TableView>& table, long row) {
    auto cell = std::dynamic_pointer_cast<KLCategorySelectionDropdownTableViewCell>(
        table->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(row, 0)));
    return cell ? cell->mainLabel->text().value_or("<none>") : "<no row>";
  }
};

// ---- the drop-down ----

TEST_F(CategoryControls, TheDropDownFoldsAndUnfoldsByItsStateMachine) {
  // Each step from the state before: control hidden, list hidden, height.
  struct State {
    bool controlHidden, listHidden;
    double height;
  };
  struct Case {
    const char* name;
    // Height of the button that folds the list. With 0 there is no button, and the owner has to
    // show and hide the control.
    double selector;
    bool withIcon;
    // The four states in the order the loop reaches them; each is checked only after the pending
    // animations have been flushed.
    State created, unfolded, afterChoice, toggledBack;
    // True when choosing a row also shuts the list, which is the case only with a selector.
    bool choiceFolds;
  };
  // With a selector of 40 in a frame of 300 the control stays visible and its height switches
  // between 40 and 300. Without one the whole control is hidden instead. It then starts at 300
  // although hidden, but goes to 0 once it has been folded.
  const Case cases[] = {
      // The guide's and My Content's: no selector, the owner folds it.
      {"no selector", 0, false, {true, false, 300}, {false, false, 300}, {false, false, 300}, {true, false, 0}, false},
      {"titled selector", 40, false, {false, true, 40}, {false, false, 300}, {false, true, 40}, {false, true, 40}, true},
      {"icon selector", 40, true, {false, true, 40}, {false, false, 300}, {false, true, 40}, {false, true, 40}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = host(kVariants[2]);
    auto delegate = std::make_shared<DropdownDelegate>();
    auto dropdown = KLCategorySelectionDropdown::initWithFrame({20, 80, 260, 300}, c.selector, c.withIcon, delegate);
    screen->view()->addSubview(dropdown);
    // Compares the control with one expected state. isDropdownHidden has two sources: with a
    // selector it follows the list, since the button stays visible, and without one it follows the
    // control itself.
    auto check = [&](const State& s, const char* when) {
      SCOPED_TRACE(when);
      EXPECT_EQ(dropdown->isHidden(), s.controlHidden);
      EXPECT_EQ(dropdown->contentScrollView()->isHidden(), s.listHidden);
      EXPECT_DOUBLE_EQ(dropdown->frame().size.height, s.height);
      EXPECT_EQ(dropdown->isDropdownHidden(), c.selector > 0 ? s.listHidden : s.controlHidden);
    };
    check(c.created, "created");
    EXPECT_EQ(static_cast<bool>(dropdown->dropdownButton()), c.selector > 0);
    // The id 2 belongs to the second film, so row 1 is marked as soon as the data is loaded.
    dropdown->updateWithData({film(1, "Action"), film(2, "Comedy"), film(3, "Drama")}, Any(2), std::nullopt);
    EXPECT_EQ(dropdown->tableView()->indexPathForSelectedRow(), ui::IndexPath::indexPathForRow(1, 0));

    // Cleared so that the last entry read below can only come from this opening.
    ui::AnimationLog::shared().clear();
    c.selector > 0 ? dropdown->toggle() : dropdown->showAnimated(nullptr);
    auto spring = ui::AnimationLog::shared().last();
    ASSERT_TRUE(spring);
    EXPECT_EQ(spring->kind, ui::AnimationRequest::Kind::spring);
    EXPECT_DOUBLE_EQ(spring->duration, 0.3);
    EXPECT_DOUBLE_EQ(spring->velocity, 0.8);
    // Counted before the flush, because the indicators flash when the animation has finished.
    // Comparing with the earlier number makes the check independent of flashes that happened while
    // loading.
    const int flashes = dropdown->tableView()->flashScrollIndicatorsCount();
    ui::flushAnimations();
    EXPECT_EQ(dropdown->tableView()->flashScrollIndicatorsCount(), flashes + 1) << "flashed once it is open";
    check(c.unfolded, "unfolded");
    EXPECT_DOUBLE_EQ(dropdown->tableView()->contentOffset().y, 0);

    // Row 2 is the film with id 3, which explains both Drama and the current id expected below.
    driver().selectRow(dropdown->tableView(), ui::IndexPath::indexPathForRow(2, 0));
    ui::flushAnimations();
    check(c.afterChoice, "after a choice");
    ASSERT_EQ(delegate->chosen.size(), 1u);
    EXPECT_EQ(KLDropdownEntries::text(delegate->chosen[0]), "Drama");
    EXPECT_EQ(dropdown->currentCategoryId(), Any(3));
    // Only the titled selector shows the choice on its button; the icon selector has no title to
    // compare.
    if (c.selector > 0 && !c.withIcon) {
      EXPECT_EQ(dropdown->dropdownButton()->titleForState(ui::ControlStateNormal), "DRAMA") << "upper case on the button";
    }
    EXPECT_EQ(rowText(dropdown->tableView(), 2), "Drama") << "rows keep their case";
    // Without a selector the choice left the list open, so it is folded by hand here, in 0.15
    // seconds, half the opening time. With a selector the choice has already shut it, so two
    // toggles are needed to end up folded again.
    if (!c.choiceFolds) {
      dropdown->hideAnimated(nullptr);
      EXPECT_DOUBLE_EQ(ui::AnimationLog::shared().last()->duration, 0.15);
      ui::flushAnimations();
    } else {
      dropdown->toggle();  // open again, then shut
      ui::flushAnimations();
      dropdown->toggle();
      ui::flushAnimations();
    }
    check(c.toggledBack, "folded");
  }
}

TEST_F(CategoryControls, EntriesShowTheirKindsTextAndSeriesCountAsOne) {
  auto screen = host(kVariants[0]);
  auto delegate = std::make_shared<DropdownDelegate>();
  auto dropdown = KLCategorySelectionDropdown::initWithFrame({0, 60, 200, 250}, 0, false, delegate);
  screen->view()->addSubview(dropdown);
  dropdown->updateWithData({series("Breaking Bad", "s-bb"), series("Kekec", "s-kekec")}, Any("s-kekec"), std::nullopt);
  EXPECT_EQ(dropdown->tableView()->indexPathForSelectedRow(), ui::IndexPath::indexPathForRow(1, 0))
      << "a series is marked by its own uid";
  EXPECT_EQ(rowText(dropdown->tableView(), 1), "Kekec");
  // A row reused for an entry of no known kind shows nothing, not the old text.
  dropdown->updateWithData({channels(5, "News", -1), KLDropdownEntry{}}, Any(99), std::nullopt);
  EXPECT_FALSE(dropdown->tableView()->indexPathForSelectedRow()) << "an id that matches nothing selects nothing";
  EXPECT_EQ(rowText(dropdown->tableView(), 0), "News");
  EXPECT_EQ(rowText(dropdown->tableView(), 1), "");
  dropdown->setSelectedCategoryById(Any());
  // The id 99 stays current although no row carries it: the control remembers the id it was given
  // and marks a row only if one matches.
  EXPECT_EQ(dropdown->currentCategoryId(), Any(99)) << "a nil id is ignored";
  dropdown->setSelectedCategoryById(Any(5));
  EXPECT_EQ(dropdown->currentCategoryId(), Any(5));
  EXPECT_EQ(dropdown->tableView()->indexPathForSelectedRow(), ui::IndexPath::indexPathForRow(0, 0));
}

TEST_F(CategoryControls, TheParentLevelIsFetchedByEachKindsOwnParentFieldOnceAndShiftsTheLevels) {
  // Three levels of one category tree: the one shown, the one above it, and the one the delegate
  // supplies later. The last field is the id the drop-down must ask for to get that third level.
  struct Case {
    const char* name;
    KLCategorySelectionDropdown::Entries current, parent, above;
    Any askedFor;
  };
  // For the films, the parent level holds 10 and 12, both with parent 1. Reaching that level makes
  // the drop-down fetch the one above it, so it asks for 1 and not for 10, the parent of the level
  // currently shown.
  const Case cases[] = {
      {"film categories: parentCategoryId", {film(11, "Westerns", 10)}, {film(10, "Action", 1), film(12, "Drama", 1)},
       {film(1, "All films")}, Any(1)},
      {"channel categories: parentId", {channels(21, "Sport 1", 20)}, {channels(20, "Sport", 2), channels(22, "News", 2)},
       {}, Any(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = host(kVariants[0]);
    auto delegate = std::make_shared<DropdownDelegate>();
    auto dropdown = KLCategorySelectionDropdown::initWithFrame({0, 60, 200, 250}, 0, false, delegate);
    screen->view()->addSubview(dropdown);
    EXPECT_TRUE(dropdown->contentScrollView()->isScrollEnabled()) << "nothing is loaded yet: the pager is left as made";
    dropdown->updateWithData(c.current, Any(), std::nullopt);
    EXPECT_FALSE(dropdown->contentScrollView()->isScrollEnabled()) << "no parent level: the pager stays";
    // The same entries, now with a parent level, so the pager has two pages, each 200 wide. The
    // parent lies at offset 0 and the current level at 200.
    dropdown->updateWithData(c.current, Any(), c.parent);
    auto pager = dropdown->contentScrollView();
    EXPECT_TRUE(pager->isScrollEnabled());
    EXPECT_DOUBLE_EQ(pager->contentOffset().x, 200) << "the current level shows";
    // Resting on the parent page: each scroll step there asks nothing more.
    pager->setContentOffset({0, 0});
    pager->setContentOffset({0, 1});
    pager->setContentOffset({0, 0});
    // Three offsets were set on the parent page while the first answer was still outstanding, yet
    // only one request may go out.
    ASSERT_EQ(delegate->parentsAsked.size(), 1u);
    EXPECT_EQ(delegate->parentsAsked[0], c.askedFor);
    // Delivering the answer moves everything down one level: what was the parent becomes the
    // current list, and the new data becomes the parent. The pager returns to 200, so the user
    // keeps looking at the same entries.
    delegate->pending(c.above);
    EXPECT_EQ(dropdown->tableData().size(), c.parent.size()) << "the parent level became the current one";
    EXPECT_EQ(dropdown->tableParentData().size(), c.above.size());
    EXPECT_DOUBLE_EQ(pager->contentOffset().x, 200);
    // The channel case answers with an empty list. There is then no level above, and the pager
    // locks again as it did without a parent.
    EXPECT_EQ(pager->isScrollEnabled(), !c.above.empty());
  }
}

TEST_F(CategoryControls, DropDownPictures) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    auto screen = host(variant);
    const double width = screen->view()->bounds().size.width;
    auto delegate = std::make_shared<DropdownDelegate>();
    // The folded control is placed at the leading side: 20 from the left, or, right to left, at
    // width minus 280, which leaves 20 beside its width of 260. The open one takes the opposite
    // side so that the two do not overlap.
    const double x = variant.rightToLeft ? width - 280 : 20;
    auto folded = KLCategorySelectionDropdown::initWithFrame({x, 20, 260, 250}, 40, false, delegate);
    screen->view()->addSubview(folded);
    folded->updateWithData({film(1, "Action"), film(2, "Comedy")}, Any(), std::nullopt);
    folded->setSelectedCategoryById(Any(2));
    auto open = KLCategorySelectionDropdown::initWithFrame({variant.rightToLeft ? 20 : width - 280, 20, 260, 250}, 40,
                                                           false, delegate);
    screen->view()->addSubview(open);
    open->updateWithData({film(1, "Action"), film(2, "Comedy"), film(3, "Drama"), film(4, "Family films"),
                          film(5, "Westerns")},
                         Any(3), std::nullopt);
    open->setSelectedCategoryById(Any(3));
    open->toggle();
    ui::flushAnimations();
    auto icon = KLCategorySelectionDropdown::initWithFrame({x, 80, 40, 200}, 40, true, delegate);
    screen->view()->addSubview(icon);
    driver().settle();
    EXPECT_EQ(folded->dropdownButton()->titleForState(ui::ControlStateNormal), "COMEDY");
    EXPECT_FALSE(open->isDropdownHidden());
    // The indicator whole at the trailing edge, the title at the leading
    // edge, apart.
    auto button = folded->dropdownButton();
    // The frames of the button's image and title are settled by layout, so it is forced before
    // they are read.
    button->layoutIfNeeded();
    const ui::Rect indicator = button->imageView()->frame();
    const ui::Rect title = button->titleLabel()->frame();
    ASSERT_TRUE(button->currentImage());
    // A width smaller than that of the picture itself would mean the indicator was squeezed by the
    // title.
    EXPECT_EQ(indicator.size.width, button->currentImage()->size().width) << explain("the indicator is cut");
    EXPECT_GT(title.size.width, 0) << explain("no title");
    // The frames are in the button's own coordinates, 0 to 260. Each part may lie up to 30 from
    // its edge, so on the right side 230 is the limit. The first check of each branch makes sure
    // the two do not overlap.
    if (variant.rightToLeft) {
      EXPECT_LE(indicator.maxX(), title.minX()) << explain("the indicator over the title");
      EXPECT_LE(indicator.minX(), 30) << explain("the indicator is not at the left edge");
      EXPECT_GE(title.maxX(), 260 - 30) << explain("the title is not at the right edge");
    } else {
      EXPECT_LE(title.maxX(), indicator.minX()) << explain("the indicator over the title");
      EXPECT_GE(indicator.maxX(), 260 - 30) << explain("the indicator is not at the right edge");
      EXPECT_LE(title.minX(), 30) << explain("the title is not at the left edge");
    }
    keepPicture(std::string("category-dropdown-") + variant.name);
  }
}

// ---- the menu bar ----

class CategoryMenu : public CategoryControls {
 protected:
  // Builds a new screen, category tree and menu, so a test may call it once per direction. The
  // delegate is not renewed, and its record would go on growing over several builds.
  void build(const Variant& variant) {
    auto screen = host(variant);
    container = screen->view();
    films = store("10", "Films", std::vector{store("11", "Action"), store("12", "Comedy"), store("13", "Drama")});
    series = store("20", "Series", std::vector{store("21", "Crime"), store("22", "Sitcoms")});
    kids = store("30", "Kids");
    // The menu gets two lists: the flat one with all 8 categories, 3 top ones and 5 below them,
    // and the top ones alone, which become the buttons. Kids is not visited in the loop, because
    // it has no list to dereference.
    all = {films, series, kids};
    for (const auto& top : {films, series}) {
      // Held in a local so that the list lives through the loop even if the getter returns a copy.
      const auto subs = top->subCategories();
      for (const auto& sub : *subs) all.push_back(sub);
    }
    menu = std::make_shared<KLCategoryMenuScrollView>(ui::Rect{0, 0, container->bounds().size.width, 50}, container);
    container->addSubview(menu);
    menu->setMenuDelegate(delegate);
    menu->setCategories(all, {films, series, kids});
    // Called last, when delegate and categories are both in place, since the buttons are made from
    // them.
    menu->updateMenu();
  }
  // Tags count the top categories in hundreds, whatever the direction: Films is 100, Series 200
  // and Kids 300. The result is null if no such button exists.
  std::shared_ptr<KLCategoryMenuButton> button(long tag) {
    return std::dynamic_pointer_cast<KLCategoryMenuButton>(menu->viewWithTag(tag));
  }
  // Selection is read from what the user sees, the focus colour behind a button. All three buttons
  // must exist, so build has to come first.
  std::vector<long> selectedTags() {
    std::vector<long> tags;
    for (long tag : {100L, 200L, 300L}) {
      if (button(tag)->backgroundColor() == KLThemeManager::sharedInstance().colorFocusBackground()) tags.push_back(tag);
    }
    return tags;
  }
  // Titles on the first page of the drop-down, taken from the page's data source. The drop-down
  // must have at least one page.
  std::vector<std::string> dropDownTitles() {
    std::vector<std::string> titles;
    auto page = menu->dropDownView()->tableControllers().front();
    for (const auto& category : page->dataSource->categories) titles.push_back(category->title().value_or(""));
    return titles;
  }

  std::shared_ptr<ui::View> container;
  std::shared_ptr<KLStoreCategory> films, series, kids;
  std::vector<std::shared_ptr<KLStoreCategory>> all;
  std::shared_ptr<KLCategoryMenuScrollView> menu;
  std::shared_ptr<MenuDelegate> delegate = std::make_shared<MenuDelegate>();
};

TEST_F(CategoryMenu, ButtonsRunFromTheLeadingEdgeWithTagsAndIndicesByDirection) {
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "RTL" : "LTR");
    build({"tablet", true, rtl});
    auto first = button(100), second = button(200), third = button(300);
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(first->isDropdown());
    EXPECT_FALSE(third->isDropdown());
    EXPECT_EQ(first->textLabel()->text(), "FILMS");
    const double total = first->frame().size.width + second->frame().size.width + third->frame().size.width;
    // The tags stay with their categories, but the index follows the position from the left. Right
    // to left, Films stands at the right end with index 2 and Kids at the left with index 0, and
    // the arrow changes to the other side of the text.
    if (rtl) {
      EXPECT_DOUBLE_EQ(first->frame().origin.x + first->frame().size.width, menu->contentSize().width)
          << "the first category at the right end";
      EXPECT_EQ(first->index(), 2);
      EXPECT_EQ(third->index(), 0);
      EXPECT_LT(first->dropdownImageView()->frame().origin.x, first->textLabel()->frame().origin.x);
    } else {
      EXPECT_DOUBLE_EQ(first->frame().origin.x, 0);
      EXPECT_EQ(first->index(), 0);
      EXPECT_DOUBLE_EQ(menu->contentSize().width, total);
      EXPECT_GT(first->dropdownImageView()->frame().origin.x, first->textLabel()->frame().origin.x);
    }
    // Every button is reachable: the content is at least as wide as the bar.
    EXPECT_GE(menu->contentSize().width, total);
  }
}

TEST_F(CategoryMenu, TapScriptsSelectButtonsAndOpenTheSubCategories) {
  build(kVariants[2]);
  EXPECT_TRUE(menu->isDropDownHidden()) << "created hidden, so the first tap shows it";
  // The first button never selects itself.
  driver().tap(button(100));
  // The tap is reported to the delegate and opens the list, but the button gets the focus colour
  // only once a sub-category has been chosen into it.
  EXPECT_TRUE(selectedTags().empty());
  ui::flushAnimations();
  EXPECT_FALSE(menu->isDropDownHidden()) << "the first tap opened the sub-categories";
  EXPECT_DOUBLE_EQ(menu->dropDownView()->alpha(), 1);
  EXPECT_EQ(container->viewWithTag(KLCategoryMenuScrollView::kDropDownTag), menu->dropDownView());
  EXPECT_EQ(dropDownTitles(), (std::vector<std::string>{"Action", "Comedy", "Drama"}));
  ASSERT_EQ(delegate->told.size(), 1u);
  EXPECT_EQ(delegate->told[0], (std::pair<std::string, std::size_t>{"10", 0}));
  // A second top category shows its own sub-categories.
  driver().tap(button(200));
  // The drop-down was still open from the first button, so this tap only selects Series and shuts
  // it. The next tap on the same button opens it with the sub-categories of Series.
  ui::flushAnimations();
  EXPECT_EQ(selectedTags(), std::vector<long>{200});
  EXPECT_TRUE(menu->isDropDownHidden()) << "the tap toggles the open drop-down shut";
  driver().tap(button(200));
  ui::flushAnimations();
  EXPECT_FALSE(menu->isDropDownHidden());
  EXPECT_EQ(dropDownTitles(), (std::vector<std::string>{"Crime", "Sitcoms"}));
  // A sub-category chosen: the first button holds it and is selected.
  auto page = menu->dropDownView()->tableControllers().front();
  // Row 1 under Series is Sitcoms, id 22. The first button takes over its title and id although
  // the category belongs to the second one, and the delegate is told index 0, the place of the
  // button that now holds it.
  driver().selectRow(page->tableView(), ui::IndexPath::indexPathForRow(1, 0));
  ui::flushAnimations();
  EXPECT_EQ(selectedTags(), std::vector<long>{100});
  EXPECT_EQ(button(100)->textLabel()->text(), "SITCOMS");
  EXPECT_EQ(button(100)->categoryId(), "22");
  EXPECT_EQ(menu->selectedCategory(), (*series->subCategories())[1]);
  EXPECT_EQ(delegate->told.back(), (std::pair<std::string, std::size_t>{"22", 0}));
  EXPECT_TRUE(menu->isDropDownHidden());
  // A category without sub-categories or parent opens nothing.
  driver().tap(button(300));
  ui::flushAnimations();
  EXPECT_EQ(selectedTags(), std::vector<long>{300});
  EXPECT_TRUE(menu->isDropDownHidden());
  menu->resetDropDown();
  // The reset gives the first button its own category back but does not touch the colours, so Kids
  // stays selected.
  EXPECT_EQ(button(100)->textLabel()->text(), "FILMS");
  EXPECT_EQ(selectedTags(), std::vector<long>{300}) << "a reset leaves the selection";
  // By code: the second item, told with its index; an item without a button.
  menu->setCurrentItem(1);
  EXPECT_EQ(selectedTags(), std::vector<long>{200});
  EXPECT_EQ(delegate->told.back(), (std::pair<std::string, std::size_t>{"20", 1}));
  // The count is kept to prove that the steps after it stay silent. Item 7 has no button, so the
  // selection is cleared and nobody is told.
  const std::size_t told = delegate->told.size();
  menu->setCurrentItem(7);
  EXPECT_TRUE(selectedTags().empty());
  EXPECT_EQ(delegate->told.size(), told);
  // Positions count within the first button's category. After the reset that is Films again, so 2
  // means Drama, and 3 is one past the end and leaves the button as it is.
  menu->selectSubCategoryAtIndex(2);
  EXPECT_EQ(button(100)->textLabel()->text(), "DRAMA");
  EXPECT_EQ(selectedTags(), std::vector<long>{100});
  EXPECT_EQ(delegate->told.size(), told) << "a choice by position is not told";
  menu->selectSubCategoryAtIndex(3);
  EXPECT_EQ(button(100)->textLabel()->text(), "DRAMA") << "outside the sub-categories nothing changes";
}

TEST_F(CategoryMenu, ItsPictureWithTheDropDownOpen) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    build(variant);
    driver().tap(button(100));
    ui::flushAnimations();
    driver().settle();
    EXPECT_FALSE(menu->isDropDownHidden());
    keepPicture(std::string("category-menu-") + variant.name);
  }
}

// ---- the drop-down view's pages ----

TEST_F(CategoryMenu, DropDownPagesGrowWithChoicesAndShrinkOnEarlierOnesAndReset) {
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl ? "RTL" : "LTR");
    build({"tablet", true, rtl});
    auto westerns = store("111", "Westerns");
    // Martial arts and, below, Empty get an empty list instead of none, so they are not leaves.
    // Choosing one has to open a page without rows and must not be reported as a choice.
    auto action = store("11", "Action", std::vector{westerns, store("112", "Martial arts", std::vector<std::shared_ptr<KLStoreCategory>>{})});
    auto top = store("1", "All", std::vector{action, store("12", "Comedy"), store("13", "Empty", std::vector<std::shared_ptr<KLStoreCategory>>{})});
    auto view = DropDownView::initWithFrame({0, 50, 220, 300}, 0, false);
    container->addSubview(view);
    std::vector<std::string> reported;
    view->didSelectCategory([&](const std::shared_ptr<KLStoreCategory>& c) { reported.push_back(*c->title()); });
    view->setupWithAllCategories(*top->subCategories());
    EXPECT_EQ(view->scrollView()->transform().a, rtl ? -1 : 1) << "right to left, later pages lie to the left";
    // Both helpers ask the view anew each time, because pages are added and dropped during the
    // script and a stored list would be out of date.
    auto pageTable = [&](std::size_t i) { return view->tableControllers()[i]->tableView(); };
    auto pages = [&] { return view->tableControllers().size(); };
    // Action has children, so the choice opens a second page at 220, one page width further on,
    // and nothing is reported yet.
    driver().selectRow(pageTable(0), ui::IndexPath::indexPathForRow(0, 0));  // Action: a page
    EXPECT_EQ(pages(), 2u);
    EXPECT_DOUBLE_EQ(pageTable(1)->frame().origin.x, 220);
    advance(0.5);  // the pager's scroll to the new page
    EXPECT_DOUBLE_EQ(view->scrollView()->contentOffset().x, 220);
    driver().selectRow(pageTable(1), ui::IndexPath::indexPathForRow(1, 0));  // Martial arts: an empty page
    ASSERT_EQ(pages(), 3u);
    EXPECT_EQ(pageTable(2)->numberOfRowsInSection(0), 0);
    advance(0.5);
    EXPECT_TRUE(reported.empty());
    // Back on page 0 a choice first drops pages 1 and 2.
    view->scrollView()->setContentOffset({0, 0}, false);
    driver().selectRow(pageTable(0), ui::IndexPath::indexPathForRow(2, 0));  // Empty: a new page 1
    // Pages 1 and 2 are dropped and one is added: three pages become two, and the content is twice
    // 220 wide, 440.
    EXPECT_EQ(pages(), 2u);
    EXPECT_DOUBLE_EQ(view->scrollView()->contentSize().width, 440);
    view->scrollView()->setContentOffset({0, 0}, false);
    // A leaf adds no page. The later page is still dropped, and this is the only choice the
    // callback hears about.
    driver().selectRow(pageTable(0), ui::IndexPath::indexPathForRow(1, 0));  // Comedy: a leaf
    EXPECT_EQ(reported, std::vector<std::string>{"Comedy"});
    EXPECT_EQ(pages(), 1u);
    auto row = std::dynamic_pointer_cast<CategoriesTableViewCell>(
        pageTable(0)->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->moreIcon()->isHidden());
    // Right to left the scroll view is mirrored, which would mirror its texts as well. Mirroring
    // each row's content once more cancels this, as -1 times -1 is 1.
    EXPECT_EQ(row->contentView()->transform().a, rtl ? -1 : 1) << "rows read normally";
    view->resetToFirstElement();
    EXPECT_EQ(pages(), 1u);
    // Comedy in row 1 was the last choice, so row 0 being marked comes from the reset. Action has
    // children, yet marking it this way opens no page.
    EXPECT_EQ(pageTable(0)->indexPathForSelectedRow(), ui::IndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(reported.size(), 1u) << "a reset reports nothing";
    // An empty list: a reset selects nothing.
    view->setupWithAllCategories({});
    // An empty list still leaves one page, so the first table can be asked for its selection
    // without a check that it exists.
    EXPECT_EQ(pages(), 1u) << "a new list replaces the pages";
    view->resetToFirstElement();
    EXPECT_FALSE(pageTable(0)->indexPathForSelectedRow());
  }
}

}  // namespace
}  // namespace lumidor
