// A second visit to Movies, Subscriptions and the channel list, counted on
// the simulated middleware's side, with the caching headers a deployed
// middleware sends and the caching URL protocol under every request, as at
// launch: a fresh stored answer is not asked for again, a stale one is asked
// for with its validator and confirmed by a 304, and what a person changed
// between the visits shows on the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../shell/HomeScreenTestSupport.h"
#include "details/KLSubscriptionsViewController.h"
#include "films/KLVODBrowseViewController.h"
#include "livetv/ChannelProgramsTableViewCell.h"
#include "livetv/ChannelsModule.h"
#include "livetv/KLChannelsViewController.h"
#include "middleware/rest/KolURLProtocol.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLFavoriteProductsResponse.h"
#include "pipeline/ProductsStore.h"
#include "pipeline/SubscriptionsApi.h"
#include "platform/net/URLProtocol.h"
#include "sim/StoreCatalogue.h"
#include "support/OffMain.h"
#include "store/SubscriptionsModule.h"

namespace lumidor {
namespace {

class SecondVisitOnTheWire : public testing::HomeScreenTest {
 public:
  void SetUp() override {
    HomeScreenTest::SetUp();
    sim_.setEndpointCaching(true);
    sim_.useDeployedMaxAges();
    platform::net::URLProtocol::registerClass(KolURLProtocol::protocolClass());
    KLSubscriptionsViewController::registerScreen();
    KLChannelsViewController::registerScreen();
    ChannelsModule::setSources(std::nullopt);
  }
  void TearDown() override {
    platform::net::URLProtocol::unregisterClass(KolURLProtocol::protocolClass());
    HomeScreenTest::TearDown();
  }

  // What reached the middleware from `visit` until the screen showed what
  // `shown` waits for and every request it started had its answer.
  std::vector<sim::RecordedRequest> requestsOf(const std::function<void()>& visit, const std::function<bool()>& shown,
                                               const std::string& name) {
    sim_.clearRequests();
    visit();
    EXPECT_TRUE(waitFor(shown)) << explain(name + " showed nothing");
    driver().settle();
    EXPECT_TRUE(waitFor([&] {
      const auto seen = sim_.requests();
      return std::none_of(seen.begin(), seen.end(), [](const auto& r) { return r.status == 0; });
    }));
    auto seen = sim_.requests();
    window()->rootViewController()->dismissViewControllerAnimated(false);
    driver().settle();
    return seen;
  }

  static std::string describe(const std::vector<sim::RecordedRequest>& seen) {
    std::string text;
    for (const auto& r : seen) {
      text += "  " + r.method + " " + (r.route.empty() ? r.path : r.route) + " -> " + std::to_string(r.status);
      if (r.hasHeader("If-None-Match") || r.hasHeader("If-Modified-Since")) text += " (conditional)";
      text += "\n";
    }
    return text;
  }

  void openMovies() {
    auto screen = openScreen<KLVODBrowseViewController>();
    shownNow = [screen] { return !screen->currentCategoryData().empty(); };
  }
  void openSubscriptions() {
    auto screen = openScreen<KLSubscriptionsViewController>();
    shownNow = [screen] {
      return screen->subscriptionsCollectionViewController()->subscriptionsModule()->subscriptionsFor(0).has_value();
    };
  }
  void openChannels() {
    auto screen = openScreen<KLChannelsViewController>();
    shownNow = [this] { return hasRow(window()); };
  }

  // Whether a channel row is in the view tree under `view`.
  static bool hasRow(const std::shared_ptr<platform::ui::View>& view) {
    if (!view) return false;
    if (std::dynamic_pointer_cast<ChannelProgramsTableViewCell>(view)) return true;
    for (const auto& subview : view->subviews()) {
      if (hasRow(subview)) return true;
    }
    return false;
  }

  std::vector<sim::RecordedRequest> visit(void (SecondVisitOnTheWire::*open)(), const std::string& name) {
    return requestsOf([&] { (this->*open)(); }, [&] { return shownNow && shownNow(); }, name);
  }

  std::function<bool()> shownNow;
};

TEST_F(SecondVisitOnTheWire, ASecondVisitAsksOnlyForWhatIsStaleAndGetsA304) {
  struct Screen {
    const char* name;
    void (SecondVisitOnTheWire::*open)();
  };
  for (const Screen& s : {Screen{"Movies", &SecondVisitOnTheWire::openMovies},
                          Screen{"Subscriptions", &SecondVisitOnTheWire::openSubscriptions},
                          Screen{"the channel list", &SecondVisitOnTheWire::openChannels}}) {
    SCOPED_TRACE(s.name);
    const auto first = visit(s.open, s.name);
    advance(10);  // the person comes back a little later
    const auto second = visit(s.open, s.name);
    SCOPED_TRACE("first visit:\n" + describe(first) + "second visit:\n" + describe(second));
    // Nothing whose stored answer is still fresh is asked for again; what
    // is asked for is a stale answer, with its validator, confirmed by a
    // 304 (pictures and the lists the middleware marks no-store aside).
    for (const auto& r : second) {
      if (r.path.find("/images/") != std::string::npos) continue;
      if (r.route == "USER_CHANNELS_LIST_URL" || r.route == "CHANNEL_MOSAICS_URL") continue;  // no-store
      EXPECT_TRUE(r.hasHeader("If-None-Match") || r.hasHeader("If-Modified-Since")) << r.method << " " << r.route;
      EXPECT_EQ(r.status, 304) << r.method << " " << r.route;
    }
  }
}

// What a person changes shows on the next read, also while the list's
// stored answer would still be fresh: a write drops the stored answers of
// its path and of the lists above it, on both request roads.
TEST_F(SecondVisitOnTheWire, AChangeShowsAtOnceThoughTheStoredListIsFresh) {
  const std::string marko = std::to_string(users().getCurrentUser()->id().intValue());
  // The newer road cancels a subscription; its list of active ones is read again.
  sim_.setMaxAge("PURCHASE_SUBSCRIPTION_URL", 300);
  const auto active = [&] {
    std::optional<SubscriptionList> list;
    KolvaneSdk::sharedInstance().subscriptionsApi()->allActive([&](auto answer, auto) { list = answer.value_or(SubscriptionList{}); });
    EXPECT_TRUE(waitFor([&] { return list.has_value(); }));
    return list.value_or(SubscriptionList{});
  };
  const auto before = active();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(active().size(), before.size());
  const auto reads = sim_.hitCount("GET PURCHASE_SUBSCRIPTION_URL");
  EXPECT_EQ(reads, 1u) << "the second read is served from the fresh stored answer";
  bool cancelled = false;
  KolvaneSdk::sharedInstance().subscriptionsApi()->unsubscribeFromSubscription(
      before.front(), [&](auto subscription, auto error) { cancelled = subscription && !error; });
  ASSERT_TRUE(waitFor([&] { return cancelled; }));
  const auto after = active();
  EXPECT_EQ(sim_.hitCount("GET PURCHASE_SUBSCRIPTION_URL"), reads + 1);
  EXPECT_EQ(after.size() + 1, before.size()) << "the cancelled subscription still shows";

  // The older road adds a favourite; the newer road's list of them shows it.
  sim_.setMaxAge("USER_FAVORITE_PRODUCTS_URL", 300);
  const auto favourites = [&] {
    std::optional<std::size_t> count;
    ProductsStore(KolvaneSdk::sharedInstance().networkController())
        .fetchFavouriteProducts(marko, [&](Result<ProductList> result) {
          count = result.isSuccess() ? result.value().size() : 0;
        });
    EXPECT_TRUE(waitFor([&] { return count.has_value(); }));
    return count.value_or(0);
  };
  const auto held = favourites();
  EXPECT_EQ(favourites(), held);
  EXPECT_EQ(sim_.hitCount("GET USER_FAVORITE_PRODUCTS_URL"), 1u);
  auto added = platform::testing::offMain<std::shared_ptr<KLFavoriteProductsResponse>>(
      [] { return KLRestAPIManager::sharedInstance().requestSetFavouriteProductWithPurchaseGroupId("pg-live-sport1"); });
  ASSERT_TRUE(added);
  ASSERT_EQ(added->httpStatusCode(), 201);
  EXPECT_EQ(favourites(), held + 1) << "the new favourite does not show";
  EXPECT_EQ(sim_.hitCount("GET USER_FAVORITE_PRODUCTS_URL"), 2u);
}

}  // namespace
}  // namespace lumidor
