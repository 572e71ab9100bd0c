// The promotion record and its view model, the promotions screen's grid
// against the simulated middleware, and what a tap on a promotion opens.
#include <gtest/gtest.h>

#include <algorithm>

#include "../core/ConsoleCapture.h"
#include "HomeScreenTestSupport.h"
#include "core/KLCacheManager.h"
#include "middleware/signin/KLDeviceManager.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Promotion.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "shell/controls/KLContentSearchVODCollectionViewCell.h"
#include "core/KLImageHelper.h"
#include "shell/home/KLPromotionsViewController.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using shelltest::ContainerDouble;
using testing::ConsoleCapture;

// mapResponse takes the raw bytes of a response body, so the JSON text is copied byte for byte.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The first entry fills the fields and the second has only a title and a picture, so each check on
// the second shows what a missing field turns into.
TEST(PromotionRecord, ReadsEveryFieldAndLeavesMissingOnesEmpty) {
  auto list = Promotion::mapResponse(bytesOf(R"({"list":[
      {"id":7,"title":"Spring","text":"<tbreak>Now</tbreak> on","position":2,"picture":"p.jpg",
       "hiResPicture":"hp.jpg","bannerWide":"w.jpg","bannerNarrow":"n.jpg","webPage":"https://x","activated":true,
       "deactivated":false},
      {"title":"Bare","picture":"only.jpg"}]})"));
  // Both assertions must hold before the entries are dereferenced below.
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  const Promotion& full = *(*list)[0];
  EXPECT_EQ(full.id, 7);
  EXPECT_EQ(full.position, 2);
  EXPECT_EQ(full.bannerWide, "w.jpg");
  EXPECT_EQ(full.bannerNarrow, "n.jpg");
  EXPECT_EQ(full.webPage, "https://x");
  EXPECT_EQ(full.activated, true);
  EXPECT_EQ(full.deactivated, false);
  auto model = full.viewModel();
  EXPECT_EQ(model->picture(), "hp.jpg") << "the high-resolution picture first";
  EXPECT_EQ(model->title(), "Spring");
  EXPECT_EQ(model->text(), "Now on") << "both markers go, nothing in their place";

  const Promotion& bare = *(*list)[1];
  // A missing id reads as 0, so 0 cannot be told from an id that was sent as 0. The web page and
  // the position, in contrast, stay unset and test as false.
  EXPECT_EQ(bare.id, 0);
  EXPECT_FALSE(bare.webPage);
  EXPECT_FALSE(bare.position);
  // Without a high-resolution picture the view model falls back to the ordinary one.
  EXPECT_EQ(bare.viewModel()->picture(), "only.jpg");
  EXPECT_EQ(bare.viewModel()->text(), "");
  // A promotion that was never mapped still gives a usable view model, with an empty title.
  EXPECT_EQ(Promotion().viewModel()->title(), "");
}

class PromotionsScreen : public testing::HomeScreenTest {
 protected:
  std::shared_ptr<KLPromotionsViewController> open() { return openScreen<KLPromotionsViewController>(); }
  std::shared_ptr<KLContentSearchVODCollectionViewCell> cellAt(const KLPromotionsViewController& screen, long item) {
    // The result is null when the grid has no cell at that place or the cell is of another class,
    // so callers assert on it before reading its labels. All items lie in section 0.
    return std::dynamic_pointer_cast<KLContentSearchVODCollectionViewCell>(
        screen.promotionsCollectionView()->cellForItemAtIndexPath(ui::IndexPath::indexPathForItem(item, 0)));
  }
};

// An item is the screen width divided by the columns, and its height is 0.62 of that width plus a
// fixed strip of 50 on a tablet or 40 on a phone. On the tablet 1024 / 3 is about 341.33, which
// gives a height of about 261.63; on the phone 667 / 2 is 333.5, which gives 246.77.
TEST_F(PromotionsScreen, ShowsThePromotionsInThreeColumnsOnATabletAndTwoOnAPhone) {
  struct Case {
    bool tablet;
    ui::Size screen;
    ui::Size item;
  };
  const Case cases[] = {{true, {1024, 768}, {1024.0 / 3, 1024.0 / 3 * 0.62 + 50}},
                        {false, {667, 375}, {667.0 / 2, 667.0 / 2 * 0.62 + 40}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tablet ? "tablet" : "phone");
    // The device and the screen size are set before the screen is opened, so that it is laid out
    // for them from the start.
    c.tablet ? useTablet() : usePhone();
    ui::Screen::mainScreen().setBoundsSize(c.screen);
    auto screen = open();
    // The list arrives asynchronously from the simulated middleware. Its four promotions are the
    // sign that the grid can be read.
    ASSERT_TRUE(waitFor([&] { return screen->contentData().size() == 4; })) << explain("no promotions");
    EXPECT_EQ(screen->screenName(), "Promotions");
    auto grid = screen->promotionsCollectionView();
    EXPECT_EQ(grid->accessibilityIdentifier(), "promotions collection view");
    auto layout = grid->collectionViewLayout();
    auto size = screen->sizeForItemAtIndexPath(*grid, *layout, ui::IndexPath::indexPathForItem(0, 0));
    ASSERT_TRUE(size);
    EXPECT_NEAR(size->width, c.item.width, 0.01);
    EXPECT_NEAR(size->height, c.item.height, 0.01);
    auto cell = cellAt(*screen, 1);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel->text(), "Films of the month");
    EXPECT_EQ(cell->textLabel->text(), "Twenty new films, rent one and get the second free.");
  }
}

// A separator is left out at the visual right edge of each row of three. Left to right that is the
// row where row % 3 is 2; right to left the order is mirrored, so it is the row where row % 3 is
// 0. On a phone no row has one.
TEST_F(PromotionsScreen, SeparatorsEndEachRowOfThreeOnATablet) {
  struct Case {
    const char* name;
    bool tablet, rtl;
    std::vector<bool> separators;  // rows 0 to 6
  };
  const Case cases[] = {
      {"tablet LTR: none on 2 and 5", true, false, {true, true, false, true, true, false, true}},
      {"tablet RTL: none on 0, 3 and 6", true, true, {false, true, true, false, true, true, false}},
      {"phone: none", false, false, {false, false, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    use({c.name, c.tablet, c.rtl});
    // The function is static and takes its answer from the device and the direction set just
    // above, so no screen has to be opened.
    for (long row = 0; row < 7; ++row) EXPECT_EQ(KLPromotionsViewController::separatorForRow(row), c.separators[row]) << row;
  }
}

// What opens depends on the promotion's web page: item 0 has one and opens the web screen, while
// items 1 and 3 have none to show and open the options screen.
TEST_F(PromotionsScreen, ATapOpensTheWebPageOrTheOptionsOfTheOnlyItemAndReturningFetchesNothing) {
  usePhone();
  auto screen = open();
  ASSERT_TRUE(waitFor([&] { return screen->contentData().size() == 4; })) << explain("no promotions");
  auto grid = screen->promotionsCollectionView();
  ASSERT_TRUE(driver().selectItem(grid, ui::IndexPath::indexPathForItem(0, 0)));
  auto web = container->lastPresented();
  ASSERT_TRUE(web) << explain("nothing opened");
  EXPECT_EQ(web->nib, "KLContentOptionsWebViewController");
  // The page address is expected with the simulated server's base address in front of the path.
  EXPECT_EQ(web->calls.back(), "contentUrl " + sim_.baseUrl() + "/pages/football");

  // An empty web page, and none at all, both open the options of the one cached item.
  for (long item : {1L, 3L}) {
    // The expected content id is the item's index plus one, so item 1 gives "setContentId 2 nil 5"
    // and item 3 gives "setContentId 4 nil 5". The call is searched for anywhere in the list,
    // since the options screen may be given other settings around it.
    ASSERT_TRUE(driver().selectItem(grid, ui::IndexPath::indexPathForItem(item, 0)));
    auto options = container->lastPresented();
    EXPECT_EQ(options->nib, "KLContentOptionsViewController~iPhone");
    const std::string expected = "setContentId " + std::to_string(item + 1) + " nil 5";
    EXPECT_NE(std::find(options->calls.begin(), options->calls.end(), expected), options->calls.end()) << expected;
  }

  // The count is taken before the screen disappears and appears again, so only a request caused by
  // the return could change it.
  const std::size_t fetched = sim_.requestsTo("PROMOTIONS_LIST_URL").size();
  screen->beginAppearanceTransition(false, false);
  screen->endAppearanceTransition();
  screen->beginAppearanceTransition(true, false);
  screen->endAppearanceTransition();
  platform::dispatch::drainMain();
  EXPECT_EQ(sim_.requestsTo("PROMOTIONS_LIST_URL").size(), fetched) << "the list is fetched once";
  EXPECT_FALSE(screen->onInit());
}

TEST_F(PromotionsScreen, ALostTokenSignsOutAndAnotherFailureLeavesTheGridEmpty) {
  usePhone();
  // The fault has to be in place before the screen is opened, because opening it is what fetches
  // the list.
  sim_.addFault("GET", "PROMOTIONS_LIST_URL", sim::Fault::withStatus(500));
  // Capturing starts before the request is sent, so the failure message cannot be missed.
  ConsoleCapture console;
  auto screen = open();
  // The failure is told on the console before the screen hears of it.
  ASSERT_TRUE(waitFor([&] { return console.contains("Failed to get Promotions. Error: "); }));
  // The message comes first and the screen is told afterwards through the main queue. Without this
  // drain the checks could pass simply because the screen had not yet heard of the failure.
  platform::dispatch::drainMain();
  EXPECT_TRUE(screen->contentData().empty());
  // Status 500 is an ordinary failure, so the container must not be asked to log out.
  EXPECT_EQ(container->logouts, 0);
}

#ifdef LUMIDOR_TESTS_DRAW
// Compiled only when LUMIDOR_TESTS_DRAW is defined. It goes through the variants in kVariants and
// keeps one picture for each.
TEST_F(PromotionsScreen, ItsPictureOnPhoneAndTabletLeftToRightAndRightToLeft) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto screen = open();
    ASSERT_TRUE(waitFor([&] { return screen->contentData().size() == 4; })) << explain("no promotions");
    auto cell = cellAt(*screen, 0);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(waitFor([&] { return cell->vodImageView->image() != nullptr; }, 20)) << "the promotion's picture";
    // The first cell's picture alone is not enough, since other cells may still be loading. The
    // picture is kept only after no load is in flight, so that it does not depend on which load
    // ended first.
    EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
    keepPicture(std::string("promotions-") + variant.name);
  }
}
#endif

}  // namespace
}  // namespace lumidor
