// What the product details screen does when an option is pressed, and the
// purchase it performs for the purchase dialog.
#include <map>
#include <utility>

#include "casting/FlingToolbox.h"
#include "model/KLFlingData.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "store/DetailsText.h"
#include "details/KLContentOptionsProductViewController.h"
#include "details/KLContentOptionsRecommendationView.h"
#include "store/ProductViewModel.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Product.h"
#include "pipeline/ProductsApi.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NumberFormatter.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Touch.h"
#include "store/KLPurchaseManager.h"
#include "store/KOLProductManager.h"
#include "model/ProductPurchasableItemViewModelProtocol.h"
#include "pipeline/ProductsManager.h"
#include "pipeline/ProductsStore.h"
#include "pipeline/PurchasesInDoubt.h"
#include "store/PurchaseOutcome.h"
#include "pipeline/StoreSupport.h"
#include "pipeline/SubscriptionsApi.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
namespace SystemLog = platform::base::SystemLog;
using Action = KLContentOptionsViewControllerDelegate::Action;
using platform::base::Any;
using platform::base::Dictionary;

namespace {

// Looks up the display text for a key. Everything this screen shows as an error goes through here,
// except the text for error code 70.
std::string actionText(const std::string& key) { return details::localized(key); }

// The product shown and its variants: a purchase may be listed under any of them.
KLList<KLProductProtocol> shownRecords(const KLProductPtrProtocol& shown) {
  // The shown product comes first, then its variants. `shown` is dereferenced, so it must not be
  // null. Variants are copied without a check, so callers test each record before using it.
  KLList<KLProductProtocol> records{shown};
  for (const auto& variant : shown->productVariants()) records.push_back(variant);
  return records;
}

// Lists read later must not bring the old "Buy" back: what the store kept
// of the purchases is dropped (off the main thread).
void reloadKeptPurchases() {
  // Queued and not waited for: code after the call runs on while the reload is still going on the
  // background queue.
  dispatch::global()->async([] { KLPurchaseManager::sharedInstance().reloadPurchasedProducts(); });
}

}  // namespace

// Maps the handler name carried by an option to the method that performs it. The lambdas capture
// nothing and receive the screen as an argument, so one table, built on first use, serves every
// instance. Names are compared exactly, including the trailing colon. Only Fling and Share use the
// pressed button: one disables it, the other anchors its sheet to it.
const std::map<std::string, KLContentOptionsProductViewController::OptionHandler>&
KLContentOptionsProductViewController::optionHandlers() {
  using Screen = KLContentOptionsProductViewController;
  using Pressed = std::shared_ptr<ui::Button>;
  static const std::map<std::string, OptionHandler> handlers = {
      {"contentOptionActionWatch:", [](Screen& s, const Pressed&) { s.contentOptionActionWatch(); }},
      {"contentOptionActionTrailer:", [](Screen& s, const Pressed&) { s.contentOptionActionTrailer(); }},
      {"contentOptionActionMarkFavourite:",
       [](Screen& s, const Pressed&) {
         KLLogger::logInfo("Marking product as Favourite");
         s.changeFavourite(true);
       }},
      {"contentOptionActionUnmarkFavourite:",
       [](Screen& s, const Pressed&) {
         KLLogger::logInfo("Unmarking product as Favourite");
         s.changeFavourite(false);
       }},
      {"contentOptionActionFling:", [](Screen& s, const Pressed& b) { s.contentOptionActionFling(b); }},
      {"contentOptionActionParentalUnlock:", [](Screen& s, const Pressed&) { s.contentOptionActionParentalUnlock(); }},
      {"contentOptionActionParentalLock:", [](Screen& s, const Pressed&) { s.contentOptionActionParentalLock(); }},
      {"contentOptionActionPurchase:", [](Screen& s, const Pressed&) { s.contentOptionActionPurchase(); }},
      {"contentOptionActionCheckPurchase:", [](Screen& s, const Pressed&) { s.contentOptionActionCheckPurchase(); }},
      {"contentOptionActionShare:", [](Screen& s, const Pressed& b) { s.showShareView(b); }},
  };
  return handlers;
}

// Asks the same table that performOptionHandler uses, so the two cannot disagree: adding an entry
// there is enough to make a handler both reported and performed.
bool KLContentOptionsProductViewController::respondsToOptionHandler(const std::string& handler) const {
  return optionHandlers().count(handler) != 0;
}

void KLContentOptionsProductViewController::performOptionHandler(const std::string& handler,
                                                                 const std::shared_ptr<ui::Button>& sender) {
  // An unknown name does nothing. The sender may be null, since the handlers that use it check it
  // first.
  if (auto it = optionHandlers().find(handler); it != optionHandlers().end()) it->second(*this, sender);
}

bool KLContentOptionsProductViewController::handOver(
    Action action, const std::function<void(KLContentOptionsViewControllerDelegate&)>& send) {
  // The delegate must exist and also say it supports this action; otherwise the user gets the
  // error text and `send` is not run. When it is run, that happens before this method returns, so
  // the lambdas' captures need to live no longer than the call.
  auto delegate = actionDelegate();
  if (!delegate || !delegate->respondsToAction(action)) {
    Util::showLoaderWithError(actionText("RAZIV_CONTENT_OPTION_TRIGGER_ACTION_ERROR"));
    return false;
  }
  send(*delegate);
  return true;
}

// ---- Watch and trailer ----

std::optional<Dictionary> KLContentOptionsProductViewController::restrictionsFor(const KLProductProtocol& product,
                                                                                bool preorder) {
  // A preorder is limited by the period in which the product is available, even when it is
  // consumable. Otherwise a consumable product has no limit and any other uses its consumption
  // period.
  std::shared_ptr<KLPeriodProtocol> period;
  if (preorder) {
    period = product.availablePeriod();
  } else if (!product.isConsumable()) {
    period = product.consumptionPeriod();
  }
  // No period means no restrictions at all, which p_startPlayingContent turns into an empty
  // dictionary. With a period the result is nested as restrictions, then a one-element array, then
  // a dictionary holding the period under consumption.
  if (!period) return std::nullopt;
  Dictionary consumption;
  consumption.set("consumption", Any::object<KLPeriodProtocol>(period));
  Dictionary restrictions;
  restrictions.set("restrictions", Any(platform::base::Array{Any(consumption)}));
  return restrictions;
}

void KLContentOptionsProductViewController::contentOptionActionWatch() {
  if (!product_) return;
  // The view model supplies the variants and the preorder state, while the films come from the
  // product itself. Restrictions are worked out once, before the branches, because both playing
  // paths need them.
  auto model = ProductViewModel::initWithProduct(product_);
  const auto variants = model->variants();
  const auto restrictions = restrictionsFor(*product_, model->isAvailableForPreorder());
  SystemLog::write("-[KLContentOptionsProductViewController contentOptionActionWatch:] Variants count " +
                   std::to_string(variants.size()));
  SystemLog::write("[_product contentItems] " + std::to_string(product_->contentItems().size()));
  if (!variants.empty()) {
    // The position names a film of the product only after one was picked
    // (a step through the list leaves a position of that list).
    if (auto film = contentItemAt(presentingProductItemIdx_)) {
      p_startPlayingContent(film, restrictions);
    } else {
      p_presentProductVariants(product_);
    }
    return;
  }
  // Without variants there is nothing to choose, so the first film plays. A product with no films
  // leaves the press without effect.
  if (auto film = contentItemAt(0)) p_startPlayingContent(film, restrictions);
}

void KLContentOptionsProductViewController::p_startPlayingContent(const KLContentPtr& content,
                                                                  const std::optional<Dictionary>& userData) {
  // The film and the restrictions are put in the form the delegate takes, and the lambda holds its
  // own copies of both.
  const Any film = Any::object<KLContentProtocol>(content);
  const Dictionary data = userData.value_or(Dictionary());
  handOver(Action::watchWithContent, [film, data](auto& d) { d.contentOptionActionWatchWithContent(film, data); });
}

void KLContentOptionsProductViewController::p_presentProductVariants(const KLProductPtrProtocol& product) {
  handOver(Action::showMediaVariants, [product](auto& d) { d.contentOptionActionShowMediaVariants(product); });
}

void KLContentOptionsProductViewController::contentOptionActionTrailer() {
  if (!product_) return;
  // A package holds several films, so the trailer belongs to the one at the current position; any
  // other product uses its first film.
  auto film = product_->isPackage() ? contentItemAt(presentingProductItemIdx_) : contentItemAt(0);
  if (film) playTrailerWithContent(film);
}

void KLContentOptionsProductViewController::playTrailerWithContent(const KLContentPtr& film) {
  if (!film) return;
  KLLogger::logInfo("Playing trailer for: " + film->title().value_or(""));
  // This repeats the check of handOver instead of calling it, because the screen has to close
  // between the check and the call. With no willing delegate the details stay open and show the
  // error.
  auto delegate = actionDelegate();
  if (!delegate || !delegate->respondsToAction(Action::watchTrailerWithContent)) {
    Util::showLoaderWithError(actionText("RAZIV_CONTENT_OPTION_TRIGGER_ACTION_ERROR"));
    return;
  }
  // The trailer replaces the details: they are closed before it is asked for.
  auto keep = selfProduct();
  // `keep` holds a reference to this controller, so closing cannot destroy it before the method
  // ends, even if the screen's other owners let go. The delegate was fetched earlier, so the call
  // below does not depend on what closing does to the screen.
  closeOptionsView();
  delegate->contentOptionActionWatchTrailerWithContent(Any::object<KLContentProtocol>(film));
}

// ---- Favourites ----

void KLContentOptionsProductViewController::changeFavourite(bool mark) {
  // The product is copied so that the answer changes the one that was pressed, even if the screen
  // has moved on to another. The screen itself is held weakly, so a pending request does not keep
  // it alive.
  auto product = product_;
  if (!product) return;
  Util::showLoader();
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  auto answered = [weak, product, mark](bool success, platform::base::ErrorPtr error) {
    auto self = weak.lock();
    if (success) {
      // The flag changes only after success, so a refused request leaves the product as it was.
      // The flag and the event do not need the screen; only the reload of the options does, and
      // only while it still shows this product.
      product->setIsFavourited(mark);
      KLEventManager::postEvent(KLEventFavouritesRefreshed);
      Util::showLoaderCompleted();
      if (self && self->product_ == product) self->loadOptions(product, self->content_, false);
      return;
    }
    Util::showLoaderWithError(std::string());
    if (!self) return;
    // Code 70 has its own description; every other error, or none given, gets the general
    // favourites text.
    self->showErrorAlert(error && error->code() == 70 ? KLError::descriptionForCode(70)
                                                      : actionText("RAZIV_CONTENT_OPTION_SET_FAVORITE_MOVIE_ERROR"));
  };
  auto manager = KOLProductManager::initWithProduct(product);
  // `mark` picks the request here and is also the value stored on success, so the one callback
  // serves both directions.
  mark ? manager->markFavouriteWithCallback(answered) : manager->unmarkFavouriteWithCallback(answered);
}

// ---- Parental lock ----

bool KLContentOptionsProductViewController::respondsTo(KLParentalControlViewControllerDelegate::Operation operation) const {
  // Only the unlock operation is claimed; for any other the answer is false.
  return operation == KLParentalControlViewControllerDelegate::Operation::parentalControlDidUnlock;
}

void KLContentOptionsProductViewController::contentOptionActionParentalUnlock() {
  // The screen passes itself as the delegate, so a successful unlock comes back through
  // parentalControlDidUnlock, which rebuilds the view.
  showParentalControlViewControllerWithParentalDelegate(selfProduct());
}

void KLContentOptionsProductViewController::parentalControlDidUnlock() { updateViewWithProduct(product_); }

void KLContentOptionsProductViewController::contentOptionActionParentalLock() {
  // The lock is reset before the view is rebuilt, so that the options reflect it. With no current
  // user the reset is skipped, but the view is still refreshed. A missing delegate is no error
  // here, as the lock does not depend on it, so handOver is not used.
  if (auto user = KLUserManager::sharedInstance().getCurrentUser()) user->resetParentalLock();
  updateViewWithProduct(product_);
  if (auto delegate = actionDelegate(); delegate && delegate->respondsToAction(Action::parentalLocked)) {
    delegate->contentOptionActionParentalLocked();
  }
}

// ---- Purchase ----

void KLContentOptionsProductViewController::contentOptionActionPurchase() {
  const Any product = Any::object<KLProductProtocol>(product_);
  // The delegate receives the product together with this screen as the buyer, through which the
  // dialog can call purchase.
  std::shared_ptr<PurchaseActionDelegate> buyer = selfProduct();
  handOver(Action::showPurchaseScreen,
           [product, buyer](auto& d) { d.contentOptionActionShowPurchaseScreen(product, buyer); });
}

void KLContentOptionsProductViewController::purchase(const std::shared_ptr<ProductPurchasableItemViewModelProtocol>& item,
                                                     OutcomeBlock success, OutcomeBlock failure) {
  // Without an item or a product no request is sent and failure is reported at once. Both blocks
  // may be empty, so each is tested before it is called.
  if (!item || !product_) {
    if (failure) failure("RAZIV_PURCHASE_ERROR_GENERAL");
    return;
  }
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  // The product being bought is the one shown at the tap, whatever the
  // screen shows when the answer comes.
  auto shown = product_;
  // The price id and group are read out before the request, because the answer arrives later and
  // must not rely on `item` still existing. A missing group becomes an empty string.
  const auto priceItemId = item->priceItemId();
  const std::string group = item->purchaseGroupId().value_or("");
  KolvaneSdk::sharedInstance().productsAPI()->purchaseProductWithProductItem(
      *item, [weak, shown, priceItemId, group, success, failure](std::shared_ptr<Product> bought, platform::ErrorPtr error) {
        // Success needs both no error and a product in the answer. From here there are three ways
        // on: take the purchase, report a refusal, or read the profile again when the outcome is
        // unknown.
        if (!error && bought) return p_takePurchase(weak, shown, bought, priceItemId, success);
        SystemLog::write("Operation failed - Purchase. Error: " + (error ? error->localizedDescription() : std::string()));
        if (!PurchaseOutcome::isUnknown(error)) {
          // Refused: nothing is marked, the product and its variants stay as they were.
          if (failure) failure("RAZIV_PURCHASE_ERROR_GENERAL");
          return;
        }
        p_recheckPurchase(weak, shown, priceItemId, group, success, failure);
      });
}

// The answer was lost, so the middleware may have carried the purchase out:
// a second Buy could charge twice. What the profile holds is read again
// (its subscriptions, then its purchased products) before the dialog offers
// Buy again; a product found bought is taken as the purchase's answer.
void KLContentOptionsProductViewController::p_recheckPurchase(std::weak_ptr<KLContentOptionsProductViewController> weak,
                                                              KLProductPtrProtocol shown, KLText priceItemId,
                                                              std::string group, OutcomeBlock success,
                                                              OutcomeBlock failure) {
  // The product store reads through the same network controller as the products API.
  auto& sdk = KolvaneSdk::sharedInstance();
  auto controller = sdk.productsAPI()->networkController;
  // The second read starts only once the first has answered, whether or not that failed. The
  // subscription list is ignored; its error is kept for the decision below.
  sdk.subscriptionsApi()->all([=](auto, platform::ErrorPtr subscriptionsError) {
    ProductsStore(controller).fetchPurchasedProducts([=](Result<ProductList> purchased) {
      // The decision moves to the main queue because it changes product records, refreshes the
      // screen and calls the dialog's blocks.
      dispatch::main()->async([=] {
        // The purchased products' answer decides: a product they list is
        // bought, whatever the subscriptions answered.
        if (purchased.isSuccess()) {
          const auto records = shownRecords(shown);
          for (const auto& product : purchased.value()) {
            for (const auto& record : records) {
              // A purchased product matches when its id equals the purchase group of the shown
              // product or of a variant: with groups A and B, a purchased id B counts as this
              // purchase. The test for a missing id matters, since two empty values compare equal
              // and would match a record that has no group.
              if (!product || !record || !product->id || product->id != record->purchaseGroupId()) continue;
              SystemLog::write("The purchase was found among the purchased products: " + *product->id);
              // Returning here ends the whole block at the first match, so neither the doubt nor a
              // failure is recorded.
              return p_takePurchase(weak, shown, product, priceItemId, success);
            }
          }
        }
        // Reached when nothing matched. Either failed read leaves the outcome open: purchased
        // products that answer without this product still do not settle it if the subscriptions
        // failed.
        if (purchased.isFailure() || subscriptionsError) {
          SystemLog::write("The purchase could not be confirmed. Error: " +
                           StoreSupport::describe(purchased.isFailure() ? purchased.error() : subscriptionsError));
          // The purchase may have been made: the older road's kept list goes
          // too, and Buy stays away until a later read settles it.
          reloadKeptPurchases();
          // The doubt is recorded before the view is rebuilt, so that the new options can already
          // take it into account. Failure is reported even when the screen is gone or shows
          // another product.
          PurchasesInDoubt::add(PurchasesInDoubt::Kind::product, group);
          if (auto self = weak.lock(); self && self->product_ == shown) self->updateViewWithProduct(shown);
          if (failure) failure(kPurchaseNotConfirmed);
          return;
        }
        // Both reads answered and neither failed, and the product is not listed: the purchase
        // counts as not made, and no doubt is recorded.
        reloadKeptPurchases();
        if (failure) failure("RAZIV_PURCHASE_ERROR_GENERAL");
      });
    });
  });
}

void KLContentOptionsProductViewController::p_takePurchase(std::weak_ptr<KLContentOptionsProductViewController> weak,
                                                           KLProductPtrProtocol shown, std::shared_ptr<Product> bought,
                                                           KLText priceItemId, OutcomeBlock success) {
  // Only records whose price lists contain the bought price are marked. If the price appears only
  // under the second variant, that variant becomes purchased while the product and its other
  // variants stay unmarked.
  for (const auto& record : shownRecords(shown)) {
    if (!record) continue;
    bool listed = false;
    for (const auto& info : record->purchaseInfoItems()) {
      for (const auto& price : info ? info->priceList() : KLList<KLPriceListItemProtocol>{}) {
        // Null entries are skipped, and without a bought price id nothing matches; otherwise two
        // missing ids would count as equal.
        listed = listed || (price && priceItemId && price->id() == priceItemId);
      }
    }
    if (listed) record->setIsPurchased(true);
  }
  // Only a shown record that is a Product can be merged with the bought one. For any other type,
  // or when the update gives nothing back, the shown record is used as it is, with the marks set
  // above.
  auto merged = shown;
  if (auto newer = std::dynamic_pointer_cast<Product>(shown)) {
    const ProductsManager::Products products{newer};
    const ProductsManager::Products purchased{bought};
    const auto& answer = ProductsManager().update(products, purchased);
    if (!answer.empty() && answer.front()) merged = answer.front();
  }
  reloadKeptPurchases();
  auto self = weak.lock();
  // The screen may have closed while the purchase ran. The records are marked and the reload is
  // queued by now, so success is still reported.
  if (!self) {
    if (success) success("RAZIV_PURCHASE_COMPLETE_OK");
    return;
  }
  // The merged record replaces the current one only if the screen still holds the product that was
  // bought. Success is handed to the view update as its completion instead of being called here.
  if (self->product_ == shown) self->product_ = merged;
  self->updateViewWithProduct(merged, [success] {
    if (success) success("RAZIV_PURCHASE_COMPLETE_OK");
  });
}

// A purchase of the shown product whose outcome is not known: the purchased
// products are read again; once they answer, the product is shown bought
// (Watch) or, not listed, for sale again.
void KLContentOptionsProductViewController::contentOptionActionCheckPurchase() {
  if (!product_) return;
  // True means the user asked, which brings the loader and, on failure, an alert.
  p_settlePurchaseInDoubt(product_, true);
}

void KLContentOptionsProductViewController::p_settlePurchaseInDoubt(const KLProductPtrProtocol& shown, bool asked) {
  // This comes before the check for a running read on purpose. A press during a quiet read sets
  // the flag and shows the loader, then returns below, and the running read answers for it. A
  // second press finds the flag set and shows no second loader.
  if (asked && shown && !*checkAsked_) {
    *checkAsked_ = true;
    Util::showLoader();
  }
  if (settling_ || !shown) return;
  // Allows one read at a time. It is cleared on the main queue as soon as the answer arrives,
  // before success or failure is looked at, so a failed read does not block the next.
  settling_ = true;
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  auto controller = KolvaneSdk::sharedInstance().productsAPI()->networkController;
  // The callback shares the flag itself, not its value at the start, so it sees a press made while
  // the read was under way and can hide the loader without the screen.
  auto askedFlag = checkAsked_;
  ProductsStore(controller).fetchPurchasedProducts([weak, shown, askedFlag](Result<ProductList> purchased) {
    dispatch::main()->async([weak, shown, purchased, askedFlag] {
      // The loader goes with the answer, even when the screen has gone.
      const bool asked = std::exchange(*askedFlag, false);
      if (asked) Util::hideLoader();
      auto self = weak.lock();
      if (!self) return;
      self->settling_ = false;
      if (purchased.isFailure()) {
        SystemLog::write("The purchase is still not confirmed. Error: " + StoreSupport::describe(purchased.error()));
        // Asked for, a read that fails again is said; the page keeps its
        // label and Check again.
        if (asked) self->showErrorAlert(actionText(kPurchaseNotConfirmed));
        return;
      }
      for (const auto& record : shownRecords(shown)) {
        for (const auto& product : purchased.value()) {
          // Uses the same id and group match as the check after a lost answer, but marks each
          // matching record instead of stopping at the first. Records with no match are left as
          // they are.
          if (record && product && product->id && product->id == record->purchaseGroupId()) record->setIsPurchased(true);
        }
      }
      reloadKeptPurchases();
      // The records are marked whatever the screen shows now, but it is redrawn only if they are
      // still its own.
      if (self->product_ == shown) self->updateViewWithProduct(shown);
    });
  });
}

// ---- Share ----

void KLContentOptionsProductViewController::showShareView(const std::shared_ptr<ui::View>& sender) {
  auto model = ProductViewModel::initWithProduct(product_);
  // Without a view model there is nothing to share, so no sheet appears.
  if (!model) return;
  auto sheet = ui::ActivityViewController::initWithActivityItems({model});
  // On a pad the sheet is shown as a popover, which needs a place to point at: the pressed button.
  if (Util::isPad() && sender) {
    if (auto popover = sheet->popoverPresentationController()) {
      popover->setSourceView(sender);
      popover->setSourceRect(sender->frame());
    }
  }
  presentViewController(sheet, true, nullptr);
}

// ---- Sending to a television ----

void KLContentOptionsProductViewController::contentOptionActionFling(const std::shared_ptr<ui::Button>& sender) {
  SystemLog::write("-[KLContentOptionsProductViewController contentOptionActionFling:]");
  // The button stays off until the completion runs, so a second press cannot open another picker
  // meanwhile. showFlingViewWithCompletion calls the completion on each of its paths, including
  // the error one. The button is held weakly and may be gone by then.
  if (sender) sender->setEnabled(false);
  std::weak_ptr<ui::Button> button = sender;
  showFlingViewWithCompletion([button] {
    if (auto b = button.lock()) b->setEnabled(true);
  });
}

void KLContentOptionsProductViewController::showFlingViewWithCompletion(std::function<void()> completion) {
  // With the feature off no picker opens, but the timer is still stopped and the completion still
  // runs.
  if (KLThemeManager::sharedInstance().featureFling() != 0) {
    auto data = getFlingData();
    // The data is built here only to check that there is an address to send; the picker does not
    // receive it from this method.
    if (!data || !data->contentSourceUrl) {
      showErrorAlert(actionText("RAZIV_FLING_OF_CONTENT_NOT_POSSIBLE_TEXT"));
      if (completion) completion();
      return;
    }
    flingView_ = std::make_shared<KLFlingView>(view()->bounds(), longPressTouchPoint_);
    flingView_->setFlingToolbox(flingToolbox_);
    // The picker gets a weak reference to the screen, which itself owns the picker, so the two do
    // not keep each other alive.
    flingView_->setDelegate(std::weak_ptr<KLFlingViewDelegate>(selfProduct()));
    view()->addSubview(flingView_);
  }
  invalidateLongPressTimer();
  if (completion) completion();
}

std::shared_ptr<KLFlingData> KLContentOptionsProductViewController::getFlingData() {
  auto data = std::make_shared<KLFlingData>();
  data->contentType = 5;
  auto film = contentItemAt(0);
  // Without a film only the content type is filled in. No source address is set, so
  // showFlingViewWithCompletion reports that sending is not possible.
  if (!film) return data;
  // The chosen media: the product's variant the film selected, when that
  // names one; else the film's first media.
  KLContentMediaPtr media;
  const auto variants = product_->variants();
  const long selected = static_cast<long>(film->selectedContentMediaIdx().intValue());
  // An index outside the variants leaves `media` empty: with two variants, 0 and 1 choose one,
  // while -1 or 2 fall through to the film's first media.
  if (selected >= 0 && static_cast<std::size_t>(selected) < variants.size()) media = variants[static_cast<std::size_t>(selected)];
  std::optional<double> number;
  // A numeric id such as 1234 becomes the content id and the chosen variant is kept. If the text
  // is no number, the variant is dropped and the film's first media takes its place below.
  if (media && media->contentMediaId()) number = platform::foundation::NumberFormatter().numberFromString(*media->contentMediaId());
  if (number) {
    data->contentId = Any(static_cast<std::int64_t>(*number));
  } else {
    // The film's first media; its id is text, so it is the content uid and
    // there is no content id.
    const auto items = film->contentMediaItems();
    media = items.empty() ? nullptr : items.front();
    if (media) data->contentUid = media->contentMediaId();
  }
  data->title = film->title();
  data->flingDataDescription = film->contentDescription();
  data->contentImageUrl = film->poster();
  if (media) {
    const auto resources = media->mediaResources();
    // Only the first resource is considered, and only if it is mobile media. Otherwise the address
    // stays unset and the picker will not open.
    if (!resources.empty() && resources.front() && resources.front()->isMobileMedia()) {
      data->contentSourceUrl = resources.front()->src();
    }
  }
  KLLogger::log(1, __func__, __LINE__, "\n%@\n\n", data->description());
  return data;
}

void KLContentOptionsProductViewController::closeFlingView() {
  // May be called when no picker is open. The delegate is cleared before the reference is dropped,
  // so a picker still held elsewhere no longer reports to this screen.
  if (!flingView_) return;
  flingView_->removeFromSuperview();
  flingView_->setDelegate(std::weak_ptr<KLFlingViewDelegate>());
  flingView_ = nullptr;
}

void KLContentOptionsProductViewController::castDidStart() {
  if (flingToolbox_) flingToolbox_->persistCurrentState();
}

// ---- Touches (they steer an open picker) ----

bool KLContentOptionsProductViewController::p_touchOutsideStrip(const ui::Touches& touches, ui::Point* point) {
  // The point is in this view's coordinates and is written only when there is a touch, so callers
  // use it only after a true result. Without a recommendations strip every touch counts as
  // outside.
  if (touches.empty() || !touches.front()) return false;
  *point = touches.front()->locationInView(view().get());
  return !recommendationsView_ || !recommendationsView_->frame().containsPoint(*point);
}

void KLContentOptionsProductViewController::touchesBegan(const ui::Touches& touches, const ui::Event* event) {
  KLBaseViewController::touchesBegan(touches, event);
  ui::Point point;
  // A touch is ignored while a long press is being timed, while the picker is open, or when it
  // starts on the strip.
  if (longPressTimer_ || flingView_ || !p_touchOutsideStrip(touches, &point)) return;
  const ui::Rect bounds = view()->bounds();
  const float middle = static_cast<float>(bounds.size.height / 2);
  // The stored point is fixed, not the finger's: the middle of the width, and below the centre by
  // 12% of half the height. A view of 400 by 800 gives x 200 and y 448. The picker is later opened
  // with this point.
  longPressTouchPoint_ = {bounds.size.width / 2, middle + 0.12f * middle};
}

void KLContentOptionsProductViewController::touchesMoved(const ui::Touches& touches, const ui::Event* event) {
  KLBaseViewController::touchesMoved(touches, event);
  ui::Point point;
  if (!p_touchOutsideStrip(touches, &point)) return;
  // Zero coordinates mean that no press is pending. Otherwise moving more than 10 points from the
  // stored point on either axis ends the press: from 200, 448 a move to 215, 448 ends it, while
  // 205, 455 does not.
  if (longPressTouchPoint_.x > 0 && longPressTouchPoint_.y > 0 &&
      (std::abs(point.x - longPressTouchPoint_.x) > 10 || std::abs(point.y - longPressTouchPoint_.y) > 10)) {
    invalidateLongPressTimer();
    longPressTouchPoint_ = {0, 0};
  }
  // An open picker follows the finger, except over the strip, where the method has already
  // returned.
  if (flingView_) flingView_->setMiddleTouchPoint(point);
}

void KLContentOptionsProductViewController::touchesEnded(const ui::Touches& touches, const ui::Event* event) {
  KLBaseViewController::touchesEnded(touches, event);
  // Lifting the finger ends a pending press in every case, even over the strip. The picker gets
  // the end point only if it is open and the finger was lifted outside the strip.
  invalidateLongPressTimer();
  ui::Point point;
  if (flingView_ && p_touchOutsideStrip(touches, &point)) flingView_->setEndTouchPoint(point);
  longPressTouchPoint_ = {0, 0};
}

void KLContentOptionsProductViewController::touchesCancelled(const ui::Touches& touches, const ui::Event* event) {
  KLBaseViewController::touchesCancelled(touches, event);
  // A cancelled touch clears the pending press as a lifted finger does, but gives the picker no
  // end point, because the user did not finish the gesture.
  invalidateLongPressTimer();
  longPressTouchPoint_ = {0, 0};
}

}  // namespace lumidor
