// The settings pages that change the household and the channel line-up:
// adding and deleting a profile, and a channel category's reordering,
// removal and the category picker of the all-channels page.
#include "SettingsScreenTest.h"

#include "support/LogCapture.h"

#include "channeldata/KLUserChannel.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "platform/components/BlurView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Switch.h"
#include "settings/KLSettingsDetailCells.h"
#include "settings/KLSettingsPickerViewController.h"
#include "sim/Catalogue.h"

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;

// Signs in the main profile for every test and gives them two views of the result: what the menu
// and page hold in memory, and what the simulated middleware was sent.
class SettingsHousehold : public SettingsScreenTest {
 protected:
  // The answer to the PIN alerts of the profile pages, not the PIN that signs a profile in.
  static constexpr const char* kParentalPin = "4321";

  void SetUp() override {
    SettingsScreenTest::SetUp();
    signIn();
  }

  // The menu's rows of one section, by their titles.
  std::vector<std::string> menuTitles(std::size_t section) {
    // Read from the menu's items and not from its cells, so rows scrolled out of sight count too.
    // A section past the end gives an empty list.
    std::vector<std::string> titles;
    const auto& sections = menu()->menuItems();
    if (section < sections.size()) {
      for (const auto& row : sections[section]->items()) titles.push_back(row->title());
    }
    return titles;
  }
  std::string menuTitle(std::size_t section, std::size_t row) {
    const auto titles = menuTitles(section);
    // A row that doesn't exist gives an empty title instead of reading past the end.
    return row < titles.size() ? titles[row] : std::string();
  }
  void waitForPage(std::uint64_t type) {
    // All three must hold at once: the item is current, the table has taken over its rows, and no
    // progress overlay is left on top.
    ASSERT_TRUE(waitFor([&] { return currentType() == type && rowCount() > 0 && !platform::components::ProgressOverlay::isVisible(); }))
        << explain("page " + std::to_string(type) + " never showed");
  }
  template <typename Cell>
  std::shared_ptr<Cell> cellAt(long row) {
    // Null when the table returns no cell for the row or one of another class, so callers check
    // the result before using it.
    return std::dynamic_pointer_cast<Cell>(detail()->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(row, 0)));
  }
  // The channel ids a page shows, in order.
  std::vector<long long> shownChannels() {
    std::vector<long long> ids;
    // Looks up the stored page under the shown item's own key. With no such page the list stays
    // empty.
    const auto* page = detail()->pageForKey(detail()->getItemKey());
    if (page) {
      for (const auto& channel : page->channels) ids.push_back(channel->id().intValue());
    }
    return ids;
  }
  // The last list of channel ids sent for a category, "" when none was.
  std::string lastCategorySave(long long categoryId) {
    std::string list;
    // Each matching POST overwrites the one before, so the latest list wins. Other methods are
    // passed over, and a form without a "list" field leaves the earlier value standing.
    for (const auto& r : sim_.requestsTo("USER_CATEGORIES_LIST_URL/{categoryId}")) {
      if (r.method != "POST" || r.path.find("/" + std::to_string(categoryId)) == std::string::npos) continue;
      const auto form = r.formParams();
      if (auto it = form.find("list"); it != form.end()) list = it->second;
    }
    return list;
  }
  static std::string joined(const std::vector<long long>& ids) {
    std::string text;
    // Builds the form in which the list is sent: 7, 3, 9 becomes "7,3,9". The comma is put before
    // every id but the first, and no ids give "".
    for (auto id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
  }
  // Closes the phone's popup as the user does: a tap on the blurred backdrop.
  void closePopup() {
    ASSERT_TRUE(settings()->blurView());
    // A point near the backdrop's corner, away from the popup's content, so the tap lands on the
    // backdrop itself.
    ASSERT_TRUE(driver().tapAt(settings()->blurView(), ui::Point(10, 10))) << explain("no backdrop");
    driver().settle();
  }
};

TEST_F(SettingsHousehold, AnAddedProfileShowsItsPinsAndJoinsTheMenu) {
  showSettings();
  // Titles are taken by place, section and row, so the test doesn't depend on the wording. The
  // first row of section 3 is the one that adds a profile.
  const std::string addTitle = menuTitle(3, 0);
  ASSERT_FALSE(addTitle.empty());
  // Counted before anything is added, as the wait below expects exactly one more row.
  const auto profilesBefore = menuTitles(3).size();
  tapMenuRow(addTitle);
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no PIN alert");
  answerAlert(kParentalPin);
  waitForPage(KLSettingsMenuSubItemTypeAddUser);
  auto nameCell = cellAt<KLSettingsDetailGenericTableViewCell>(0);
  ASSERT_TRUE(nameCell) << explain("no name row");
  EXPECT_TRUE(nameCell->itemTextField()->isEnabled());
  ASSERT_TRUE(driver().typeText(nameCell->itemTextField(), "Tina"));
  // Return is what hands in the name; the test presses no other button to create the profile.
  ASSERT_TRUE(driver().pressReturn());

  // The page turns into the new profile's details, read-only.
  ASSERT_TRUE(waitFor([this] {
    // "8" is the key of the add-profile page. The name alone would match what was just typed, so
    // the wait also asks that the row can no longer be edited.
    const auto* page = detail()->pageForKey("8");
    return page && page->items.size() == 3 && page->items[0]->inputText() == "Tina" && !page->items[0]->editable();
  })) << explain("the new profile never showed");
  const auto* page = detail()->pageForKey("8");
  // "/" is what this row holds while there is no profile yet, as the end of the test shows, so a
  // real value must have replaced it.
  EXPECT_NE(page->items[1]->inputText(), "/");
  EXPECT_FALSE(page->items[1]->inputText().empty());
  // The third row shows the configured PIN for new users, so the expected text is read from the
  // configuration and not written out here.
  EXPECT_EQ(page->items[2]->inputText(), std::to_string(KLConfigurationManager::sharedInstance().NEW_USER_SYSTEM_PIN()));
  // The menu is waited for separately, because the page can show the new profile before the menu
  // has its row.
  ASSERT_TRUE(waitFor([&] { return menuTitles(3).size() == profilesBefore + 1; })) << explain("menu not rebuilt");
  const auto titles = menuTitles(3);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Tina"), titles.end());
  EXPECT_EQ(sim_.requestsTo("PROFILES_URL").back().method, "POST");

  // Back on the page later: empty entry rows and the PIN asked again.
  tapMenuRow(menuTitle(0, 0));
  waitForPage(KLSettingsMenuSubItemTypeAboutMe);
  tapMenuRow(addTitle);
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("the PIN was not asked again");
  // Read while the PIN alert is still open: the entries of the last profile must be gone before
  // the PIN is answered.
  const auto* fresh = detail()->pageForKey("8");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->items[0]->inputText(), "");
  EXPECT_EQ(fresh->items[1]->inputText(), "/");
}

TEST_F(SettingsHousehold, ADeletedProfileLeavesTheMenuAndIsNeverSaved) {
  showSettings();
  tapMenuRow("Lana");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  answerAlert(kParentalPin);
  waitForPage(KLSettingsMenuSubItemTypeUser);
  auto deleteRow = cellAt<KLSettingsDetailGenericTableViewCell>(0);
  ASSERT_TRUE(deleteRow) << explain("no delete row");
  // The delete button sits in the first row of the profile's page and must be visible, or the taps
  // below would prove nothing.
  ASSERT_FALSE(deleteRow->deleteButton()->isHidden());
  // Cancel keeps the profile.
  ASSERT_TRUE(driver().tap(deleteRow->deleteButton()));
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no delete alert");
  ASSERT_TRUE(driver().pressAlertButton("Cancel"));
  driver().settle();
  // 1002 is Lana's id in the simulated household. After Cancel the middleware must still have the
  // profile, after OK it must not.
  EXPECT_TRUE(sim_.catalogue().profile(1002));

  // Counts every earlier request about a profile, whatever its method. With 2 before the delete
  // there must be 3 after it, and the last must be the DELETE, so a save sent on the way out would
  // show up.
  const auto puts = sim_.requestsTo("PROFILES_URL/{profileId}").size();
  // The cell is fetched again because the table may have replaced it while the alert was open.
  deleteRow = cellAt<KLSettingsDetailGenericTableViewCell>(0);
  ASSERT_TRUE(deleteRow);
  ASSERT_TRUE(driver().tap(deleteRow->deleteButton()));
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  // The menu loses the row some time after OK, so this waits for it before looking at the
  // middleware.
  ASSERT_TRUE(waitFor([&] {
    const auto titles = menuTitles(3);
    return std::find(titles.begin(), titles.end(), "Lana") == titles.end();
  })) << explain("Lana still in the menu");
  EXPECT_FALSE(sim_.catalogue().profile(1002));
  // The only request about the profile after the delete is the delete itself.
  const auto after = sim_.requestsTo("PROFILES_URL/{profileId}");
  ASSERT_EQ(after.size(), puts + 1);
  EXPECT_EQ(after.back().method, "DELETE");
}

// Favourites may be reordered (the all-channels list may not): the page keeps
// the category's own order and sends the new one.
TEST_F(SettingsHousehold, AReorderedCategoryIsSentInItsNewOrderWhenTheUserLeaves) {
  showSettings();
  tapMenuRow(menuTitle(1, 0));
  waitForPage(KLSettingsMenuSubItemTypeChannelCategory);
  // The first row of section 1 is the all-channels page, which must not offer reordering; the
  // second is the favourites page, which must.
  EXPECT_FALSE(detail()->tableView()->isEditing());
  tapMenuRow(menuTitle(1, 1));
  waitForPage(KLSettingsMenuSubItemTypeChannelCategory);
  auto before = shownChannels();
  // The move below goes to the third place, and the rotate reaches begin() + 3.
  ASSERT_GE(before.size(), 3u);
  EXPECT_TRUE(detail()->tableView()->isEditing());
  // Kept now, because the current item changes once the user leaves the page.
  const long long categoryId = detail()->currentMenuSubItem()->itemId().intValue();

  // The first channel moves to the third place, as a drag of its handle does.
  detail()->moveRowAtIndexPath(*detail()->tableView(), ui::IndexPath::indexPathForRow(0, 0), ui::IndexPath::indexPathForRow(2, 0));
  std::vector<long long> expected = before;
  // Rotating the first three by one is the same as the move: 1, 2, 3, 4 becomes 2, 3, 1, 4.
  std::rotate(expected.begin(), expected.begin() + 1, expected.begin() + 3);
  EXPECT_EQ(shownChannels(), expected);
  // The move marks the menu item as changed. The test waits for that mark before leaving, which is
  // when the new order is sent.
  ASSERT_TRUE(waitFor([this] { return detail()->currentMenuSubItem()->shouldUpdate(); }));

  tapMenuRow(menuTitle(0, 0));
  ASSERT_TRUE(waitFor([&] { return !lastCategorySave(categoryId).empty(); })) << explain("not saved");
  EXPECT_EQ(lastCategorySave(categoryId), joined(expected));
}

// Another device reordered the favourites: the push message drops the stored
// page and the page shown is built again from what the middleware holds.
TEST_F(SettingsHousehold, PushedCategoryChangesRebuildTheFavouritesPage) {
  showSettings();
  tapMenuRow(menuTitle(1, 1));
  waitForPage(KLSettingsMenuSubItemTypeChannelCategory);
  const auto before = shownChannels();
  // With fewer than two channels the reversed list would equal the old one and the test could not
  // tell them apart.
  ASSERT_GE(before.size(), 2u);
  const long long categoryId = detail()->currentMenuSubItem()->itemId().intValue();
  auto reversed = before;
  std::reverse(reversed.begin(), reversed.end());
  platform::base::Array ids;
  for (long long id : reversed) ids.push_back(platform::base::Any(id));
  // Saved straight through the REST manager, off the main thread and past the page, so the
  // middleware has the new order while the page knows nothing of it.
  ASSERT_TRUE(offMain<bool>([&] { return KLRestAPIManager::sharedInstance().requestSaveUserChannelCategory(platform::base::Any(categoryId), ids); }));
  driver().settle();
  EXPECT_EQ(shownChannels(), before);  // shown from memory until told

  // Starts before the push so that the line logged while the message is handled is caught.
  platform::testing::LogCapture log;
  pushResourceChanged("CHANNEL_CATEGORIES");
  // The push returns once the listeners have run, but the page may be rebuilt later. Both the
  // stored channels and the table's row count must match, so a table not yet reloaded isn't taken
  // for done.
  ASSERT_TRUE(waitFor([&] {
    return shownChannels() == reversed && detail()->tableView()->numberOfRowsInSection(0) == static_cast<long>(reversed.size());
  })) << explain("the favourites were not rebuilt");
  EXPECT_EQ(currentType(), KLSettingsMenuSubItemTypeChannelCategory);
  // The system log's own line, not the app logger's.
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Need to reload channels!"), lines.end());
}

TEST_F(SettingsHousehold, AChannelRemovedFromFavouritesGoesOnlyAfterOk) {
  showSettings();
  const std::string favourites = menuTitle(1, 1);
  tapMenuRow(favourites);
  waitForPage(KLSettingsMenuSubItemTypeChannelCategory);
  const auto before = shownChannels();
  ASSERT_GE(before.size(), 2u);
  const long long categoryId = detail()->currentMenuSubItem()->itemId().intValue();
  // The second channel is used, so the one before it must stay in place when it goes.
  auto cell = cellAt<KLSettingsDetailChannelTableViewCell>(1);
  ASSERT_TRUE(cell && !cell->deleteButton()->isHidden()) << explain("no remove button");
  // A favourites row offers removal and not adding; the all-channels page offers adding.
  EXPECT_TRUE(cell->addButton()->isHidden());

  ASSERT_TRUE(driver().tap(cell->deleteButton()));
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no remove alert");
  ASSERT_TRUE(driver().pressAlertButton("Cancel"));
  driver().settle();
  // Cancel must leave the list as it was, in the same order.
  EXPECT_EQ(shownChannels(), before);

  cell = cellAt<KLSettingsDetailChannelTableViewCell>(1);
  ASSERT_TRUE(driver().tap(cell->deleteButton()));
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; }));
  ASSERT_TRUE(driver().pressAlertButton("OK"));
  auto expected = before;
  // Takes out the same row as the tap: 5, 6, 7 becomes 5, 7.
  expected.erase(expected.begin() + 1);
  ASSERT_TRUE(waitFor([&] { return shownChannels() == expected && detail()->tableView()->numberOfRowsInSection(0) ==
                                                                      static_cast<long>(expected.size()); }))
      << explain("row kept");

  // Clears what was posted so far, so the event counted below comes from leaving the page.
  clearEvents();
  tapMenuRow(menuTitle(0, 0));
  // The removal is sent when another page is opened, and it carries the whole remaining list, not
  // just the channel removed.
  ASSERT_TRUE(waitFor([&] { return lastCategorySave(categoryId) == joined(expected); })) << explain("not saved");
  ASSERT_TRUE(waitFor([this] { return countOf(1) >= 1; })) << explain("favourites not refreshed");
}

TEST_F(SettingsHousehold, TheCategoryPickerPutsAChannelIntoFavouritesAtOnce) {
  showSettings();
  tapMenuRow(menuTitle(1, 0));
  waitForPage(KLSettingsMenuSubItemTypeChannelCategory);
  // Both pages are visited first: their lists are needed to choose a channel, and the favourites
  // page must already be built for the last check.
  const auto all = shownChannels();
  tapMenuRow(menuTitle(1, 1));
  waitForPage(KLSettingsMenuSubItemTypeChannelCategory);
  const auto favourites = shownChannels();
  const long long favouritesId = detail()->currentMenuSubItem()->itemId().intValue();
  // A channel of the line-up that is not a favourite yet.
  long row = -1;
  // Stops at the first channel missing from the favourites: with 1, 2, 3 in the line-up and 1, 2
  // as favourites, row is 2. It stays -1 when all are favourites, and the assertion below ends the
  // test.
  for (std::size_t i = 0; i < all.size() && row < 0; ++i) {
    if (std::find(favourites.begin(), favourites.end(), all[i]) == favourites.end()) row = static_cast<long>(i);
  }
  ASSERT_GE(row, 0);
  const long long channelId = all[row];

  tapMenuRow(menuTitle(1, 0));
  waitForPage(KLSettingsMenuSubItemTypeChannelCategory);
  // The row may lie below the visible part, where the table has no cell to tap, so it is brought
  // into view first.
  detail()->tableView()->scrollToRowAtIndexPath(ui::IndexPath::indexPathForRow(row, 0), ui::TableViewScrollPosition::middle, false);
  driver().settle();
  auto cell = cellAt<KLSettingsDetailChannelTableViewCell>(row);
  ASSERT_TRUE(cell && !cell->addButton()->isHidden()) << explain("no add button");
  // From here on exactly one favourites event is allowed, so earlier ones must not count.
  clearEvents();
  ASSERT_TRUE(driver().tap(cell->addButton()));
  ASSERT_TRUE(waitFor([this] { return detail()->pickerViewController() != nullptr; })) << explain("no category picker");
  // The picker's switch of favourites (the menu behind it has a row of that name too).
  const std::string name = menuTitle(1, 1);
  auto favouritesRow = driver().find([&](const ui::View& view) {
    return dynamic_cast<const ui::Switch*>(&view) && view.accessibilityLabel() == name;
  });
  ASSERT_TRUE(favouritesRow) << explain("favourites not offered");
  // The channel was chosen for not being a favourite, so its switch must start off and the tap
  // turns it on.
  EXPECT_FALSE(std::static_pointer_cast<ui::Switch>(favouritesRow)->isOn());
  ASSERT_TRUE(driver().tap(favouritesRow));
  closePopup();

  ASSERT_TRUE(waitFor([&] { return !lastCategorySave(favouritesId).empty(); })) << explain("favourites not sent");
  auto expected = favourites;
  // A newly added channel goes to the end, and the list sent holds the old favourites in their
  // order before it.
  expected.push_back(channelId);
  EXPECT_EQ(lastCategorySave(favouritesId), joined(expected));
  ASSERT_TRUE(waitFor([this] { return countOf(1) == 1; })) << explain("no favourites event");
  // The favourites page, already built, shows the channel at its end.
  tapMenuRow(menuTitle(1, 1));
  waitForPage(KLSettingsMenuSubItemTypeChannelCategory);
  // The page built earlier must have taken in the channel too, not just the list that was sent.
  EXPECT_EQ(shownChannels(), expected);
}

}  // namespace
}  // namespace lumidor::testing
