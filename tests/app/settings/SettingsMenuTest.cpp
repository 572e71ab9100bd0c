/*
 * Checks the settings menu in two ways: as the data generateMenuItemsList builds for the signed-in
 * profile, and as the menu on screen, where a tap moves the highlight between sections. Signing in
 * comes first in both, because the list depends on the current profile. Sections are addressed by
 * their position in the menu, which differs from their numeric kind.
 */
#include "SettingsScreenTest.h"

#include "platform/ui/Label.h"
#include "settings/KLSettingsMenuCells.h"

namespace lumidor::testing {
namespace {

namespace ui = platform::ui;

// A section kind with its rows' kinds, in order.
struct SectionShape {
  std::uint64_t type;
  std::vector<std::uint64_t> rows;
  bool operator==(const SectionShape&) const = default;
};

// Keeps only the kinds, so whole menus can be compared without their titles or ids; the order of
// sections and rows still counts.
std::vector<SectionShape> shapeOf(const std::vector<KLSettingsMenuItemPtr>& sections) {
  std::vector<SectionShape> shape;
  for (const auto& section : sections) {
    SectionShape s{section->type(), {}};
    for (const auto& row : section->items()) s.rows.push_back(row->type());
    shape.push_back(s);
  }
  return shape;
}

// A section of kind 1 with rows 1 and 2 prints as "1:[1 2 ]".
void PrintTo(const SectionShape& s, std::ostream* os) {
  *os << s.type << ":[";
  for (auto r : s.rows) *os << r << " ";
  *os << "]";
}

class SettingsMenu : public SettingsScreenTest {};

// The master profile sees six sections; any other profile five, without the
// parental PIN, automatic sign-in and the profiles.
TEST_F(SettingsMenu, TheMenuDependsOnTheKindOfTheProfile) {
  struct Row {
    const char* pin;
    std::vector<SectionShape> expected;
  };
  // Compared with the first profile, the second lacks section kind 4 altogether and rows 5 and 6
  // of kind 3. The rows 8, 9, 9 are the add row and one row for each of the two profiles.
  const std::vector<Row> rows = {
      {kMarkoAuthPin,
       {{1, {1, 2}}, {2, {3, 3}}, {3, {4, 5, 6, 7}}, {4, {8, 9, 9}}, {5, {10}}, {7, {12}}}},
      {kLanaAuthPin, {{1, {1, 2}}, {2, {3, 3}}, {3, {4, 7}}, {5, {10}}, {7, {12}}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pin);
    signIn(row.pin);
    const auto sections = offMain<std::vector<KLSettingsMenuItemPtr>>(
        [] { return KLSettingsMenuTableViewController::generateMenuItemsList(); });
    EXPECT_EQ(shapeOf(sections), row.expected);
  }
}

TEST_F(SettingsMenu, RowsCarryTheirTitlesIdsAndFlags) {
  signIn();
  const auto sections = offMain<std::vector<KLSettingsMenuItemPtr>>(
      [] { return KLSettingsMenuTableViewController::generateMenuItemsList(); });
  // Asserted, since the lines below index into the list: sections[3] is the fourth section, whose
  // kind is 4.
  ASSERT_EQ(sections.size(), 6u);
  EXPECT_EQ(sections[0]->title(), "Personal");
  EXPECT_EQ(sections[0]->items()[0]->title(), "About me");
  // Channel categories: all channels first (type 1, channels may be added), then favourites.
  const auto& categories = sections[1]->items();
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_TRUE(categories[0]->canAddChilds());
  EXPECT_FALSE(categories[1]->canAddChilds());
  EXPECT_FALSE(categories[0]->itemId().isNull());
  EXPECT_FALSE(categories[0]->title().empty());
  // Profiles: Add profile, then by name; only the non-main profile may be deleted.
  const auto& profiles = sections[3]->items();
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(profiles[1]->title(), "Lana");
  EXPECT_EQ(profiles[1]->itemId().intValue(), 1002);
  EXPECT_TRUE(profiles[1]->isDeletable());
  EXPECT_EQ(profiles[2]->title(), "Marko");
  EXPECT_FALSE(profiles[2]->isDeletable());
}

TEST_F(SettingsMenu, AMissingTextShowsItsKeyAndAnUnknownKindNothing) {
  KLSettingsMenuSubItem row;
  row.setType(KLSettingsMenuSubItemTypeUser);
  EXPECT_EQ(row.title(), "");
  KLSettingsMenuItem section;
  // 42 is no known section kind; title and icon come back empty instead of failing.
  section.setType(42);
  EXPECT_EQ(section.title(), "");
  EXPECT_EQ(KLSettingsMenuItem::iconForType(42), "");
  section.setType(KLSettingsMenuItemTypeExtras);
  EXPECT_FALSE(section.title().empty());
}

TEST_F(SettingsMenu, SettingsOpensOnAboutMeAndATapInAnotherSectionMovesTheHighlight) {
  signIn();
  auto screen = showSettings();
  EXPECT_EQ(currentType(), KLSettingsMenuSubItemTypeAboutMe);
  auto name = std::dynamic_pointer_cast<ui::TextField>(driver().findByLabel("Name field"));
  ASSERT_TRUE(name) << explain("no name row");
  EXPECT_EQ(name->text(), "Marko");
  EXPECT_EQ(menu()->selectedIndexPath().section(), 0);

  tapMenuRow("Manage devices");
  // The page's type alone does not prove that its rows have arrived, so both are awaited.
  ASSERT_TRUE(waitFor([this] { return currentType() == KLSettingsMenuSubItemTypeDevicesManage && rowCount() > 0; }))
      << explain("devices never showed");
  // Positions start at 0, so index 4 is the fifth section, the one of kind 5.
  EXPECT_EQ(menu()->selectedIndexPath().section(), 4);
  auto header = std::dynamic_pointer_cast<KLSettingsMenuHeaderView>(menu()->tableView()->headerViewForSection(4));
  ASSERT_TRUE(header);
  EXPECT_FALSE(header->itemSelectorView()->isHidden());
}

// A PIN prompt cancelled brings the page before back, and the mark of its
// section with it: the dot stayed under Security beside About me.
TEST_F(SettingsMenu, ACancelledPinPromptBringsTheSectionMarkBackWithThePage) {
  signIn();
  showSettings();
  tapMenuRow("Change PIN");
  ASSERT_TRUE(waitFor([this] { return alert() != nullptr; })) << explain("no PIN alert");
  // The mark has already moved while the prompt is open, before any PIN is given; that is what
  // Cancel has to undo.
  EXPECT_EQ(menu()->selectedIndexPath().section(), 2);
  ASSERT_TRUE(driver().pressAlertButton("Cancel")) << explain("no Cancel");
  ASSERT_TRUE(waitFor([this] { return currentType() == KLSettingsMenuSubItemTypeAboutMe && rowCount() > 0; }))
      << explain("About me never came back");
  driver().settle();
  EXPECT_EQ(menu()->selectedIndexPath().section(), 0);
  // Section 0 must show its mark and section 2 must hide it, so a menu with both marks or none
  // fails.
  for (const long section : {0L, 2L}) {
    auto header = std::dynamic_pointer_cast<KLSettingsMenuHeaderView>(menu()->tableView()->headerViewForSection(section));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->itemSelectorView()->isHidden(), section != 0) << explain("the mark of section " + std::to_string(section));
  }
}

}  // namespace
}  // namespace lumidor::testing
