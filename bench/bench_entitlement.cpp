// The entitlement questions a zap asks, from warm caches, for a catalogue of
// 3,000 store products and 1,000 channels: the purchase status of a
// channel, the products selling a channel (through a new store of the
// older facade, as every caller gets one), and whether a product is in the
// held subscriptions. Goal: each under 50 us. The channels and the product
// asked about are found in the simulated catalogue as it stands.
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "LineUp.h"
#include "RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "store/KOLSdk.h"
#include "core/KLConfigurationManager.h"
#include "middleware/signin/KLOAuth.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/LogOutput.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Middleware.h"
#include "sim/StoreCatalogue.h"
#include "store/KLPurchaseManager.h"
#include "store/KOLStore.h"

namespace {

using platform::base::Any;

constexpr int kChannels = 1000;
constexpr std::size_t kProducts = 3000;
constexpr long long kProfile = 1001;

// The channels the questions are asked about, found in the simulated
// catalogue as it is (its ids and products change as it grows): one of a
// free product of a subscription the profile holds (status 1), one sold
// only by priced products of such subscriptions (status 3), and the free
// product itself (held). Empty when the catalogue has none.
struct Fixture {
  std::string lineUpChannel, pricedChannel, lineUpProduct;
};

Fixture fixtureFrom(const lumidor::sim::StoreCatalogue& store) {
  std::set<std::string> held, bought;
  for (const auto& subscription : store.activeSubscriptions(kProfile)) {
    held.insert(subscription.value("subscriptionId", ""));
  }
  for (const auto& product : store.purchasedProducts(kProfile)) {
    for (const auto& item : product.value("items", nlohmann::json::array())) bought.insert(item.value("id", ""));
  }
  auto heldSubscription = [&held](const nlohmann::json& product) {
    for (const auto& info : product.value("purchaseInfo", nlohmann::json::array())) {
      if (held.count(info.value("subscriptionId", ""))) return true;
    }
    return false;
  };
  auto isFree = [](const nlohmann::json& product) {
    for (const auto& info : product.value("purchaseInfo", nlohmann::json::array())) {
      for (const auto& entry : info.value("priceList", nlohmann::json::array())) {
        const auto price = entry.value("price", nlohmann::json::object());
        if (!price.contains("value") || (price["value"].is_number() && price["value"].get<double>() == 0)) return true;
      }
    }
    return false;
  };
  Fixture fixture;
  std::set<std::string> free, priced;
  for (const auto& product : store.products()) {
    if (product.value("type", "") != "live" || !heldSubscription(product)) continue;
    const bool productIsFree = isFree(product);
    for (const auto& item : product.value("items", nlohmann::json::array())) {
      const std::string id = item.value("id", "");
      if (id.empty() || bought.count(id)) continue;
      (productIsFree ? free : priced).insert(id);
      if (productIsFree && fixture.lineUpChannel.empty()) {
        fixture.lineUpChannel = id;
        fixture.lineUpProduct = product.value("id", "");
      }
    }
  }
  for (const auto& id : priced) {
    if (!free.count(id)) {
      fixture.pricedChannel = id;
      break;
    }
  }
  return fixture;
}

struct Warm {
  lumidor::bench::LineUp lineUp{kChannels};
  lumidor::sim::Middleware sim;
  Fixture fixture;
  std::shared_ptr<lumidor::KLProduct> product;

  Warm() {
    const int port = sim.start();
    auto& store = lumidor::sim::storeCatalogue(sim);
    if (store.productCount() < kProducts) store.addGeneratedProducts(kProducts - store.productCount());
    lumidor::KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port), "");
    auto access = sim.signIn(kProfile);
    auto user = std::make_shared<lumidor::KLUser>(Any(kProfile), Any(1));
    user->setAccessToken(std::make_shared<lumidor::KLOAuthToken>(access.key, access.secret));
    lumidor::KLUserManager::sharedInstance().activateUser(user);
    fixture = fixtureFrom(store);
    std::fprintf(stderr, "line-up channel %s of %s, priced channel %s\n", fixture.lineUpChannel.c_str(),
                 fixture.lineUpProduct.c_str(), fixture.pricedChannel.c_str());
    if (fixture.lineUpChannel.empty()) return;
    // One round of every question fills the caches.
    if (!fixture.pricedChannel.empty())
      lumidor::KLPurchaseManager::sharedInstance().purchaseStatusForContentId(fixture.pricedChannel);
    for (const auto& seller :
         lumidor::KOLSdk::sharedInstance().store()->productsForChannelId(std::stoll(fixture.lineUpChannel))) {
      if (seller && seller->purchaseGroupId() == fixture.lineUpProduct) product = seller;
    }
  }
};

Warm& warm() {
  static Warm* instance = new Warm();
  return *instance;
}

void BM_PurchaseStatusOfAChannel(benchmark::State& state) {
  const auto& fixture = warm().fixture;
  const std::string& channel = state.range(0) == 0 ? fixture.lineUpChannel : fixture.pricedChannel;
  if (channel.empty()) {
    state.SkipWithError("the catalogue has no such channel");
    return;
  }
  const std::uint64_t expected = state.range(0) == 0 ? 1 : 3;
  for (auto _ : state) {
    const auto status = lumidor::KLPurchaseManager::sharedInstance().purchaseStatusForContentId(channel);
    if (status != expected) {
      std::fprintf(stderr, "channel %s: status %llu, not %llu\n", channel.c_str(),
                   static_cast<unsigned long long>(status), static_cast<unsigned long long>(expected));
      state.SkipWithError("unexpected status");
      break;
    }
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_PurchaseStatusOfAChannel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)
    ->Repetitions(lumidor::bench::kGoalRepetitions)->ReportAggregatesOnly(true);

void BM_ProductsOfAChannel(benchmark::State& state) {
  const auto& fixture = warm().fixture;
  if (fixture.lineUpChannel.empty()) {
    state.SkipWithError("the catalogue has no channel of a held free product");
    return;
  }
  const std::int64_t channel = std::stoll(fixture.lineUpChannel);
  for (auto _ : state) {
    auto products = lumidor::KOLSdk::sharedInstance().store()->productsForChannelId(channel);
    if (products.empty()) {
      state.SkipWithError("no product sells the channel");
      break;
    }
    benchmark::DoNotOptimize(products);
  }
}
BENCHMARK(BM_ProductsOfAChannel)->Unit(benchmark::kMicrosecond)->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true);

void BM_IsInMySubscriptions(benchmark::State& state) {
  auto& w = warm();
  if (!w.product) {
    state.SkipWithError("no product to ask about");
    return;
  }
  for (auto _ : state) {
    const bool held = lumidor::KOLSdk::sharedInstance().store()->isProductInUserSubscription(*w.product);
    if (!held) {
      state.SkipWithError("the line-up is not held");
      break;
    }
    benchmark::DoNotOptimize(held);
  }
}
BENCHMARK(BM_IsInMySubscriptions)->Unit(benchmark::kMicrosecond)->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
  // The store's console lines go to a log file, as the app sends them, so
  // the figures are not mixed with them.
  if (const char* dir = std::getenv("LUMIDOR_HOME")) {
    platform::base::LogOutput::toFile(std::string(dir) + "/bench_entitlement.log", false);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  warm();  // signed in and cached before any timing
  lumidor::bench::RatioReporter reporter(lumidor::bench::RatioReporter::Clock::Real);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto timeOf = [&reporter](const std::string& name) {
    for (const std::string& key : {name + "_median", name}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
    }
    return 0.0;
  };
  using lumidor::bench::reportGoal;
  using lumidor::bench::Want;
  reportGoal("purchase status of a free channel (3,000 products, 1,000 channels)",
             timeOf("BM_PurchaseStatusOfAChannel/0"), Want::Below, 50, " us");
  reportGoal("purchase status of a channel to buy", timeOf("BM_PurchaseStatusOfAChannel/1"), Want::Below, 50, " us");
  reportGoal("products selling a channel", timeOf("BM_ProductsOfAChannel"), Want::Below, 50, " us");
  reportGoal("is a product in my subscriptions", timeOf("BM_IsInMySubscriptions"), Want::Below, 50, " us");
  benchmark::Shutdown();
  return 0;
}
