// The subscriptions screen (its presenter, pages, tiles) and the
// subscription details screen against the simulated middleware, signed in
// as the demo household's Marko (system PIN 1234), who holds the basic and
// the film subscriptions.
#include <gtest/gtest.h>

#include <functional>

#include <cmath>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/HomeScreenTestSupport.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/Util.h"
#include "details/KLContentOptionsPurchaseMovieViewController.h"
#include "details/KLContentOptionsRecommendationView.h"
#include "details/KLContentOptionsSubscriptionViewController.h"
#include "details/KLContentOptionsProductViewController.h"
#include "shell/controls/KLCategoryTitleBar.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "details/KLContentOptionsVodRecommendationsCollectionViewCell.h"
#include "pavkit/Pavkit.h"
#include "shell/controls/KLProgramImageWithTimeView.h"
#include "core/JSON.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Product.h"
#include "pipeline/PurchasesInDoubt.h"
#include "model/KLProductItemProtocol.h"
#include "model/ProductPurchasableItemViewModelProtocol.h"
#include "pipeline/SubscriptionsApi.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "shell/controls/KLTextFieldUnderlined.h"
#include "sim/Fault.h"
#include "sim/StoreCatalogue.h"
#include "details/KLSubscriptionsViewController.h"
#include "details/SubscriptionCollectionViewCell.h"
#include "details/SubscriptionsGrid.h"
#include "store/SubscriptionsModule.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::components::ProgressOverlay;
using platform::components::ProgressOverlayState;

// The expected captions are looked up through the localization manager at the moment of the call,
// so a comparison follows the language loaded then. A test that changes the variant must therefore
// ask again instead of keeping a text from before the change.
std::string screenKeyText(const char* key) { return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt); }

// Makes a subscription without asking the middleware, for tests that need an exact state. The
// parse result is dereferenced unchecked, so the literal has to be valid JSON. The literals used
// here say nothing about being active; a test sets that with setIsActive afterwards.
SubscriptionPtr subscriptionFrom(const std::string& json) {
  auto s = std::make_shared<Subscription>();
  s->parse(*JSON::parse(json));
  return s;
}

// Reduces a list to its ids in order, so one comparison checks content, order and count. A missing
// list and an empty one both give an empty vector; where that difference matters the tests check
// the optional itself. A subscription without an id still adds an empty string, which keeps the
// count right.
std::vector<std::string> idsOf(const std::optional<SubscriptionList>& list) {
  std::vector<std::string> ids;
  for (const auto& s : list.value_or(SubscriptionList{})) ids.push_back(s->id().value_or(""));
  return ids;
}

// Fixture for the presenter, page and details tests. It registers the screens, counts event 37 and
// offers two views of the truth: what the app shows (the screen and its overlay) and what the
// simulated middleware recorded (holds). Purchase tests compare both, because a lost answer makes
// them differ.
class SubscriptionScreens : public testing::HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    // details() asks the ClassRegistry for its screen by class name, so the classes are registered
    // before a test body runs.
    KLContentOptionsSubscriptionViewController::registerScreen();
    KLContentOptionsPurchaseMovieViewController::registerScreen();
    KLSubscriptionsViewController::registerScreen();
    // The count takes in each post of event 37, those a test makes itself as well as those of the
    // screens. A test that compares events37 with a number must not post the event on its own.
    KLEventManager::listenForEvent(KLEventResourceChangedSubscription, this, [this](const auto&) { ++events37; });
  }
  void TearDown() override {
    // The listener captured this, so it is taken off before the fixture goes; an event posted
    // later would otherwise call into a destroyed object.
    KLEventManager::removeListener(this);
    HomeScreenTest::TearDown();
  }

  // Turns the asynchronous read into a plain call by waiting until the callback has filled the
  // local list. Each call returns what the read delivers at that time, so a test that changes the
  // middleware's state calls it again to see the change.
  SubscriptionList all() {
    std::optional<SubscriptionList> list;
    // A failed answer is stored as an empty list, so the wait ends at once and the following
    // find() reports the missing id instead of the test running into the time limit.
    KolvaneSdk::sharedInstance().subscriptionsApi()->all([&](auto answer, auto) { list = answer.value_or(SubscriptionList{}); });
    EXPECT_TRUE(waitFor([&] { return list.has_value(); }));
    return list.value_or(SubscriptionList{});
  }
  // Returns the very object in the list, not a copy, so a test sees the changes a screen makes to
  // it. The function has a return value and so cannot use a fatal assertion: it records a failure
  // and hands back null.
  SubscriptionPtr find(const SubscriptionList& list, const std::string& id) {
    for (const auto& s : list) {
      if (s->id() == id) return s;
    }
    ADD_FAILURE() << "no " << id;
    return nullptr;
  }

  // The details of one subscription of a category list, as the routing opens them.
  std::shared_ptr<KLContentOptionsSubscriptionViewController> details(const SubscriptionPtr& shown,
                                                                      const SubscriptionList& category) {
    // Each call starts with a fresh container, so container->presented holds only what was
    // presented from the newest details. A test that opens details twice loses the earlier record
    // here.
    container = std::make_shared<shelltest::ContainerDouble>();
    // The registry hands out a general view controller, so the cast also proves that the name is
    // registered to this class. EXPECT is used because a fatal assertion does not compile in a
    // function that returns a value.
    auto screen = std::dynamic_pointer_cast<KLContentOptionsSubscriptionViewController>(
        ui::ClassRegistry::makeViewController("KLContentOptionsSubscriptionViewController"));
    EXPECT_TRUE(screen);
    platform::base::Array items;
    // The items wrap the same shared pointers the caller holds. The stepping tests rely on it when
    // they compare screen->subscription() with their own list entry by pointer.
    for (const auto& s : category) items.push_back(Any::object<Subscription>(s));
    screen->setupWithSubscription(Any::object<Subscription>(shown), items, nullptr);
    screen->setDelegate(container);
    return show(screen);
  }
  // No overlay and an overlay without a status both give the empty text, so a comparison with an
  // expected message simply fails instead of dereferencing null.
  static std::string overlayText() {
    auto overlay = ProgressOverlay::sharedView();
    return overlay ? overlay->status().value_or("") : "";
  }
  // Being static, this can be called from lambdas that capture nothing, as the waits of the
  // unsubscribing test do. Without an overlay no state matches, not even an idle one.
  static bool overlayIs(ProgressOverlayState state) {
    auto overlay = ProgressOverlay::sharedView();
    return overlay && overlay->state() == state;
  }
  // The store catalogue is keyed by the user's number, so the id of whoever is signed in is
  // converted for its calls.
  long marko() { return static_cast<long>(users().getCurrentUser()->id().intValue()); }
  // Asks the simulated middleware's own record and not the app's objects. It can be true while the
  // screen still says the purchase is not confirmed, which is exactly what the lost-answer tests
  // need to tell apart.
  bool holds(const std::string& id) {
    for (const auto& entry : sim::storeCatalogue(sim_).activeSubscriptions(marko())) {
      if (entry.value("subscriptionId", "") == id) return true;
    }
    return false;
  }

  // Starts at 0 for each test, since the test framework builds a new fixture object for every one.
  int events37 = 0;
};

// ---- the presenter ----

TEST_F(SubscriptionScreens, ThePresenterKeepsEachCategorysVisibleSubscriptions) {
  SubscriptionsModule module;
  const auto categories = module.categories();
  ASSERT_EQ(categories.size(), 2u);
  EXPECT_EQ(categories[0]->name, screenKeyText("RAZIV_SUBSCRIPTION_BASIC"));
  EXPECT_EQ(categories[1]->type, SubscriptionType::extra);
  // This compares addresses. The first records are still held by categories, so a new record
  // cannot get the same address by reuse and the check cannot pass or fail by chance.
  EXPECT_NE(module.categories()[0], categories[0]);  // new records on every read

  // With two categories the valid indexes are 0 and 1, so 2 is the first one past the end and -1
  // lies below the start. The error is read straight after the call without waiting: a bad index
  // has to be answered before fetchSubscriptionsFor returns.
  for (long bad : {2L, -1L}) {
    platform::ErrorPtr error;
    module.fetchSubscriptionsFor(bad, [&](bool ok, auto, auto, platform::ErrorPtr e) { EXPECT_FALSE(ok); error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), "No category at given index (" + std::to_string(bad) + ")");
  }
  // Before a fetch the category has no list at all, which is different from a fetched list that is
  // empty. The screen tests use the same difference to tell whether a fetch has succeeded.
  EXPECT_FALSE(module.subscriptionsFor(0));
  std::optional<long> index;
  // The index is stored only on success, so a failed fetch leaves it empty and the wait below
  // reports it.
  module.fetchSubscriptionsFor(0, [&](bool ok, std::optional<long> i, auto, auto) { if (ok) index = i; });
  ASSERT_TRUE(waitFor([&] { return index.has_value(); }));
  // The private staff subscription is not Marko's: not listed.
  EXPECT_EQ(idsOf(module.subscriptionsFor(0)), std::vector<std::string>{"sub-basic"});
  // Without the reset the next wait would pass at once on the index left by the first fetch, and
  // the list would be read before its answer came.
  index.reset();
  module.fetchSubscriptionsFor(1, [&](bool ok, std::optional<long> i, auto, auto) { if (ok) index = i; });
  ASSERT_TRUE(waitFor([&] { return index.has_value(); }));
  EXPECT_EQ(idsOf(module.subscriptionsFor(1)), (std::vector<std::string>{"sub-film", "sub-sport"}));
  // Reading an unknown category gives no list and raises nothing, unlike fetching one, which
  // reports an error.
  EXPECT_FALSE(module.subscriptionsFor(5));
}

TEST_F(SubscriptionScreens, ThePresenterKeepsTheOnDemandProductsOfASubscription) {
  SubscriptionsModule module;
  auto film = find(all(), "sub-film");
  std::optional<ProductList> products;
  // A missing list is stored as an empty one so that the wait ends; the check for emptiness after
  // it then tells a failure from an answer.
  module.productsFor(film, [&](auto list, auto) { products = list.value_or(ProductList{}); });
  ASSERT_TRUE(waitFor([&] { return products.has_value(); }));
  ASSERT_FALSE(products->empty());
  for (const auto& p : *products) {
    // The items are optional, so their presence is asserted before they are searched. One
    // on-demand item is enough for a product to be kept; its other items may be of another type.
    ASSERT_TRUE(p->items);
    EXPECT_TRUE(std::any_of(p->items->begin(), p->items->end(), [](const auto& i) { return i->type == KLProductItemTypeOnDemand; }))
        << p->purchaseGroupId().value_or("");
  }
  // The second call must come from what the module kept. Two things prove it: atOnce is read with
  // no wait in between, so the callback ran inside the call, and the number of requests stays the
  // same.
  const auto requests = sim_.requests().size();
  bool atOnce = false;
  module.productsFor(film, [&](auto list, auto) { atOnce = list && list->size() == products->size(); });
  EXPECT_TRUE(atOnce);
  EXPECT_EQ(sim_.requests().size(), requests);
  platform::ErrorPtr error;
  // A subscription that was never parsed has no id to ask with. The error arrives inside the call,
  // and null products are not confused with an empty answer because the callback gets an error.
  module.productsFor(std::make_shared<Subscription>(), [&](auto, platform::ErrorPtr e) { error = e; });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->localizedDescription(), "No Subscription id present.");
}

// ---- tiles and pages ----

TEST_F(SubscriptionScreens, ATileShowsItsBadgeOnlyWhileActive) {
  useTablet();
  SubscriptionCollectionViewCell tile(ui::Rect(0, 0, 256, 200));
  // Nothing has marked this subscription active, so the tile must come out without a badge. It is
  // the starting point for the counts of 1 and 0 that follow.
  tile.configure(subscriptionFrom(R"({"id":"a","title":"Active","type":"extra"})"));
  EXPECT_EQ(tile.badgeCount(), 0u);
  auto active = subscriptionFrom(R"({"id":"b","title":"Held","type":"extra"})");
  active->setIsActive(true);
  tile.configure(active);
  // The badge's frame is worked out in layout, so it is forced here before the frame is read
  // below.
  tile.layoutIfNeeded();
  ASSERT_EQ(tile.badgeCount(), 1u);
  const auto badge = tile.imageView()->viewWithTag(SubscriptionCollectionViewCell::kBadgeTag)->frame();
  // On this tablet tile, 256 wide, the badge takes 128, half the width. Its right edge must meet
  // the right edge of the poster, which the sum of origin and width checks further down.
  EXPECT_DOUBLE_EQ(badge.size.width, 128);
  EXPECT_DOUBLE_EQ(badge.size.height, 25);
  EXPECT_DOUBLE_EQ(badge.origin.y, 3);
  EXPECT_DOUBLE_EQ(badge.origin.x + badge.size.width, tile.imageView()->bounds().size.width);
  // Cells are reused and configured again and again, so showing the same active subscription twice
  // must leave one badge and not stack a second one on it.
  tile.configure(active);
  EXPECT_EQ(tile.badgeCount(), 1u);
  // Emptying must also undo the earlier use: badge, title and the subscription itself, or a reused
  // tile would show, or open, what it held before.
  tile.configureEmpty();
  EXPECT_EQ(tile.badgeCount(), 0u);
  EXPECT_EQ(tile.title()->text(), "");
  EXPECT_FALSE(tile.subscription());
}

// "Active" reads whole on a phone's narrow tile and poster too: a badge of
// half their width cut it to "Act…".
TEST_F(SubscriptionScreens, ABadgesCaptionReadsWholeOnPhoneAndTablet) {
  const auto list = all();
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    // The variant is set before the tile is made, because the tile's width below depends on
    // isPad() and its layout on the direction.
    use(variant);
    auto active = subscriptionFrom(R"({"id":"b","title":"Held","type":"extra"})");
    active->setIsActive(true);
    SubscriptionCollectionViewCell tile(ui::Rect(0, 0, pavkit::Pavkit::isPad() ? 256 : 150, 200));
    tile.configure(active);
    tile.layoutIfNeeded();
    auto badge = std::dynamic_pointer_cast<KLProgramImageWithTimeView>(
        tile.imageView()->viewWithTag(SubscriptionCollectionViewCell::kBadgeTag));
    ASSERT_TRUE(badge);
    // The caption lies inside the badge, which has a layout of its own; laying out the tile alone
    // need not have placed it yet.
    badge->layoutIfNeeded();
    const auto label = badge->timeLabel();
    // Offered a width of 1000 the label answers with the natural width of its text. A frame at
    // least that wide shows the caption whole; the next check keeps the badge from growing past
    // the poster to get there.
    EXPECT_GE(label->frame().size.width, label->sizeThatFits(ui::Size(1000, 25)).width) << label->text().value_or("");
    EXPECT_LE(badge->frame().size.width, tile.imageView()->bounds().size.width);
    // Right to left the badge sits at the left corner and nothing is drawn
    // mirrored (a mirrored title cannot be read).
    const bool rtl = pavkit::Pavkit::isRTL();
    // Left to right the badge starts at the poster's width less its own, for example 150 - 90 = 60
    // on a poster 150 wide; right to left it starts at 0.
    EXPECT_DOUBLE_EQ(badge->frame().origin.x, rtl ? 0 : tile.imageView()->bounds().size.width - badge->frame().size.width);
    EXPECT_TRUE(tile.contentView()->transform().isIdentity());

    auto screen = details(find(list, "sub-film"), list);
    // The products arrive after the screen is shown, and the strip has no cells to measure until
    // they are there.
    ASSERT_TRUE(waitFor([&] { return !screen->recommendationsView()->recommendationsData().empty(); }));
    driver().settle();
    auto banner = std::dynamic_pointer_cast<KLProgramImageWithTimeView>(
        screen->imageView()->viewWithTag(KLContentOptionsSubscriptionViewController::kBannerTag));
    ASSERT_TRUE(banner);
    EXPECT_GE(banner->timeLabel()->frame().size.width, banner->timeLabel()->sizeThatFits(ui::Size(1000, 25)).width);
    // The description's words without the operator's markup.
    EXPECT_EQ(screen->subscriptionDescription()->text(), "Films to rent and a monthly selection included.");
    // The strip's posters fill their cells (the cells made them before
    // they had a size).
    auto cells = screen->recommendationsView()->collectionView()->visibleCells();
    // This must be fatal: front() on an empty vector is undefined.
    ASSERT_FALSE(cells.empty());
    auto cell = std::dynamic_pointer_cast<KLContentOptionsVodRecommendationsCollectionViewCell>(cells.front());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->image()->imageView()->frame().size.width, cell->contentView()->bounds().size.width);
    EXPECT_GT(cell->image()->imageView()->frame().size.height, 0);
    // The screen is closed before the next variant changes the device and direction, so each pass
    // starts from a clean window.
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}

// Stands in for the screen as the receiver of page events and records the taps. Swipes and long
// presses are accepted and ignored, as the test makes no statement about them.
class SelectionDouble : public SubscriptionsCollectionViewControllerProtocol {
 public:
  // Each entry keeps shared pointers to the subscription and the category record, so both can be
  // examined after the data source has moved on.
  std::vector<std::pair<SubscriptionPtr, SubscriptionCategoryPtr>> selected;
  void didSwipeToPageIndex(long) override {}
  void didSelectSubscription(const SubscriptionPtr& s, const SubscriptionCategoryPtr& c) override { selected.emplace_back(s, c); }
  void didLongPressSubscription(const SubscriptionPtr&, const SubscriptionCategoryPtr&) override {}
};

TEST_F(SubscriptionScreens, APageLaysOutQuarterTilesAndForwardsATap) {
  // The data source is put together by hand, with its own module and delegate, so the page can be
  // tested without a screen or a pager around it.
  auto dataSource = std::make_shared<SubscriptionsCollectionViewDataSource>();
  dataSource->subscriptionsModule = std::make_shared<SubscriptionsModule>();
  auto selection = std::make_shared<SelectionDouble>();
  dataSource->delegate = selection;
  SubscriptionsCollectionViewCell page;
  page.setFrame(ui::Rect(0, 0, 1000, 600));
  // Page 1 stands for the second category, the one with the extra subscriptions; the fetch below
  // has to use the same index or the page stays empty.
  page.configure(dataSource, 1);
  page.layoutIfNeeded();
  auto grid = page.collectionView();
  ASSERT_TRUE(grid);
  EXPECT_EQ(dataSource->numberOfItemsInSection(*grid, 0), 0);  // nothing cached yet
  auto size = dataSource->sizeForItemAtIndexPath(*grid, *grid->collectionViewLayout(), ui::IndexPath::indexPathForItem(0, 0));
  // A quarter of the page's width: 1000 / 4 = 250.
  EXPECT_EQ(*size, ui::Size(250, 200));
  bool fetched = false;
  // The fetch fills the module the data source shares. The grid is not told by this test's
  // callback, hence the reload and layout that follow.
  dataSource->subscriptionsModule->fetchSubscriptionsFor(1, [&](bool ok, auto, auto, auto) { fetched = ok; });
  ASSERT_TRUE(waitFor([&] { return fetched; }));
  grid->reloadData();
  grid->layoutIfNeeded();
  ASSERT_EQ(dataSource->numberOfItemsInSection(*grid, 0), 2);
  // The data source is called directly instead of tapping a cell. Item 1 is the second of the two
  // listed, so the sports subscription must come out.
  dataSource->didSelectItemAtIndexPath(*grid, ui::IndexPath::indexPathForItem(1, 0));
  ASSERT_EQ(selection->selected.size(), 1u);
  EXPECT_EQ(selection->selected[0].first->id(), "sub-sport");
  EXPECT_EQ(selection->selected[0].second->type, SubscriptionType::extra);
  // The category handed to the delegate carries the full list and not just the tapped entry; a
  // details screen needs it to step to the neighbours.
  EXPECT_EQ(idsOf(selection->selected[0].second->items), (std::vector<std::string>{"sub-film", "sub-sport"}));
  // Past the list: no subscription, an empty tile, a tap that does nothing.
  EXPECT_FALSE(dataSource->subscription(1, 2));
  EXPECT_FALSE(dataSource->subscription(7, 0));
  // The test gives up its delegate, and the tap that follows has to cope with nobody there to
  // receive it. The earlier checks need selection, so this comes last.
  selection.reset();
  dataSource->didSelectItemAtIndexPath(*grid, ui::IndexPath::indexPathForItem(0, 0));  // delegate gone
}

// ---- the screen ----

TEST_F(SubscriptionScreens, TheScreenPlacesItsBarAndPagerAndOpensATile) {
  // The bar's height is the one measure that differs by device; the pager's position and height
  // are derived from it.
  struct Case {
    bool tablet;
    double bar;
  };
  for (const Case& c : {Case{false, 30}, Case{true, 50}}) {
    c.tablet ? useTablet() : usePhone();
    auto screen = openScreen<KLSubscriptionsViewController>();
    EXPECT_EQ(screen->categoriesTitleScrollView()->frame().size.height, c.bar);
    auto pager = screen->subscriptionsCollectionViewController()->collectionView();
    EXPECT_EQ(pager->frame().origin.y, c.bar);
    // The pager takes what the bar leaves, less one point. In a view 320 high on a phone that is
    // 320 - 30 - 1 = 289.
    EXPECT_EQ(pager->frame().size.height, screen->view()->bounds().size.height - c.bar - 1);
    // The optional gets a value only when the fetch has succeeded, so this waits for the answer
    // itself and not for something drawn. The check for the spinner below would mean little before
    // that.
    ASSERT_TRUE(waitFor([&] { return screen->subscriptionsCollectionViewController()->subscriptionsModule()->subscriptionsFor(0).has_value(); }));
    driver().settle();
    EXPECT_FALSE(overlayIs(ProgressOverlayState::spinner));
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
  // The loop ended with the tablet, so this part runs in its layout. The screen is opened afresh
  // because the loop closed its own.
  auto screen = openScreen<KLSubscriptionsViewController>();
  ASSERT_TRUE(waitFor([&] { return driver().findByLabel("Lumidor Osnovni") != nullptr; })) << explain("no tile");
  ASSERT_TRUE(driver().tap(driver().findByLabel("Lumidor Osnovni")));
  ASSERT_EQ(container->presented.size(), 1u);
  // The screens are compared by class name, the same name details() uses with the registry.
  EXPECT_EQ(container->presented[0]->className(), "KLContentOptionsSubscriptionViewController");
  // Event 37 redraws at the next appearance, without a request.
  // Only the subscriptions list is counted: the tapped tile's screen may
  // still be asking for its own pictures and details.
  const auto subscriptionRequests = [&] {
    const auto seen = sim_.requests();
    return std::count_if(seen.begin(), seen.end(), [](const auto& r) {
      // Counts paths that end in this tail: "/a/subscriptions" counts, "/a/subscriptions/7" does
      // not. The size is compared first because the subtraction is unsigned and would wrap round
      // for a path shorter than the tail.
      const std::string_view tail = "/subscriptions";
      return r.path.size() >= tail.size() && r.path.compare(r.path.size() - tail.size(), tail.size(), tail) == 0;
    });
  };
  KLEventManager::postEvent(KLEventResourceChangedSubscription);
  // The event on its own only marks the screen for a redraw. The mark is cleared by the next
  // appearance, which the test brings about by calling viewWillAppear itself.
  EXPECT_TRUE(screen->shouldReloadView());
  const auto requests = subscriptionRequests();
  screen->viewWillAppear(false);
  EXPECT_FALSE(screen->shouldReloadView());
  // Settling gives a request that was wrongly started the time to show up before the count is
  // compared.
  driver().settle();
  EXPECT_EQ(subscriptionRequests(), requests);
}

// The middleware fails the list: the loader goes, nothing is shown, and the
// next visit after event 37 asks again and shows the tiles.
TEST_F(SubscriptionScreens, AFailedFetchHidesTheLoaderAndALaterVisitAsksAgain) {
  // A fault without everyTime() is used up by one request; with it, each read of the list fails
  // until clearFaults(), so no second read can fill the list behind the test's back.
  sim_.addFault("GET", "PURCHASE_SUBSCRIPTIONS_URL", sim::Fault::withStatus(503).everyTime());
  auto screen = openScreen<KLSubscriptionsViewController>();
  // Both halves are needed. Before the request goes out the loader may not be up yet, and its
  // absence alone would end the wait too early.
  ASSERT_TRUE(waitFor([&] { return sim_.hitCount("PURCHASE_SUBSCRIPTIONS_URL") > 0 && !ProgressOverlay::isVisible(); }))
      << explain("the loader stayed");
  driver().settle();
  // After a failure the category must have no list at all. An empty list would look like a
  // successful answer and give the next visit no cause to ask again.
  EXPECT_FALSE(screen->subscriptionsCollectionViewController()->subscriptionsModule()->subscriptionsFor(0).has_value());
  EXPECT_EQ(driver().findByLabel("Lumidor Osnovni"), nullptr);

  // The fault has to go before the event and the appearance, since viewWillAppear is where the new
  // request starts.
  sim_.clearFaults();
  KLEventManager::postEvent(KLEventResourceChangedSubscription);
  screen->viewWillAppear(false);
  ASSERT_TRUE(waitFor([&] { return driver().findByLabel("Lumidor Osnovni") != nullptr; })) << explain("no tile after the retry");
  EXPECT_FALSE(ProgressOverlay::isVisible());
}

// A resized window lays the pages out again: a page fills the pager, a tile
// is a quarter of it and its poster and badge stay inside it.
TEST_F(SubscriptionScreens, AResizedWindowLaysThePagesAndTilesOutAgain) {
  usePhone();
  auto screen = openScreen<KLSubscriptionsViewController>();
  ASSERT_TRUE(waitFor([&] { return driver().findByLabel("Lumidor Osnovni") != nullptr; })) << explain("no tile");
  driver().settle();
  keepPicture("subscriptions-resize-before");
  auto pager = screen->subscriptionsCollectionViewController()->collectionView();
  // One size is wider and the next narrower, so the layout has to grow and shrink within the same
  // screen. The expected tile widths are 900 / 4 = 225 and 560 / 4 = 140.
  for (const ui::Size size : {ui::Size{900, 500}, ui::Size{560, 340}}) {
    SCOPED_TRACE(size.width);
    driver().resizeWindow(size);
    ASSERT_EQ(pager->bounds().size.width, size.width);
    // The tile is looked up again after each resize, because a new layout may show another cell
    // object than before.
    auto tile = std::dynamic_pointer_cast<SubscriptionCollectionViewCell>(driver().findByLabel("Lumidor Osnovni"));
    ASSERT_TRUE(tile) << explain("the tile went");
    EXPECT_DOUBLE_EQ(tile->frame().size.width, size.width / 4) << explain("");
    const ui::Rect inside = tile->bounds();
    for (const auto& part : std::vector<std::shared_ptr<ui::View>>{tile->imageView()}) {
      // The poster's bounds are converted to the tile's coordinates, so the comparison holds
      // however deep the poster is nested. The small allowance on the right takes up rounding.
      const ui::Rect at = part->convertRectToView(part->bounds(), tile.get());
      EXPECT_GE(at.minX(), inside.minX());
      EXPECT_LE(at.maxX(), inside.maxX() + 0.001) << explain("the poster runs past its tile");
    }
    for (const auto& page : pager->visibleCells()) EXPECT_EQ(page->frame().size, pager->bounds().size);
    // The offset must be a whole multiple of the page width. At a width of 900 an offset of 0 or
    // 900 passes, while 450 would show halves of two pages. An offset left over from the old width
    // is what this catches.
    EXPECT_EQ(std::fmod(pager->contentOffset().x, size.width), 0) << "a whole page shows";
    keepPicture("subscriptions-resize-" + std::to_string(int(size.width)));
  }
}

TEST_F(SubscriptionScreens, ThePicturesOfTheScreen) {
  for (const auto& variant : kVariants) {
    use(variant);
    auto screen = openScreen<KLSubscriptionsViewController>();
    ASSERT_TRUE(waitFor([&] { return driver().findByLabel("Lumidor Osnovni") != nullptr; }));
    // The tile shows its poster once it has come.
    ASSERT_TRUE(waitFor([&] {
      // The tile is found anew at each poll, since the cell may be replaced while its picture is
      // on the way.
      auto tile = std::dynamic_pointer_cast<SubscriptionCollectionViewCell>(driver().findByLabel("Lumidor Osnovni"));
      return tile && tile->imageView()->image() != nullptr;
    })) << explain("no poster");
    driver().settle();
    keepPicture(std::string("subscriptions-") + variant.name);
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}

// ---- the details ----

// The button area by the subscription's state; the first matching row wins.
TEST_F(SubscriptionScreens, TheDetailsButtonFollowsTheState) {
  // One row of the table: the state put in (json, active, status) and everything the button area
  // must show for it. An empty action means that the button leads nowhere.
  struct Case {
    const char* name;
    const char* json;
    bool active;
    int status;
    std::string title;
    std::string action;
    double height;
    bool areaHidden;
    bool enabled;
  };
  // The two extra subscriptions differ in clientPurchaseEnabled, and the sellable one also has a
  // price. That flag decides whether an inactive or cancelled subscription offers a button or an
  // area of height 0.
  const char* extraSellable = R"({"id":"x","title":"X","type":"extra","purchaseInfo":{"clientPurchaseEnabled":true,"priceItem":{"id":"p","price":{"value":2,"type":"currency","symbol":"EUR"}}}})";
  const char* extraNotSellable = R"({"id":"x","title":"X","type":"extra","purchaseInfo":{"clientPurchaseEnabled":false}})";
  const char* basic = R"({"id":"b","title":"B","type":"basic"})";
  // The order of the rows matters, as one screen steps through them. The plain active row hides
  // the area and the cancelled row after it must bring it back; the rows of height 0 are each
  // reached from one of height 40. The status is a raw number cast below, and the rows named
  // cancelled carry 1.
  const Case cases[] = {
      {"basic active", basic, true, 0, screenKeyText("RAZIV_UNSUBSCRIBE_CALL_OPERATOR"), "", 40, false, false},
      {"basic inactive", basic, false, 0, screenKeyText("RAZIV_SUBSCRIBE_CALL_OPERATOR"), "", 40, false, false},
      {"active", extraSellable, true, 0, screenKeyText("RAZIV_SUBSCRIPTION_UNSUBSCRIBE"), "action_unsubscribe", 40, true, true},
      {"active cancelled", extraSellable, true, 1, screenKeyText("RAZIV_SUBSCRIPTION_SUBSCRIBE"), "action_subscribe", 40, false, true},
      {"active cancelled, not sold", extraNotSellable, true, 1, "", "", 0, false, true},
      {"inactive", extraSellable, false, 0, screenKeyText("RAZIV_SUBSCRIPTION_SUBSCRIBE"), "action_subscribe", 40, false, true},
      {"inactive, not sold", extraNotSellable, false, 0, "", "", 0, false, true},
  };
  // One screen shows them one after the other, as steps do: an active one
  // before does not leave the area hidden.
  SubscriptionList list;
  // Each row gets an object of its own, although several share a JSON text, so the pointer
  // comparison in the loop tells the rows apart.
  for (const auto& c : cases) {
    auto s = subscriptionFrom(c.json);
    s->setIsActive(c.active);
    s->setStatus(static_cast<SubscriptionStatus>(c.status));
    list.push_back(s);
  }
  auto screen = details(list[0], list);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    // The first row is already shown when the details open; each later one is reached by a step,
    // which keeps the screen and the table at the same index.
    if (i > 0) screen->showNext();
    // Fatal, because with the wrong subscription on show each check after it would be made against
    // the wrong row.
    ASSERT_EQ(screen->subscription(), list[i]);
    EXPECT_EQ(screen->subscribeButton()->titleForState(ui::ControlStateNormal).value_or(""), c.title);
    EXPECT_EQ(screen->subscribeButtonAction(), c.action);
    EXPECT_EQ(screen->constraint_subscribeButtonView_height()->constant(), c.height);
    EXPECT_EQ(screen->subscribeButtonView()->isHidden(), c.areaHidden);
    EXPECT_EQ(screen->subscribeButton()->isEnabled(), c.enabled);
    // The banner depends on the active flag alone: a cancelled subscription that is still active
    // keeps it, whatever the button offers.
    EXPECT_EQ(screen->activeBannerCount(), c.active ? 1u : 0u);
  }
  // At the last one, a further step changes nothing.
  screen->showNext();
  EXPECT_EQ(screen->subscription(), list.back());
}

// A subscription opened beside a list it is not in: no arrow shows and a
// swipe either way leads nowhere from it (a right swipe showed the list's
// last subscription).
TEST_F(SubscriptionScreens, ASubscriptionOutsideTheListItWasOpenedWithStepsNowhere) {
  const auto list = all();
  auto sport = find(list, "sub-sport");
  auto screen = details(sport, {find(list, "sub-film"), find(list, "sub-basic")});
  // -1 stands for not found in the list. Taken as an ordinary position, a step forward from it
  // would land on 0, the first entry, which is why the test tries both directions and not just
  // one.
  EXPECT_EQ(screen->presentedItemIdx(), -1);
  EXPECT_TRUE(screen->previousButton()->isHidden());
  EXPECT_TRUE(screen->nextButton()->isHidden());
  const auto title = screen->subscriptionTitle()->text();
  for (const bool forward : {false, true}) {
    SCOPED_TRACE(forward ? "left swipe" : "right swipe");
    forward ? screen->showNext() : screen->showPrevious();
    // The subscription, the index and the title are all checked, because a step could change one
    // of them and leave the others.
    EXPECT_EQ(screen->subscription(), sport);
    EXPECT_EQ(screen->presentedItemIdx(), -1);
    EXPECT_EQ(screen->subscriptionTitle()->text(), title);
  }
}

TEST_F(SubscriptionScreens, TheDetailsDateLineAndBanner) {
  auto cancelled = subscriptionFrom(R"({"id":"x","title":"X","type":"extra","purchaseInfo":{"clientPurchaseEnabled":true}})");
  cancelled->setIsActive(true);
  cancelled->setStatus(SubscriptionStatus::canceled);
  auto screen = details(cancelled, {cancelled});
  EXPECT_EQ(screen->availableTillLabel()->text(), "");  // no availability period: no 1970
  // Milliseconds since 1970. The number is far beyond 32 bits, hence long long.
  const long long till = 1893456000000;  // 2030-01-01
  // The same object that the screen shows is changed here. The screen does not notice by itself;
  // the event posted after this makes it display the subscription again.
  cancelled->markActive(SubscriptionStatus::canceled,
                        Period::initWithDictionary(*JSON::parse(R"({"from":0,"to":)" + std::to_string(till) + "}")),
                        std::string("as-1"));
  KLEventManager::postEvent(KLEventResourceChangedSubscription);
  KLEventManager::postEvent(KLEventResourceChangedSubscription);
  // The expected text is built with the same helper and the same localized pattern, so the
  // comparison does not depend on the date format or time zone of the machine.
  EXPECT_EQ(screen->availableTillLabel()->text(),
            platform::base::format(screenKeyText("RAZIV_SUBSCRIPTION_AVAILABLE_TILL"),
                                   Util::sharedUtil().localizedDateFromMilliseconds(till)));
  EXPECT_EQ(screen->activeBannerCount(), 1u);  // two displays, one banner
}

TEST_F(SubscriptionScreens, SubscribingBuysThroughTheDialogAndShowsItActive) {
  const auto list = all();
  auto sport = find(list, "sub-sport");
  auto screen = details(sport, {find(list, "sub-film"), sport});
  ASSERT_EQ(screen->subscribeButtonAction(), "action_subscribe");
  // The event is sent to the button itself and not through a tap by the driver, so this checks
  // what the button is wired to and not where it lies.
  screen->subscribeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  ASSERT_EQ(container->presented.size(), 1u);
  auto dialog = std::dynamic_pointer_cast<KLContentOptionsPurchaseMovieViewController>(container->presented[0]);
  ASSERT_TRUE(dialog);
  // The dialog hands the purchase back to the details screen through this delegate. Without the
  // link the chosen variant and the PIN would lead to nothing.
  EXPECT_EQ(dialog->purchaseActionDelegate(), screen);
  // Nothing in this test puts the dialog on the window, so its view is asked for by hand to make
  // it load before the variants are awaited.
  dialog->view();
  ASSERT_TRUE(waitFor([&] { return dialog->purchaseVariants().has_value(); }));
  // The order follows a person's: variants loaded, one chosen, PIN typed, then bought. Row 0
  // exists only once the wait above has ended.
  dialog->didSelectRowAtIndexPath(*dialog->variantsTable(), ui::IndexPath::indexPathForRow(0, 0));
  dialog->pinTextField()->setText("1234");
  dialog->buy_clicked();
  ASSERT_TRUE(waitFor([&] { return overlayIs(ProgressOverlayState::success); })) << overlayText();
  // sport is the test's own pointer. Its being active shows that the screen updated the shared
  // object in the list and not a private copy.
  EXPECT_TRUE(sport->isActive());
  EXPECT_EQ(screen->activeBannerCount(), 1u);
  EXPECT_TRUE(screen->subscribeButtonView()->isHidden());
  EXPECT_EQ(events37, 1);  // the screen's own
  // The clock goes just past the second the dialog waits: 1.1 s is enough for its event, and none
  // can have been counted before the check above it.
  advance(1.1);
  EXPECT_EQ(events37, 2);  // the dialog's, a second later
  EXPECT_TRUE(holds("sub-sport"));
}

TEST_F(SubscriptionScreens, AFailedSubscriptionLeavesItAsItWas) {
  auto sport = find(all(), "sub-sport");
  auto screen = details(sport, {sport});
  // Only the POST fails, and the middleware carries nothing out. The GET of the same address still
  // answers, so a read after the failure can show that the subscription was not made and the
  // result is a definite error, not an unconfirmed purchase.
  sim_.addFault("POST", "PURCHASE_SUBSCRIPTION_URL", sim::Fault::withStatus(500));
  bool failed = false;
  // The test calls purchase() itself with the first variant, leaving out the dialog and the PIN.
  // The cast gives the variant the interface that purchase() takes.
  auto item = std::dynamic_pointer_cast<ProductPurchasableItemViewModelProtocol>(sport->purchaseVariants().front());
  // Success would be reported as a failure of the test on the spot. The other callback sets the
  // flag only for the expected key, so a different error key leaves the wait to run out.
  screen->purchase(item, [](const std::string&) { ADD_FAILURE() << "no success"; },
                   [&](const std::string& key) { failed = key == "RAZIV_SUBSCRIPTION_SUBSCRIBE_ERROR"; });
  ASSERT_TRUE(waitFor([&] { return failed; }));
  EXPECT_FALSE(sport->isActive());
  EXPECT_EQ(screen->activeBannerCount(), 0u);
  // Nothing changed, so nobody may be told to redraw.
  EXPECT_EQ(events37, 0);
}

// The middleware subscribed and the answer was lost: the subscriptions are
// read again and the one found active is shown active, subscribed once.
TEST_F(SubscriptionScreens, ASubscriptionWhoseAnswerIsLostIsReadAgain) {
  auto sport = find(all(), "sub-sport");
  auto screen = details(sport, {sport});
  // afterCarryingOut() lets the middleware make the subscription first and then answer with the
  // error. To the app this looks the same as a plain 500; only reading the subscriptions tells the
  // two apart.
  sim_.addFault("POST", "PURCHASE_SUBSCRIPTION_URL", sim::Fault::withStatus(500).afterCarryingOut());
  std::optional<std::string> outcome;
  auto item = std::dynamic_pointer_cast<ProductPurchasableItemViewModelProtocol>(sport->purchaseVariants().front());
  // Both callbacks write to one variable, so the wait ends whichever is called. The prefix on the
  // failing side keeps a failure from being taken for a success.
  screen->purchase(item, [&](const std::string& key) { outcome = key; }, [&](const std::string& key) { outcome = "failed " + key; });
  ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, "RAZIV_PURCHASE_COMPLETE_OK");
  EXPECT_TRUE(sport->isActive());
  EXPECT_EQ(screen->activeBannerCount(), 1u);
  const auto sent = sim_.requestsTo("PURCHASE_SUBSCRIPTION_URL");
  // The GET that reads the subscriptions uses the same address name as the POST that subscribes,
  // so the requests are counted by method. One POST means that the lost answer was not met by
  // sending the purchase again.
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto& r) { return r.method == "POST"; }), 1);
  EXPECT_TRUE(holds("sub-sport"));
}

// A subscription whose answer was lost while the subscriptions could not be
// read either may have been made: Subscribe is not offered (here, nor when
// the details open again) until a read of the profile's subscriptions
// answers; then it shows active or, when the middleware never subscribed,
// for sale again. The middleware lets the active list be kept 900 s, as
// deployed: the reads that settle it never take a kept answer from before
// the subscription. Only the one subscribe request is ever sent.
TEST_F(SubscriptionScreens, ASubscriptionOfUnknownOutcomeIsNotOfferedAgainUntilAReadSettlesIt) {
  // The fault decides how the answer is lost, and subscribed says what the middleware then really
  // holds. Up to the settling read the screen must look the same in both cases.
  struct Case {
    const char* name;
    sim::Fault lost;
    bool subscribed;
  };
  // The case that is carried out stands last because it leaves the household subscribed, and each
  // case begins by asserting that the sports subscription is not active.
  const Case cases[] = {
      {"not carried out", sim::Fault::withStatus(500), false},
      {"carried out", sim::Fault::withStatus(500).afterCarryingOut(), true},
  };
  sim_.setMaxAge("PURCHASE_SUBSCRIPTION_URL", 900);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that stopped half-way, or the one before, may have left its faults behind; the first
    // read below has to succeed.
    sim_.clearFaults();
    auto sport = find(all(), "sub-sport");  // read, and kept, before the subscription
    ASSERT_FALSE(sport->isActive());
    auto screen = details(sport, {sport});
    ASSERT_EQ(screen->subscribeButtonAction(), "action_subscribe");
    screen->subscribeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_FALSE(container->presented.empty());
    auto dialog = std::dynamic_pointer_cast<KLContentOptionsPurchaseMovieViewController>(container->presented.back());
    ASSERT_TRUE(dialog);
    dialog->view();
    ASSERT_TRUE(waitFor([&] { return dialog->purchaseVariants().has_value(); }));
    dialog->didSelectRowAtIndexPath(*dialog->variantsTable(), ui::IndexPath::indexPathForRow(0, 0));
    dialog->pinTextField()->setText("1234");
    // The dialog is really presented here, over the details, because the alert is looked for as
    // its presented controller and the driver must be able to press the alert's button.
    screen->presentViewController(dialog, false);
    // Both faults are added only after the dialog has its variants. From here on the purchase
    // loses its answer and each read of the subscriptions fails too, which is what leaves the
    // outcome unknown.
    sim_.addFault("POST", "PURCHASE_SUBSCRIPTION_URL", c.lost);
    sim_.addFault("GET", "PURCHASE_SUBSCRIPTION_URL", sim::Fault::withStatus(500).everyTime());
    // Clearing the record makes the count of POST requests at the end cover this case alone, from
    // the press of the button on.
    sim_.clearRequests();
    dialog->buy_clicked();
    // The dialog says so until the person closes it.
    auto reason = [&] {
      // Without an alert the text is empty, which differs from the expected message, so the same
      // helper serves for waiting and for checking that the alert stays.
      auto alert = std::dynamic_pointer_cast<ui::AlertController>(dialog->presentedViewController());
      return alert ? alert->message().value_or("") : std::string();
    };
    ASSERT_TRUE(waitFor([&] { return reason() == screenKeyText(kPurchaseNotConfirmed); })) << explain(reason());
    advance(5);
    EXPECT_EQ(reason(), screenKeyText(kPurchaseNotConfirmed)) << explain("the reason went by itself");
    // The middleware knows the answer already, and it differs between the two cases, although the
    // person has just read the same message in both.
    EXPECT_EQ(holds("sub-sport"), c.subscribed);
    // The alert is closed first and then the dialog beneath it, so that the details are on top
    // again before their texts are searched.
    ASSERT_TRUE(driver().pressAlertButton(screenKeyText("RAZIV_OK")));
    screen->dismissViewControllerAnimated(false);
    driver().settle();
    // Neither these details nor the ones opened again offer Subscribe; both
    // say why.
    for (int opening = 0; opening < 2; ++opening) {
      SCOPED_TRACE(opening == 0 ? "these details" : "opened again");
      // The second pass replaces the screen with new details of the same subscription. The doubt
      // must therefore be kept outside the screen, or the new one would offer Subscribe.
      if (opening == 1) screen = details(sport, {sport});
      driver().settle();
      EXPECT_NE(screen->subscribeButtonAction(), "action_subscribe");
      EXPECT_TRUE(driver().findByText(screenKeyText("RAZIV_PURCHASE_CHECK_AGAIN"))) << explain("no Check again");
      EXPECT_FALSE(driver().findByText(screenKeyText("RAZIV_SUBSCRIPTION_SUBSCRIBE"))) << explain("Subscribe is offered");
      // The note takes the place of the availability date, in the same label.
      EXPECT_EQ(screen->availableTillLabel()->text(), screenKeyText(kPurchaseNotConfirmed));
      EXPECT_FALSE(screen->availableTillLabel()->textLayout().truncated) << explain("the note is cut");
      if (opening == 1) keepPicture(std::string("subscription-details-not-confirmed-") + c.name);
    }
    // The subscriptions answer again: the details opened next settle it.
    sim_.clearFaults();
    // Opening the details is all that happens here: nobody presses Check again, so the read must
    // be started by the screen itself.
    screen = details(sport, {sport});
    const std::string settled = c.subscribed ? "action_unsubscribe" : "action_subscribe";
    ASSERT_TRUE(waitFor([&] { return screen->subscribeButtonAction() == settled; }))
        << explain("not settled: " + screen->subscribeButtonAction());
    EXPECT_EQ(sport->isActive(), c.subscribed);
    EXPECT_EQ(screen->activeBannerCount(), c.subscribed ? 1u : 0u);
    EXPECT_NE(screen->availableTillLabel()->text(), screenKeyText(kPurchaseNotConfirmed));
    const auto sent = sim_.requestsTo("PURCHASE_SUBSCRIPTION_URL");
    // Counted over the whole case, including both openings and the settling read: a single POST.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto& r) { return r.method == "POST"; }), 1);
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}

// Details of a subscription in doubt offer Check again where Subscribe
// stood: asked while the subscriptions still cannot be read, it says so
// again and the loader goes, the details unchanged; once they answer, the
// subscription shows as they say, active or for sale again.
TEST_F(SubscriptionScreens, ASubscriptionInDoubtOffersToCheckAgain) {
  const std::string checkAgain = screenKeyText("RAZIV_PURCHASE_CHECK_AGAIN");
  const std::string notConfirmed = screenKeyText(kPurchaseNotConfirmed);
  // Tolerates a missing controller and a missing alert alike, giving the empty text for both.
  auto reason = [](const std::shared_ptr<ui::ViewController>& over) {
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(over ? over->presentedViewController() : nullptr);
    return alert ? alert->message().value_or("") : std::string();
  };
  for (const bool subscribed : {false, true}) {
    SCOPED_TRACE(subscribed ? "the middleware subscribed" : "it did not");
    auto sport = find(all(), "sub-sport");
    ASSERT_FALSE(sport->isActive());
    if (subscribed) {
      // The subscription is made directly in the middleware, after the app has read its list. The
      // app's object is therefore still inactive while the middleware already holds it, as after a
      // lost answer.
      ASSERT_TRUE(sim::storeCatalogue(sim_).subscribe(marko(), "sub-sport"));
    }
    sim_.addFault("GET", "PURCHASE_SUBSCRIPTION_URL", sim::Fault::withStatus(500).everyTime());
    // Puts the subscription in doubt without going through a purchase. The screen created
    // afterwards is told nothing about it and has to find the mark itself. The fault on the reads
    // is set first, so opening the details cannot settle the doubt before the test has looked.
    PurchasesInDoubt::add(PurchasesInDoubt::Kind::subscription, "sub-sport");
    auto screen = details(sport, {sport});
    driver().settle();
    EXPECT_EQ(screen->availableTillLabel()->text(), notConfirmed);
    ASSERT_TRUE(driver().findByText(checkAgain)) << explain("no Check again");
    EXPECT_FALSE(driver().findByText(screenKeyText("RAZIV_SUBSCRIPTION_SUBSCRIBE"))) << explain("Subscribe is offered");

    ASSERT_TRUE(driver().tap(driver().findByText(checkAgain)));
    ASSERT_TRUE(waitFor([&] { return reason(screen) == notConfirmed; })) << explain("a failed check said nothing");
    EXPECT_FALSE(ProgressOverlay::isVisible());
    // OK, once the alert has come in.
    ASSERT_TRUE(waitFor([&] {
      // The button cannot be pressed until the alert has come in, so each poll moves the clock by
      // a tenth of a second and tries again.
      advance(0.1);
      return driver().pressAlertButton(screenKeyText("RAZIV_OK"));
    }));
    driver().settle();
    // A check that failed must leave the doubt and its button in place, or the person would have
    // no way to ask again.
    EXPECT_TRUE(driver().findByText(checkAgain));
    EXPECT_EQ(screen->availableTillLabel()->text(), notConfirmed);

    // From here the reads answer, and the same button that failed above is pressed again. One
    // screen goes through both outcomes, so nothing from the failed check may stand in the way.
    sim_.clearFaults();
    ASSERT_TRUE(driver().tap(driver().findByText(checkAgain)));
    const std::string settled = subscribed ? "action_unsubscribe" : "action_subscribe";
    ASSERT_TRUE(waitFor([&] { return screen->subscribeButtonAction() == settled; }))
        << explain("not settled: " + screen->subscribeButtonAction());
    EXPECT_FALSE(ProgressOverlay::isVisible());
    EXPECT_EQ(sport->isActive(), subscribed);
    EXPECT_EQ(screen->activeBannerCount(), subscribed ? 1u : 0u);
    EXPECT_NE(screen->availableTillLabel()->text(), notConfirmed);
    EXPECT_FALSE(driver().findByText(checkAgain));
    if (subscribed) {
      // The household is put back as it was, so that the part after the loop starts from an
      // inactive sports subscription.
      ASSERT_TRUE(sim::storeCatalogue(sim_).unsubscribe(marko(), "sub-sport"));
    }
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
  // The note and Check again read whole in every layout.
  auto sport = find(all(), "sub-sport");
  // The reads fail for good in this part, so the doubt stays while each layout is measured.
  sim_.addFault("GET", "PURCHASE_SUBSCRIPTION_URL", sim::Fault::withStatus(500).everyTime());
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    PurchasesInDoubt::add(PurchasesInDoubt::Kind::subscription, "sub-sport");
    // An empty category list is enough here; stepping plays no part in how the texts fit.
    auto screen = details(sport, {});
    driver().settle();
    ASSERT_EQ(screen->subscribeButtonAction(), "action_checkAgain");
    EXPECT_FALSE(screen->subscribeButton()->titleLabel()->textLayout().truncated) << explain("Check again is cut");
    EXPECT_FALSE(screen->availableTillLabel()->textLayout().truncated) << explain("the note is cut");
    keepPicture(std::string("subscription-details-check-again-") + variant.name);
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}

// The read that settles a subscription of unknown outcome may answer after
// the details that sent it have closed, or while other details of it are
// open: the subscription made shows active in the details open then and in
// the ones opened next, with Subscribe never offered.
TEST_F(SubscriptionScreens, ASubscriptionSettledLateShowsActiveInEveryDetailsOfIt) {
  // The value says whether the details that sent the settling read are still open when its answer
  // comes. Either way the answer has to reach details other than the ones that asked.
  for (const bool firstKeptOpen : {false, true}) {
    SCOPED_TRACE(firstKeptOpen ? "other details open" : "the details closed");
    sim_.clearFaults();
    auto sport = find(all(), "sub-sport");
    ASSERT_FALSE(sport->isActive());
    auto first = details(sport, {sport});
    auto gate = std::make_shared<sim::FaultGate>();
    // Faults for the same method and address are used up in the order they were added, so their
    // order here is the script: the first GET fails and leaves the purchase unconfirmed, the
    // second waits at the gate. Swapped, the purchase itself would hang.
    sim_.addFault("POST", "PURCHASE_SUBSCRIPTION_URL", sim::Fault::withStatus(500).afterCarryingOut());
    sim_.addFault("GET", "PURCHASE_SUBSCRIPTION_URL", sim::Fault::withStatus(500));  // the purchase's own re-read
    sim_.addFault("GET", "PURCHASE_SUBSCRIPTION_URL", sim::Fault::heldAt(gate));     // the details' settling read
    // The first read of the list above is taken off the record, so the counts of 2 and 3 GET
    // requests below start from the purchase.
    sim_.clearRequests();
    std::optional<std::string> outcome;
    auto item = std::dynamic_pointer_cast<ProductPurchasableItemViewModelProtocol>(sport->purchaseVariants().front());
    first->purchase(item, [&](const std::string& key) { outcome = key; }, [&](const std::string& key) { outcome = key; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, kPurchaseNotConfirmed);
    auto readsSent = [&] {
      const auto sent = sim_.requestsTo("PURCHASE_SUBSCRIPTION_URL");
      return std::count_if(sent.begin(), sent.end(), [](const auto& r) { return r.method == "GET"; });
    };
    // Two reads: the purchase's own, which failed, and the one the details sent afterwards, now
    // held at the gate. Opening the gate earlier would test nothing, as there would be no late
    // answer.
    ASSERT_TRUE(waitFor([&] { return readsSent() == 2; })) << "the details never read the subscriptions again";
    ASSERT_TRUE(holds("sub-sport"));
    std::shared_ptr<KLContentOptionsSubscriptionViewController> next;
    if (firstKeptOpen) {
      // These details' own read fails: only the first details' read settles it.
      sim_.addFault("GET", "PURCHASE_SUBSCRIPTION_URL", sim::Fault::withStatus(500));
      // Both details now hold the same subscription object, and the fault just added is meant for
      // the third GET, the one these new details send.
      next = details(sport, {sport});
      ASSERT_TRUE(waitFor([&] { return readsSent() == 3; }));
      driver().settle();
      // The new details are still in doubt after their own failed read. Whatever changes them
      // after the gate opens must come from the first details' answer.
      EXPECT_EQ(next->availableTillLabel()->text(), screenKeyText(kPurchaseNotConfirmed));
      gate->open();
    } else {
      // The person leaves the details before the answer comes.
      std::weak_ptr<KLContentOptionsSubscriptionViewController> closed = first;
      // The test lets go of its pointer and then shows a plain controller in place of the details.
      // The weak pointer proves that the screen is really destroyed and not merely hidden when the
      // answer arrives.
      first.reset();
      show(std::make_shared<ui::ViewController>());
      ASSERT_TRUE(closed.expired());
      gate->open();
      // Nobody is left on screen to show the answer, so the shared subscription object is where
      // its effect must be seen. The details opened next then start from it.
      ASSERT_TRUE(waitFor([&] { return sport->isActive(); })) << "the settling answer was dropped with its details";
      next = details(sport, {sport});
    }
    ASSERT_TRUE(waitFor([&] { return next->subscribeButtonAction() == "action_unsubscribe"; }))
        << explain("not settled: " + next->subscribeButtonAction());
    EXPECT_EQ(next->activeBannerCount(), 1u);
    EXPECT_NE(next->availableTillLabel()->text(), screenKeyText(kPurchaseNotConfirmed));
    EXPECT_FALSE(driver().findByText(screenKeyText("RAZIV_SUBSCRIPTION_SUBSCRIBE"))) << explain("Subscribe is offered");
    const auto sent = sim_.requestsTo("PURCHASE_SUBSCRIPTION_URL");
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto& r) { return r.method == "POST"; }), 1);
    // The household's subscription is cancelled again for the next case.
    ASSERT_TRUE(sim::storeCatalogue(sim_).unsubscribe(marko(), "sub-sport"));
    // In the case with other details open, the first screen is still held here; releasing it keeps
    // it from answering events in the next pass.
    first.reset();
  }
}

TEST_F(SubscriptionScreens, UnsubscribingAsksForThePinAndSaysWhenItIsWrong) {
  auto film = find(all(), "sub-film");
  ASSERT_TRUE(film->isActive());
  auto screen = details(film, {film});
  // Runs the PIN question once, up to pressing OK, and leaves the outcome to the caller. An
  // assertion that fails inside ends only this lambda, so the test goes on to its next wait.
  auto typeAndConfirm = [&](const std::string& pin) {
    screen->action_unsubscribe();
    driver().settle();
    auto alert = topScreen<ui::AlertController>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), screenKeyText("RAZIV_PURCHASE_INPUT_PIN_HINT"));
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_TRUE(alert->textFields()[0]->isSecureTextEntry());
    alert->textFields()[0]->setText(pin);
    ASSERT_TRUE(driver().pressAlertButton(screenKeyText("RAZIV_OK")));
  };
  typeAndConfirm("9999");
  ASSERT_TRUE(waitFor([] { return overlayIs(ProgressOverlayState::error); }));
  EXPECT_EQ(overlayText(), screenKeyText("RAZIV_PIN_VALIDATION_FAILED"));
  // No request to change the status may go out for a wrong PIN: the PIN is checked first, and the
  // subscription is touched only after that check has passed.
  EXPECT_EQ(sim_.hitCount("SUBSCRIPTION_STATUS_URL"), 0u);
  EXPECT_TRUE(film->isActive());
  // The next attempt also waits for the error state. Were this overlay left standing, that wait
  // would pass at once on the old message.
  ProgressOverlay::dismiss();
  // A check the middleware failed is no wrong PIN: it says what went wrong.
  sim_.addFault("GET", "VALIDATE_ACCESS_URL", sim::Fault::withStatus(500).everyTime());
  typeAndConfirm("1234");
  ASSERT_TRUE(waitFor([] { return overlayIs(ProgressOverlayState::error); }));
  // The exact text is left open. It only has to be there and must not blame the PIN, which was
  // right this time.
  EXPECT_NE(overlayText(), screenKeyText("RAZIV_PIN_VALIDATION_FAILED"));
  EXPECT_FALSE(overlayText().empty());
  EXPECT_EQ(sim_.hitCount("SUBSCRIPTION_STATUS_URL"), 0u);
  sim_.clearFaults();
  ProgressOverlay::dismiss();
  typeAndConfirm("1234");
  ASSERT_TRUE(waitFor([&] { return !film->isActive(); }));
  // Three attempts were made and one succeeded, so one event is expected; the two that failed must
  // not have posted any.
  EXPECT_EQ(events37, 1);
  EXPECT_EQ(screen->activeBannerCount(), 0u);
  EXPECT_EQ(screen->subscribeButtonAction(), "action_subscribe");
  EXPECT_FALSE(screen->subscribeButtonView()->isHidden());
  // The screen's state could change without the middleware having agreed, so its own record is
  // checked as well.
  EXPECT_FALSE(holds("sub-film"));
}

// Each package's details list films it sells (only on-demand products
// reach the strip): the sport package its documentaries, the basic package
// the films it holds; none is another package's.
TEST_F(SubscriptionScreens, EachPackagesDetailsListTheFilmsItSells) {
  const auto list = all();
  for (const auto& variant : kVariants) {
    use(variant);
    for (const char* id : {"sub-sport", "sub-basic"}) {
      SCOPED_TRACE(std::string(variant.name) + " " + id);
      auto screen = details(find(list, id), list);
      ASSERT_TRUE(waitFor([&] { return !screen->recommendationsView()->recommendationsData().empty(); }))
          << explain("no products");
      const auto& strip = screen->recommendationsView()->recommendationsData();
      EXPECT_GE(strip.size(), 2u);
      for (const auto& item : strip) {
        // The strip's entries are wrapped as the product protocol; the cast to Product gives
        // access to the purchase information that names the subscriptions.
        auto product = std::dynamic_pointer_cast<Product>(item.getObject<KLProductProtocol>());
        ASSERT_TRUE(product);
        // A product can be sold in more than one way, so a single purchase entry naming this
        // package is enough. Null entries are skipped.
        bool sold = false;
        for (const auto& info : product->purchaseInfoItems())
          sold = sold || (info && info->subscriptionId() == std::optional<std::string>(id));
        EXPECT_TRUE(sold) << product->purchaseGroupId().value_or("?");
      }
      // The text for an empty strip must be gone as well, since products could be in the data
      // while the old notice still stands over them.
      EXPECT_TRUE(driver().findAllByText(screenKeyText("RAZIV_NO_CONTENT")).empty()) << explain("the strip says it is empty");
      driver().settle();
      keepPicture(std::string("subscription-products-") + (std::string(id) == "sub-sport" ? "sport-" : "basic-") +
                  variant.name);
      window()->rootViewController()->dismissViewControllerAnimated(false);
    }
  }
}

// A subscription's details on the smallest phones and a phone, both
// directions, bought and not: no text cut or ending in "…" ("Call your
// operator to subscribe" among them), none past the screen's edges, and the
// strip's heading ("Included in this subscription") a margin from its edge.
TEST_F(SubscriptionScreens, TheDetailsReadWholeOnSmallPhones) {
  const auto list = all();
  struct Case {
    const char* name;
    bool rightToLeft;
    ui::Size size;
  };
  const Case cases[] = {{"480x320", false, {480, 320}}, {"480x320-rtl", true, {480, 320}},
                        {"568x320", false, {568, 320}}, {"667x375", false, {667, 375}}};
  for (const char* id : {"sub-basic", "sub-film", "sub-sport"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(id) + " " + c.name);
      // The variant is applied first and the case's own window size after it, so that the size is
      // the last word. Both come before the details are made, which then lay themselves out for
      // it.
      use({c.name, false, c.rightToLeft});
      ui::Screen::mainScreen().setBoundsSize(c.size);
      auto screen = details(find(list, id), list);
      ASSERT_TRUE(waitFor([&] { return !screen->recommendationsView()->recommendationsData().empty(); }))
          << explain("no products");
      advance(0.5);
      driver().settle();
      keepPicture(std::string("subscription-details-") + id + "-" + c.name);
      const double width = screen->view()->bounds().size.width;
      // Held in a std::function because the lambda calls itself for each subview. A hidden or
      // fully transparent view ends the walk for all that lies in it. The strip's collection view
      // is left out, as its tiles may reach past the edge until they are scrolled in.
      std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& v) {
        if (v->isHidden() || v->alpha() == 0 || v == screen->recommendationsView()->collectionView()) return;
        if (auto label = std::dynamic_pointer_cast<ui::Label>(v); label && !label->text().value_or("").empty()) {
          const auto& layout = label->textLayout();
          EXPECT_FALSE(layout.truncated) << explain("cut: " + *label->text());
          // A text can have all its lines and still be taller than its label, so the height is
          // compared apart from the truncation. Half a point is allowed for rounding, here and at
          // the edges.
          EXPECT_LE(layout.size.height, label->bounds().size.height + 0.5) << explain("clipped: " + *label->text());
          const ui::Rect seen = label->convertRectToView(label->bounds(), nullptr);
          EXPECT_GE(seen.minX(), -0.5) << *label->text();
          EXPECT_LE(seen.maxX(), width + 0.5) << *label->text();
        }
        for (const auto& sub : v->subviews()) walk(sub);
      };
      walk(screen->view());
      const auto heading = screen->recommendationsView()->titleLabel();
      const ui::Rect seen = heading->convertRectToView(heading->bounds(), nullptr);
      // The smaller of the two side margins has to be at least 8, which serves both directions. A
      // heading from 12 to 200 in a window 480 wide has margins of 12 and 280, so 12 counts;
      // mirrored, the same 12 lies on the right.
      EXPECT_GE(std::min(seen.minX(), width - seen.maxX()), 8) << explain("the strip's heading at the edge");
      // The products' tiles whole in the window, above its bottom edge, the
      // page scrolled down to them where it is taller than the window.
      auto page = screen->pageScrollView();
      const double height = screen->view()->bounds().size.height;
      // How far the page can scroll: content 400 high in a view of 320 leaves 80. Zero or less
      // means that it all fits and nothing is dragged.
      const double overflow = page->contentSize().height - height;
      if (overflow > 0.5) {
        driver().dragScrollView(page, {0, overflow});
        // After the drag the page may still be gliding; frames read before it stops would belong
        // to a passing position.
        driver().runUntil([&] { return !page->isDecelerating() && !page->isScrollAnimating(); });
      }
      // Read after the scrolling, because the heading moves with the page and the tiles are
      // compared with where it is now.
      const double headingBottom = heading->convertRectToView(heading->bounds(), nullptr).maxY();
      auto tiles = screen->recommendationsView()->collectionView()->visibleCells();
      ASSERT_FALSE(tiles.empty()) << explain("no tiles");
      for (const auto& tile : tiles) {
        const ui::Rect r = tile->convertRectToView(tile->bounds(), nullptr);
        // The tile must end at least 4 points above the bottom edge, with half a point for
        // rounding: in a window 320 high its lower edge may lie at 316.5 at most.
        EXPECT_LE(r.maxY(), height - 4 + 0.5) << explain("a tile cut at the window's bottom");
        EXPECT_GE(r.minY(), headingBottom - 0.5) << explain("a tile over the heading");
        EXPECT_GE(r.size.height, 100) << explain("a tile too small to read");
      }
      keepPicture(std::string("subscription-details-") + id + "-" + c.name + "-scrolled");
      window()->rootViewController()->dismissViewControllerAnimated(false);
    }
  }
}

TEST_F(SubscriptionScreens, ThePicturesOfTheDetails) {
  const auto list = all();
  for (const auto& variant : kVariants) {
    use(variant);
    auto screen = details(find(list, "sub-film"), list);
    ASSERT_TRUE(waitFor([&] { return !screen->recommendationsView()->recommendationsData().empty(); }))
        << explain("no products");
    driver().settle();
    // Price and interval read as one text, one blank between them
    // ("9.99 EUR per month"), not with a gap of two.
    const auto price = screen->price()->frame();
    const auto interval = screen->frequency()->frame();
    // The distance between the two labels is measured from frame to frame. It equals the visible
    // gap only if the price's label has no empty room after its text, so that is checked first.
    EXPECT_EQ(price.size.width, screen->price()->sizeThatFits(ui::Size(1000, price.size.height)).width)
        << "the price's label is as wide as its text";
    // Right to left the interval stands to the left of the price, so the gap runs from the
    // interval's right edge to the price's left one.
    const double between = pavkit::Pavkit::isRTL() ? price.origin.x - interval.maxX() : interval.origin.x - price.maxX();
    // The width of one blank is found in the price's own font as a difference: the letters in "a
    // a" and "aa" cancel out. If the texts measured 25 and 20, the blank would be 5 wide.
    ui::Label probe;
    probe.setFont(screen->price()->font());
    probe.setText("a a");
    const double spaced = probe.sizeThatFits(ui::Size(1000, 100)).width;
    probe.setText("aa");
    const double blank = spaced - probe.sizeThatFits(ui::Size(1000, 100)).width;
    // A blank of zero width would let two texts that touch each other pass the next check.
    ASSERT_GT(blank, 0);
    EXPECT_NEAR(between, blank, 0.5) << explain("price and interval not one blank apart");
    EXPECT_EQ(screen->price()->text().value_or("") + " " + screen->frequency()->text().value_or(""), "6.99 EUR per month");
    keepPicture(std::string("subscription-details-") + variant.name);
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}

}  // namespace
}  // namespace lumidor

namespace lumidor {
namespace {

// Right to left the categories' titles are laid from the end of the bar,
// whose content is at least the bar's width: every title lies inside it
// and the first one ends at its trailing edge (a content as narrow as
// the bar less its titles left titles where the bar could not show them).
TEST_F(SubscriptionScreens, RightToLeftTheTitlesLieFromTheBarsEnd) {
  for (const auto& variant : kVariants) {
    // The rule concerns the right-to-left layouts only; the other variants are passed over without
    // opening a screen.
    if (!variant.rightToLeft) continue;
    SCOPED_TRACE(variant.name);
    use(variant);
    auto screen = openScreen<KLSubscriptionsViewController>();
    ASSERT_TRUE(waitFor([&] { return driver().findByLabel("Lumidor Osnovni") != nullptr; })) << explain("no tile");
    driver().settle();
    auto bar = screen->categoriesTitleScrollView();
    const double content = bar->contentSize().width;
    EXPECT_GE(content, bar->bounds().size.width);
    const auto buttons = KLCategoryTitleBar::buttons(*bar);
    ASSERT_EQ(buttons.size(), 2u);
    for (const auto& button : buttons) {
      EXPECT_GE(button->frame().origin.x, 0);
      EXPECT_LE(button->frame().maxX(), content);
    }
    // The titles run from right to left. In a content 480 wide a first title of 100 lies from 380
    // to 480, and the second has to end before 381, where the 1 allows for touching or rounded
    // edges.
    EXPECT_DOUBLE_EQ(buttons.front()->frame().maxX(), content) << "the first title at the trailing end";
    EXPECT_LT(buttons.back()->frame().maxX(), buttons.front()->frame().origin.x + 1) << "the second before it";
    // What the bar shows holds both titles, and a tap on the second opens its page.
    const double offset = bar->contentOffset().x;
    // The second title has the leftmost edge and the first the rightmost, so these two checks
    // together put both inside the part of the bar that is in view.
    EXPECT_GE(buttons.back()->frame().origin.x, offset);
    EXPECT_LE(buttons.front()->frame().maxX(), offset + bar->bounds().size.width);
    ASSERT_TRUE(driver().tap(buttons.back())) << explain("the second title cannot be tapped");
    auto pager = screen->subscriptionsCollectionViewController()->collectionView();
    // The second page is shown when the offset is one page width. The width is cut to a whole
    // number because it may have a fraction: a pager 568.5 wide is expected at 568.
    EXPECT_TRUE(waitFor([&] { return pager->contentOffset().x == std::trunc(pager->frame().size.width); }))
        << explain("the second page not shown");
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}

// The films a subscription includes come without their contents, so with
// the profile's lock closed each reads as parental-locked: its tile and its
// details show the lock's picture, and the details show no rating badges
// without values and no lone "/" (they showed both, and no picture).
TEST_F(SubscriptionScreens, AnIncludedLockedFilmShowsTheLockPictureAndNothingEmpty) {
  // This test goes on to a film's own details, whose screen the fixture does not register.
  KLContentOptionsProductViewController::registerScreen();
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  // The rest depends on the closed lock: with it open the films would not read as locked and the
  // checks for the lock's picture would prove nothing.
  ASSERT_TRUE(user && user->isParentalyLocked()) << "the profile's lock is closed";
  const auto list = all();
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto screen = details(find(list, "sub-sport"), list);
    ASSERT_TRUE(waitFor([&] { return !screen->recommendationsView()->recommendationsData().empty(); }));
    auto first = screen->recommendationsView()->recommendationsData().front().getObject<KLProductProtocol>();
    // Checked on the data before anything is tapped, so a film that is not locked is reported here
    // and not as a missing picture later.
    ASSERT_TRUE(first && first->isParentallyLocked());
    driver().settle();
    auto cells = screen->recommendationsView()->collectionView()->visibleCells();
    ASSERT_FALSE(cells.empty());
    ASSERT_TRUE(driver().tap(cells.front()));
    // The tap is answered through the container, so the film's screen is awaited there and not on
    // the window.
    ASSERT_TRUE(waitFor([&] { return container->lastPresented<KLContentOptionsProductViewController>() != nullptr; }));
    auto product = container->lastPresented<KLContentOptionsProductViewController>();
    // The pointer taken above keeps the film's screen alive while the subscription's details are
    // closed; it is then shown on its own, so that the text search below sees only its labels.
    window()->rootViewController()->dismissViewControllerAnimated(false);
    show(product);
    advance(1.0);
    ASSERT_TRUE(waitFor([&] { return product->posterImageView()->image() != nullptr; })) << explain("no picture");
    driver().settle();
    // Both ratings are hidden instead of shown without a value. The search for a lone "/" covers
    // the line whose parts are missing for the same reason.
    EXPECT_TRUE(product->imdbRating()->isHidden());
    EXPECT_TRUE(product->rottenTomatoeRating()->isHidden());
    EXPECT_TRUE(driver().findAllByText("/").empty()) << explain("a lone /");
    keepPicture(std::string("subscription-included-locked-film-") + variant.name);
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}

}  // namespace
}  // namespace lumidor
