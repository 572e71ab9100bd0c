// A film category of 3,000 products paged to its end through the film
// browse screen on a tablet, against the simulated middleware in-process:
// from picking the category in "Choose" (the visible list not cached, so it
// is fetched with its content media and infos) through a drag to the grid's
// end after every page of 20 until the store says there is no more. Against
// the bare paged requests of the same category: each page of 20 products,
// the content media of its items and the content infos they name, fetched
// with libcurl one after another and parsed. Goal: 2 times the bare work or
// less.
//
// The bench's own routes on its own middleware serve the catalogue (the
// default catalogue holds a few hundred films): the store categories with
// the large one, the visible products, content media and infos, and the
// unsigned category pages for the bare work.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DemoHousehold.h"
#include "Goal.h"
#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "middleware/records/KLStoreCategory.h"
#include "films/KLVODBrowseViewController.h"
#include "films/KLVodBrowseCategoryCollectionViewCell.h"
#include "middleware/records/KOLResourcePagination.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/LogOutput.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "sim/Http.h"
#include "sim/Middleware.h"

namespace {

using nlohmann::json;
using namespace platform::ui;
// A multiple of the page size: 3,000 / 20 gives 150 full pages, so no page of the category is a
// short one.
constexpr int kProducts = 3000;
// Used on both sides: the bare requests ask for this many, and pageToEnd() waits for exactly this
// many films as the first page, so it has to match the size the screen asks for.
constexpr int kPageSize = 20;
const char* const kCategory = "cat-bench";

// The three id builders give each record ids that do not meet: film 7 is "pg-bench-7", its media
// "700007", its info "900007". None holds a comma or a character that needs escaping, so they can
// be joined into a query as they are.
std::string groupId(int i) { return "pg-bench-" + std::to_string(i); }
std::string mediaId(int i) { return std::to_string(700000 + i); }
std::string infoId(int i) { return std::to_string(900000 + i); }

// The head of a chain of three records: product i names one item, media i, which names info i.
// bare() reads items[0] of each product, so the list must not be empty.
json product(int i) {
  return {{"id", groupId(i)},
          {"title", "Film " + std::to_string(i)},
          {"type", "on-demand"},
          {"items", json::array({{{"id", mediaId(i)}, {"type", "on-demand"}}})},
          {"purchaseInfo", json::array({{{"subscriptionId", "sub-basic"},
                                         {"clientPurchaseEnabled", true},
                                         {"offerVersion", "1"},
                                         {"priceList", json::array({{{"id", "pr" + std::to_string(i)},
                                                                     {"price", {{"value", 1.99}, {"symbol", "EUR"}, {"type", "currency"}}},
                                                                     {"billingType", "oneTime"},
                                                                     {"rentalPeriodUnit", "hour"},
                                                                     {"rentalPeriodValue", 48}}})}}})},
          {"purchasePeriod", {{"from", 1577836800000LL}, {"to", 4102444800000LL}}},
          {"consumptionPeriod", {{"from", 1577836800000LL}, {"to", 4102444800000LL}}},
          {"ageRating", 0}};
}

// The middle of the chain: contentInfoId is the only way from a media to its info. Odd films are
// "hd" and even ones "sd".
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

// The end of the chain; its id must equal the contentInfoId of the media with the same number, or
// the lookup by id finds nothing.
json info(int i) {
  return {{"id", infoId(i)},
          {"title", "Film " + std::to_string(i)},
          {"ageRating", 0},
          {"details", {{"director", "Someone"}, {"genres", "drama,comedy"}, {"description", "A film."}}}};
}

// Cuts at commas: "a,b" gives two ids, empty text gives none, a comma at the end adds nothing, and
// two commas in a row give an empty id between them.
std::vector<std::string> splitIds(const std::string& text) {
  std::vector<std::string> ids;
  size_t start = 0;
  while (start < text.size()) {
    size_t comma = text.find(',', start);
    // The last id has no comma after it. Taking the end of the text in its place moves start past
    // the size, which ends the loop.
    if (comma == std::string::npos) comma = text.size();
    ids.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return ids;
}

// The reverse of splitIds(): the comma goes in only once there is text before it. A page of 20
// six-digit ids makes 139 characters.
std::string joined(const std::vector<std::string>& ids) {
  std::string text;
  for (const auto& id : ids) text += (text.empty() ? "" : ",") + id;
  return text;
}

// libcurl calls this once for each piece of a body as it arrives, so it appends. It has to return
// the number of bytes it took; any other number makes libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Holds the catalogue, the server that serves it and the screen under test. The route handlers
// capture `this`, so the object must stay at one address for as long as the server may answer.
struct FilmsBench {
  lumidor::sim::Middleware sim;
  int port = 0;
  json products = json::array();
  // Both bodies are written out as text once in the constructor, so a timed request for them does
  // not pay for building JSON from 3,000 products.
  std::string visible, categories;
  std::map<std::string, json> mediaById, infoById;
  // One window serves all passes, while open() replaces the screen and the category found in its
  // menu.
  std::shared_ptr<Window> window;
  std::shared_ptr<lumidor::KLVODBrowseViewController> screen;
  std::shared_ptr<lumidor::KLStoreCategory> category;
  std::size_t drags = 0;
  double firstPageMs = 0;  // of the last pass: the visible list's load and the first page

  // Answers in the order of the ids asked. An unknown id is left out without an error, so a gap
  // shows only as a shorter list, which the counts at the end of a pass catch.
  lumidor::sim::Response listOf(const std::map<std::string, json>& records, const std::string& ids) {
    json list = json::array();
    for (const auto& id : splitIds(ids)) {
      if (auto it = records.find(id); it != records.end()) list.push_back(it->second);
    }
    return lumidor::sim::Response::json({{"list", std::move(list)}});
  }

  FilmsBench() {
    lumidor::bench::quietTablet();
    json ids = json::array();
    for (int i = 0; i < kProducts; ++i) {
      products.push_back(product(i));
      ids.push_back(groupId(i));
      mediaById[mediaId(i)] = media(i);
      infoById[infoId(i)] = info(i);
    }
    visible = json{{"list", products}, {"nextPageLink", "null"}}.dump();
    // Two levels: a parent that is no leaf, and under it the leaf category, which names all 3,000
    // product ids.
    categories = json{{"list", json::array({{{"id", "cat-genres"}, {"parentId", nullptr}, {"title", "Genres"},
                                              {"tag", nullptr}, {"type", "vod"}, {"ageRating", 0}, {"isLeaf", false}},
                                             {{"id", kCategory}, {"parentId", "cat-genres"}, {"title", "Everything"},
                                              {"tag", nullptr}, {"type", "vod"}, {"ageRating", 0}, {"isLeaf", true},
                                              {"purchaseGroupsIds", ids}}})}}
                     .dump();
    using lumidor::sim::Request;
    using lumidor::sim::Response;
    const lumidor::sim::RouteOptions signedRoute{lumidor::sim::Auth::AccessToken, true};
    // The handlers read the members when a request comes. Nothing in this struct changes those
    // members after the constructor, so the handlers take no lock.
    sim.addRoute("GET", "/bench/{regionId}/categories", [this](const Request&) { return Response::text(categories, "application/json"); },
                 signedRoute);
    sim.addRoute("GET", "/bench/{regionId}/visible", [this](const Request&) { return Response::text(visible, "application/json"); },
                 signedRoute);
    sim.addRoute("GET", "/bench/{regionId}/media", [this](const Request& r) { return listOf(mediaById, r.param("content_media_id_list")); },
                 signedRoute);
    sim.addRoute("GET", "/bench/{regionId}/info", [this](const Request& r) { return listOf(infoById, r.param("content_info_id_list")); },
                 signedRoute);
    // The bare work's routes: the category's pages, and the records of a
    // page's items, unsigned.
    const lumidor::sim::RouteOptions openRoute{lumidor::sim::Auth::None, false};
    // The category id in the query is not looked at: the whole catalogue is the category. atoi
    // gives 0 for text that is no number, so the caller has to send both page and page_size.
    sim.addRoute("GET", "/bare/category", [this](const Request& r) {
      return Response::json(lumidor::sim::pageOf(products, std::atoi(r.param("page").c_str()), std::atoi(r.param("page_size").c_str()),
                                                 "/bare/category?purchase_category_id=" + std::string(kCategory)));
    }, openRoute);
    // The same lookup as the signed routes, so both sides get the same records for the same ids.
    sim.addRoute("GET", "/bare/media", [this](const Request& r) { return listOf(mediaById, r.param("content_media_id_list")); }, openRoute);
    sim.addRoute("GET", "/bare/info", [this](const Request& r) { return listOf(infoById, r.param("content_info_id_list")); }, openRoute);
    port = lumidor::bench::signInDemoHousehold(sim);
    auto& configuration = lumidor::KLConfigurationManager::sharedInstance();
    // Points the app's four addresses at the routes above. Each path must match its route exactly,
    // the {regionId} placeholder included, or the app's requests miss the bench's catalogue.
    configuration.parseAndUpdateConfigData(
        platform::base::Dictionary{{"local.STORE_CATEGORIES_URL", "/bench/{regionId}/categories"},
                                   {"local.STORE_PRODUCTS_VISIBLE_URL", "/bench/{regionId}/visible"},
                                   {"local.CONTENT_MEDIA_URL", "/bench/{regionId}/media"},
                                   {"local.CONTENT_INFO_URL", "/bench/{regionId}/info"}},
        true);

    lumidor::KLVODBrowseViewController::registerScreen();
    window = std::make_shared<Window>(Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
  }

  // A new screen, open: the bar built from the categories and the visible
  // list, the first entry's films asked for and the loader gone.
  bool open() {
    screen = std::make_shared<lumidor::KLVODBrowseViewController>();
    window->setRootViewController(screen);
    const bool opened = platform::dispatch::runMainUntil(
        [this] {
          return findCategory() && !screen->categoryTree().empty() && screen->currentCategory() &&
                 !platform::components::ProgressOverlay::sharedView()->superview();
        },
        60);
    if (!opened) std::fprintf(stderr, "the screen's bar has no category %s\n", kCategory);
    // Looked up again because the wait keeps no result. It is null when the wait ran out, which
    // pageToEnd() checks before using it.
    category = findCategory();
    UIDriver(window).settle();
    return opened;
  }

  // Returns the menu's own object, not a copy, since pageToEnd() later compares it with
  // currentCategory() by pointer. A category without an id never equals the one sought.
  std::shared_ptr<lumidor::KLStoreCategory> findCategory() const {
    for (const auto& c : screen->menuCategories()) {
      if (c && c->storeCategoryId() == std::optional<std::string>(kCategory)) return c;
    }
    return nullptr;
  }

  // Lays the pages out first so that the visible cells are current, then takes the first one of
  // the film page's type; null when none is visible. During a scroll two pages may be visible, so
  // callers let it settle first.
  std::shared_ptr<lumidor::KLVodBrowseCategoryCollectionViewCell> page() const {
    screen->categoriesCollectionView()->layoutIfNeeded();
    for (const auto& cell : screen->categoriesCollectionView()->visibleCells()) {
      if (auto page = std::dynamic_pointer_cast<lumidor::KLVodBrowseCategoryCollectionViewCell>(cell)) return page;
    }
    return nullptr;
  }

  // Picks the category with nothing of it held (its page book empty, the
  // visible list not cached) and drags its grid to the end until the last
  // page has come; the milliseconds it took, 0 when it did not get there.
  double pageToEnd() {
    if (!open() || !category) {
      std::fprintf(stderr, "no category %s in the bar\n", kCategory);
      return 0;
    }
    // open() has already asked for the first entry's films, which may be this category's. Its
    // records are dropped and the "more" flag is set again; with the flag false the drag loop
    // below would not run.
    category->pagination()->resetResources();
    category->pagination()->setHasMoreRecords(true);
    // Opening the screen fetched the visible list. Left in the cache, it would spare the timed
    // part the fetch it is meant to include.
    lumidor::KLCacheManager::sharedInstance().removeObjectForKey(lumidor::KolvaneSdk::kVisibleProductsCacheKey);
    UIDriver driver(window);
    drags = 0;
    // Opening and clearing are done before the clock starts; the settling, the layout and the
    // drags after it are all counted.
    const auto start = std::chrono::steady_clock::now();
    // Calls the drop-down's own handler, so picking the entry involves no simulated touch.
    screen->subMenuScrollView()->didSelectCategoryFromDropdown(category);
    // The size is compared for equality: a first load of more than 20 films would never satisfy
    // this and the pass would end as failed.
    if (!platform::dispatch::runMainUntil(
            [&] { return screen->currentCategory() == category && screen->currentCategoryData().size() == kPageSize; }, 60)) {
      std::fprintf(stderr, "no first page: %zu shown\n", screen->currentCategoryData().size());
      return 0;
    }
    firstPageMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    driver.settle();  // the pages' scroll to the picked entry ends
    auto grid = page();
    if (!grid) return 0;
    while (category->pagination()->hasMoreRecords()) {
      // Read before the drag, so that a page arriving while the drag still runs counts as growth.
      const std::size_t held = grid->contentItems().size();
      // Touches reach the grid once the loading overlay has left.
      if (!platform::dispatch::runMainUntil([] { return !platform::components::ProgressOverlay::sharedView()->superview(); }, 30)) {
        return 0;
      }
      auto view = grid->collectionView();
      view->layoutIfNeeded();
      // The furthest offset is the content's height less the visible height: 5,000 less 700 gives
      // 4,300. Content shorter than the view would give a negative number, hence the 0. The layout
      // above must come first, as each page makes the content taller.
      driver.dragScrollView(view, {0, std::max(0.0, view->contentSize().height - view->bounds().size.height)});
      ++drags;
      // Growth alone is not enough to wait for: the last answer may bring no films and only clear
      // the "more" flag, and the wait would then run out.
      if (!platform::dispatch::runMainUntil(
              [&] { return grid->contentItems().size() > held || !category->pagination()->hasMoreRecords(); }, 60)) {
        return 0;
      }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The time counts only if the grid and the screen both hold all 3,000 films, so a pass that
    // ended early is not taken for a fast one.
    return grid->contentItems().size() == kProducts && screen->currentCategoryData().size() == kProducts ? ms : 0;
  }

  // The bare paged requests of the category: each page, then its items'
  // content media and the content infos they name.
  double bare() {
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // One handle for all requests, which lets libcurl keep the connection open between them where
    // the server allows it.
    CURL* curl = curl_easy_init();
    auto get = [&](const std::string& url) {
      std::string body;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
      // Set anew for every request, because the body is a local of this call and its address holds
      // only until the call returns.
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
      long status = 0;
      // libcurl reports an HTTP error page as a completed transfer, so the status is checked as
      // well.
      if (curl_easy_perform(curl) != CURLE_OK || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
          status != 200) {
        return json();
      }
      // With exceptions turned off, a body that does not parse gives a discarded value, which
      // is_object() rejects just as it does the null returned above.
      return json::parse(body, nullptr, false);
    };
    std::size_t got = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int number = 1;; ++number) {
      const json page = get(base + "/bare/category?purchase_category_id=" + kCategory + "&page=" + std::to_string(number) +
                            "&page_size=" + std::to_string(kPageSize));
      // The type tests run first, so a failed request ends the loop before its list is looked at.
      // An empty list is the ordinary end here, as the 150th page is still full.
      if (!page.is_object() || !page["list"].is_array() || page["list"].empty()) break;
      std::vector<std::string> mediaIds;
      for (const auto& p : page["list"]) mediaIds.push_back(p["items"][0]["id"].get<std::string>());
      const json media = get(base + "/bare/media?content_media_id_list=" + joined(mediaIds));
      // The info ids are known only from the media records, so this request cannot start before
      // the previous one has been answered.
      std::vector<std::string> infoIds;
      for (const auto& m : media["list"]) infoIds.push_back(m["contentInfoId"].get<std::string>());
      const json infos = get(base + "/bare/info?content_info_id_list=" + joined(infoIds));
      // Counts the last records of the chain: a product, media or info missing at any step leaves
      // the total below 3,000 and the result 0.
      got += infos["list"].size();
      if (page["list"].size() < static_cast<std::size_t>(kPageSize)) break;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    curl_easy_cleanup(curl);
    return got == kProducts ? ms : 0;
  }
};

// Made at the first call and never deleted, so the handlers' `this` stays valid to the end of the
// process and no destructor runs at exit.
FilmsBench& bench() {
  static auto* b = new FilmsBench;
  return *b;
}

}  // namespace

int main(int argc, char** argv) {
  lumidor::bench::useOwnHome();
  // The library only handles the command line here: no benchmark is registered in this file, and
  // the passes below are timed by hand.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Done before bench() starts the middleware, since libcurl wants its global set-up made before
  // other threads may use it.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  auto& b = bench();
  std::vector<double> screen, bare;
  // Each round runs the screen and then the bare requests, so a slow spell of the machine tends to
  // fall on both sides.
  for (int i = 0; i < lumidor::bench::kGoalRepetitions; ++i) {
    screen.push_back(b.pageToEnd());
    if (screen.back() <= 0) break;
    bare.push_back(b.bare());
  }
  const double screenMs = lumidor::bench::median(screen), bareMs = lumidor::bench::median(bare);
  std::printf("3,000 films paged to the end through the screen %.0f ms (the first page %.0f ms, then %zu drags to the end), "
              "bare paged requests %.0f ms\n",
              screenMs, b.firstPageMs, b.drags, bareMs);
  // The ratio is that of the two medians: 1,800 ms over 1,000 ms gives 1.8, within the goal of 2.
  // Testing both sides first avoids dividing by zero and hands on 0 when a median is 0.
  lumidor::bench::reportGoal("film category of 3,000 paged to its end through the screen / bare paged requests",
                             screenMs > 0 && bareMs > 0 ? screenMs / bareMs : 0, lumidor::bench::Want::AtMost, 2);
  benchmark::Shutdown();
  return 0;
}
