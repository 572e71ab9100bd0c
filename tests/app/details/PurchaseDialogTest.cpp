// The purchase dialog against the simulated middleware, signed in as the
// demo household's Marko (system PIN 1234): the rows it offers, the checks
// before a purchase, the PIN checked with the middleware off the main
// thread, one purchase per Buy, the row chosen at the tap, the outcomes, and
// the variant cells.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/HomeScreenTestSupport.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "details/KLContentOptionsPurchaseMovieViewController.h"
#include "details/KLPurchaseVariantCells.h"
#include "model/ProductPurchasableItemViewModel.h"
#include "pipeline/ContentMedia.h"
#include "core/JSON.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/ProductsApi.h"
#include "pavkit/Pavkit.h"
#include "pipeline/Subscription.h"
#include "pipeline/SubscriptionsApi.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Locale.h"
#include "platform/net/URLError.h"
#include "platform/render/Renderer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"
#include "shell/controls/KLCancelButton.h"
#include "shell/controls/KLSaveButton.h"
#include "shell/controls/KLTextFieldUnderlined.h"
#include "sim/Fault.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::components::ProgressOverlay;
using platform::components::ProgressOverlayState;

std::string dialogKeyText(const char* key) { return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt); }

// The screen that buys: records each row it is asked to buy and answers
// when the test says so.
class BuyerDouble : public PurchaseActionDelegate {
 public:
  std::vector<std::string> bought;  // price item ids
  OutcomeBlock success, failure;
  void purchase(const std::shared_ptr<ProductPurchasableItemViewModelProtocol>& item, OutcomeBlock s,
                OutcomeBlock f) override {
    bought.push_back(item->priceItemId().value_or(""));
    success = std::move(s);
    failure = std::move(f);
  }
};

class DismisserDouble : public KLDismissBaseVCProtocol {
 public:
  int dismissed = 0;
  void dismissBaseViewController(const std::shared_ptr<ui::ViewController>&) override { ++dismissed; }
};

class PurchaseDialog : public testing::HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    KLEventManager::listenForEvent(KLEventResourceChangedSubscription, this, [this](const auto&) { ++events37; });
  }
  void TearDown() override {
    KLEventManager::removeListener(this);
    HomeScreenTest::TearDown();
  }

  // The subscription of that id as the store answers it.
  SubscriptionPtr subscription(const std::string& id) {
    std::optional<SubscriptionList> list;
    KolvaneSdk::sharedInstance().subscriptionsApi()->all([&](auto answer, auto) { list = answer ? answer : SubscriptionList{}; });
    EXPECT_TRUE(waitFor([&] { return list.has_value(); }));
    for (const auto& s : list.value_or(SubscriptionList{})) {
      if (s->id() == id) return s;
    }
    ADD_FAILURE() << "no subscription " << id;
    return nullptr;
  }

  std::shared_ptr<KLContentOptionsPurchaseMovieViewController> open(const KLPurchasablePtr& purchasable,
                                                                    bool withBuyer = true) {
    dialog = std::make_shared<KLContentOptionsPurchaseMovieViewController>();
    dialog->setDissmissVCDelegate(dismisser);
    if (withBuyer) dialog->setPurchaseActionDelegate(buyer);
    dialog->setupControllerWith(purchasable);
    show(dialog);
    EXPECT_TRUE(waitFor([&] { return dialog->purchaseVariants().has_value(); })) << explain("no rows");
    driver().settle();
    return dialog;
  }
  void choose(long row) { ASSERT_TRUE(driver().selectRow(dialog->variantsTable(), ui::IndexPath::indexPathForRow(row, 0))); }
  void typePin(const std::string& pin) { ASSERT_TRUE(driver().typeText(dialog->pinTextField(), pin)); }
  void tapBuy() { dialog->buyButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside); }
  static std::string overlayText() {
    auto overlay = ProgressOverlay::sharedView();
    return overlay ? overlay->status().value_or("") : "";
  }
  static bool overlayIs(ProgressOverlayState state) {
    auto overlay = ProgressOverlay::sharedView();
    return overlay && overlay->state() == state;
  }
  // The reason the dialog shows in its alert; "" without one.
  std::string reason() {
    auto alert = topScreen<ui::AlertController>();
    return alert ? alert->message().value_or("") : "";
  }
  // A reason stays until it is closed: still there a few seconds later,
  // with nothing of the overlay over it; then OK closes it.
  void expectReasonStays(const std::string& text) {
    ASSERT_TRUE(waitFor([&] { return !reason().empty(); })) << explain("no reason shown");
    EXPECT_EQ(reason(), text);
    advance(5);
    EXPECT_EQ(reason(), text) << explain("the reason went by itself");
    EXPECT_FALSE(overlayIs(ProgressOverlayState::spinner));
    ASSERT_TRUE(driver().pressAlertButton(dialogKeyText("RAZIV_OK")));
    EXPECT_EQ(reason(), "");
  }

  std::shared_ptr<BuyerDouble> buyer = std::make_shared<BuyerDouble>();
  std::shared_ptr<DismisserDouble> dismisser = std::make_shared<DismisserDouble>();
  std::shared_ptr<KLContentOptionsPurchaseMovieViewController> dialog;
  int events37 = 0;
};

TEST_F(PurchaseDialog, OffersTheRowsOfASubscriptionWithItsTexts) {
  open(subscription("sub-sport"));
  ASSERT_EQ(dialog->purchaseVariants()->size(), 2u);
  EXPECT_EQ(dialog->cellIdentifier(), "KLPurchaseSingleVariantTableViewCell");
  EXPECT_EQ(dialog->titleLabel()->text(), platform::base::format(dialogKeyText("RAZIV_SUBSCRIPTION_SUBSCRIBE_TO"), std::string("Lumidor Šport")));
  EXPECT_EQ(dialog->buyButton()->titleForState(ui::ControlStateNormal), dialogKeyText("RAZIV_SUBSCRIBE_CONFIRM_BUTTON"));
  EXPECT_EQ(dialog->variantsTable()->alpha(), 1);
  EXPECT_TRUE(driver().findByLabel("purchase variant 1")) << explain("no second row");
}

// Each failing check says why, in the alert that stays until read, and
// sends nothing; the first failing wins. Tapped with the PIN field in use:
// the keyboard goes, so nothing of the reason is under it.
TEST_F(PurchaseDialog, ChecksBeforeItBuys) {
  struct Case {
    const char* subscription;
    bool chooseRow;
    const char* pin;
    std::string expected;
  };
  const Case cases[] = {
      {"sub-sport", false, "1234", dialogKeyText("RAZIV_PURCHASE_NO_VARIANT_ITEM_SELECTED")},
      {"sub-film", true, "1234", "Product already purchased."},  // Marko holds it
      {"sub-sport", true, "", dialogKeyText("RAZIV_ENTER_PIN")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subscription);
    open(subscription(c.subscription));
    if (c.chooseRow) choose(0);
    if (*c.pin) typePin(c.pin);
    ASSERT_TRUE(driver().tap(dialog->pinTextField()));
    ASSERT_TRUE(driver().tap(dialog->buyButton())) << explain("Buy could not be tapped");
    EXPECT_FALSE(ui::Keyboard::isShown()) << explain("the keyboard stayed over the reason");
    if (!c.chooseRow) keepPicture("purchase-dialog-no-row");
    expectReasonStays(c.expected);
    EXPECT_TRUE(dialog->buyButton()->isEnabled());
    EXPECT_EQ(dialog->pinTextField()->text(), c.pin);
  }
  EXPECT_TRUE(buyer->bought.empty());
  EXPECT_TRUE(sim_.requestsTo("VALIDATE_ACCESS_URL").empty()) << "a PIN checked for a Buy that stopped";
}

// A PIN check the middleware is slow to answer shows no overlay while it
// runs: Buy stays off and Cancel within reach; cancelled meanwhile, nothing
// is bought when the answer comes.
TEST_F(PurchaseDialog, AStalledPinCheckShowsNoOverlayAndKeepsCancelInReach) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "waited for");
    sim_.clearFaults();
    buyer->bought.clear();
    auto gate = std::make_shared<sim::FaultGate>();
    const std::size_t before = sim_.hitCount("VALIDATE_ACCESS_URL");
    sim_.addFault("GET", "VALIDATE_ACCESS_URL", sim::Fault::heldAt(gate));
    open(subscription("sub-sport"));
    choose(1);
    typePin("1234");
    ASSERT_TRUE(driver().tap(dialog->buyButton()));
    ASSERT_TRUE(waitFor([&] { return sim_.hitCount("VALIDATE_ACCESS_URL") > before; })) << explain("no PIN check");
    advance(10);
    EXPECT_FALSE(ProgressOverlay::isVisible()) << explain("an overlay during the PIN check");
    EXPECT_FALSE(dialog->buyButton()->isEnabled());
    if (!cancel) keepPicture("purchase-pin-check-waiting");
    if (cancel) {
      ASSERT_TRUE(driver().tap(dialog->cancelButton())) << explain("Cancel out of reach");
    }
    gate->open();
    if (cancel) {
      EXPECT_EQ(dismisser->dismissed, 1);
      ASSERT_TRUE(waitFor([&] { return sim_.requestsTo("VALIDATE_ACCESS_URL").back().status != 0; }));
      ASSERT_TRUE(waitFor([&] { return !ProgressOverlay::isVisible(); })) << explain("an overlay stayed");
      driver().settle();
      EXPECT_TRUE(buyer->bought.empty()) << "bought after Cancel";
    } else {
      ASSERT_TRUE(waitFor([&] { return !buyer->bought.empty(); })) << explain("not bought after the answer");
      EXPECT_EQ(buyer->bought, std::vector<std::string>{"price-sub-sport-points"});
      EXPECT_TRUE(overlayIs(ProgressOverlayState::spinner));
      EXPECT_EQ(ProgressOverlay::sharedView()->maskType(), platform::components::ProgressOverlayMaskType::black)
          << "the purchase itself holds the screen";
      buyer->failure("RAZIV_SUBSCRIPTION_SUBSCRIBE_ERROR");
      expectReasonStays(dialogKeyText("RAZIV_SUBSCRIPTION_SUBSCRIBE_ERROR"));
    }
  }
}

// Only the middleware's own refusal is a wrong PIN: a check the middleware
// failed to answer says what went wrong. Either way nothing is bought and
// the PIN and the row stay for another try.
TEST_F(PurchaseDialog, AWrongPinBuysNothingAndSaysSo) {
  struct Case {
    const char* name;
    std::optional<sim::Fault> fault;
    const char* pin;
    std::string text;
    int timeout = 120;
  };
  const Case cases[] = {
      {"refused", std::nullopt, "9999", dialogKeyText("RAZIV_PIN_VALIDATION_FAILED")},
      {"server error", sim::Fault::withStatus(500).everyTime(), "1234", dialogKeyText("RAZIV_GENERAL_ERROR")},
      {"stalled", sim::Fault::delayed(std::chrono::seconds(60)).everyTime(), "1234",
       platform::net::urlErrorDescription(platform::net::kURLErrorTimedOut), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.clearFaults();
    if (c.fault) sim_.addFault("GET", "VALIDATE_ACCESS_URL", *c.fault);
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{{"local.REQUEST_TIMEOUT", c.timeout}}, true);
    open(subscription("sub-sport"));
    choose(1);
    typePin(c.pin);
    tapBuy();
    ASSERT_TRUE(waitFor([&] { return !reason().empty(); }, c.timeout + 30)) << explain("no reason");
    if (std::string(c.name) == "stalled") keepPicture("purchase-pin-check-stalled");
    expectReasonStays(c.text);
    EXPECT_TRUE(buyer->bought.empty());
    EXPECT_TRUE(dialog->buyButton()->isEnabled());
    EXPECT_EQ(dialog->pinTextField()->text(), c.pin);
    EXPECT_EQ(dialog->variantsTable()->indexPathForSelectedRow(), ui::IndexPath::indexPathForRow(1, 0));
  }
}

// A purchase that may have gone through is never offered again from the
// dialog that sent it.
TEST_F(PurchaseDialog, APurchaseThatCouldNotBeConfirmedIsNotOfferedAgain) {
  open(subscription("sub-sport"));
  choose(0);
  typePin("1234");
  tapBuy();
  ASSERT_TRUE(waitFor([this] { return static_cast<bool>(buyer->failure); })) << explain("nothing bought");
  buyer->failure(kPurchaseNotConfirmed);
  EXPECT_NE(reason(), kPurchaseNotConfirmed);
  keepPicture("purchase-dialog-not-confirmed");
  expectReasonStays(dialogKeyText(kPurchaseNotConfirmed));
  EXPECT_FALSE(dialog->buyButton()->isEnabled());
  tapBuy();
  EXPECT_EQ(buyer->bought.size(), 1u);
}

// The PIN check waits for the middleware on a worker: the main queue keeps
// running meanwhile; a second tap while it runs buys nothing more; a row
// chosen while it runs is not the one bought.
TEST_F(PurchaseDialog, ADoubleTapBuysOnceTheRowChosenAtTheTap) {
  open(subscription("sub-sport"));
  auto delayed = sim::Fault::delayed(std::chrono::milliseconds(1500));
  sim_.addFault("GET", "VALIDATE_ACCESS_URL", delayed);
  choose(1);
  typePin("1234");
  tapBuy();
  EXPECT_FALSE(dialog->buyButton()->isEnabled());
  bool mainRan = false;
  platform::dispatch::main()->async([&] { mainRan = true; });
  ASSERT_TRUE(waitFor([&] { return mainRan; }, 1.0)) << "the PIN check held the main thread";
  tapBuy();
  choose(0);
  ASSERT_TRUE(waitFor([&] { return !buyer->bought.empty(); }));
  EXPECT_EQ(buyer->bought, std::vector<std::string>{"price-sub-sport-points"});
  EXPECT_TRUE(overlayIs(ProgressOverlayState::spinner));
  // Until the outcome Buy stays off.
  tapBuy();
  driver().settle();
  EXPECT_EQ(buyer->bought.size(), 1u);
  EXPECT_FALSE(dialog->buyButton()->isEnabled());
}

TEST_F(PurchaseDialog, ASuccessPostsEvent37ASecondLaterAndCloses) {
  open(subscription("sub-sport"));
  choose(0);
  typePin("1234");
  tapBuy();
  ASSERT_TRUE(waitFor([&] { return buyer->success != nullptr; }));
  buyer->success("RAZIV_PURCHASE_COMPLETE_OK");
  buyer->success("RAZIV_PURCHASE_COMPLETE_OK");  // a second answer does nothing
  buyer->failure("RAZIV_PURCHASE_ERROR_GENERAL");
  EXPECT_TRUE(overlayIs(ProgressOverlayState::success));
  EXPECT_EQ(overlayText(), dialogKeyText("RAZIV_PURCHASE_COMPLETE_OK"));
  advance(0.9);
  EXPECT_EQ(events37, 0);
  EXPECT_EQ(dismisser->dismissed, 0);
  advance(0.2);
  EXPECT_EQ(events37, 1);
  EXPECT_EQ(dismisser->dismissed, 1);
}

TEST_F(PurchaseDialog, AFailureSaysWhyAndLetsTheUserBuyAgain) {
  open(subscription("sub-sport"));
  choose(0);
  typePin("1234");
  tapBuy();
  ASSERT_TRUE(waitFor([&] { return buyer->failure != nullptr; }));
  buyer->failure("RAZIV_SUBSCRIPTION_SUBSCRIBE_ERROR");
  expectReasonStays(dialogKeyText("RAZIV_SUBSCRIPTION_SUBSCRIBE_ERROR"));
  EXPECT_TRUE(dialog->buyButton()->isEnabled());
  EXPECT_EQ(events37, 0);
  EXPECT_EQ(dismisser->dismissed, 0);
  // A second Buy checks the PIN again and buys again.
  tapBuy();
  ASSERT_TRUE(waitFor([&] { return buyer->bought.size() == 2; }));
}

TEST_F(PurchaseDialog, WithoutABuyerTheOverlayCloses) {
  open(subscription("sub-sport"), false);
  choose(0);
  typePin("1234");
  tapBuy();
  ASSERT_TRUE(waitFor([&] { return dialog->buyButton()->isEnabled(); }));
  EXPECT_FALSE(overlayIs(ProgressOverlayState::spinner));
}

// The dialog keeps the screens that opened it for as long as it lives (a
// buyer closed meanwhile still hears the outcome), and neither keeps the
// dialog: once it is gone, so are they.
TEST_F(PurchaseDialog, HoldsItsDelegatesWhileItLivesAndLetsThemGoWithIt) {
  open(subscription("sub-sport"));
  std::weak_ptr<BuyerDouble> weakBuyer = buyer;
  std::weak_ptr<DismisserDouble> weakDismisser = dismisser;
  buyer.reset();
  dismisser.reset();
  ASSERT_FALSE(weakBuyer.expired());
  ASSERT_FALSE(weakDismisser.expired());
  EXPECT_EQ(dialog->purchaseActionDelegate(), weakBuyer.lock());
  std::weak_ptr<KLContentOptionsPurchaseMovieViewController> weakDialog = dialog;
  window()->setRootViewController(nullptr);
  dialog.reset();
  platform::dispatch::drainMain();
  EXPECT_TRUE(weakDialog.expired()) << "the dialog outlives its window";
  EXPECT_TRUE(weakBuyer.expired()) << "a cycle keeps the buyer";
  EXPECT_TRUE(weakDismisser.expired()) << "a cycle keeps the dismisser";
}

TEST_F(PurchaseDialog, TheKeyboardLiftsItByTwoThirdsOfItsHeight) {
  open(subscription("sub-sport"));
  ASSERT_TRUE(driver().tap(dialog->pinTextField()));
  ASSERT_TRUE(dialog->pinTextField()->isFirstResponder());
  EXPECT_DOUBLE_EQ(dialog->view()->frame().origin.y, ui::Keyboard::shownFrame().size.height / -1.5);
  keepPicture("purchase-dialog-keyboard");
  dialog->textFieldShouldReturn(*dialog->pinTextField());
  EXPECT_DOUBLE_EQ(dialog->view()->frame().origin.y, 0);
  // In a desktop window there is no on-screen keyboard: the dialog stays put.
  ui::Keyboard::setOnScreenKeyboardAvailable(false);
  ASSERT_TRUE(driver().tap(dialog->pinTextField()));
  ASSERT_TRUE(dialog->pinTextField()->isFirstResponder());
  EXPECT_DOUBLE_EQ(dialog->view()->frame().origin.y, 0);
}

TEST_F(PurchaseDialog, Pictures) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    open(subscription("sub-sport"));
    choose(1);
    typePin("12");
    // At rest once the keyboard is put away: in its place, on the screen.
    dialog->textFieldShouldReturn(*dialog->pinTextField());
    EXPECT_DOUBLE_EQ(dialog->view()->frame().origin.y, 0);
    EXPECT_TRUE(waitFor([&] { return dialog->movieImage()->image() != nullptr; })) << "the poster";
    // The row not chosen is drawn on the dialog, white text on dark: a
    // cell of the table's default white hid its texts.
    auto picture = platform::render::Renderer().render(*window());
    auto row = driver().visibleRectInWindow(*dialog->variantsTable()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(row);
    auto behind = picture.colorAt({row->origin.x + row->size.width / 2, row->origin.y + 2});
    ASSERT_TRUE(behind);
    EXPECT_GT(contrastRatio(*behind, ui::Color::whiteColor()), 4.5) << "behind the first row";
    keepPicture(std::string("purchase-dialog-") + variant.name);
    ASSERT_TRUE(driver().tap(dialog->pinTextField()));
    keepPicture(std::string("purchase-dialog-keyboard-") + variant.name);
    dialog->textFieldShouldReturn(*dialog->pinTextField());
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}

#ifdef LUMIDOR_TESTS_DRAW
// A film's dialog opened at one size and resized to another, or opened at
// the smallest phone's: every text whole (the headings too), nothing past
// the window's edges, the headings apart, Cancel and Buy inside.
TEST_F(PurchaseDialog, FitsTheWindowAndFollowsAResize) {
  struct Case {
    const char* name;
    Variant variant;
    ui::Size opened, shown;
    bool presented = false;  // over a screen, as the app shows it
  };
  const Case cases[] = {
      {"667x375-to-480x320", kVariants[0], {667, 375}, {480, 320}},
      {"presented-667x375-to-480x320", kVariants[0], {667, 375}, {480, 320}, true},
      {"480x320", kVariants[0], {480, 320}, {480, 320}},
      {"480x320-rtl", kVariants[1], {480, 320}, {480, 320}},
      {"480x320-to-667x375", kVariants[0], {480, 320}, {667, 375}},
      {"tablet", kVariants[2], {1024, 768}, {1024, 768}},
      {"tablet-rtl", kVariants[3], {1024, 768}, {1024, 768}},
  };
  std::optional<ProductsApi::Products> products;
  KolvaneSdk::sharedInstance().productsAPI()->visibleWithOrderType(
      std::nullopt, std::nullopt, std::nullopt, [&](auto list, auto) { products = list.value_or(ProductsApi::Products{}); });
  ASSERT_TRUE(waitFor([&] { return products.has_value(); }));
  KLPurchasablePtr film;
  for (const auto& p : *products) {
    if (p && !p->isPackage() && p->isPurchaseEnabled() && !p->isPurchased()) {
      film = std::dynamic_pointer_cast<KLPurchasableProtocol>(p);
      if (film) break;
    }
  }
  ASSERT_TRUE(film);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    use(c.variant);
    ui::Screen::mainScreen().setBoundsSize(c.opened);
    if (c.presented) {
      show(std::make_shared<ui::ViewController>());
      dialog = std::make_shared<KLContentOptionsPurchaseMovieViewController>();
      dialog->setDissmissVCDelegate(dismisser);
      dialog->setPurchaseActionDelegate(buyer);
      dialog->setupControllerWith(film);
      window()->rootViewController()->presentViewController(dialog, false);
      ASSERT_TRUE(waitFor([&] { return dialog->purchaseVariants().has_value(); })) << explain("no rows");
      driver().settle();
    } else {
      open(film);
    }
    ASSERT_EQ(dialog->cellIdentifier(), "KLPurchaseMultiVariantTableViewCell");
    if (c.shown != c.opened) driver().resizeWindow(c.shown);
    EXPECT_TRUE(waitFor([&] { return dialog->movieImage()->image() != nullptr; })) << "the poster";
    driver().settle();
    EXPECT_TRUE(window()->bounds().containsRect(
        dialog->movieImage()->convertRectToView(dialog->movieImage()->bounds(), window().get())));
    keepPicture(std::string("purchase-dialog-fit-") + c.name);
    const ui::Rect inWindow = window()->bounds();
    ASSERT_EQ(inWindow.size, c.shown);
    std::vector<std::shared_ptr<ui::Label>> headings;
    std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& v) {
      if (v->isHidden() || v->alpha() == 0) return;
      const ui::Rect r = v->convertRectToView(v->bounds(), window().get());
      if (auto label = std::dynamic_pointer_cast<ui::Label>(v); label && !label->text().value_or("").empty()) {
        EXPECT_FALSE(label->textLayout().truncated) << explain("cut: " + *label->text());
        EXPECT_LE(label->textLayout().size.width, label->bounds().size.width + 0.5) << explain("wider: " + *label->text());
        EXPECT_GE(r.minX(), -0.5) << explain("off the leading edge: " + *label->text());
        EXPECT_LE(r.maxX(), inWindow.maxX() + 0.5) << explain("off the window: " + *label->text());
        EXPECT_LE(r.maxY(), inWindow.maxY() + 0.5) << explain("below the window: " + *label->text());
      }
      for (const auto& sub : v->subviews()) walk(sub);
    };
    walk(dialog->view());
    for (const auto& button : {std::static_pointer_cast<ui::View>(dialog->buyButton()),
                               std::static_pointer_cast<ui::View>(dialog->cancelButton())}) {
      const ui::Rect r = button->convertRectToView(button->bounds(), window().get());
      EXPECT_TRUE(inWindow.containsRect(r)) << explain("a button off the window");
    }
    // The headings' texts keep apart: each ends before the next begins.
    auto header = dialog->variantsTable()->headerViewForSection(0);
    ASSERT_TRUE(header) << explain("no heading");
    std::vector<ui::Rect> texts;
    for (const auto& sub : header->subviews()) {
      auto label = std::dynamic_pointer_cast<ui::Label>(sub);
      if (!label || label->text().value_or("").empty()) continue;
      const auto& layout = label->textLayout();
      const ui::Rect frame = label->frame();
      const double x = pavkit::Pavkit::isRTL() ? frame.maxX() - layout.size.width : frame.minX();
      texts.push_back(ui::Rect(x, 0, layout.size.width, 1));
    }
    ASSERT_EQ(texts.size(), 4u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      for (std::size_t j = i + 1; j < texts.size(); ++j) {
        EXPECT_TRUE(texts[i].maxX() + 4 <= texts[j].minX() || texts[j].maxX() + 4 <= texts[i].minX())
            << explain("headings crowd together");
      }
    }
    window()->rootViewController()->dismissViewControllerAnimated(false);
  }
}
#endif

// ---- the cells ----

std::shared_ptr<ProductPurchasableItemViewModel> variantRow(std::string price, std::string symbol, std::string period) {
  return ProductPurchasableItemViewModel::make({nullptr, std::move(price), std::move(symbol), std::move(period), "g", "p"});
}

class PurchaseVariantCells : public platform::testing::ScreenTest {};

TEST_F(PurchaseVariantCells, ShowARowAHeaderAndNothing) {
  KLPurchaseSingleVariantTableViewCell single;
  struct Case {
    const char* symbol;
    bool mark;
  };
  for (const Case& c : {Case{"points", true}, Case{"Points", false}, Case{" points", false}, Case{"EUR", false}}) {
    single.configure(*variantRow("900", c.symbol, "30 days"));
    EXPECT_EQ(single.priceSymbolImage()->accessibilityLabel() == "pay points", c.mark) << c.symbol;
    // The mark is a picture the bundle has, not only a label.
    EXPECT_EQ(single.priceSymbolImage()->image() != nullptr, c.mark) << c.symbol;
  }
  EXPECT_EQ(single.periodLabel()->text(), "30 days");
  EXPECT_EQ(single.priceLabel()->text(), "900");
  single.configureAsHeader();
  EXPECT_EQ(single.periodLabel()->text(), dialogKeyText("RAZIV_PURCHASE_PRODUCT_RENTAL_PERIOD_HEADER"));
  EXPECT_EQ(single.priceLabel()->text(), dialogKeyText("RAZIV_PURCHASE_PRODUCT_PRICE_HEADER"));
  single.clear();
  EXPECT_EQ(single.periodLabel()->text(), "");
  EXPECT_FALSE(single.priceSymbolImage()->image());
  EXPECT_EQ(single.priceSymbolImage()->accessibilityLabel(), "");
}

TEST_F(PurchaseVariantCells, AMultiRowShowsTheFirstAudioAndTheQuality) {
  EXPECT_EQ(capitalizedQuality("hd"), "Hd");
  EXPECT_EQ(capitalizedQuality("SD"), "Sd");
  EXPECT_EQ(capitalizedQuality("ultra hd"), "Ultra Hd");
  usePhone();
  KLPurchaseMultiVariantTableViewCell multi;
  multi.configure(*variantRow("4.99 EUR", "EUR", "48 hours"));
  EXPECT_EQ(multi.audiosLabel()->text(), "");
  EXPECT_DOUBLE_EQ(multi.constraint_quality_image_width()->constant(), 28);
  useTablet();
  multi.configure(*variantRow("4.99 EUR", "EUR", "48 hours"));
  EXPECT_DOUBLE_EQ(multi.constraint_quality_image_width()->constant(), 34);
  // The first audio as the variant gives it.
  auto media = std::make_shared<ContentMedia>();
  media->parse(*JSON::parse(R"({"id":"m1","contentInfoId":"5000","quality":"hd","audios":["en","sl"]})"));
  multi.configure(*ProductPurchasableItemViewModel::make({media, "4.99 EUR", "EUR", "48 hour", "g", "p"}));
  EXPECT_EQ(multi.audiosLabel()->text(), "en");
  EXPECT_EQ(multi.periodLabel()->text(), "48 hour");
  multi.configureAsHeader();
  EXPECT_EQ(multi.audiosLabel()->text(), dialogKeyText("RAZIV_PURCHASE_PRODUCT_AUDIOS_HEADER"));
  EXPECT_EQ(multi.qualityLabel()->text(), dialogKeyText("RAZIV_PURCHASE_PRODUCT_QUALITY_HEADER"));
}

}  // namespace
}  // namespace lumidor
