// A zap: from the request to play a channel to the native player asked to
// play its signed address, with warm caches (channel list, guide, purchase
// lists, the app's HTTP cache with the lifetimes a real middleware gives),
// against the simulated middleware over loopback. A signature in
// force is used again, as the app does (one that expired at once would
// leave the player the stored address), so the figure is the app's share:
// the rights (store, guide), the resources and the player; the bare
// signing request alone is measured beside it, the two taken in turn.
// Goals: a zap under 50 ms, and at most 1.5 times the bare request.
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "InTurn.h"

#include <cstdio>
#include <memory>
#include <string>

#include "channeldata/KLChannelManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/signin/KLOAuth.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/LogOutput.h"
#include "platform/dispatch/RunLoop.h"
#include "playback/KLMediaPlayerManager.h"
#include "middleware/records/KLMediaResource.h"
#include "middleware/rest/KolURLProtocol.h"
#include "platform/net/URLProtocol.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Middleware.h"
#include "sim/Playback.h"

namespace {

using platform::base::Any;

lumidor::sim::Middleware::Options deployed() {
  lumidor::sim::Middleware::Options options;
  options.endpointCaching = true;  // as a real middleware answers
  return options;
}

struct Zapping {
  lumidor::sim::Middleware sim{deployed()};
  std::shared_ptr<lumidor::KLMediaPlayerManager> manager;
  long long channels[2] = {lumidor::sim::ChannelCatalogue::kFirstChannelId,
                           lumidor::sim::ChannelCatalogue::kFirstChannelId + 1};

  Zapping() {
    platform::base::LogOutput::discard();
    lumidor::sim::ChannelCatalogue::setSharedChannelCount(40);
    // Warm caches as the app has them: the stored answers of its own HTTP
    // cache, a guide day kept for its lifetime.
    platform::net::URLProtocol::registerClass(lumidor::KolURLProtocol::protocolClass());
    sim.setMaxAge("EPG_LIST_URL", 3600);
    const int port = sim.start();
    lumidor::KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port), "");
    auto access = sim.signIn(1001);
    auto user = std::make_shared<lumidor::KLUser>(Any(1001), Any(1));
    user->setAccessToken(std::make_shared<lumidor::KLOAuthToken>(access.key, access.secret));
    lumidor::KLUserManager::sharedInstance().activateUser(user);
    manager = lumidor::KLMediaPlayerManager::make();
    // Warm: the first zaps fill the caches.
    for (int i = 0; i < 4; ++i) zap(channels[i % 2]);
  }
  bool zap(long long channel) {
    const std::string before = manager->mediaPlayer() ? manager->mediaPlayer()->url() : std::string();
    manager->playWithContentId(Any(channel), 1, "", "");
    const std::string wanted = "/streams/live/" + std::to_string(channel) + "/playlist.m3u8?token=";
    return platform::dispatch::runMainUntil(
        [&] {
          const std::string url = manager->mediaPlayer() ? manager->mediaPlayer()->url() : std::string();
          return url != before && url.find(wanted) != std::string::npos;
        },
        10.0);
  }
};

Zapping& zapping() {
  static Zapping* instance = new Zapping();
  return *instance;
}

// Always to the other channel: a zap starts where the one before ended.
bool zapOnce() {
  auto& z = zapping();
  const std::string playing = z.manager->mediaPlayer() ? z.manager->mediaPlayer()->url() : std::string();
  const bool onFirst = playing.find("/streams/live/" + std::to_string(z.channels[0]) + "/") != std::string::npos;
  return z.zap(z.channels[onFirst ? 1 : 0]);
}

bool bareSigningRequest() {
  static const auto resource = [] {
    auto made = std::make_shared<lumidor::KLMediaResource>();
    made->setSrc(zapping().sim.baseUrl() + "/streams/live/101/index.m3u8");
    return made;
  }();
  return static_cast<bool>(lumidor::KLRestAPIManager::sharedInstance().requestTokenizationMediaResource(resource));
}

constexpr int kRounds = 300;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zapping();
  // Taken in turn, round after round: timed one after the other, each met
  // another share of a busy machine's cores.
  const auto times = lumidor::bench::timeInTurn(zapOnce, bareSigningRequest, kRounds, 20);
  const double zap = times.first / 1000.0, bare = times.second / 1000.0;
  std::printf("zap %.2f ms, bare signing request %.2f ms (medians of %d rounds taken in turn)\n", zap, bare,
              times.rounds);
  lumidor::bench::reportGoal("zap: request to signed address asked to play", zap, lumidor::bench::Want::Below, 50, " ms");
  lumidor::bench::reportGoal("zap / bare signing request", times.ratio(), lumidor::bench::Want::AtMost, 1.5);
  benchmark::Shutdown();
  return 0;
}
