// The newer road's channel list for 1,000 channels in 20 categories:
//  - from warm entities: ChannelsApi::channelsForCategories while the stored
//    list is fresh, against a plain copy of the same 1,000 channel records;
//  - from the middleware: the whole load (hidden channels, channel list and
//    changes fetched, parsed, built into entities and stored), against the
//    same three bodies fetched with bare libcurl and parsed bare, the two
//    taken in turn.
// Goals: 2 or less for each ratio.
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "InTurn.h"
#include "RatioReporter.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KOLCoreDataStack.h"
#include "middleware/signin/KLOAuth.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/ChannelsApi.h"
#include "pipeline/NetworkController.h"
#include "pipeline/Product.h"
#include "pipeline/RequestOperation.h"
#include "pipeline/Subscription.h"
#include "platform/base/Console.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Exit.h"
#include "platform/dispatch/RunLoop.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Middleware.h"

namespace {

using namespace lumidor;
using platform::base::Any;

constexpr int kChannels = 1000;
constexpr int kCategories = 20;

template <class R>
std::shared_ptr<R> record(const std::string& text) {
  auto out = std::make_shared<R>();
  out->parse(*JSON::parse(text));
  return out;
}

// Products and subscriptions as their stores would answer them: one live
// product of a public subscription selling every channel.
struct Products : ProductsStoreProtocol {
  ProductList products;
  // The channel list asks only for its products with their lifetime.
  void fetchProducts(std::function<void(Result<ProductList>)>) const override {}
  void fetchMostPurchasedProducts(std::function<void(Result<ProductList>)>) const override {}
  void fetchProductsWithExpiration(std::function<void(Result<ResourceResponse<ProductList>>)> done) const override {
    platform::dispatch::global()->async([this, done] { done(Result<ResourceResponse<ProductList>>::success({products, 600})); });
  }
};
struct Subscriptions : SubscriptionsStoreProtocol {
  SubscriptionList subscriptions;
  void fetchSubscriptionsWithExpiration(
      std::function<void(Result<ResourceResponse<SubscriptionList>>)> done) const override {
    platform::dispatch::global()->async(
        [this, done] { done(Result<ResourceResponse<SubscriptionList>>::success({subscriptions, 600})); });
  }
};

// The catalogue is sized before the middleware first reads it.
sim::Middleware::Options withChannels(int count) {
  sim::ChannelCatalogue::setSharedChannelCount(count);
  return {};
}

struct Setup {
  sim::Middleware sim{withChannels(kChannels)};
  int port = 0;
  std::map<std::string, std::string> bodies;  // bench path → the body the signed request got
  std::shared_ptr<NetworkController> controller = std::make_shared<NetworkController>();
  KOLCoreDataStack stack;
  std::shared_ptr<Products> products = std::make_shared<Products>();
  std::shared_ptr<Subscriptions> subscriptions = std::make_shared<Subscriptions>();
  ChannelCategories categories;
  ChannelResponseDataList records;

  Setup() {
    const auto& all = sim::ChannelCatalogue::shared().channels();
    // The newer road asks for one page of 500; the middleware of this
    // benchmark answers the whole line-up to it.
    const std::string server = "http://127.0.0.1";
    sim.addFault("GET", "CHANNELS_LIST_URL",
                 sim::Fault::withStatus(200, sim::Catalogue::publicView(nlohmann::json{{"list", all}}, server).dump(),
                                        "application/json")
                     .withHeader("Cache-Control", "max-age=900")
                     .everyTime());
    for (const char* path : {"/bench/hidden", "/bench/channels", "/bench/changes"}) {
      sim.addRoute("GET", path, [this, path = std::string(path)](const sim::Request&) {
        // The very bytes, made once, as the store's answers are.
        return sim::Response::text(bodies.at(path), "application/json");
      }, sim::RouteOptions{sim::Auth::None, false});
    }
    port = sim.start();
    KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port), "");
    auto access = sim.signIn(1001);
    auto user = std::make_shared<KLUser>(Any(1001), Any(1));
    user->setAccessToken(std::make_shared<KLOAuthToken>(access.key, access.secret));
    KLUserManager::sharedInstance().activateUser(user);

    bodies["/bench/hidden"] = signedBody(NetworkRequest::Resource::channelsHidden("1001"));
    bodies["/bench/channels"] = signedBody(NetworkRequest::Resource::channels());
    bodies["/bench/changes"] = signedBody(NetworkRequest::Resource::channelsChanges());
    // From here on the middleware answers the store the same bytes as the
    // bare side, made once, each dating the list, so it is stored.
    for (auto [route, path, maxAge] : {std::tuple{"USER_PARENTAL_HIDDEN_CHANNELS_URL/{profileId}", "/bench/hidden", 3600},
                                       std::tuple{"USER_CHANNELS_LIST_URL", "/bench/changes", 300}}) {
      sim.addFault("GET", route,
                   sim::Fault::withStatus(200, bodies[path], "application/json")
                       .withHeader("Cache-Control", "max-age=" + std::to_string(maxAge))
                       .everyTime());
    }
    records = *ChannelResponseData::mapResponse(
        platform::net::Data(bodies["/bench/channels"].begin(), bodies["/bench/channels"].end()));

    std::string items;
    for (const auto& channel : records) items += (items.empty() ? "" : ",") + std::string("{\"id\":\"") + std::to_string(channel->id) + "\"}";
    products->products = {record<Product>(R"({"id":"live","type":"live","items":[)" + items +
                                          R"(],"purchaseInfo":[{"subscriptionId":"1"}]})")};
    subscriptions->subscriptions = {record<Subscription>(R"({"id":"1","isActive":true})")};
    for (int c = 0; c < kCategories; ++c) {
      std::string ids;
      for (int i = c; i < static_cast<int>(records.size()); i += kCategories) {
        ids += (ids.empty() ? "" : ",") + std::to_string(records[i]->id);
      }
      categories.push_back(record<ChannelCategory>("{\"id\":" + std::to_string(c) + ",\"channelIds\":[" + ids + "]}"));
    }
  }

  std::string signedBody(NetworkRequest::Resource resource) {
    auto operation = RequestOperation::initWithRequest(*NetworkRequest(std::move(resource)).urlRequest());
    auto body = std::make_shared<std::string>();
    operation->setOnFinished([body](Result<Response> result) {
      if (result.isSuccess()) body->assign(result.value().data.begin(), result.value().data.end());
    });
    controller->addOperations({operation});
    platform::dispatch::runMainUntil([&] { return operation->isFinished(); }, 30);
    return *body;
  }

  std::shared_ptr<ChannelsDataProvider> provider() {
    auto collector = ChannelsNetworkDataCollector::initWithStores(
        std::make_shared<ChannelsStore>(controller, KolvaneSdk::UserData{"1001", "1", "bench", Any(18), "en"}),
        products, subscriptions);
    return std::make_shared<ChannelsDataProvider>(std::make_shared<CachedDataStore<Channel>>(stack.context()),
                                                  collector);
  }
};

Setup& setup() {
  static Setup* instance = new Setup();
  return *instance;
}

std::optional<std::size_t> load(const std::shared_ptr<ChannelsDataProvider>& provider) {
  std::optional<std::size_t> count;
  bool done = false;
  provider->loadChannels([&](std::optional<ChannelsDataProvider::Channels> channels) {
    if (channels) count = channels->size();
    done = true;
  });
  platform::dispatch::runMainUntil([&] { return done; }, 60);
  return count;
}

void BM_ChannelsForCategoriesFromWarmEntities(benchmark::State& state) {
  auto& s = setup();
  ChannelsApi api(s.provider(), std::make_shared<ChannelsCategories>(s.controller));
  // Warm: the list is stored and fresh, and has been read once.
  CachedDataStore<Channel>(s.stack.context()).setExpiration(4e9);
  for (auto _ : state) {
    std::optional<std::size_t> count;
    api.channelsForCategories(s.categories, [&](ChannelsApi::ChannelsResult result) {
      count = result.isSuccess() ? result.value().size() : 0;
    });
    platform::dispatch::runMainUntil([&] { return count.has_value(); }, 60);
    if (!count || *count == 0) {
      state.SkipWithError("no channels");
      break;
    }
  }
}

void BM_PlainCopyOfTheRecords(benchmark::State& state) {
  const auto& records = setup().records;
  for (auto _ : state) {
    ChannelResponseDataList copy;
    copy.reserve(records.size());
    for (const auto& channel : records) copy.push_back(std::make_shared<ChannelResponseData>(*channel));
    benchmark::DoNotOptimize(copy);
  }
}

// What the step before set going (the answers stored in the HTTP cache
// after a load) ends first, untimed: in turn it would otherwise be timed
// in the other side's step.
void settle() { platform::dispatch::waitForWorkers(30); }

// The whole load once the stored list has expired (marked so untimed).
double channelsFromTheMiddleware() {
  auto& s = setup();
  CachedDataStore<Channel>(s.stack.context()).setExpiration(0);
  settle();
  const auto start = std::chrono::steady_clock::now();
  const auto count = load(s.provider());
  const double took = lumidor::bench::microsecondsSince(start);
  return count && *count == s.records.size() ? took : -1;
}

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

bool bareFetchAndParse() {
  static const std::string base = "http://127.0.0.1:" + std::to_string(setup().port);
  std::size_t elements = 0;
  for (const char* path : {"/bench/hidden", "/bench/channels", "/bench/changes"}) {
    CURL* curl = curl_easy_init();
    std::string body;
    const std::string url = base + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    const auto json = nlohmann::json::parse(body, nullptr, false);
    elements += json.contains("list") ? json["list"].size() : 0;
  }
  benchmark::DoNotOptimize(elements);
  return elements > 0;
}

double timedBareFetchAndParse() {
  settle();
  const auto start = std::chrono::steady_clock::now();
  return bareFetchAndParse() ? lumidor::bench::microsecondsSince(start) : -1;
}

constexpr int kMiddlewareRounds = 30;

#define GOAL_BENCHMARK(name)                                                                                       \
  BENCHMARK(name)->UseRealTime()->Repetitions(lumidor::bench::kGoalRepetitions)->ReportAggregatesOnly(true)->Unit( \
      benchmark::kMillisecond)
GOAL_BENCHMARK(BM_ChannelsForCategoriesFromWarmEntities);
GOAL_BENCHMARK(BM_PlainCopyOfTheRecords);

}  // namespace

int main(int argc, char** argv) {
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
  platform::base::Console::setSink([](std::string_view) {});  // the road's diagnostic lines
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  setup();
  load(setup().provider());  // the entities stored once before any timing
  lumidor::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto timeOf = [&reporter](const std::string& name) {
    for (const std::string& key : {name + "_median", name, name + "/real_time_median", name + "/real_time"}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
    }
    return 0.0;
  };
  const double warm = timeOf("BM_ChannelsForCategoriesFromWarmEntities"), copy = timeOf("BM_PlainCopyOfTheRecords");
  std::printf("channels for 20 categories from warm entities %.2f ms, plain copy of 1,000 records %.2f ms\n", warm, copy);
  // Taken in turn, round after round: timed one after the other, each side
  // met another share of a busy machine's cores.
  const auto fromMiddleware =
      lumidor::bench::timeStepsInTurn(channelsFromTheMiddleware, timedBareFetchAndParse, kMiddlewareRounds, 2);
  std::printf("channel list from the middleware %.2f ms, bare fetch and parse %.2f ms (medians of %d rounds in turn)\n",
              fromMiddleware.first / 1000, fromMiddleware.second / 1000, fromMiddleware.rounds);
  lumidor::bench::reportGoal("channelsForCategories, warm entities / plain copy of the records",
                             copy > 0 ? warm / copy : 0, lumidor::bench::Want::AtMost, 2);
  lumidor::bench::reportGoal("channel list from the middleware / bare fetch and parse", fromMiddleware.ratio(),
                             lumidor::bench::Want::AtMost, 2);
  benchmark::Shutdown();
  return 0;
}
