// The product details screen against the simulated middleware, signed in
// as the demo household's Marko (system PIN 1234, holding the basic and the
// film subscriptions): a single film, a package and a film sold in two
// qualities as the user sees them; buying through the real purchase dialog
// (one purchase for a double tap, the product then shown bought); a failed
// purchase; positions that name no film.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shell/HomeScreenTestSupport.h"
#include "store/KOLSdk.h"
#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "core/KLLocalizationManager.h"
#include "details/KLContentOptionsActionMenu.h"
#include "details/KLContentOptionsProductViewController.h"
#include "details/KLContentOptionsPurchaseMovieViewController.h"
#include "details/KLContentOptionsRecommendationView.h"
#include "details/KLContentOptionsVodActionMenu.h"
#include "details/KLPurchaseVariantCells.h"
#include "middleware/records/KLUser.h"
#include "middleware/records/KOLContent.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "pipeline/KolvaneSdk.h"
#include "core/JSON.h"
#include "pipeline/Product.h"
#include "pipeline/ProductsApi.h"
#include "pipeline/PurchasesInDoubt.h"
#include "platform/base/Clock.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/foundation/Locale.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "core/Util.h"
#include "model/KLFlingData.h"
#include "platform/foundation/NumberFormatter.h"
#include "details/ContentViewModel.h"
#include "store/ProductViewModel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "shell/controls/KLSaveButton.h"
#include "shell/controls/KLTextFieldUnderlined.h"
#include "sim/Fault.h"
#include "sim/StoreCatalogue.h"
#include "model/KLPurchasableProtocol.h"
#include "store/KOLStore.h"
#include "model/ProductPurchasableItemViewModelProtocol.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::components::ProgressOverlay;
using platform::components::ProgressOverlayState;
using Action = KLContentOptionsViewControllerDelegate::Action;

std::string productScreenKeyText(const char* key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// The presenter: records what the screen hands it.
class ProductPresenterDouble : public KLContentOptionsViewControllerDelegate {
 public:
  std::vector<Any> watched;
  int variantsShown = 0;
  std::shared_ptr<PurchaseActionDelegate> buyer;
  std::vector<Any> trailers;
  std::function<void()> onTrailer;
  int parentalLocks = 0;
  bool respondsToAction(Action action) const override {
    return action == Action::watchWithContent || action == Action::showMediaVariants ||
           action == Action::showPurchaseScreen || action == Action::watchTrailerWithContent ||
           action == Action::parentalLocked;
  }
  void contentOptionActionWatchTrailerWithContent(const Any& content) override {
    if (onTrailer) onTrailer();
    trailers.push_back(content);
  }
  void contentOptionActionParentalLocked() override { ++parentalLocks; }
  void contentOptionActionWatchWithContent(const Any& content, const platform::base::Dictionary&) override {
    watched.push_back(content);
  }
  void contentOptionActionShowMediaVariants(const std::shared_ptr<KOLMediaVariantsProviderProtocol>&) override {
    ++variantsShown;
  }
  void contentOptionActionShowPurchaseScreen(const Any&, const std::shared_ptr<PurchaseActionDelegate>& delegate) override {
    buyer = delegate;
  }
};

class ProductDialogCloser : public KLDismissBaseVCProtocol {
 public:
  void dismissBaseViewController(const std::shared_ptr<ui::ViewController>&) override {}
};

class ProductDetails : public testing::HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    // The store's purchase periods are real dates.
    clock()->set(platform::base::SystemClock().now());
    KLContentOptionsProductViewController::registerScreen();
    KLContentOptionsPurchaseMovieViewController::registerScreen();
    KLEventManager::listenForEvent(KLEventResourceChangedSubscription, this, [this](const auto&) { ++events37; });
  }
  void TearDown() override {
    KLEventManager::removeListener(this);
    HomeScreenTest::TearDown();
  }

  ProductsApi::Products visible() {
    std::optional<ProductsApi::Products> products;
    KolvaneSdk::sharedInstance().productsAPI()->visibleWithOrderType(
        std::nullopt, std::nullopt, std::nullopt, [&](auto list, auto) { products = list.value_or(ProductsApi::Products{}); });
    EXPECT_TRUE(waitFor([&] { return products.has_value(); }));
    return products.value_or(ProductsApi::Products{});
  }
  KLProductPtrProtocol find(const ProductsApi::Products& list, const std::function<bool(const KLProductProtocol&)>& is) {
    for (const auto& p : list) {
      if (p && is(*p)) return p;
      // A product the store grouped under another as its variant.
      for (const auto& v : p ? p->productVariants() : ProductsApi::Products{}) {
        if (v && is(*v)) return v;
      }
    }
    ADD_FAILURE() << "no such product";
    return nullptr;
  }
  // A film of its own, not bought yet, that Marko may buy.
  KLProductPtrProtocol singleFilm(const ProductsApi::Products& list) {
    return find(list, [](const KLProductProtocol& p) {
      return !p.isPackage() && p.variants().size() < 2 && p.isPurchaseEnabled() && !p.isPurchased() && !p.isFree() &&
             !p.contentItems().empty() && p.purchaseGroupId().value_or("").rfind("pg-film-", 0) == 0;
    });
  }
  // The film package as the store sells it, its items those of two films
  // the store lists (so each is linked to its content), in reverse title
  // order so that the strip's order differs from the stored one.
  KLProductPtrProtocol package(const ProductsApi::Products& list) {
    std::vector<std::shared_ptr<Product>> films;
    for (const auto& p : list) {
      auto film = std::dynamic_pointer_cast<Product>(p);
      if (film && film->items && film->items->size() == 1 && film->items->front()->content() && !film->isPackage()) {
        films.push_back(film);
      }
      if (films.size() == 2) break;
    }
    if (films.size() < 2) {
      ADD_FAILURE() << "not two films";
      return nullptr;
    }
    std::sort(films.begin(), films.end(),
              [](const auto& a, const auto& b) { return a->title().value_or("") > b->title().value_or(""); });
    auto pack = std::make_shared<Product>();
    pack->parse(*JSON::parse(R"({"id":"pg-film-pack","title":"Paket klasik","type":"on-demand",
        "poster":"{server}/images/products/pack.png","items":[],"purchaseInfo":[{"subscriptionId":"sub-film",
        "clientPurchaseEnabled":true,"offerVersion":"1","priceList":[{"id":"price-film-pack",
        "price":{"value":9.99,"type":"currency","symbol":"EUR"},"billingType":"one-time","rentalPeriodUnit":"day",
        "rentalPeriodValue":30}]}],"purchasePeriod":{"from":1577836800000,"to":4102444800000},
        "consumptionPeriod":{"from":1577836800000,"to":4102444800000},"isPrivate":false})"));
    pack->items = std::vector<ProductItemPtr>{films[0]->items->front(), films[1]->items->front()};
    return pack;
  }

  std::shared_ptr<KLContentOptionsProductViewController> open(const KLProductPtrProtocol& product,
                                                              const ProductsApi::Products& items = {}) {
    container = std::make_shared<shelltest::ContainerDouble>();
    auto screen = std::make_shared<KLContentOptionsProductViewController>();
    screen->setDelegate(container);
    platform::base::Array array;
    for (const auto& p : items) array.push_back(Any::object<KLProductProtocol>(p));
    screen->setupWithProduct(Any::object<KLProductProtocol>(product), array, presenter);
    show(screen);
    EXPECT_TRUE(waitFor([&] { return shownOptions(*screen) > 0; })) << explain("no options");
    return screen;
  }
  // A product the store does not sell, so outside the profile's
  // subscriptions: no option to wait for.
  std::shared_ptr<KLContentOptionsProductViewController> openOffering(const KLProductPtrProtocol& product) {
    container = std::make_shared<shelltest::ContainerDouble>();
    auto screen = std::make_shared<KLContentOptionsProductViewController>();
    screen->setDelegate(container);
    screen->setupWithProduct(Any::object<KLProductProtocol>(product), {}, presenter);
    show(screen);
    return screen;
  }
  // The options handed to the menu (the first list reaches it 0.2 s later,
  // the later ones at once).
  static std::size_t shownOptions(KLContentOptionsProductViewController& screen) { return screen.contentOptions().size(); }
  static bool offers(const KLContentOptions& options, std::uint64_t type) {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o && o->type() == type; });
  }
  static bool offers(KLContentOptionsProductViewController& screen, std::uint64_t type) {
    return offers(screen.contentOptions(), type);
  }
  // What the menu itself shows.
  static KLContentOptions inMenu(KLContentOptionsProductViewController& screen) {
    auto menu = screen.vodActionMenuView();
    return menu ? menu->contentOptions() : KLContentOptions{};
  }
  std::shared_ptr<ProductPurchasableItemViewModelProtocol> firstRow(const KLProductPtrProtocol& product) {
    auto purchasable = std::dynamic_pointer_cast<KLPurchasableProtocol>(product);
    if (!purchasable) return nullptr;
    const auto rows = purchasable->purchaseVariantsWithActiveSubscriptionsIds({"sub-basic", "sub-film"});
    return rows.empty() ? nullptr : std::dynamic_pointer_cast<ProductPurchasableItemViewModelProtocol>(rows.front());
  }
  std::size_t purchases(const KLProductProtocol& product) {
    return sim::storeCatalogue(sim_).purchaseCount(1001, product.purchaseGroupId().value_or(""));
  }
  static std::string overlayText() {
    auto overlay = ProgressOverlay::sharedView();
    return overlay ? overlay->status().value_or("") : "";
  }

  // The purchase dialog with the screen as its buyer, the first row chosen
  // and the PIN typed; nothing when it offers no row.
  std::shared_ptr<KLContentOptionsPurchaseMovieViewController> dialogFor(const KLProductPtrProtocol& product) {
    auto dialog = std::make_shared<KLContentOptionsPurchaseMovieViewController>();
    dialog->setDissmissVCDelegate(closer);
    dialog->setPurchaseActionDelegate(presenter->buyer);
    dialog->setupControllerWith(Any::object<KLProductProtocol>(product));
    dialog->view();
    EXPECT_TRUE(waitFor([&] { return dialog->purchaseVariants().has_value(); }));
    if (!dialog->purchaseVariants() || dialog->purchaseVariants()->empty()) return nullptr;
    dialog->didSelectRowAtIndexPath(*dialog->variantsTable(), ui::IndexPath::indexPathForRow(0, 0));
    dialog->pinTextField()->setText("1234");
    return dialog;
  }

  std::shared_ptr<ProductDialogCloser> closer = std::make_shared<ProductDialogCloser>();
  std::shared_ptr<ProductPresenterDouble> presenter = std::make_shared<ProductPresenterDouble>();
  int events37 = 0;
};

// What a television is sent for a single film, whose product offers no
// variant of its own: the film's first media, whose id is text, by its uid
// alone, with no content id.
TEST_F(ProductDetails, AFlingPayloadNamesTheFilmsFirstMediaByItsUid) {
  auto product = singleFilm(visible());
  ASSERT_TRUE(product);
  auto screen = open(product);
  auto film = product->contentItems().front();
  ASSERT_TRUE(product->variants().empty());
  ASSERT_FALSE(film->contentMediaItems().empty());
  const std::string firstMedia = film->contentMediaItems().front()->contentMediaId().value_or("");
  ASSERT_TRUE(platform::foundation::NumberFormatter().numberFromString(firstMedia)) << "the middleware's ids are digits";
  auto data = screen->getFlingData();
  EXPECT_EQ(data->contentUid, firstMedia);
  EXPECT_TRUE(data->contentId.isNull()) << data->contentId.stringValue();
  EXPECT_EQ(data->title, film->title());
  EXPECT_EQ(data->contentType, 5);
}

TEST_F(ProductDetails, ASingleFilmShowsTheFilmItsPriceAndWhatItOffers) {
  const auto list = visible();
  auto product = singleFilm(list);
  ASSERT_TRUE(product);
  auto screen = open(product);
  const auto film = product->contentItems().front();
  EXPECT_EQ(screen->titleLabel()->text(), film->title());
  EXPECT_EQ(screen->priceLabel()->text().value_or(""), product->priceDescription().value_or(""));
  EXPECT_FALSE(screen->imdbRating()->isHidden());
  // The product's details (its description block), then the film's details.
  const std::string description = screen->descriptionLabel()->attributedText().value_or(ui::AttributedString()).string();
  auto model = ProductViewModel::initWithProduct(product);
  const std::string productText = model->productDetailsWithDescription(true).string();
  const std::string filmText = ContentViewModel::initWithContent(film)->detailedDescription().string();
  ASSERT_FALSE(productText.empty());
  ASSERT_FALSE(filmText.empty());
  EXPECT_EQ(description, productText + (model->isInUsersSubscription() ? "" : "\n\n") + filmText);
  EXPECT_TRUE(offers(*screen, KLContentOptionActionTypePurchase));
  EXPECT_FALSE(offers(*screen, KLContentOptionActionTypeWatch));
  EXPECT_EQ(screen->presentingProductItemIdx(), -1);
  // The quality icons are pictures the app has.
  ASSERT_TRUE(waitFor([&] { return !screen->contentCharacteristicsContainerView()->subviews().empty(); }));
  auto icon = std::dynamic_pointer_cast<ui::ImageView>(screen->contentCharacteristicsContainerView()->subviews().front());
  ASSERT_TRUE(icon);
  EXPECT_TRUE(icon->image());
}

TEST_F(ProductDetails, BuyingThroughTheDialogBuysOnceAndShowsItBought) {
  const auto list = visible();
  auto product = singleFilm(list);
  ASSERT_TRUE(product);
  auto screen = open(product);
  advance(0.3);
  auto buy = driver().findByText(productScreenKeyText("RAZIV_CONTENT_OPTION_PURCHASE"));
  ASSERT_TRUE(buy) << explain("no Buy option");
  ASSERT_TRUE(driver().tap(buy));
  ASSERT_EQ(presenter->buyer, screen);

  auto dialog = dialogFor(product);
  ASSERT_TRUE(dialog);
  dialog->buy_clicked();
  dialog->buy_clicked();  // a double tap
  ASSERT_TRUE(waitFor([&] { return overlayText() == productScreenKeyText("RAZIV_PURCHASE_COMPLETE_OK"); })) << overlayText();
  EXPECT_EQ(purchases(*product), 1u);
  EXPECT_TRUE(screen->product()->isPurchased());
  // No stale Buy: the menu offers watching instead.
  ASSERT_TRUE(waitFor([&] { return !offers(*screen, KLContentOptionActionTypePurchase); }));
  EXPECT_TRUE(offers(*screen, KLContentOptionActionTypeWatch));
  // The menu has it at once, not 0.2 s later: the clock has not moved.
  EXPECT_TRUE(offers(inMenu(*screen), KLContentOptionActionTypeWatch)) << explain("the menu still offers Buy");
  EXPECT_FALSE(offers(inMenu(*screen), KLContentOptionActionTypePurchase));
  advance(1.1);
  EXPECT_EQ(events37, 1);
  EXPECT_EQ(purchases(*product), 1u);
}

TEST_F(ProductDetails, AFailedPurchaseSaysWhyAndLeavesTheProductAsItWas) {
  const auto list = visible();
  auto product = singleFilm(list);
  ASSERT_TRUE(product);
  auto screen = open(product);
  sim_.addFault("PUT", "PURCHASED_PRODUCTS_URL", sim::Fault::withStatus(500));
  auto item = firstRow(product);
  ASSERT_TRUE(item);
  std::optional<std::string> failure;
  screen->purchase(item, [](const std::string&) { ADD_FAILURE() << "no success"; },
                   [&](const std::string& key) { failure = key; });
  ASSERT_TRUE(waitFor([&] { return failure.has_value(); }));
  EXPECT_EQ(*failure, "RAZIV_PURCHASE_ERROR_GENERAL");
  EXPECT_FALSE(product->isPurchased());
  EXPECT_TRUE(offers(*screen, KLContentOptionActionTypePurchase));
}

// The middleware bought the film and the answer was lost: the purchased
// products are read again before Buy is offered again, the film is found
// bought and shown bought, and only the one purchase request was sent.
TEST_F(ProductDetails, APurchaseWhoseAnswerIsLostIsReadAgainAndShownBought) {
  const auto list = visible();
  auto product = singleFilm(list);
  ASSERT_TRUE(product);
  auto screen = open(product);
  advance(0.3);
  ASSERT_TRUE(driver().tap(driver().findByText(productScreenKeyText("RAZIV_CONTENT_OPTION_PURCHASE")))) << explain("no Buy");
  ASSERT_EQ(presenter->buyer, screen);
  sim_.addFault("PUT", "PURCHASED_PRODUCTS_URL", sim::Fault::withStatus(500).afterCarryingOut());

  auto dialog = dialogFor(product);
  ASSERT_TRUE(dialog);
  sim_.clearRequests();
  dialog->buy_clicked();
  ASSERT_TRUE(waitFor([&] { return overlayText() == productScreenKeyText("RAZIV_PURCHASE_COMPLETE_OK"); })) << overlayText();
  EXPECT_EQ(purchases(*product), 1u);
  std::size_t puts = 0, rereads = 0;
  for (const auto& r : sim_.requestsTo("PURCHASED_PRODUCTS_URL")) (r.method == "PUT" ? puts : rereads) += 1;
  EXPECT_EQ(puts, 1u);
  EXPECT_GE(rereads, 1u) << "the purchased products were not read again";
  EXPECT_TRUE(screen->product()->isPurchased());
  ASSERT_TRUE(waitFor([&] { return offers(inMenu(*screen), KLContentOptionActionTypeWatch); })) << explain("no Watch");
  EXPECT_FALSE(offers(inMenu(*screen), KLContentOptionActionTypePurchase));
}

// A lost answer that cannot be settled (the re-read fails too) is said, and
// never called a failure the user may simply buy again after.
TEST_F(ProductDetails, APurchaseThatCannotBeConfirmedSaysSo) {
  const auto list = visible();
  auto product = singleFilm(list);
  ASSERT_TRUE(product);
  auto screen = open(product);
  struct Case {
    const char* name;
    sim::Fault fault;
    bool carriedOut;
    const char* key;
  };
  const Case cases[] = {
      {"refused", sim::Fault::withErrorBody(400, 10001, "Bad offer"), false, "RAZIV_PURCHASE_ERROR_GENERAL"},
      {"lost, not bought", sim::Fault::withStatus(503), false, "RAZIV_PURCHASE_ERROR_GENERAL"},
      {"lost, unreadable", sim::Fault::withStatus(500).afterCarryingOut(), true, kPurchaseNotConfirmed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.clearFaults();
    sim_.addFault("PUT", "PURCHASED_PRODUCTS_URL", c.fault);
    if (c.key == std::string(kPurchaseNotConfirmed)) {
      sim_.addFault("GET", "PURCHASED_PRODUCTS_URL", sim::Fault::withStatus(503).everyTime());
    }
    std::optional<std::string> failure;
    screen->purchase(firstRow(product), [](const std::string&) { ADD_FAILURE() << "no success"; },
                     [&](const std::string& key) { failure = key; });
    ASSERT_TRUE(waitFor([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure, c.key);
    EXPECT_EQ(purchases(*product), c.carriedOut ? 1u : 0u);
  }
}

// A purchase whose answer was lost while the purchased products could not be
// read either may have been made: Buy is not offered for the film (here, nor
// when its details open again) until a read of the purchased products
// answers; then the film shows bought, or, when the middleware never made
// the purchase, for sale again. Only the one purchase request is ever sent.
TEST_F(ProductDetails, APurchaseOfUnknownOutcomeIsNotOfferedAgainUntilAReadSettlesIt) {
  struct Case {
    const char* name;
    sim::Fault lost;
    std::uint64_t afterwards;  // the option the settled film offers
  };
  const Case cases[] = {
      {"carried out", sim::Fault::withStatus(500).afterCarryingOut(), KLContentOptionActionTypeWatch},
      {"not carried out", sim::Fault::withStatus(500), KLContentOptionActionTypePurchase},
  };
  const auto list = visible();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto product = find(list, [&](const KLProductProtocol& p) {
      return !p.isPackage() && p.variants().size() < 2 && p.isPurchaseEnabled() && !p.isPurchased() && !p.isFree() &&
             !p.contentItems().empty() && p.purchaseGroupId().value_or("").rfind("pg-film-", 0) == 0 &&
             purchases(p) == 0;
    });
    ASSERT_TRUE(product);
    auto screen = open(product);
    advance(0.3);
    ASSERT_TRUE(driver().tap(driver().findByText(productScreenKeyText("RAZIV_CONTENT_OPTION_PURCHASE")))) << explain("no Buy");
    sim_.clearFaults();
    sim_.addFault("PUT", "PURCHASED_PRODUCTS_URL", c.lost);
    sim_.addFault("GET", "PURCHASED_PRODUCTS_URL", sim::Fault::withStatus(500).everyTime());
    auto dialog = dialogFor(product);
    ASSERT_TRUE(dialog);
    screen->presentViewController(dialog, false);
    sim_.clearRequests();
    dialog->buy_clicked();
    // The dialog says so until the person closes it.
    auto reason = [&] {
      auto alert = std::dynamic_pointer_cast<ui::AlertController>(dialog->presentedViewController());
      return alert ? alert->message().value_or("") : std::string();
    };
    ASSERT_TRUE(waitFor([&] { return reason() == productScreenKeyText(kPurchaseNotConfirmed); })) << explain(reason());
    advance(5);
    EXPECT_EQ(reason(), productScreenKeyText(kPurchaseNotConfirmed)) << explain("the reason went by itself");
    EXPECT_FALSE(dialog->buyButton()->isEnabled());
    ASSERT_TRUE(driver().pressAlertButton(productScreenKeyText("RAZIV_OK")));
    screen->dismissViewControllerAnimated(false);
    driver().settle();
    // Neither these details nor the ones opened again offer Buy; both say
    // why.
    for (int opening = 0; opening < 2; ++opening) {
      if (opening == 1) screen = open(product);
      // The menu takes a list 0.2 s after the views are built.
      ASSERT_TRUE(waitFor([&] {
        advance(0.3);
        return !inMenu(*screen).empty() && !offers(inMenu(*screen), KLContentOptionActionTypePurchase);
      })) << explain("Buy is offered again");
      EXPECT_FALSE(driver().findByText(productScreenKeyText("RAZIV_CONTENT_OPTION_PURCHASE")));
      EXPECT_EQ(screen->availabilityLabel()->text().value_or(""), productScreenKeyText(kPurchaseNotConfirmed));
      EXPECT_FALSE(screen->availabilityLabel()->isHidden());
      if (opening == 1) keepPicture(std::string("product-details-purchase-not-confirmed-") + c.name);
    }
    // The purchased products answer again: the details opened next settle it.
    sim_.clearFaults();
    screen = open(product);
    ASSERT_TRUE(waitFor([&] {
      advance(0.3);
      return offers(inMenu(*screen), c.afterwards);
    })) << explain("not settled");
    if (c.afterwards == KLContentOptionActionTypeWatch) {
      EXPECT_FALSE(offers(inMenu(*screen), KLContentOptionActionTypePurchase));
    }
    EXPECT_NE(screen->availabilityLabel()->text().value_or(""), productScreenKeyText(kPurchaseNotConfirmed));
    std::size_t puts = 0;
    for (const auto& r : sim_.requestsTo("PURCHASED_PRODUCTS_URL")) puts += r.method == "PUT" ? 1 : 0;
    EXPECT_EQ(puts, 1u);
  }
}


// A purchase whose answer was lost, and whose re-read of the purchased
// products the middleware refuses, may have gone through: from the moment
// the dialog says so the page offers no Buy, says why, and offers Check
// again, which asks the purchased products again and then shows Watch or
// Buy as they answer; asked while they still refuse, it says so again and
// the loader it showed goes. Only the one purchase is ever sent.
TEST_F(ProductDetails, ARefusedReCheckSaysSoAndOffersToCheckAgain) {
  struct Case {
    const char* title;
    int refusal;  // the purchased products' answer to the re-reads
    bool carriedOut;
    std::uint64_t afterwards;  // what the page offers once they answer
  };
  const Case cases[] = {
      {"The Burning Promise", 403, true, KLContentOptionActionTypeWatch},
      {"Paket klasik", 401, true, KLContentOptionActionTypeWatch},
      {"The Electric Echo", 403, false, KLContentOptionActionTypePurchase},
  };
  const auto list = visible();
  const std::string checkAgain = productScreenKeyText("RAZIV_PURCHASE_CHECK_AGAIN");
  const std::string notConfirmed = productScreenKeyText(kPurchaseNotConfirmed);
  // OK, once the alert has come in.
  auto closeAlert = [&] {
    return waitFor([&] {
      advance(0.1);
      return driver().pressAlertButton(productScreenKeyText("RAZIV_OK"));
    });
  };
  auto buys = [](const KLContentOptions& options) {
    return offers(options, KLContentOptionActionTypePurchase) || offers(options, KLContentOptionActionTypePurchasePackage);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto product = find(list, [&](const KLProductProtocol& p) { return p.title() == std::string(c.title); });
    ASSERT_TRUE(product);
    ASSERT_FALSE(product->isPurchased());
    auto screen = open(product);
    advance(0.3);
    ASSERT_TRUE(waitFor([&] { return buys(inMenu(*screen)); })) << explain("no Buy");
    const auto buy = offers(inMenu(*screen), KLContentOptionActionTypePurchase) ? "RAZIV_CONTENT_OPTION_PURCHASE"
                                                                                : "RAZIV_CONTENT_OPTION_PURCHASE_PACKAGE";
    ASSERT_TRUE(driver().tap(driver().findByText(productScreenKeyText(buy)))) << explain("no Buy");
    ASSERT_EQ(presenter->buyer, screen);
    sim_.clearFaults();
    sim::Fault lost = sim::Fault::withStatus(500);
    sim_.addFault("PUT", "PURCHASED_PRODUCTS_URL", c.carriedOut ? lost.afterCarryingOut() : lost);
    sim_.addFault("GET", "PURCHASED_PRODUCTS_URL", sim::Fault::withStatus(c.refusal).everyTime());
    auto dialog = dialogFor(product);
    ASSERT_TRUE(dialog);
    screen->presentViewController(dialog, false);
    sim_.clearRequests();
    dialog->buy_clicked();
    auto reason = [&](const std::shared_ptr<ui::ViewController>& over) {
      auto alert = std::dynamic_pointer_cast<ui::AlertController>(over ? over->presentedViewController() : nullptr);
      return alert ? alert->message().value_or("") : std::string();
    };
    ASSERT_TRUE(waitFor([&] { return reason(dialog) == notConfirmed; })) << explain(reason(dialog));
    // While the dialog says so, the page behind it already offers no Buy.
    EXPECT_FALSE(buys(screen->contentOptions()));
    EXPECT_FALSE(buys(inMenu(*screen))) << explain("Buy while the purchase is in doubt");
    ASSERT_TRUE(closeAlert()) << explain("no OK");
    screen->dismissViewControllerAnimated(false);
    driver().settle();

    // The page says what happened and offers a way on.
    EXPECT_EQ(screen->availabilityLabel()->text().value_or(""), notConfirmed);
    EXPECT_FALSE(screen->availabilityLabel()->isHidden());
    EXPECT_FALSE(driver().findByText(productScreenKeyText(buy)));
    ASSERT_TRUE(driver().findByText(checkAgain)) << explain("no Check again");
    if (c.refusal == 403 && c.carriedOut) keepPicture("product-details-check-again");

    // Asked while the middleware still refuses: said again, nothing else.
    ASSERT_TRUE(driver().tap(driver().findByText(checkAgain)));
    ASSERT_TRUE(waitFor([&] { return reason(screen) == notConfirmed; })) << explain("a failed check said nothing");
    EXPECT_FALSE(ProgressOverlay::isVisible());
    ASSERT_TRUE(closeAlert()) << explain("no OK");
    driver().settle();
    EXPECT_FALSE(buys(inMenu(*screen)));
    EXPECT_TRUE(driver().findByText(checkAgain));

    // Answered: shown bought, or for sale again.
    sim_.clearFaults();
    ASSERT_TRUE(driver().tap(driver().findByText(checkAgain)));
    ASSERT_TRUE(waitFor([&] { return offers(inMenu(*screen), c.afterwards); })) << explain("not settled");
    EXPECT_FALSE(ProgressOverlay::isVisible());
    EXPECT_FALSE(offers(inMenu(*screen), KLContentOptionActionTypeCheckPurchase));
    if (c.afterwards == KLContentOptionActionTypeWatch) {
      EXPECT_FALSE(buys(inMenu(*screen)));
    }
    EXPECT_NE(screen->availabilityLabel()->text().value_or(""), notConfirmed);
    EXPECT_EQ(screen->product()->isPurchased(), c.carriedOut);
    std::size_t puts = 0;
    for (const auto& r : sim_.requestsTo("PURCHASED_PRODUCTS_URL")) puts += r.method == "PUT" ? 1 : 0;
    EXPECT_EQ(puts, 1u);
    EXPECT_EQ(purchases(*product), c.carriedOut ? 1u : 0u);
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}

// The purchase went through and its answer was lost; the re-read finds it
// among the purchased products while the subscriptions are refused: it is
// bought, and the page shows Watch, never Buy nor "not confirmed".
TEST_F(ProductDetails, ARefusedSubscriptionsReCheckStillShowsAFilmFoundBought) {
  struct Case {
    const char* title;
    int refusal;
  };
  const Case cases[] = {{"The Burning Promise", 403}, {"The Electric Echo", 400}};
  const auto list = visible();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto product = find(list, [&](const KLProductProtocol& p) { return p.title() == std::string(c.title); });
    ASSERT_TRUE(product);
    auto screen = open(product);
    advance(0.3);
    ASSERT_TRUE(driver().tap(driver().findByText(productScreenKeyText("RAZIV_CONTENT_OPTION_PURCHASE")))) << explain("no Buy");
    auto dialog = dialogFor(product);
    ASSERT_TRUE(dialog);
    sim_.clearFaults();
    sim_.addFault("PUT", "PURCHASED_PRODUCTS_URL", sim::Fault::withStatus(500).afterCarryingOut());
    sim_.addFault("GET", "PURCHASE_SUBSCRIPTIONS_URL", sim::Fault::withStatus(c.refusal).everyTime());
    dialog->buy_clicked();
    ASSERT_TRUE(waitFor([&] { return overlayText() == productScreenKeyText("RAZIV_PURCHASE_COMPLETE_OK"); }))
        << overlayText();
    EXPECT_TRUE(screen->product()->isPurchased());
    ASSERT_TRUE(waitFor([&] { return offers(inMenu(*screen), KLContentOptionActionTypeWatch); })) << explain("no Watch");
    EXPECT_FALSE(offers(inMenu(*screen), KLContentOptionActionTypePurchase));
    EXPECT_NE(screen->availabilityLabel()->text().value_or(""), productScreenKeyText(kPurchaseNotConfirmed));
    EXPECT_EQ(purchases(*product), 1u);
    advance(1.1);
    sim_.clearFaults();
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}

TEST_F(ProductDetails, OnlyTheFirstListWaitsForTheViewsAndItNeverOverwritesALaterOne) {
  const auto list = visible();
  auto product = singleFilm(list);
  ASSERT_TRUE(product);
  auto screen = open(product);
  // The list that follows building the views waits 0.2 s for them.
  EXPECT_TRUE(inMenu(*screen).empty());
  advance(0.1);
  EXPECT_TRUE(inMenu(*screen).empty());
  // Bought while that list still waits: the bought one is shown at once...
  auto item = firstRow(product);
  ASSERT_TRUE(item);
  std::optional<std::string> outcome;
  screen->purchase(item, [&](const std::string& key) { outcome = key; }, [&](const std::string& key) { outcome = key; });
  ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, "RAZIV_PURCHASE_COMPLETE_OK");
  ASSERT_TRUE(waitFor([&] { return offers(inMenu(*screen), KLContentOptionActionTypeWatch); }, 20))
      << explain("the bought list did not reach the menu at once");
  EXPECT_FALSE(offers(inMenu(*screen), KLContentOptionActionTypePurchase));
  // ...and the first one, landing after it, does not bring Buy back.
  advance(0.3);
  EXPECT_TRUE(offers(inMenu(*screen), KLContentOptionActionTypeWatch));
  EXPECT_FALSE(offers(inMenu(*screen), KLContentOptionActionTypePurchase));
}

TEST_F(ProductDetails, APackageListsItsFilmsAndAPickedFilmIsFoundByItsId) {
  const auto list = visible();
  auto pack = package(list);
  ASSERT_TRUE(pack);
  auto screen = open(pack);
  EXPECT_EQ(screen->subtitleLabel()->text(), productScreenKeyText("RAZIV_PRODUCT_CONTAINS_SEVERAL_MOVIES"));
  EXPECT_TRUE(screen->imdbRating()->isHidden());
  auto strip = screen->recommendationsView();
  advance(0.3);  // the films reach the strip 0.2 s after they are handed over
  ASSERT_TRUE(waitFor([&] { return strip->recommendationsData().size() == 2; })) << explain("no films in the strip");
  // Sorted by title.
  const auto first = strip->recommendationsData()[0].getObject<KOLContent>();
  const auto second = strip->recommendationsData()[1].getObject<KOLContent>();
  ASSERT_TRUE(first && second);
  EXPECT_LE(first->title().value_or(""), second->title().value_or(""));
  driver().settle();
  const long pick = pavkit::Pavkit::isRTL() ? 0 : 1;
  ASSERT_TRUE(driver().selectItem(strip->collectionView(), ui::IndexPath::indexPathForItem(pick, 0)));
  const auto picked = second;
  const auto items = pack->contentItems();
  long expected = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i]->contentInfoId() == picked->contentInfoId()) expected = static_cast<long>(i);
  }
  ASSERT_GE(expected, 0);
  EXPECT_EQ(screen->presentingProductItemIdx(), expected);
  EXPECT_EQ(screen->titleLabel()->text(), picked->title());
}

TEST_F(ProductDetails, AfterStepsThroughTheListWatchNeverTakesAListPositionForAFilm) {
  const auto list = visible();
  auto multi = find(list, [](const KLProductProtocol& p) { return !p.isPackage() && p.variants().size() >= 2; });
  auto single = singleFilm(list);
  ASSERT_TRUE(multi && single);
  const ProductsApi::Products items{single, single, multi};
  auto screen = open(single, items);
  // Two steps on: the multi-variant product, at list position 2, which
  // names none of its one film's positions.
  screen->showNext();
  screen->showNext();
  ASSERT_EQ(screen->product(), multi);
  ASSERT_EQ(screen->presentingProductItemIdx(), 2);
  screen->performOptionHandler("contentOptionActionWatch:", nullptr);
  EXPECT_EQ(presenter->variantsShown, 1);
  EXPECT_TRUE(presenter->watched.empty());
  // At the end of the list a step changes nothing.
  screen->showNext();
  EXPECT_EQ(screen->product(), multi);
  EXPECT_EQ(screen->presentingProductItemIdx(), 2);
}

// A product opened beside a list it is not in (My Content opens a film
// tapped by its id so, with a product fetched from the store): a swipe
// either way leads nowhere from it; a right swipe once showed the list's
// last item.
TEST_F(ProductDetails, AProductOutsideTheListItWasOpenedWithStepsNowhere) {
  const auto list = visible();
  auto multi = find(list, [](const KLProductProtocol& p) { return !p.isPackage() && p.variants().size() >= 2; });
  auto single = singleFilm(list);
  ASSERT_TRUE(multi && single);
  auto screen = open(single, {multi, multi});
  const auto title = screen->titleLabel()->text();
  for (const bool forward : {false, true}) {
    SCOPED_TRACE(forward ? "left swipe" : "right swipe");
    forward ? screen->showNext() : screen->showPrevious();
    EXPECT_EQ(screen->product(), single);
    EXPECT_EQ(screen->presentingProductItemIdx(), -1);
    EXPECT_EQ(screen->titleLabel()->text(), title);
  }
}

// Favourites work on the records the screen shows (the request pipeline's
// products): marked, then unmarked, on the middleware; a refusal says why.
TEST_F(ProductDetails, FavouritesMarkAndUnmarkTheShownProductOrSayWhyNot) {
  const auto list = visible();
  const std::string add = productScreenKeyText("RAZIV_CONTENT_OPTION_MARK_FAVOURITE");
  const std::string remove = productScreenKeyText("RAZIV_CONTENT_OPTION_UNMARK_FAVOURITE");
  // A film of its own that its screen offers to add (none of its content liked).
  KLProductPtrProtocol product;
  std::shared_ptr<KLContentOptionsProductViewController> screen;
  for (const auto& candidate : list) {
    if (!candidate || candidate->isPackage() || candidate->variants().size() >= 2 || candidate->contentItems().empty() ||
        candidate->purchaseGroupId().value_or("").rfind("pg-film-", 0) != 0) {
      continue;
    }
    screen = open(candidate);
    advance(0.3);
    if (driver().findByText(add)) {
      product = candidate;
      break;
    }
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
  ASSERT_TRUE(product) << "no film to add";
  const std::string group = product->purchaseGroupId().value_or("");
  auto listed = [&] {
    const auto ids = sim::storeCatalogue(sim_).favourites(1001);
    return std::find(ids.begin(), ids.end(), group) != ids.end();
  };
  ASSERT_FALSE(listed());
  ASSERT_TRUE(driver().tap(driver().findByText(add))) << explain("no " + add);
  ASSERT_TRUE(waitFor([&] { return overlayText() == productScreenKeyText("RAZIV_SAVED"); })) << explain("not saved");
  EXPECT_TRUE(listed());
  EXPECT_TRUE(product->isFavourited());
  ASSERT_TRUE(waitFor([&] { return driver().findByText(remove) != nullptr; })) << explain("the option did not turn over");
  EXPECT_EQ(alertTitle(), "");
  advance(5);  // the saved notice goes from over the menu
  ASSERT_TRUE(driver().tap(driver().findByText(remove))) << explain("cannot tap " + remove);
  ASSERT_TRUE(waitFor([&] { return !listed(); })) << explain("not removed");
  ASSERT_TRUE(waitFor([&] { return driver().findByText(add) != nullptr; }));
  EXPECT_FALSE(product->isFavourited());
  advance(5);

  struct Refusal {
    sim::Fault fault;
    const char* key;
  };
  for (const auto& refusal : {Refusal{sim::Fault::withErrorBody(400, 70, "exists"), "RAZIV_CONTENT_OPTION_FAVORITE_MOVIE_EXISTS"},
                              Refusal{sim::Fault::withStatus(500), "RAZIV_CONTENT_OPTION_SET_FAVORITE_MOVIE_ERROR"}}) {
    SCOPED_TRACE(refusal.key);
    sim_.clearFaults();
    sim_.addFault("POST", "USER_FAVORITE_PRODUCTS_URL", refusal.fault);
    ASSERT_TRUE(driver().tap(driver().findByText(add))) << explain("cannot tap " + add);
    ASSERT_TRUE(waitFor([&] { return !alertTitle().empty(); })) << explain("no alert");
    EXPECT_EQ(topScreen<ui::AlertController>()->message().value_or(""), productScreenKeyText(refusal.key));
    EXPECT_FALSE(product->isFavourited());
    driver().pressAlertButton("OK");
    advance(5);
  }
}

// The trailer closes the details before it is asked for; watching leaves them open.
TEST_F(ProductDetails, TheTrailerClosesTheScreenFirstAndWatchLeavesItOpen) {
  const auto list = visible();
  auto product = singleFilm(list);
  ASSERT_TRUE(product);
  auto screen = open(product);
  std::size_t closedBeforeTrailer = 0;
  presenter->onTrailer = [&] { closedBeforeTrailer = container->dismissed.size(); };
  screen->performOptionHandler("contentOptionActionTrailer:", nullptr);
  ASSERT_EQ(presenter->trailers.size(), 1u);
  auto trailer = presenter->trailers[0].getObject<KLContentProtocol>();
  ASSERT_TRUE(trailer);
  EXPECT_EQ(trailer->contentInfoId(), product->contentItems().front()->contentInfoId());
  EXPECT_EQ(closedBeforeTrailer, 1u) << "closed before the trailer";
  container->dismissed.clear();
  screen->performOptionHandler("contentOptionActionWatch:", nullptr);
  EXPECT_EQ(container->dismissed.size(), 0u) << "watching leaves it open";
}

TEST_F(ProductDetails, FlingOffInTheThemeOpensNoPickerAndGivesTheButtonBack) {
  const auto list = visible();
  auto product = singleFilm(list);
  ASSERT_TRUE(product);
  auto screen = open(product);
  auto button = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{0, 0, 40, 40});
  for (const int feature : {0, 1}) {
    SCOPED_TRACE(feature);
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(platform::base::Dictionary{{"feature-fling", feature}}, true);
    screen->performOptionHandler("contentOptionActionFling:", button);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(screen->flingView() != nullptr, feature == 1) << explain("the picker");
    EXPECT_EQ(alertTitle(), "");
    screen->closeFlingView();
    EXPECT_FALSE(screen->flingView());
  }
}

TEST_F(ProductDetails, LockingAgainClosesTheLockAndTellsThePresenter) {
  const auto list = visible();
  auto product = singleFilm(list);
  ASSERT_TRUE(product);
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  ASSERT_TRUE(user);
  user->setParentalyUnlocked(true);
  auto screen = open(product);
  screen->performOptionHandler("contentOptionActionParentalLock:", nullptr);
  EXPECT_FALSE(user->parentalyUnlocked());
  EXPECT_EQ(presenter->parentalLocks, 1);
}

TEST_F(ProductDetails, ShareOffersTheProductAndPointsAtTheButtonOnATablet) {
  const auto list = visible();
  auto product = singleFilm(list);
  ASSERT_TRUE(product);
  for (const bool tablet : {false, true}) {
    SCOPED_TRACE(tablet ? "tablet" : "phone");
    tablet ? useTablet() : usePhone();
    auto screen = open(product);
    auto button = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{12, 34, 40, 40});
    screen->view()->addSubview(button);
    screen->performOptionHandler("contentOptionActionShare:", button);
    auto sheet = std::dynamic_pointer_cast<ui::ActivityViewController>(screen->presentedViewController());
    ASSERT_TRUE(sheet) << explain("no share sheet");
    ASSERT_EQ(sheet->activityItems().size(), 1u);
    if (tablet) {
      auto popover = sheet->popoverPresentationController();
      ASSERT_TRUE(popover);
      EXPECT_EQ(popover->sourceView(), button);
      EXPECT_EQ(popover->sourceRect(), button->frame());
    }
    screen->dismissViewControllerAnimated(false);
  }
}

// A film of a package sold in more products than the package says so,
// however it was reached.
TEST_F(ProductDetails, AFilmChosenInAPackageSaysItIsSoldInSeveralProducts) {
  const auto list = visible();
  auto pack = package(list);
  ASSERT_TRUE(pack);
  auto screen = open(pack);
  auto strip = screen->recommendationsView();
  advance(0.3);
  ASSERT_TRUE(waitFor([&] { return strip->recommendationsData().size() == 2; })) << explain("no films in the strip");
  const std::string several = productScreenKeyText("RAZIV_CONTENT_AVAILABLE_IN_SEVERAL_PRODUCTS");
  driver().settle();
  for (long item : {0L, 1L}) {
    auto film = strip->recommendationsData()[static_cast<std::size_t>(item)].getObject<KOLContent>();
    ASSERT_TRUE(film);
    // What the store counts, asked off the main thread as the screen does.
    std::optional<std::uint64_t> count;
    platform::dispatch::global()->async([&count, film] {
      const auto n = KOLSdk::sharedInstance().store()->numberOfProductsIncluded(*film);
      platform::dispatch::main()->async([&count, n] { count = n; });
    });
    ASSERT_TRUE(waitFor([&] { return count.has_value(); }));
    SCOPED_TRACE(film->title().value_or("") + " sold by " + std::to_string(*count));
    ASSERT_TRUE(driver().selectItem(strip->collectionView(), ui::IndexPath::indexPathForItem(item, 0)));
    const std::string expected = *count >= 2 ? several : "";
    ASSERT_TRUE(waitFor([&] { return screen->titleLabel()->text() == film->title() &&
                                     screen->subtitleLabel()->text().value_or("") == expected; }))
        << explain("the subtitle");
    if (*count >= 2) return;
  }
  FAIL() << "no film of the package is sold by another product too";
}

// A film sold in several variants shows its rating with the digits it was
// given, not the noise of its binary form (8.699999999999999 for 8.7).
TEST_F(ProductDetails, AMultiVariantProductShowsItsRatingAsGiven) {
  const auto list = visible();
  auto noisy = [](double value) {
    char full[40];
    std::snprintf(full, sizeof full, "%.16g", value);
    return std::string(full).size() > 6;
  };
  auto product = find(list, [&](const KLProductProtocol& p) {
    if (p.isPackage() || p.variants().size() < 2 || p.contentItems().empty() || !p.contentItems().front()) return false;
    auto info = p.contentItems().front()->contentInfo();
    return info && info->imdbRating().isNumber() && noisy(info->imdbRating().doubleValue());
  });
  ASSERT_TRUE(product);
  auto screen = open(product);
  const double rating = product->contentItems().front()->contentInfo()->imdbRating().doubleValue();
  char expected[40];
  std::snprintf(expected, sizeof expected, "%.15g", rating);
  ASSERT_TRUE(waitFor([&] { return !screen->imdbRating()->text().value_or("").empty(); }));
  EXPECT_EQ(screen->imdbRating()->text().value_or(""), expected);
}

#ifdef LUMIDOR_TESTS_DRAW
// The page at a small phone's sizes, a phone's and a tablet's, in both
// directions: no text cut or ending in "…" (title, languages, headings,
// description), nothing over anything else, and a page taller than the
// screen scrolls as a whole until its recommendations show. On the phone
// with a screen notch the poster and the strip have moved in from the side
// once the screen appeared (20 and 5 points), and a second appearance moves
// nothing further.
TEST_F(ProductDetails, ThePageShowsEverythingUncutAtEverySize) {
  struct Case {
    const char* name;
    bool tablet, rightToLeft;
    ui::Size size;
    bool notch = false;
  };
  const Case cases[] = {
      {"568x320", false, false, {568, 320}},  {"480x320", false, false, {480, 320}},
      {"480x320-rtl", false, true, {480, 320}}, {"667x375", false, false, {667, 375}},
      {"tablet", true, false, {1024, 768}},   {"tablet-rtl", true, true, {1024, 768}},
      {"notch", false, false, {812, 375}, true}, {"notch-rtl", false, true, {812, 375}, true},
  };
  const auto list = visible();
  // The film with the most to show: both ratings and its languages.
  auto product = find(list, [](const KLProductProtocol& p) {
    return !p.isPackage() && p.title().value_or("").rfind("The Golden", 0) == 0;
  });
  ASSERT_TRUE(product);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    use({c.name, c.tablet, c.rightToLeft});
    ui::Screen::mainScreen().setBoundsSize(c.size);
    if (c.notch) ui::Screen::mainScreen().setScale(3);
    ASSERT_EQ(Util::isPhoneX(), c.notch);
    auto screen = open(product);
    advance(0.3);
    ASSERT_TRUE(waitFor([&] { return !screen->recommendationsView()->recommendationsData().empty(); }))
        << explain("an empty strip");
    ASSERT_FALSE(inMenu(*screen).empty()) << explain("an empty menu");
    advance(0.5);
    driver().settle();
    {
      // Read from the leading edge.
      auto lead = [&](const std::shared_ptr<ui::View>& v) {
        const ui::Rect f = v->frame();
        return c.rightToLeft ? c.size.width - f.maxX() : f.minX();
      };
      const double poster = lead(screen->posterImageView()), strip = lead(screen->recommendationsView());
      EXPECT_EQ(poster, (c.tablet ? 40 : 16) + (c.notch ? 20 : 0));
      EXPECT_EQ(strip, c.notch ? 5 : 0);
      screen->viewWillAppear(false);
      screen->viewDidAppear(false);
      advance(0.5);
      driver().settle();
      EXPECT_EQ(lead(screen->posterImageView()), poster) << "moved again";
      EXPECT_EQ(lead(screen->recommendationsView()), strip) << "moved again";
    }
    ASSERT_FALSE(screen->rottenTomatoeRating()->isHidden()) << explain("the film shows no RT rating");
    ASSERT_FALSE(screen->audiosLabel()->text().value_or("").empty());
    keepPicture(std::string("product-details-page-") + c.name);
    auto page = std::dynamic_pointer_cast<ui::ScrollView>(driver().findByLabel("product page"));
    ASSERT_TRUE(page) << explain("no page");
    const double width = screen->view()->bounds().size.width;

    // Every text of the page whole: not cut to "…" nor by its frame.
    std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& v) {
      if (v->isHidden() || v == screen->recommendationsView()) return;
      if (auto label = std::dynamic_pointer_cast<ui::Label>(v); label && !label->text().value_or("").empty()) {
        const auto& layout = label->textLayout();
        EXPECT_FALSE(layout.truncated) << explain("cut: " + *label->text());
        EXPECT_LE(layout.size.height, label->bounds().size.height + 0.5) << explain("clipped: " + *label->text());
        const ui::Rect inPage = label->convertRectToView(label->bounds(), page.get());
        EXPECT_GE(inPage.minX(), -0.5) << *label->text();
        EXPECT_LE(inPage.maxX(), width + 0.5) << *label->text();
      }
      for (const auto& sub : v->subviews()) walk(sub);
    };
    walk(page);
    // Nothing of the page over anything else, nor under close and share.
    std::vector<std::shared_ptr<ui::View>> shown;
    for (const auto& v : page->subviews()) {
      if (!v->isHidden() && v->alpha() > 0 && v->frame().size.width > 0 && v->frame().size.height > 0) {
        shown.push_back(v);
      }
    }
    auto name = [](const std::shared_ptr<ui::View>& v) {
      return v->className() + " \"" + v->accessibilityLabel().value_or("") + "\"";
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        EXPECT_FALSE(shown[i]->frame().intersects(shown[j]->frame()))
            << explain(name(shown[i]) + " lies over " + name(shown[j]));
      }
      EXPECT_FALSE(shown[i]->frame().intersects(screen->closeButton()->frame())) << explain(name(shown[i]));
    }
    // Every option of the menu inside it.
    for (const auto& button : screen->vodActionMenuView()->optionsView()->subviews()) {
      EXPECT_LE(button->frame().maxY(), screen->menuContainerView()->bounds().size.height + 0.5)
          << explain("an option below the menu");
    }
    // The page scrolls as a whole to its recommendations where it is taller
    // than the screen, which then shows them whole.
    const ui::Rect strip = screen->recommendationsView()->frame();
    EXPECT_GE(page->contentSize().height, strip.maxY());
    const double screenHeight = screen->view()->bounds().size.height;
    if (strip.maxY() > screenHeight + 0.5) {
      driver().dragScrollView(page, {0, strip.maxY() - screenHeight});
      driver().runUntil([&] { return !page->isDecelerating() && !page->isScrollAnimating(); });
      const ui::Rect seen = screen->recommendationsView()->convertRectToView(
          screen->recommendationsView()->bounds(), window().get());
      EXPECT_LE(seen.maxY(), screenHeight + 0.5) << explain("the page does not scroll to its strip");
      keepPicture(std::string("product-details-page-") + c.name + "-scrolled");
    }
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}
#endif

// A film product whose film cannot be had shows its own picture and
// neither rating badges without values nor a lone "/" for its languages.
TEST_F(ProductDetails, AProductWithoutItsFilmShowsItsPictureAndNothingEmpty) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto product = std::make_shared<Product>();
    product->parse(*JSON::parse(R"({"id":"pg-film-lost","title":"Lost film","type":"on-demand",
        "poster":"{server}/images/products/lost.png","items":[{"id":"99999","type":"on-demand"}],
        "purchaseInfo":[{"subscriptionId":"sub-film","clientPurchaseEnabled":true,"offerVersion":"1",
        "priceList":[{"id":"price-lost","price":{"value":2.99,"type":"currency","symbol":"EUR"},"billingType":"one-time",
        "rentalPeriodUnit":"day","rentalPeriodValue":2}]}],"purchasePeriod":{"from":1577836800000,"to":4102444800000},
        "consumptionPeriod":{"from":1577836800000,"to":4102444800000},"isPrivate":false})"));
    ASSERT_TRUE(product->contentItems().empty());
    auto screen = openOffering(product);
    advance(0.5);
    ASSERT_TRUE(waitFor([&] { return screen->posterImageView()->image() != nullptr; })) << explain("no picture");
    driver().settle();
    EXPECT_TRUE(screen->imdbRating()->isHidden());
    EXPECT_TRUE(screen->rottenTomatoeRating()->isHidden());
    EXPECT_TRUE(screen->characteristicsWrapper()->isHidden());
    EXPECT_TRUE(driver().findAllByText("/").empty()) << explain("a lone /");
    keepPicture(std::string("product-details-without-film-") + variant.name);
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}

// What Watch hands the player as restrictions: a pre-order's period the
// product's available one, else, outside its consumption, the consumption
// period; a product under way plays without any.
TEST_F(ProductDetails, WatchsRestrictionsByPreorderAndConsumption) {
  struct Case {
    const char* name;
    bool preorder;
    bool consumable;
    bool restricted;
  };
  const Case cases[] = {
      {"pre-order", true, false, true},
      {"pre-order, consumable", true, true, true},
      {"consumption over", false, false, true},
      {"consumable", false, true, false},
  };
  const long long now = platform::base::Clock::currentDate().milliseconds();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long long from = c.consumable ? now - 3600000 : now - 9 * 3600000;
    const long long to = c.consumable ? now + 3600000 : now - 3600000;
    auto product = std::make_shared<Product>();
    product->parse(*JSON::parse(R"({"id":"pg-film-restricted","type":"on-demand","items":[],"consumptionPeriod":{"from":)" +
                                std::to_string(from) + R"(,"to":)" + std::to_string(to) + "}}"));
    ASSERT_EQ(product->isConsumable(), c.consumable);
    const auto restrictions = KLContentOptionsProductViewController::restrictionsFor(*product, c.preorder);
    ASSERT_EQ(restrictions.has_value(), c.restricted);
    if (!restrictions) continue;
    const auto* list = restrictions->find("restrictions") ? restrictions->find("restrictions")->getArray() : nullptr;
    ASSERT_TRUE(list && list->size() == 1u);
    const auto* entry = (*list)[0].getDictionary();
    ASSERT_TRUE(entry && entry->find("consumption"));
    auto period = entry->find("consumption")->getObject<KLPeriodProtocol>();
    const auto expected = c.preorder ? product->availablePeriod() : product->consumptionPeriod();
    ASSERT_TRUE(period && expected);
    EXPECT_EQ(period->from(), expected->from());
    EXPECT_EQ(period->to(), expected->to());
  }
}

// A bought film product whose film cannot be had offers what the product
// itself allows (its favourite), never a Watch or a Fling that would play
// nothing.
TEST_F(ProductDetails, ABoughtProductWithoutItsFilmOffersNothingToWatch) {
  // A product the store sells in Marko's subscriptions, its items lost.
  auto sold = singleFilm(visible());
  ASSERT_TRUE(sold && sold->purchaseGroupId());
  auto product = std::make_shared<Product>();
  product->parse(*JSON::parse(R"({"id":")" + *sold->purchaseGroupId() + R"(","title":"Lost film","type":"on-demand",
      "items":[],"purchaseInfo":[{"subscriptionId":"sub-film","clientPurchaseEnabled":true,"offerVersion":"1",
      "priceList":[{"id":"price-lost","price":{"value":2.99,"type":"currency","symbol":"EUR"},"billingType":"one-time",
      "rentalPeriodUnit":"day","rentalPeriodValue":2}]}],"purchasePeriod":{"from":1577836800000,"to":4102444800000},
      "consumptionPeriod":{"from":1577836800000,"to":4102444800000},"isPrivate":false})"));
  product->setIsPurchased(true);
  ASSERT_TRUE(product->isConsumable());
  ASSERT_TRUE(product->contentItems().empty());
  // With no film to rate it, only an open lock leaves it unlocked.
  KLUserManager::sharedInstance().getCurrentUser()->setParentalyUnlocked(true);
  auto screen = open(product);
  std::set<std::uint64_t> kinds;
  for (const auto& option : screen->contentOptions()) kinds.insert(option->type());
  EXPECT_TRUE(kinds.count(KLContentOptionActionTypeMarkFavourite) || kinds.count(KLContentOptionActionTypeUnmarkFavourite))
      << explain("no favourite");
  EXPECT_FALSE(kinds.count(KLContentOptionActionTypeWatch)) << explain("Watch with no film");
  EXPECT_FALSE(kinds.count(KLContentOptionActionTypeFling)) << explain("Fling with no film");
  EXPECT_EQ(kinds.size(), 1u) << explain("more than the favourite");
}

// Every package the middleware offers lists the films it holds; one that
// holds none says so without a lone "/" for a description.
TEST_F(ProductDetails, APackageListsWhatItHoldsAndAnEmptyOneNoLoneSlash) {
  const auto list = visible();
  std::size_t packages = 0;
  for (const auto& p : list) {
    if (!p || !p->isPackage()) continue;
    ++packages;
    EXPECT_FALSE(p->contentItems().empty()) << p->purchaseGroupId().value_or("?") << " holds nothing";
  }
  EXPECT_GT(packages, 0u);
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto empty = std::make_shared<Product>();
    empty->parse(*JSON::parse(R"({"id":"pg-empty-pack","title":"Prazen paket","type":"on-demand",
        "poster":"{server}/images/products/pack.png","items":[{"id":"99998","type":"on-demand"},{"id":"99999","type":"on-demand"}],
        "purchaseInfo":[{"subscriptionId":"sub-film","clientPurchaseEnabled":true,"offerVersion":"1","priceList":[{"id":"price-empty",
        "price":{"value":1.99,"type":"currency","symbol":"EUR"},"billingType":"one-time","rentalPeriodUnit":"day","rentalPeriodValue":30}]}],
        "purchasePeriod":{"from":1577836800000,"to":4102444800000},"consumptionPeriod":{"from":1577836800000,"to":4102444800000},
        "isPrivate":false})"));
    ASSERT_TRUE(empty->isPackage());
    auto screen = openOffering(empty);
    advance(0.5);
    ASSERT_TRUE(waitFor([&] { return screen->posterImageView()->image() != nullptr; })) << explain("no picture");
    driver().settle();
    EXPECT_TRUE(driver().findAllByText("/").empty()) << explain("a lone /");
    EXPECT_NE(screen->descriptionLabel()->attributedText().value_or(platform::ui::AttributedString()).string(), "/");
    keepPicture(std::string("product-details-empty-package-") + variant.name);
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}

TEST_F(ProductDetails, Pictures) {
  const auto list = visible();
  for (const auto& variant : kVariants) {
    use(variant);
    for (const char* kind : {"single", "package"}) {
      auto product = std::string(kind) == "single" ? singleFilm(list) : package(list);
      ASSERT_TRUE(product);
      auto screen = open(product);
      advance(0.3);
      ASSERT_TRUE(waitFor([&] { return !screen->recommendationsView()->recommendationsData().empty(); }))
          << explain("an empty strip");
      advance(0.5);
      driver().settle();
      // The texts do not run into the menu or the poster.
      EXPECT_LE(screen->titleLabel()->frame().maxX(), screen->view()->bounds().size.width);
      EXPECT_FALSE(screen->titleLabel()->frame().intersects(screen->menuContainerView()->frame()));
      EXPECT_FALSE(screen->titleLabel()->frame().intersects(screen->posterImageView()->frame()));
      keepPicture(std::string("product-details-") + kind + "-" + variant.name);
      window()->rootViewController()->dismissViewControllerAnimated(false);
    }
    // A film whose purchase is in doubt: the reason, and Check again in
    // place of Buy.
    {
      auto film = singleFilm(list);
      ASSERT_TRUE(film);
      PurchasesInDoubt::add(PurchasesInDoubt::Kind::product, film->purchaseGroupId().value_or(""));
      sim_.addFault("GET", "PURCHASED_PRODUCTS_URL", sim::Fault::withStatus(403).everyTime());
      auto screen = open(film);
      const std::string checkAgain = productScreenKeyText("RAZIV_PURCHASE_CHECK_AGAIN");
      ASSERT_TRUE(waitFor([&] {
        advance(0.3);
        return driver().findByText(checkAgain) != nullptr;
      })) << explain("no Check again");
      driver().settle();
      EXPECT_FALSE(screen->availabilityLabel()->frame().intersects(screen->menuContainerView()->frame()));
      EXPECT_LE(screen->availabilityLabel()->frame().maxX(), screen->view()->bounds().size.width);
      keepPicture(std::string("product-details-check-again-") + variant.name);
      window()->rootViewController()->dismissViewControllerAnimated(false);
      sim_.clearFaults();
      PurchasesInDoubt::clear();
    }
    // A film's purchase dialog: the rental period with its unit, the audio
    // as its variant gives it.
    auto dialog = std::make_shared<KLContentOptionsPurchaseMovieViewController>();
    dialog->setupControllerWith(Any::object<KLProductProtocol>(singleFilm(list)));
    show(dialog);
    ASSERT_TRUE(waitFor([&] { return dialog->purchaseVariants().has_value(); }));
    driver().settle();
    auto row = std::dynamic_pointer_cast<KLPurchaseMultiVariantTableViewCell>(
        dialog->variantsTable()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(row) << explain("no row");
    const std::string period = row->periodLabel()->text().value_or("");
    EXPECT_NE(period.find_first_not_of("0123456789 "), std::string::npos) << "a period without its unit: " << period;
    EXPECT_EQ(row->audiosLabel()->text(), std::optional<std::string>("en"));
    keepPicture(std::string("purchase-dialog-film-") + variant.name);
  }
}

}  // namespace
}  // namespace lumidor
