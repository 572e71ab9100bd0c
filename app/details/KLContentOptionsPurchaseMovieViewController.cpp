/*
 * Takes a purchase from choosing a variant to its outcome in one modal dialog. Setup only stores
 * the purchasable; loading the view builds the controls and asks for the subscriptions, whose
 * answer fills the table and the texts. A Buy tap then passes through validation, a PIN check on a
 * background queue and the delegate's purchase, and ends in the success or failure handler. Buy's
 * enabled state and checkingPin_ tie these steps together, so each path that ends an attempt has
 * to leave both right. Setup must come before the subscriptions' answer, which is when the
 * purchasable is first needed for the rows.
 */
#include "details/KLContentOptionsPurchaseMovieViewController.h"


#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "details/KLPurchaseVariantCells.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Product.h"
#include "pipeline/Subscription.h"
#include "pipeline/SubscriptionsApi.h"
#include "platform/base/SystemLog.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "shell/KLBaseViewController.h"
#include "shell/controls/KLCancelButton.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLSaveButton.h"
#include "shell/controls/KLTextFieldUnderlined.h"
#include "model/KLProductProtocol.h"
#include "model/ProductPurchasableItemViewModelProtocol.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::Any;

namespace {

// Seconds between the success overlay and the event with the dismissal.
constexpr double kEventAfterSuccess = 1.0;
constexpr const char* kWillChangeFrame = "UIKeyboardWillChangeFrameNotification";
constexpr const char* kWillHide = "UIKeyboardWillHideNotification";

std::string dialogText(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// What the routing hands over: a product of either road or a subscription.
KLPurchasablePtr purchasableOf(const Any& value) {
  // The first type that matches wins. Subscription and Product convert to the protocol pointer
  // directly, while a KLProductProtocol needs a run-time cast, which gives null when the object is
  // not purchasable as well.
  if (auto p = value.getObject<KLPurchasableProtocol>()) return p;
  if (auto s = value.getObject<Subscription>()) return s;
  if (auto p = value.getObject<Product>()) return p;
  if (auto p = value.getObject<KLProductProtocol>()) return std::dynamic_pointer_cast<KLPurchasableProtocol>(p);
  return nullptr;
}

}  // namespace

void KLContentOptionsPurchaseMovieViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLContentOptionsPurchaseMovieViewController>({kNibName});
}

KLContentOptionsPurchaseMovieViewController::KLContentOptionsPurchaseMovieViewController()
    = default;

KLContentOptionsPurchaseMovieViewController::~KLContentOptionsPurchaseMovieViewController() {
  // The observers are registered under this raw pointer, so a dialog destroyed while still
  // observing has to take them out first.
  if (observingKeyboard_) platform::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<KLContentOptionsPurchaseMovieViewController> KLContentOptionsPurchaseMovieViewController::self() {
  // shared_from_this needs an owning shared_ptr, so this cannot be called from the constructor or
  // the destructor.
  return std::static_pointer_cast<KLContentOptionsPurchaseMovieViewController>(shared_from_this());
}

void KLContentOptionsPurchaseMovieViewController::setupControllerWith(const Any& purchasable) {
  setupControllerWith(purchasableOf(purchasable));
}

void KLContentOptionsPurchaseMovieViewController::setupControllerWith(const KLPurchasablePtr& purchasable) {
  // Console prints go to the system log, never the terminal's output.
  platform::base::SystemLog::write(std::string("Is Product purchased? ") +
                                   (purchasable && purchasable->isPurchased() ? "true" : "false"));
  // Nothing on screen changes here: showPurchaseVariants reads the value later, and null makes it
  // show the missing-product text.
  purchasable_ = purchasable;
}

// The nib's layout: the poster on the leading side, beside it the title,
// the variants, the PIN field, the disclaimer, then Cancel and Buy.
void KLContentOptionsPurchaseMovieViewController::buildViews() {
  auto root = view();
  movieImage_ = std::make_shared<ui::ImageView>();
  movieImage_->setContentMode(ui::ContentMode::scaleAspectFill);
  movieImage_->setClipsToBounds(true);
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setNumberOfLines(2);
  titleLabel_->setTextAlignment(ui::TextAlignment::natural);
  variantsTable_ = std::make_shared<ui::TableView>(ui::Rect(), ui::TableViewStyle::plain);
  variantsTable_->setAccessibilityLabel("purchase variants");
  pinTextField_ = std::make_shared<KLTextFieldUnderlined>();
  pinTextField_->setSecureTextEntry(true);
  pinTextField_->setKeyboardType(ui::KeyboardType::numberPad);
  pinTextField_->setTextColor(KLThemeManager::sharedInstance().colorText());
  pinTextField_->setFont(KLThemeManager::sharedInstance().fontWithFontSize(3, 0));
  pinTextField_->setTextAlignment(ui::TextAlignment::natural);
  copyrightsLabel_ = std::make_shared<ui::Label>();
  // Zero means no line limit, so the disclaimer wraps as far as its frame allows.
  copyrightsLabel_->setNumberOfLines(0);
  copyrightsLabel_->setTextAlignment(ui::TextAlignment::natural);
  cancelButton_ = std::make_shared<KLCancelButton>();
  buyButton_ = std::make_shared<KLSaveButton>();
  for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
           movieImage_, titleLabel_, variantsTable_, pinTextField_, copyrightsLabel_, cancelButton_, buyButton_}) {
    root->addSubview(v);
  }
  // All seven views must exist by now, since layoutDialog sets a frame on each without a check.
  layoutDialog();

  // The dialog owns both buttons, so a strong capture in their handlers would keep it alive in a
  // cycle.
  std::weak_ptr<KLContentOptionsPurchaseMovieViewController> weak = self();
  buyButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto s = weak.lock()) s->buy_clicked(); },
      ui::ControlEventTouchUpInside);
  cancelButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto s = weak.lock()) s->cancel_clicked(); },
      ui::ControlEventTouchUpInside);
}

// The title is placed from the top and the buttons, disclaimer and PIN field upwards from the
// bottom; the table gets what is left. On a pad at 1024 by 768 the column starts at 40 + 260 + 40
// = 340 and is 644 wide. The buttons start at 658, the disclaimer at 586, the field at 530 and the
// table at 142, which leaves the table 530 - 12 - 142 = 376 high.
void KLContentOptionsPurchaseMovieViewController::layoutDialog() {
  const auto bounds = view()->bounds();
  const bool pad = pavkit::Pavkit::isPad();
  const bool rtl = pavkit::Pavkit::isRTL();
  const double margin = pad ? 40 : 16;
  // A narrow window gives the poster less, so the rows keep room for their
  // four columns.
  const double posterWidth = pad ? 260 : std::min(150.0, std::floor(bounds.size.width * 0.24));
  const double top = pad ? 60 : 16;
  // The height is one and a half times the width unless the window is too low, and never negative:
  // 260 gives 390 at a window height of 768.
  const double posterHeight = std::max(0.0, std::min(posterWidth * 1.5, bounds.size.height - 2 * top));
  const double columnX = margin + posterWidth + margin;
  const double columnWidth = std::max(0.0, bounds.size.width - columnX - margin);
  auto place = [&](const std::shared_ptr<ui::View>& v, double x, double y, double w, double h) {
    // Callers pass left-to-right positions and the mirroring happens only here: x 340 with width
    // 644 in 1024 becomes 1024 - 340 - 644 = 40.
    v->setFrame(ui::Rect(rtl ? bounds.size.width - x - w : x, y, w, h));
  };
  const double titleHeight = pad ? 70 : 40;
  const double fieldHeight = pad ? 44 : 34;
  const double buttonHeight = pad ? 50 : 34;
  const double disclaimerHeight = pad ? 60 : 32;
  const double gap = pad ? 12 : 6;
  const double bottom = bounds.size.height - top;
  const double buttonsY = bottom - buttonHeight;
  const double disclaimerY = buttonsY - gap - disclaimerHeight;
  const double fieldY = disclaimerY - gap - fieldHeight;
  const double tableY = top + titleHeight + gap;
  place(movieImage_, margin, top, posterWidth, posterHeight);
  place(titleLabel_, columnX, top, columnWidth, titleHeight);
  // In a very low window the field can end up above the table's top, so the height is held at
  // zero.
  place(variantsTable_, columnX, tableY, columnWidth, std::max(0.0, fieldY - gap - tableY));
  place(pinTextField_, columnX, fieldY, columnWidth, fieldHeight);
  place(copyrightsLabel_, columnX, disclaimerY, columnWidth, disclaimerHeight);
  // Two equal buttons share the column with one gap between them: (644 - 12) / 2 = 316.
  const double buttonWidth = std::max(0.0, (columnWidth - gap) / 2);
  place(cancelButton_, columnX, buttonsY, buttonWidth, buttonHeight);
  place(buyButton_, columnX + buttonWidth + gap, buttonsY, buttonWidth, buttonHeight);
  // The heading is a cell of its own outside the table's rows: it takes the
  // table's new width here.
  if (headerCell_) {
    headerCell_->setFrame(ui::Rect(0, 0, columnWidth, headerCell_->frame().size.height));
    headerCell_->setNeedsLayout();
    headerCell_->layoutIfNeeded();
  }
}

void KLContentOptionsPurchaseMovieViewController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  // A layout pass may come before viewDidLoad has built the views, and layoutDialog would then use
  // null pointers.
  if (!buyButton_) return;
  // Only a new size moves them (the keyboard moves the whole view).
  if (view()->bounds().size == laidOutSize_) return;
  // The pass made by buildViews records no size, so the first different size seen here places the
  // views again.
  laidOutSize_ = view()->bounds().size;
  layoutDialog();
}

void KLContentOptionsPurchaseMovieViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // Comes first, as the rest of this method dereferences the views it creates.
  buildViews();
  auto& theme = KLThemeManager::sharedInstance();
  auto me = self();
  variantsTable_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
  variantsTable_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
  variantsTable_->setBackgroundColor(ui::Color::clearColor());
  variantsTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::none);
  variantsTable_->setBounces(false);
  variantsTable_->setAlwaysBounceVertical(false);

  view()->setBackgroundColor(ui::Color::clearColor());
  backgroundImageView_ = std::make_shared<ui::ImageView>(view()->bounds());
  // layoutDialog does not place the background, so the flexible mask is what makes it follow a
  // resize.
  backgroundImageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  backgroundImageView_->setContentMode(ui::ContentMode::scaleAspectFill);
  backgroundImageView_->setImage(KLImageHelper::getThemeImageForKey(theme.imageBackground()));
  // Index 0 puts the picture behind the controls that buildViews has already added.
  view()->insertSubviewAtIndex(backgroundImageView_, 0);

  titleLabel_->setFont(theme.fontWithFontSize(6, 0));
  titleLabel_->setTextColor(theme.colorText());
  copyrightsLabel_->setFont(theme.fontWithFontSize(2, 0));
  copyrightsLabel_->setTextColor(theme.colorText());
  copyrightsLabel_->setText(dialogText("RAZIV_PURCHASE_DISCLAIMER"));

  pinTextField_->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(me));
  // The table stays invisible until showPurchaseVariants has its rows and fades it in.
  variantsTable_->setAlpha(0);
  buyButton_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
  // As the original layout sets it (8, not 0.8): the title never shrinks.
  buyButton_->titleLabel()->setMinimumScaleFactor(8.0);
  const std::string cancel = dialogText("RAZIV_CANCEL");
  cancelButton_->setTitle(cancel, ui::ControlStateNormal);
  cancelButton_->setAccessibilityLabel(cancel);

  // The active subscriptions decide the rows; whatever the refresh's
  // outcome, the rows follow what the facade holds then.
  std::weak_ptr<KLContentOptionsPurchaseMovieViewController> weak = me;
  // Asked last, so even an immediate answer finds every view built and styled. The weak capture
  // lets the dialog close before the answer comes.
  KolvaneSdk::sharedInstance().subscriptionsApi()->all([weak](auto, auto) {
    if (auto s = weak.lock()) s->showPurchaseVariants();
  });
}

void KLContentOptionsPurchaseMovieViewController::showPurchaseVariants() {
  const auto active = KolvaneSdk::sharedInstance().activeSubscriptions();
  // A missing list of subscriptions ends here, but an empty one goes on and asks for the variants
  // with no ids. After this return there are no rows to select, so validatePurchase refuses a Buy
  // tap.
  if (!active || !purchasable_) {
    titleLabel_->setText("Product or subscription is missing.");
    platform::base::SystemLog::write("No active subscription or product available. Could not show purchase dialog.");
    return;
  }
  std::vector<std::string> ids;
  for (const auto& subscription : *active) {
    // Null entries and subscriptions without an id are left out, so ids may be shorter than the
    // active list.
    if (!subscription) continue;
    if (auto id = subscription->id()) ids.push_back(*id);
  }
  // Has to be set before the reload, because the data source methods read the rows from it.
  purchaseVariants_ = purchasable_->purchaseVariantsWithActiveSubscriptionsIds(ids);
  variantsTable_->reloadData();
  // The animation needs only the table, so it captures that and not the dialog.
  auto table = variantsTable_;
  ui::View::animateWithDuration(0.2, [table] { table->setAlpha(1); });
  setupHeader();
}

// Dereferences purchasable_ without a check: the caller has to rule out null first, as
// showPurchaseVariants does.
void KLContentOptionsPurchaseMovieViewController::setupHeader() {
  KLImageHelper::loadImage(purchasable_->imageUrl(), movieImage_, 2);
  const bool subscription = purchasable_->isSubscription();
  const std::string format = dialogText(subscription ? "RAZIV_SUBSCRIPTION_SUBSCRIBE_TO" : "RAZIV_PURCHASE_MOVIE_TITLE");
  const std::string placeholder =
      dialogText(subscription ? "RAZIV_SUBSCRIPTION_INPUT_PIN_HINT" : "RAZIV_PURCHASE_INPUT_PIN_HINT");
  const std::string buy = dialogText(subscription ? "RAZIV_SUBSCRIBE_CONFIRM_BUTTON" : "RAZIV_PURCHASE_CONFIRM_BUTTON");
  pinTextField_->setPlaceholderText(placeholder);
  pinTextField_->setAccessibilityLabel(placeholder);
  buyButton_->setTitle(buy, ui::ControlStateNormal);
  buyButton_->setAccessibilityLabel(buy);
  // A missing title is replaced by an empty string, so the format still receives its argument.
  titleLabel_->setText(platform::base::format(format, purchasable_->itemTitle().value_or("")));
}

std::string KLContentOptionsPurchaseMovieViewController::cellIdentifier() {
  // With no purchasable set, the multi-variant kind is used.
  const bool single = purchasable_ && (purchasable_->isSubscription() || purchasable_->isPackage());
  const std::string identifier =
      single ? KLPurchaseSingleVariantTableViewCell::kIdentifier : KLPurchaseMultiVariantTableViewCell::kIdentifier;
  if (single) {
    // Registered on each call, so whoever asks for the identifier can dequeue with it straight
    // away.
    variantsTable_->registerClassForCellReuseIdentifier<KLPurchaseSingleVariantTableViewCell>(identifier);
  } else {
    variantsTable_->registerClassForCellReuseIdentifier<KLPurchaseMultiVariantTableViewCell>(identifier);
  }
  return identifier;
}

long KLContentOptionsPurchaseMovieViewController::numberOfRowsInSection(ui::TableView&, long) {
  // Until the subscriptions have been answered there is no list, and the table shows no rows.
  return purchaseVariants_ ? static_cast<long>(purchaseVariants_->size()) : 0;
}

std::optional<double> KLContentOptionsPurchaseMovieViewController::heightForRowAtIndexPath(ui::TableView&,
                                                                                         const ui::IndexPath&) {
  return pavkit::Pavkit::isPad() ? 50.0 : 36.0;
}

std::optional<double> KLContentOptionsPurchaseMovieViewController::heightForHeaderInSection(ui::TableView&, long) {
  // viewForHeaderInSection dereferences this result after its own check of purchasable_, so the
  // two conditions must stay alike.
  return purchasable_ ? std::optional<double>(pavkit::Pavkit::isPad() ? 44.0 : 30.0) : std::nullopt;
}

std::shared_ptr<ui::TableViewCell> KLContentOptionsPurchaseMovieViewController::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  // The cell is used below without a null check, which relies on cellIdentifier having registered
  // its class just before.
  auto cell = tableView.dequeueReusableCellWithIdentifier(cellIdentifier());
  const auto row = static_cast<std::size_t>(indexPath.row());
  KLPurchasableItemPtr variant;
  // An index outside the list leaves variant null, and the cell is cleared below so that a reused
  // one does not keep an earlier row's content.
  if (purchaseVariants_ && indexPath.row() >= 0 && row < purchaseVariants_->size()) variant = (*purchaseVariants_)[row];
  if (auto single = std::dynamic_pointer_cast<KLPurchaseSingleVariantTableViewCell>(cell)) {
    variant ? single->configure(*variant) : single->clear();
  } else if (auto multi = std::dynamic_pointer_cast<KLPurchaseMultiVariantTableViewCell>(cell)) {
    variant ? multi->configure(*variant) : multi->clear();
    const auto f = multi->qualityImageView()->frame();
    std::ostringstream frame;
    frame << "quality image frame: {{" << f.origin.x << ", " << f.origin.y << "}, {" << f.size.width << ", "
          << f.size.height << "}}";
    platform::base::SystemLog::write(frame.str());
  }
  auto selected = std::make_shared<ui::View>();
  selected->setBackgroundColor(KLThemeManager::sharedInstance().colorButtonLight());
  cell->setSelectedBackgroundView(selected);
  if (variant) cell->setAccessibilityLabel("purchase variant " + std::to_string(indexPath.row()));
  return cell;
}

std::shared_ptr<ui::View> KLContentOptionsPurchaseMovieViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                                            long) {
  if (!purchasable_) {
    platform::base::SystemLog::write("Product not loaded. TableView's header is going to be nil");
    return nullptr;
  }
  // A cell of its own, never one of the reuse queue: the header takes the
  // cell's content view, and a row given that cell would show blank.
  std::shared_ptr<ui::TableViewCell> cell;
  // The heading is built from the same cell class as the rows, so both change together with the
  // kind of purchasable.
  if (cellIdentifier() == KLPurchaseSingleVariantTableViewCell::kIdentifier) {
    auto single = std::make_shared<KLPurchaseSingleVariantTableViewCell>();
    single->configureAsHeader();
    cell = single;
  } else {
    auto multi = std::make_shared<KLPurchaseMultiVariantTableViewCell>();
    multi->configureAsHeader();
    cell = multi;
  }
  // Only the content view is returned, so this member keeps the cell itself alive; layoutDialog
  // needs it later to resize the heading.
  headerCell_ = cell;
  // The header is the cell's content: size it and let the cell place it.
  cell->setFrame(ui::Rect(0, 0, tableView.bounds().size.width, *heightForHeaderInSection(tableView, 0)));
  cell->layoutIfNeeded();
  return cell->contentView();
}

void KLContentOptionsPurchaseMovieViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  // Cleared first, so an index outside the list leaves nothing selected and Buy is refused.
  selectedProductItem_ = nullptr;
  const auto row = static_cast<std::size_t>(indexPath.row());
  if (purchaseVariants_ && indexPath.row() >= 0 && row < purchaseVariants_->size()) {
    selectedProductItem_ = (*purchaseVariants_)[row];
  }
}

// The first failing check decides the text: with no row chosen and an empty PIN, the missing row
// is reported. Casting a null selection also gives null, so the first test covers both no
// selection and an unsuitable one.
std::optional<std::string> KLContentOptionsPurchaseMovieViewController::validatePurchase() const {
  // A row the purchase cannot name counts as no row.
  if (!std::dynamic_pointer_cast<ProductPurchasableItemViewModelProtocol>(selectedProductItem_)) {
    return dialogText("RAZIV_PURCHASE_NO_VARIANT_ITEM_SELECTED");
  }
  if (purchasable_ && purchasable_->isPurchased()) return std::string("Product already purchased.");
  if (pinTextField_->text().empty()) return dialogText("RAZIV_ENTER_PIN");
  return std::nullopt;
}

void KLContentOptionsPurchaseMovieViewController::buy_clicked() {
  // A tap that comes while a purchase is under way buys nothing more.
  if (!buyButton_->isEnabled()) return;
  if (auto failed = validatePurchase()) {
    // Said in the alert that stays until read: a passing notice sat under
    // the keyboard and went within two seconds, so Buy seemed to do nothing.
    view()->endEditing(true);
    showReason(*failed);
    return;
  }
  view()->endEditing(true);
  // Buy comes back after a refused PIN, a cancelled check, a missing delegate or a failure other
  // than kPurchaseNotConfirmed. Success leaves it off while the dialog waits to be dismissed.
  buyButton_->setEnabled(false);
  // No overlay while the PIN is checked: Buy stays off and Cancel within
  // reach until the answer.
  checkingPin_ = true;
  // What is bought is the row chosen at this tap, whatever is tapped while
  // the PIN is checked.
  checkPin(pinTextField_->text(), selectedProductItem_);
}

// The PIN and the item are copied into the block, because the references may be gone by the time
// it runs. The dialog is locked only in the inner block, so its views and flags are touched on the
// main queue alone.
void KLContentOptionsPurchaseMovieViewController::checkPin(const std::string& pin, const KLPurchasableItemPtr& item) {
  std::weak_ptr<KLContentOptionsPurchaseMovieViewController> weak = self();
  // The check asks the middleware and waits for it: off the main thread.
  dispatch::global(dispatch::QoS::Background)->async([weak, pin, item] {
    // Filled in on the background queue, then copied into the main-queue block, which picks the
    // alert text from it.
    platform::ErrorPtr error;
    const bool valid = KLUserManager::sharedInstance().validatePin(pin, KLPinTypeSystem, &error);
    dispatch::main()->async([weak, valid, error, item] {
      auto s = weak.lock();
      // Closed meanwhile: nothing is bought.
      if (!s || !s->checkingPin_) return;
      s->checkingPin_ = false;
      if (!valid) {
        // The PIN and the row stay as they are for another try.
        s->showReason(KLUserManager::isPinRefusal(error) ? dialogText("RAZIV_PIN_VALIDATION_FAILED")
                                                         : error->localizedDescription());
        s->buyButton_->setEnabled(true);
        return;
      }
      // The flag is already cleared here, so from now on Cancel closes the dialog but does not
      // stop the purchase.
      s->purchase(item);
    });
  });
}

void KLContentOptionsPurchaseMovieViewController::purchase(const KLPurchasableItemPtr& item) {
  // The overlay goes up before the checks, so each way out of here has to take it down again: the
  // early return does so itself, the other paths do it in the outcome blocks.
  Util::showLoader();
  auto delegate = purchaseActionDelegate();
  // The same cast that validatePurchase made at the tap, repeated because the delegate wants the
  // narrower type.
  auto purchasableItem = std::dynamic_pointer_cast<ProductPurchasableItemViewModelProtocol>(item);
  if (!delegate || !purchasableItem) {
    // Nobody to buy: the overlay must not stay up over a dialog that waits
    // for nothing.
    Util::hideLoader();
    buyButton_->setEnabled(true);
    return;
  }
  // The delegate answers once; a second call of either block does nothing.
  auto answered = std::make_shared<bool>(false);
  // Both blocks share one answered flag, so a failure reported after a success is ignored, and the
  // other way round. The dialog is held weakly and may be gone when the answer comes.
  std::weak_ptr<KLContentOptionsPurchaseMovieViewController> weak = self();
  delegate->purchase(
      purchasableItem,
      [weak, answered](const std::string& key) {
        if (*answered) return;
        *answered = true;
        if (auto s = weak.lock()) {
          s->onPurchaseSucceeded(key);
        } else {
          // The overlay does not belong to the dialog, so it has to be hidden here too. The event
          // is still posted, since the purchase went through without a dialog to announce it.
          Util::hideLoader();
          KLEventManager::postEvent(KLEventResourceChangedSubscription);
        }
      },
      [weak, answered](const std::string& key) {
        if (*answered) return;
        *answered = true;
        if (auto s = weak.lock()) {
          s->onPurchaseFailed(key);
        } else {
          // With the dialog gone there is nowhere to show the reason, so only the overlay is
          // removed.
          Util::hideLoader();
        }
      });
}

void KLContentOptionsPurchaseMovieViewController::onPurchaseSucceeded(const std::string& key) {
  // The waiting overlay is taken down before the completed one is shown.
  Util::hideLoader();
  Util::showLoaderCompleted(dialogText(key));
  std::weak_ptr<KLContentOptionsPurchaseMovieViewController> weak = self();
  dispatch::after(kEventAfterSuccess, dispatch::main(), [weak] {
    // Posted before the dialog is looked up, so listeners hear of the purchase even if it was
    // closed within that second.
    KLEventManager::postEvent(KLEventResourceChangedSubscription);
    auto s = weak.lock();
    if (!s) return;
    // The locked pointer keeps the dialog alive for the length of its own dismissal.
    if (auto dismiss = s->dissmissVCDelegate()) dismiss->dismissBaseViewController(s);
  });
}

// A reason stays until the person closes it: the overlay's error state
// leaves within a second or two, and the dialog then stood there with Buy
// off and nothing saying why.
void KLContentOptionsPurchaseMovieViewController::showReason(const std::string& text) {
  // Also runs when no overlay is up, as after a failed validation; after a failed purchase it
  // clears the screen for the alert.
  Util::hideLoader();
  Util::sharedUtil().showAlertViewInController(self(), dialogText("RAZIV_GENERAL_ERROR_DIALOG_TITLE"), text,
                                               Util::AlertButtonOK, std::function<void()>(), nullptr, nullptr);
}

void KLContentOptionsPurchaseMovieViewController::onPurchaseFailed(const std::string& key) {
  // The key serves twice: it is looked up here for the alert's text and compared below to decide
  // whether Buy comes back.
  showReason(dialogText(key));
  // A purchase whose outcome could not be learnt may have been made: this
  // dialog never offers to buy it again.
  buyButton_->setEnabled(key != kPurchaseNotConfirmed);
}

void KLContentOptionsPurchaseMovieViewController::cancel_clicked() {
  // A PIN still being checked buys nothing once the person has cancelled.
  if (checkingPin_) {
    // Clearing the flag does not stop the background check; it makes the block that follows on the
    // main queue return before it buys.
    checkingPin_ = false;
    Util::hideLoader();
    // That block would have turned Buy on again after a refusal, but it now returns early, so it
    // is done here.
    buyButton_->setEnabled(true);
  }
  if (auto dismiss = dissmissVCDelegate()) dismiss->dismissBaseViewController(self());
}

bool KLContentOptionsPurchaseMovieViewController::textFieldShouldReturn(ui::TextField& textField) {
  // Return only closes the keyboard; Buy buys.
  if (textField.isFirstResponder()) textField.resignFirstResponder();
  return true;
}

void KLContentOptionsPurchaseMovieViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  // A second appearance without a disappearance between them must not add the observers twice.
  if (observingKeyboard_) return;
  observingKeyboard_ = true;
  auto& center = platform::foundation::NotificationCenter::defaultCenter();
  std::weak_ptr<KLContentOptionsPurchaseMovieViewController> weak = self();
  center.addObserver(this, kWillChangeFrame, nullptr, [weak](const platform::foundation::Notification& n) {
    if (auto s = weak.lock()) s->keyboardWillChangeWithNotification(n.userInfo);
  });
  center.addObserver(this, kWillHide, nullptr, [weak](const platform::foundation::Notification&) {
    if (auto s = weak.lock()) s->keyboardWillHide();
  });
}

void KLContentOptionsPurchaseMovieViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  if (!observingKeyboard_) return;
  // Both observers were added under this, so one call covers them.
  platform::foundation::NotificationCenter::defaultCenter().removeObserver(this);
  observingKeyboard_ = false;
}

void KLContentOptionsPurchaseMovieViewController::keyboardWillChangeWithNotification(
    const platform::base::Dictionary& userInfo) {
  auto end = userInfo[ui::KeyboardFrameEndUserInfoKey].getObject<ui::Rect>();
  // Without an end frame, or when another control has the keyboard, the view stays where it is.
  if (!end || !pinTextField_->isFirstResponder()) return;
  auto frame = view()->frame();
  // The dialog moves up by two thirds of the keyboard's height: 300 gives -200. The value is
  // assigned and not added, so repeated notifications do not push it further.
  frame.origin.y = end->size.height / -1.5;
  view()->setFrame(frame);
}

void KLContentOptionsPurchaseMovieViewController::keyboardWillHide() {
  auto frame = view()->frame();
  // Goes back to zero whatever the offset was, which takes the view's resting position to be the
  // top of its parent.
  frame.origin.y = 0;
  view()->setFrame(frame);
}

}  // namespace lumidor
