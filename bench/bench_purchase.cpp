// The product details screen and a purchase made from it, on a tablet,
// against the simulated middleware in-process, the demo household signed in
// (Marko, system PIN 1234, holding the film subscription).
//
//   (a) a package of 200 films, caches warm (the screen was opened on it
//       once before): from making the screen as the route does to its first
//       complete picture drawn (title, poster, the films in the strip, the
//       options in the menu, no loader, no image still loading). Goal: under
//       200 ms besides the 0.2 s the screen waits before it hands the strip
//       and the menu their lists.
//   (b) a film bought through the purchase dialog: from the tap on Buy (the
//       row chosen, the PIN typed) to the product shown bought (the menu
//       offers Watch, no longer Buy). Against the requests that makes sent
//       bare through the middleware client: the PIN check and the purchase
//       of another film, one after the other. Goal: 2 times the bare
//       requests or less.
//
// The package is the bench's own, added to the simulated store (whose own
// package holds three films): the catalogue's first 200 films.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DemoHousehold.h"
#include "Goal.h"
#include "core/KLConfigurationManager.h"
#include "details/KLContentOptionAction.h"
#include "details/KLContentOptionsProductViewController.h"
#include "details/KLContentOptionsPurchaseMovieViewController.h"
#include "details/KLContentOptionsRecommendationView.h"
#include "details/KLContentOptionsVodActionMenu.h"
#include "details/PurchaseActionDelegate.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Product.h"
#include "pipeline/ProductsApi.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "shell/KLDismissBaseVCProtocol.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLSaveButton.h"
#include "shell/controls/KLTextFieldUnderlined.h"
#include "sim/FilmCatalogue.h"
#include "sim/Middleware.h"
#include "sim/StoreCatalogue.h"
#include "model/KLPurchasableProtocol.h"
#include "model/ProductPurchasableItemViewModelProtocol.h"

namespace {

using nlohmann::json;
using namespace platform::ui;
using platform::base::Any;
using Action = lumidor::KLContentOptionsViewControllerDelegate::Action;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPackageFilms = 200;
const char* const kPackageId = "pg-bench-package";
const char* const kPin = "1234";

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The presenter: opens nothing, keeps the buyer the screen hands over.
class Presenter : public lumidor::KLContentOptionsViewControllerDelegate {
 public:
  std::shared_ptr<lumidor::PurchaseActionDelegate> buyer;
  bool respondsToAction(Action action) const override { return action == Action::showPurchaseScreen; }
  void contentOptionActionShowPurchaseScreen(const Any&, const std::shared_ptr<lumidor::PurchaseActionDelegate>& delegate) override {
    buyer = delegate;
  }
};

class DialogCloser : public lumidor::KLDismissBaseVCProtocol {
 public:
  void dismissBaseViewController(const std::shared_ptr<ViewController>& screen) override {
    if (screen && screen->presentingViewController()) screen->dismissViewControllerAnimated(false);
  }
};

bool offers(const lumidor::KLContentOptions& options, std::uint64_t type) {
  return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o && o->type() == type; });
}

// A package of the catalogue's first 200 films, each sold by its first
// item, in the film subscription (as the store's own small package is).
json packageOf200() {
  json items = json::array();
  const auto& films = lumidor::sim::FilmCatalogue::films();
  for (std::size_t i = 0; i < kPackageFilms && i < films.size(); ++i) {
    items.push_back({{"id", films[i].media.front().id}, {"type", "on-demand"}});
  }
  return {{"id", kPackageId},
          {"tag", "package"},
          {"title", "Paket 200 filmov"},
          {"poster", "{server}/images/products/classics.png"},
          {"type", "on-demand"},
          {"items", std::move(items)},
          {"purchaseInfo", json::array({{{"subscriptionId", "sub-film"},
                                         {"clientPurchaseEnabled", true},
                                         {"offerVersion", "1"},
                                         {"priceList", json::array({{{"id", "price-bench-package"},
                                                                     {"price", {{"value", 49.99}, {"type", "currency"}, {"symbol", "EUR"}}},
                                                                     {"billingType", "one-time"},
                                                                     {"rentalPeriodUnit", "day"},
                                                                     {"rentalPeriodValue", 30}}})}}})},
          {"purchasePeriod", {{"from", 1577836800000LL}, {"to", 4102444800000LL}}},
          {"consumptionPeriod", {{"from", 1577836800000LL}, {"to", 4102444800000LL}}},
          {"ageRating", 0},
          {"rating", 4.5},
          {"isPrivate", false}};
}

struct PurchaseBench {
  lumidor::sim::Middleware sim;
  platform::render::Renderer renderer{2};
  std::shared_ptr<Window> window;
  std::shared_ptr<Presenter> presenter = std::make_shared<Presenter>();
  lumidor::ProductsApi::Products products;
  std::set<std::string> used;  // films bought (or about to be) by either side
  // The requests of the last purchase through the screen: from the tap to
  // the screen's own list saying bought, and to the menu showing it.
  std::vector<lumidor::sim::RecordedRequest> untilListed, untilShown;

  PurchaseBench() {
    lumidor::bench::quietTablet();
    // The store sells the package like its own: listed, in the film
    // subscription, bought through the same routes.
    lumidor::sim::storeCatalogue(sim).addProduct(packageOf200());
    lumidor::bench::signInDemoHousehold(sim);
    lumidor::KLContentOptionsProductViewController::registerScreen();
    lumidor::KLContentOptionsPurchaseMovieViewController::registerScreen();
    window = std::make_shared<Window>(Screen::mainScreen().bounds());
    window->makeKeyAndVisible();
    std::optional<lumidor::ProductsApi::Products> list;
    lumidor::KolvaneSdk::sharedInstance().productsAPI()->visibleWithOrderType(
        std::nullopt, std::nullopt, std::nullopt,
        [&](auto answer, auto) { list = answer.value_or(lumidor::ProductsApi::Products{}); });
    platform::dispatch::runMainUntil([&] { return list.has_value(); }, 60);
    products = list.value_or(lumidor::ProductsApi::Products{});
  }

  lumidor::KLProductPtrProtocol package() const {
    for (const auto& p : products) {
      if (p && p->purchaseGroupId() == std::optional<std::string>(kPackageId)) return p;
    }
    return nullptr;
  }

  // A film of its own that Marko has not bought, nor either side used.
  lumidor::KLProductPtrProtocol freshFilm() {
    for (const auto& p : products) {
      if (!p || p->isPackage() || p->variants().size() >= 2 || !p->isPurchaseEnabled() || p->isPurchased() || p->isFree() ||
          p->contentItems().empty()) {
        continue;
      }
      const std::string id = p->purchaseGroupId().value_or("");
      if (id.rfind("pg-film-", 0) != 0 || used.count(id)) continue;
      used.insert(id);
      return p;
    }
    return nullptr;
  }

  std::shared_ptr<lumidor::KLContentOptionsProductViewController> make(const lumidor::KLProductPtrProtocol& product) {
    auto screen = std::dynamic_pointer_cast<lumidor::KLContentOptionsProductViewController>(
        ClassRegistry::makeViewController(lumidor::KLContentOptionsProductViewController::kNibName));
    if (!screen) screen = std::make_shared<lumidor::KLContentOptionsProductViewController>();
    screen->setupWithProduct(Any::object<lumidor::KLProductProtocol>(product), {}, presenter);
    window->setRootViewController(screen);
    return screen;
  }

  static lumidor::KLContentOptions menuOptions(const lumidor::KLContentOptionsProductViewController& screen) {
    auto menu = screen.vodActionMenuView();
    return menu ? menu->contentOptions() : lumidor::KLContentOptions{};
  }

  // Everything of the package's picture is there.
  bool packageComplete(const lumidor::KLContentOptionsProductViewController& screen) const {
    auto strip = screen.recommendationsView();
    if (!screen.titleLabel()->text() || screen.titleLabel()->text()->empty() || !strip ||
        strip->recommendationsData().size() != kPackageFilms || menuOptions(screen).empty() ||
        platform::components::ProgressOverlay::isVisible() || lumidor::KLImageHelper::loadsInFlight() != 0) {
      return false;
    }
    strip->collectionView()->layoutIfNeeded();
    return !strip->collectionView()->visibleCells().empty();
  }

  // The package's screen to its first complete picture; the milliseconds
  // (0 when it did not complete), and those to its option list built (the
  // menu and the strip are handed theirs 0.2 s later).
  double openPackage(double* handedOverMs = nullptr) {
    auto pack = package();
    if (!pack) return 0;
    const auto start = Clock::now();
    auto screen = make(pack);
    double handed = 0;
    const bool complete = platform::dispatch::runMainUntil(
        [&] {
          if (handed == 0 && !screen->contentOptions().empty() && screen->titleLabel()->text() &&
              !screen->titleLabel()->text()->empty()) {
            handed = msSince(start);
          }
          return packageComplete(*screen);
        },
        30);
    if (!complete) {
      auto strip = screen->recommendationsView();
      std::fprintf(stderr, "the package did not complete: title \"%s\", %zu films in the strip, %zu options in the menu, loader %s, %llu images loading\n",
                   screen->titleLabel()->text().value_or("").c_str(), strip ? strip->recommendationsData().size() : 0,
                   menuOptions(*screen).size(), platform::components::ProgressOverlay::isVisible() ? "shown" : "gone",
                   static_cast<unsigned long long>(lumidor::KLImageHelper::loadsInFlight()));
      return 0;
    }
    renderer.drawFrame(*window);
    const double ms = msSince(start);
    if (handedOverMs) *handedOverMs = handed;
    UIDriver(window).settle();
    return ms;
  }

  // One purchase through the dialog on a fresh film's screen: the
  // milliseconds from the tap on Buy to the menu offering Watch and no
  // longer Buy (0 when it did not), and those to the screen's own option
  // list saying so (before the menu's hand-over).
  double buyFilm(double* listedMs = nullptr) {
    auto film = freshFilm();
    if (!film) {
      std::fprintf(stderr, "no film left to buy\n");
      return 0;
    }
    auto screen = make(film);
    if (!platform::dispatch::runMainUntil([&] { return offers(menuOptions(*screen), lumidor::KLContentOptionActionTypePurchase); }, 30)) {
      std::fprintf(stderr, "no Buy in the film's menu\n");
      return 0;
    }
    UIDriver driver(window);
    driver.settle();
    presenter->buyer.reset();
    screen->performOptionHandler("contentOptionActionPurchase:", nullptr);
    if (!presenter->buyer) {
      std::fprintf(stderr, "Buy opened no purchase dialog\n");
      return 0;
    }
    auto dialog = std::make_shared<lumidor::KLContentOptionsPurchaseMovieViewController>();
    auto closer = std::make_shared<DialogCloser>();
    dialog->setDissmissVCDelegate(closer);
    dialog->setPurchaseActionDelegate(presenter->buyer);
    dialog->setupControllerWith(Any::object<lumidor::KLProductProtocol>(film));
    screen->presentViewController(dialog, false, nullptr);
    if (!platform::dispatch::runMainUntil([&] { return dialog->purchaseVariants() && !dialog->purchaseVariants()->empty(); }, 30)) {
      std::fprintf(stderr, "the dialog shows no row\n");
      return 0;
    }
    driver.settle();
    dialog->didSelectRowAtIndexPath(*dialog->variantsTable(), IndexPath::indexPathForRow(0, 0));
    if (!driver.typeText(dialog->pinTextField(), kPin)) dialog->pinTextField()->setText(kPin);
    driver.settle();

    sim.clearRequests();
    const auto tap = Clock::now();
    if (!driver.tap(dialog->buyButton())) dialog->buyButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    double listed = 0;
    const bool shown = platform::dispatch::runMainUntil(
        [&] {
          if (!screen->product() || !screen->product()->isPurchased()) return false;
          if (listed == 0 && offers(screen->contentOptions(), lumidor::KLContentOptionActionTypeWatch) &&
              !offers(screen->contentOptions(), lumidor::KLContentOptionActionTypePurchase)) {
            listed = msSince(tap);
            untilListed = sim.requests();
          }
          const auto menu = menuOptions(*screen);
          return offers(menu, lumidor::KLContentOptionActionTypeWatch) && !offers(menu, lumidor::KLContentOptionActionTypePurchase);
        },
        30);
    const double ms = shown ? msSince(tap) : 0;
    untilShown = sim.requests();
    if (listedMs) *listedMs = listed;
    if (lumidor::sim::storeCatalogue(sim).purchaseCount(1001, film->purchaseGroupId().value_or("")) != 1) {
      std::fprintf(stderr, "the film was not bought once\n");
      return 0;
    }
    driver.settle();
    if (dialog->presentingViewController()) dialog->dismissViewControllerAnimated(false);
    return ms;
  }

  // The requests of the last purchase through the screen, made bare one
  // after the other: the PIN check and the purchase (of another fresh film:
  // the one bought cannot be bought again) through the middleware client,
  // then the others as they were sent, with libcurl (the middleware's
  // nonce check off meanwhile: they are sent again on purpose).
  double bareRequests(std::size_t* count = nullptr) {
    auto film = freshFilm();
    auto purchasable = std::dynamic_pointer_cast<lumidor::KLPurchasableProtocol>(film);
    if (!purchasable) return 0;
    const auto rows = purchasable->purchaseVariantsWithActiveSubscriptionsIds({"sub-basic", "sub-film"});
    auto item = rows.empty() ? nullptr : std::dynamic_pointer_cast<lumidor::ProductPurchasableItemViewModelProtocol>(rows.front());
    if (!item) return 0;
    std::vector<lumidor::sim::RecordedRequest> others;
    for (const auto& r : untilShown) {
      if (r.path.find("/validate-access") != std::string::npos || r.method == "PUT") continue;
      others.push_back(r);
    }
    CURL* curl = curl_easy_init();
    sim.setNonceCheck(false);
    const auto start = Clock::now();
    bool ok = lumidor::KLUserManager::sharedInstance().validatePin(kPin, lumidor::KLPinTypeSystem, nullptr);
    bool done = false, bought = false;
    lumidor::KolvaneSdk::sharedInstance().productsAPI()->purchaseProductWithProductItem(
        *item, [&](std::shared_ptr<lumidor::Product> product, platform::ErrorPtr error) {
          bought = product && !error;
          done = true;
        });
    platform::dispatch::runMainUntil([&] { return done; }, 30);
    ok = ok && bought;
    for (const auto& r : others) {
      const std::string url = sim.baseUrl() + r.path + (r.query.empty() ? "" : "?" + r.query);
      curl_slist* headers = nullptr;
      for (const auto& [name, value] : r.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
      std::string body;
      curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r.method.c_str());
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
      });
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
      long status = 0;
      ok = ok && curl_easy_perform(curl) == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
           status == 200;
      curl_slist_free_all(headers);
    }
    const double ms = msSince(start);
    sim.setNonceCheck(true);
    curl_easy_cleanup(curl);
    if (count) *count = others.size() + 2;
    if (!ok) std::fprintf(stderr, "a bare request failed\n");
    return ok ? ms : 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  lumidor::bench::useOwnHome();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  auto* bench = new PurchaseBench;
  if (!bench->package()) std::fprintf(stderr, "the store lists no package %s\n", kPackageId);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // its lines between the benchmark's own, in order
  std::printf("the package holds %zu films\n", bench->package() ? bench->package()->contentItems().size() : 0);

  bench->openPackage();  // the caches warm up
  std::vector<double> package, handed;
  for (int i = 0; i < lumidor::bench::kGoalRepetitions; ++i) {
    double h = 0;
    package.push_back(bench->openPackage(&h));
    handed.push_back(h);
  }

  bench->buyFilm();  // the caches warm up
  bench->buyFilm();
  bench->bareRequests();
  std::printf("a purchase's requests from the tap to the screen's list saying bought:\n");
  for (const auto& r : bench->untilListed) std::printf("  %s %s %d\n", r.method.c_str(), r.path.c_str(), r.status);
  std::printf("and to the menu showing it:\n");
  for (const auto& r : bench->untilShown) std::printf("  %s %s %d\n", r.method.c_str(), r.path.c_str(), r.status);
  std::vector<double> bought, listed, bare;
  std::size_t requests = 0;
  for (int i = 0; i < lumidor::bench::kGoalRepetitions; ++i) {
    double l = 0;
    bought.push_back(bench->buyFilm(&l));
    listed.push_back(l);
    bare.push_back(bench->bareRequests(&requests));
  }

  // A run that did not get there leaves its goal unmeasured.
  auto figure = [](const std::vector<double>& times) {
    return std::count(times.begin(), times.end(), 0.0) ? 0 : lumidor::bench::median(times);
  };
  const double packageMs = figure(package), boughtMs = figure(bought), bareMs = figure(bare);
  std::printf("package of %zu films: first complete picture %.1f ms (its option list built at %.1f ms; the menu and the strip take theirs 0.2 s after)\n", kPackageFilms,
              packageMs, lumidor::bench::median(handed));
  std::printf("purchase: tap on Buy to the menu offering Watch %.1f ms (the screen's own list at %.1f ms); "
              "its %zu requests bare %.1f ms\n",
              boughtMs, lumidor::bench::median(listed), requests, bareMs);
  // The screen hands the strip and the menu their lists 0.2 s after it built
  // them, as its design says: that wait is not the screen's work, and the goal
  // is set on what it takes besides.
  constexpr double kHandOverMs = 200;
  lumidor::bench::reportGoal("package of 200 films: first complete picture past the 0.2 s hand-over, warm caches",
                             packageMs > 0 ? packageMs - kHandOverMs : 0, lumidor::bench::Want::Below, 200, " ms");
  lumidor::bench::reportGoal("purchase: Buy tapped to product shown bought / its requests bare",
                             boughtMs > 0 && bareMs > 0 ? boughtMs / bareMs : 0, lumidor::bench::Want::AtMost, 2);
  benchmark::Shutdown();
  return 0;
}
