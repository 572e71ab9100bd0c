// The entitlement questions a zap asks, from warm caches, for a catalogue of
// 3,000 store products and 1,000 channels: the purchase status of a
// channel, the products selling a channel (through a new store of the
// older facade, as every caller gets one), and whether a product is in the
// held subscriptions. Goal: each under 50 us.
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "channeldata/KOLSdk.h"
#include "core/KLConfigurationManager.h"
#include "middleware/KLOAuth.h"
#include "middleware/KLProduct.h"
#include "middleware/KLUser.h"
#include "middleware/KLUserManager.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Middleware.h"
#include "sim/StoreCatalogue.h"
#include "store/KLPurchaseManager.h"
#include "store/KOLStore.h"

namespace {

using platform::base::Any;

constexpr int kChannels = 1000;
constexpr std::size_t kProducts = 3000;
// A channel of the free line-up, one sold by a priced product of a held
// subscription (status 3), and one sold by nothing.
const std::string kLineUpChannel = "700";
const std::string kPricedChannel = "103";

struct Warm {
  lumidor::sim::Middleware sim;
  std::shared_ptr<lumidor::KLProduct> product;

  Warm() {
    lumidor::sim::ChannelCatalogue::setSharedChannelCount(kChannels);
    const int port = sim.start();
    auto& store = lumidor::sim::storeCatalogue(sim);
    if (store.productCount() < kProducts) store.addGeneratedProducts(kProducts - store.productCount());
    lumidor::KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port), "");
    auto access = sim.signIn(1001);
    auto user = std::make_shared<lumidor::KLUser>(Any(1001), Any(1));
    user->setAccessToken(std::make_shared<lumidor::KLOAuthToken>(access.key, access.secret));
    lumidor::KLUserManager::sharedInstance().activateUser(user);
    // One round of every question fills the caches.
    lumidor::KLPurchaseManager::sharedInstance().purchaseStatusForContentId(kPricedChannel);
    auto sellers = lumidor::KOLSdk::sharedInstance().store()->productsForChannelId(std::stoll(kLineUpChannel));
    if (!sellers.empty()) product = sellers.front();
  }
};

Warm& warm() {
  static Warm* instance = new Warm();
  return *instance;
}

void BM_PurchaseStatusOfAChannel(benchmark::State& state) {
  warm();
  const std::string& channel = state.range(0) == 0 ? kLineUpChannel : kPricedChannel;
  const std::uint64_t expected = state.range(0) == 0 ? 1 : 3;
  for (auto _ : state) {
    const auto status = lumidor::KLPurchaseManager::sharedInstance().purchaseStatusForContentId(channel);
    if (status != expected) {
      state.SkipWithError("unexpected status");
      break;
    }
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_PurchaseStatusOfAChannel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)
    ->Repetitions(lumidor::bench::kGoalRepetitions)->ReportAggregatesOnly(true);

void BM_ProductsOfAChannel(benchmark::State& state) {
  warm();
  const std::int64_t channel = std::stoll(kLineUpChannel);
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
