// The merged channel list served from the memory cache: 1,000 channels of a
// signed-in profile read with KLChannelManager::getAllChannelsWithError,
// against a plain copy of the same 1,000-entry map measured in the same run.
// The ratio of the two is printed at the end (goal: 3 or less: the cached
// read is the copy plus a key and two cache lookups).
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/signin/KLOAuth.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "sim/Middleware.h"

namespace {

using lumidor::KLChannelManager;
using platform::base::Any;

constexpr int kChannels = 1000;

// The simulated middleware only for the sign-in; the list itself is put in
// the cache, so every read below is a cache hit.
struct SignedIn {
  lumidor::sim::Middleware sim;
  std::shared_ptr<KLChannelManager::UserChannels> channels = std::make_shared<KLChannelManager::UserChannels>();

  SignedIn() {
    const int port = sim.start();
    lumidor::KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port), "");
    auto access = sim.signIn(1001);
    auto user = std::make_shared<lumidor::KLUser>(Any(1001), Any(1));
    user->setAccessToken(std::make_shared<lumidor::KLOAuthToken>(access.key, access.secret));
    lumidor::KLUserManager::sharedInstance().activateUser(user);
    for (int i = 0; i < kChannels; ++i) {
      auto info = std::make_shared<lumidor::KLChannelInfo>();
      info->setId(Any(101 + i));
      (*channels)[101 + i] = lumidor::KLUserChannel::initWithChannelInfo(info, nullptr, nullptr);
    }
    const std::string key = KLChannelManager::cacheKeyAllChannels(lumidor::KLUserManager::sharedInstance().getRegion(),
                                                                   Any(1001));
    lumidor::KLCacheManager::sharedInstance().setObject(Any::object(channels), key, lumidor::KLCacheType::CHANNEL_LIST);
  }
};

SignedIn& signedIn() {
  static SignedIn* instance = new SignedIn();
  return *instance;
}

void BM_AllChannelsFromCache(benchmark::State& state) {
  signedIn();
  for (auto _ : state) {
    auto all = KLChannelManager::getAllChannelsWithError(nullptr);
    if (!all || all->size() != kChannels) {
      state.SkipWithError("not served from the cache");
      break;
    }
    benchmark::DoNotOptimize(all);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChannels);
}
BENCHMARK(BM_AllChannelsFromCache)->Unit(benchmark::kMicrosecond);

void BM_PlainMapCopy(benchmark::State& state) {
  const auto& channels = *signedIn().channels;
  for (auto _ : state) {
    std::optional<KLChannelManager::UserChannels> copy = channels;
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChannels);
}
BENCHMARK(BM_PlainMapCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  signedIn();  // signed in before any timing
  lumidor::bench::RatioReporter reporter(lumidor::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto timeOf = [&reporter](const std::string& name) {
    for (const std::string& key : {name + "_median", name}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
    }
    return 0.0;
  };
  const double cached = timeOf("BM_AllChannelsFromCache"), copy = timeOf("BM_PlainMapCopy");
  std::printf("all channels from the cache %.1f us, plain copy of the map %.1f us\n", cached, copy);
  lumidor::bench::reportGoal("1,000 channels from the cache / plain copy of the map", copy > 0 ? cached / copy : 0,
                             lumidor::bench::Want::AtMost, 3);
  benchmark::Shutdown();
  return 0;
}
