// The visible products of a catalogue of 3,000 products through the store:
// the chain of visible, purchased and favourite requests joined and marked,
// then each product's content media (140 ids a request), the content infos
// each media answer names (split as the store splits them, about 100 a
// request) and the purchased list again, paired and linked to the items,
// against the bare work: the same requests' bodies fetched with libcurl, one
// after another, and parsed. The bare requests go to unsigned twins of the
// routes, so they get the very bodies (not a refusal) without the signing
// the store must do. The goal is 2 times the bare work or less.
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "RatioReporter.h"
#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "middleware/signin/KLOAuth.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/NetworkController.h"
#include "pipeline/Product.h"
#include "pipeline/ProductsApi.h"
#include "platform/base/LogOutput.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "sim/Middleware.h"
#include "pipeline/ProductsManager.h"
#include "pipeline/ProductsStore.h"

namespace {

using nlohmann::json;
// Every tenth product is also purchased and every seventh a favourite, so the count checked in
// BM_BareFetchAndParse depends on this number and on those two strides.
constexpr int kProducts = 3000;

// Media ids run from 100000 to 102999 and info ids from 500000 to 502999. The ranges don't
// overlap, and the ids are plain digits that go into a query unescaped.
std::string mediaId(int i) { return std::to_string(100000 + i); }
std::string infoId(int i) { return std::to_string(500000 + i); }

// The one item carries mediaId(i), which is how a product leads to its media record. media() names
// infoId(i) in turn, so product, media and info share the same index. Change one of the three and
// the chain breaks.
json product(int i) {
  return {{"id", "p" + std::to_string(i)},
          {"title", "Film " + std::to_string(i)},
          {"type", "on-demand"},
          {"items", json::array({{{"id", mediaId(i)}, {"type", "on-demand"}}})},
          {"purchaseInfo", json::array({{{"subscriptionId", "s1"},
                                         {"clientPurchaseEnabled", true},
                                         {"offerVersion", "1"},
                                         {"priceList", json::array({{{"id", "pr" + std::to_string(i)},
                                                                     {"price", {{"value", 1.99}, {"symbol", "EUR"}, {"type", "currency"}}},
                                                                     {"billingType", "oneTime"},
                                                                     {"rentalPeriodUnit", "hour"},
                                                                     {"rentalPeriodValue", 48}}})}}})},
          {"purchasePeriod", {{"from", 1577836800000LL}, {"to", 4102444800000LL}}},
          {"consumptionPeriod", {{"from", 1577836800000LL}, {"to", 4102444800000LL}}},
          {"ageRating", i % 18}};
}

// contentInfoId is the only link from a media record to its info. The constructor relies on record
// i naming info i when it works out the bare info requests.
json media(int i) {
  return {{"id", mediaId(i)},
          {"uid", "u" + mediaId(i)},
          {"contentInfoId", infoId(i)},
          {"quality", i % 2 ? "hd" : "sd"},
          {"audios", {"sl", "en"}},
          {"subtitles", {"sl"}},
          {"mediaResources", json::array({{{"src", "http://x/" + mediaId(i) + ".m3u8"},
                                           {"protocolStack", "hls"},
                                           {"profiles", "mobile-device,tablet"}}})}};
}

json info(int i) {
  return {{"id", infoId(i)},
          {"title", "Film " + std::to_string(i)},
          {"ageRating", i % 18},
          {"details", {{"director", "Someone"}, {"genres", "drama,comedy"}, {"description", "A film."}}}};
}

// Cuts at commas: "12,34" gives "12" at start 0, then "34" at start 3, where no comma is left and
// the end of the text stands in. Empty text gives no ids, a trailing comma adds none, and two
// commas in a row give an empty id.
std::vector<std::string> splitIds(const std::string& text) {
  std::vector<std::string> ids;
  size_t start = 0;
  while (start < text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    ids.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return ids;
}

// Holds the records, the simulated server that answers from them and the list of bare requests.
// Route handlers capture this object's address and read its members on each request, so it has to
// stay where it is while the server runs. Nothing changes the records once the constructor has
// filled them.
struct Catalogue {
  lumidor::sim::Middleware sim;
  int port = 0;
  std::string visible, purchased, favourites;
  std::map<std::string, json> mediaById, infoById;
  std::vector<std::string> bareUrls;

  Catalogue() {
    json products = json::array(), bought = json::array(), liked = json::array();
    for (int i = 0; i < kProducts; ++i) {
      products.push_back(product(i));
      if (i % 10 == 0) bought.push_back(product(i));
      if (i % 7 == 0) liked.push_back("p" + std::to_string(i));
      mediaById[mediaId(i)] = media(i);
      infoById[infoId(i)] = info(i);
    }
    // The three lists are turned into text once here, and the signed and bare routes both answer
    // from the same strings. That gives both benchmarks identical bodies for these requests.
    visible = json{{"list", products}}.dump();
    purchased = json{{"list", bought}}.dump();
    favourites = liked.dump();
    using lumidor::sim::Request;
    using lumidor::sim::Response;
    // Routes under /bench ask for the access token that the sign-in below provides. The /bare
    // routes further down ask for none, so plain libcurl can fetch them.
    const lumidor::sim::RouteOptions signedRoute{lumidor::sim::Auth::AccessToken, true};
    sim.addRoute("GET", "/bench/{regionId}/visible", [this](const Request&) { return Response::text(visible, "application/json"); }, signedRoute);
    sim.addRoute("GET", "/bench/{regionId}/users/{userId}/purchased", [this](const Request&) { return Response::text(purchased, "application/json"); },
                 signedRoute);
    sim.addRoute("GET", "/bench/{regionId}/users/{userId}/favourites",
                 [this](const Request&) { return Response::text(favourites, "application/json"); }, signedRoute);
    sim.addRoute("GET", "/bench/{regionId}/media", [this](const Request& r) { return listOf(mediaById, r.param("content_media_id_list")); },
                 signedRoute);
    // The form with the id in the path answers with a "list" just as the query form does, even for
    // a single record.
    sim.addRoute("GET", "/bench/{regionId}/media/{id}", [this](const Request& r) { return listOf(mediaById, r.pathParams.at("id")); },
                 signedRoute);
    sim.addRoute("GET", "/bench/{regionId}/info", [this](const Request& r) { return listOf(infoById, r.param("content_info_id_list")); },
                 signedRoute);
    sim.addRoute("GET", "/bench/{regionId}/info/{id}", [this](const Request& r) { return listOf(infoById, r.pathParams.at("id")); },
                 signedRoute);
    const lumidor::sim::RouteOptions openRoute{lumidor::sim::Auth::None, false};
    sim.addRoute("GET", "/bare/visible", [this](const Request&) { return Response::text(visible, "application/json"); }, openRoute);
    sim.addRoute("GET", "/bare/purchased", [this](const Request&) { return Response::text(purchased, "application/json"); }, openRoute);
    sim.addRoute("GET", "/bare/favourites", [this](const Request&) { return Response::text(favourites, "application/json"); }, openRoute);
    sim.addRoute("GET", "/bare/media", [this](const Request& r) { return listOf(mediaById, r.param("content_media_id_list")); }, openRoute);
    sim.addRoute("GET", "/bare/info", [this](const Request& r) { return listOf(infoById, r.param("content_info_id_list")); }, openRoute);
    // The port is known only once the server has started, so the base address, the configuration
    // and the bare URLs all have to come after this line.
    port = sim.start();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    auto& configuration = lumidor::KLConfigurationManager::sharedInstance();
    configuration.updateServerConfig(base, "");
    // These paths have to match the signed routes registered above, placeholders included, or the
    // store's requests find no route.
    configuration.parseAndUpdateConfigData(
        platform::base::Dictionary{{"local.STORE_PRODUCTS_VISIBLE_URL", "/bench/{regionId}/visible"},
                                   {"local.PURCHASED_PRODUCTS_URL", "/bench/{regionId}/users/{userId}/purchased"},
                                   {"local.USER_FAVORITE_PRODUCTS_URL", "/bench/{regionId}/users/{userId}/favourites"},
                                   {"local.CONTENT_MEDIA_URL", "/bench/{regionId}/media"},
                                   {"local.CONTENT_INFO_URL", "/bench/{regionId}/info"}},
        true);
    // The user number 1001 appears three times: here, in the KLUser below and as the text "1001"
    // that the store benchmark passes. Keep them the same, as the token belongs to this user.
    auto access = sim.signIn(1001);
    auto user = std::make_shared<lumidor::KLUser>(platform::base::Any(1001), platform::base::Any(1));
    user->setAccessToken(std::make_shared<lumidor::KLOAuthToken>(access.key, access.secret));
    lumidor::KLUserManager::sharedInstance().activateUser(user);

    // The bare work asks what the store asks: the three lists, the media in
    // batches of 140, for each media batch the content infos its media name
    // in the store's own split, and the purchased list once more.
    bareUrls = {base + "/bare/visible", base + "/bare/purchased", base + "/bare/favourites"};
    // The comma goes in only once there is text before it, so the result is the reverse of
    // splitIds for ids that aren't empty.
    auto joined = [](const std::vector<std::string>& ids) {
      std::string text;
      for (const auto& id : ids) text += (text.empty() ? "" : ",") + id;
      return text;
    };
    // Taken from the store's own constant so that both sides batch alike. With 140 ids a request,
    // 3,000 products make 22 media requests: 21 full ones and a last one of 60.
    const int perMediaRequest = static_cast<int>(lumidor::ProductsApi::kMediaIdsPerRequest);
    for (int start = 0; start < kProducts; start += perMediaRequest) {
      // The local vector hides the function media() inside this loop, so only mediaId() and
      // infoId() can be used here.
      std::vector<std::string> media, infos;
      for (int i = start; i < std::min(kProducts, start + perMediaRequest); ++i) {
        media.push_back(mediaId(i));
        infos.push_back(infoId(i));
      }
      bareUrls.push_back(base + "/bare/media?content_media_id_list=" + joined(media));
      // The split comes from the store's own function, so a change to its batching carries over to
      // the bare work.
      for (const auto& batch : lumidor::ProductsManager::contentInfoBatches(infos, {})) {
        bareUrls.push_back(base + "/bare/info?content_info_id_list=" + joined(batch.infoIds));
      }
    }
    bareUrls.push_back(base + "/bare/purchased");
  }

  // Answers in the order asked, repeats included, and skips an id it doesn't know without an
  // error. A wrong id therefore shows up only as a short list, which the counts in the benchmarks
  // catch.
  lumidor::sim::Response listOf(const std::map<std::string, json>& records, const std::string& ids) {
    // Starts as an explicit array so that a request matching nothing answers with an empty list
    // and not null.
    json list = json::array();
    for (const auto& id : splitIds(ids)) {
      if (auto it = records.find(id); it != records.end()) list.push_back(it->second);
    }
    return lumidor::sim::Response::json({{"list", std::move(list)}});
  }
};

// Built on the first call and never destroyed, so the handlers' pointer and references to bareUrls
// stay valid to the end. Both benchmarks call this before their timed loop, which keeps the set-up
// out of the measurement.
Catalogue& catalogue() {
  static Catalogue* instance = new Catalogue();
  return *instance;
}

void BM_VisibleProductsThroughTheStore(benchmark::State& state) {
  catalogue();
  auto controller = std::make_shared<lumidor::NetworkController>();
  auto api = std::make_shared<lumidor::ProductsApi>(controller, std::nullopt, std::nullopt);
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::size_t linked = 0;
    lumidor::ProductsStore(controller).fetchVisibleProducts(
        "1001", std::vector<std::string>{}, std::nullopt, std::nullopt, std::nullopt,
        [&](lumidor::Result<lumidor::ProductList> visible) {
          // A failure still sets done, so the wait ends at once instead of running to its limit.
          // linked stays 0, and the check after the wait reports it.
          if (visible.isFailure()) {
            done = true;
            return;
          }
          api->fetchProductsWithContent(visible.value(), std::nullopt,
                                        [&](std::optional<lumidor::ProductList> products, platform::ErrorPtr) {
                                          // The count is written before done, because the wait
                                          // below returns as soon as it sees done.
                                          linked = products ? products->size() : 0;
                                          done = true;
                                        });
        });
    platform::dispatch::runMainUntil([&] { return done.load(); }, 120);
    if (linked != static_cast<std::size_t>(kProducts)) {
      // SkipWithError doesn't leave the loop by itself, so the break has to follow it.
      state.SkipWithError("not every product got its content");
      break;
    }
  }
}
// Real time is needed because much of the work is waiting for answers, which the calling thread's
// CPU time would leave out.
BENCHMARK(BM_VisibleProductsThroughTheStore)->UseRealTime()
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// libcurl may deliver one body in several pieces, so each is appended. Returning anything but the
// number of bytes received makes libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void BM_BareFetchAndParse(benchmark::State& state) {
  const auto& urls = catalogue().bareUrls;
  for (auto _ : state) {
    // One handle serves all the URLs of an iteration, which lets libcurl reuse its connection.
    // Each iteration starts again with a new handle.
    CURL* curl = curl_easy_init();
    std::size_t records = 0;
    bool answered = true;
    for (const auto& url : urls) {
      std::string body;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
      // body is a new string for each URL, so its address has to be set again every time.
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
      long status = 0;
      // libcurl reports success for an HTTP error answer too, so the status is checked separately.
      if (curl_easy_perform(curl) != CURLE_OK || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
          status != 200) {
        answered = false;
        break;
      }
      // The last argument turns exceptions off: text that doesn't parse gives a discarded value.
      // The favourites are a bare array, while the other bodies are objects holding a "list",
      // hence the two ways of counting.
      const json parsed = json::parse(body, nullptr, false);
      records += parsed.is_object() ? parsed["list"].size() : parsed.size();
    }
    // Freed before the check below, so the handle is also released when the loop breaks off.
    curl_easy_cleanup(curl);
    // Every product, its media and its content info, the purchased list twice
    // and the favourites: a refusal or a short answer is not the bare work.
    const std::size_t expected = 3 * kProducts + 2 * (kProducts / 10) + (kProducts + 6) / 7;
    // With 3,000 products that is 9,000 + 2 × 300 + 429 = 10,029 records. The 429 is 3,000 / 7
    // rounded up, since product 0 is a favourite too.
    if (!answered || records != expected) {
      state.SkipWithError("the bare requests did not get the catalogue's bodies");
      break;
    }
    benchmark::DoNotOptimize(records);
  }
}
BENCHMARK(BM_BareFetchAndParse)->UseRealTime()
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // A writable array, because mkdtemp replaces the X's in place.
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  // A LUMIDOR_HOME that is already set is kept and no folder is made. This comes before the
  // benchmarks run, and so before the first call to catalogue().
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
  if (const char* dir = std::getenv("LUMIDOR_HOME")) {
    platform::base::LogOutput::toFile(std::string(dir) + "/bench_store.log", false);
  }
  lumidor::bench::RatioReporter reporter(lumidor::bench::RatioReporter::Clock::Real);
  // On the main thread: the store's joins run on the main queue, which the
  // benchmark's wait turns.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Tries the median's names before the plain ones and gives 0 when none was recorded, for
  // instance when a filter left that benchmark out.
  auto timeOf = [&reporter](const std::string& name) {
    for (const std::string& key : {name + "/real_time_median", name + "/real_time", name + "_median", name}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
    }
    return 0.0;
  };
  const double store = timeOf("BM_VisibleProductsThroughTheStore"), bare = timeOf("BM_BareFetchAndParse");
  std::printf("3,000 visible products through the store %.1f ms, bare fetch and parse %.1f ms\n", store, bare);
  // Store time divided by bare time: 300 ms against 200 ms would give 1.5, within the goal of 2.
  // Without a bare time the ratio is passed as 0 to avoid dividing by zero.
  lumidor::bench::reportGoal("visible products of 3,000 through the store / bare fetch and parse",
                             bare > 0 ? store / bare : 0, lumidor::bench::Want::AtMost, 2);
  benchmark::Shutdown();
  return 0;
}
