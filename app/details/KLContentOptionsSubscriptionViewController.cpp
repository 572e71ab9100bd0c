/*
 * Shows one subscription with its price, state and products, and lets the person subscribe,
 * unsubscribe or step through the list it came from. p_display is the centre: first load, each
 * step and each subscription-changed event go through it, and it chooses the button's action from
 * the subscription's state. The actions change the shared subscription object and post that event,
 * so open details redraw from the object and not from the answer itself. A purchase whose outcome
 * is unknown is recorded in PurchasesInDoubt and settled by reading the active subscriptions
 * again. setupWithSubscription has to run before the view loads, because the views are built from
 * what it stores.
 */
#include "details/KLContentOptionsSubscriptionViewController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "details/KLContentOptionsPurchaseMovieViewController.h"
#include "details/KLContentOptionsRecommendationView.h"
#include "model/PriceItemViewModel.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Product.h"
#include "pipeline/PurchasesInDoubt.h"
#include "pipeline/SubscriptionsApi.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLProgramImageWithTimeView.h"
#include "model/KLProductProtocol.h"
#include "store/PurchaseOutcome.h"
#include "pipeline/SubscriptionsManager.h"
#include "store/SubscriptionsModule.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::Any;
namespace SystemLog = platform::base::SystemLog;

namespace {

// The width of one blank in the label's font: "a a" against "aa".
double blankWidth(const ui::Label& like, double line) {
  // Measured as a difference, so the two letters cancel out: "a a" at 21 and "aa" at 17 give 4.
  // The floor at zero keeps the interval from being pulled back over the price.
  ui::Label probe;
  probe.setFont(like.font());
  probe.setText("a a");
  const double spaced = probe.sizeThatFits(ui::Size(1000, line)).width;
  probe.setText("aa");
  return std::max(0.0, spaced - probe.sizeThatFits(ui::Size(1000, line)).width);
}

std::string subscriptionScreenText(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

SubscriptionPtr subscriptionOf(const Any& value) { return value.getObject<Subscription>(); }

}  // namespace

void KLContentOptionsSubscriptionViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLContentOptionsSubscriptionViewController>({kNibName});
}

KLContentOptionsSubscriptionViewController::KLContentOptionsSubscriptionViewController()
    = default;

// The listener is keyed by the raw this pointer and exists only once viewDidLoad has run, which
// the flag records.
KLContentOptionsSubscriptionViewController::~KLContentOptionsSubscriptionViewController() {
  if (listening_) KLEventManager::removeListener(this);
}

// Needs a living shared_ptr owner, so it cannot be used in the constructor or the destructor.
std::shared_ptr<KLContentOptionsSubscriptionViewController> KLContentOptionsSubscriptionViewController::selfScreen() {
  return std::static_pointer_cast<KLContentOptionsSubscriptionViewController>(shared_from_this());
}

// Finds the starting position by object identity, not by id: an equal subscription held in another
// object counts as not in the list. presentedItemIdx_ is then -1, while the subscription itself is
// still shown.
void KLContentOptionsSubscriptionViewController::setupWithSubscription(
    const Any& subscription, const platform::base::Array& categoryItems,
    const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) {
  subscription_ = subscriptionOf(subscription);
  // A subscription outside the list it came with steps nowhere.
  std::size_t start = KLContentOptionsDataSource::kNotFound;
  for (std::size_t i = 0; i < categoryItems.size(); ++i) {
    if (subscription_ && subscriptionOf(categoryItems[i]) == subscription_) {
      start = i;
      break;
    }
  }
  dataSource_ = std::make_shared<KLContentOptionsDataSource>(categoryItems, start);
  presentedItemIdx_ = start == KLContentOptionsDataSource::kNotFound ? -1 : static_cast<long>(start);
  actionDelegate_ = delegate;
}

// The nib's layout: the poster on the leading side with the button area
// and the date under it; title, price, interval and the description beside
// it; the strip of products along the bottom; close at the top trailing
// corner, the step arrows at the sides.
void KLContentOptionsSubscriptionViewController::buildViews() {
  auto root = view();
  // The texts and the strip lie on one page that scrolls as a whole where
  // it is taller than the window; close and the arrows stay in place.
  pageScrollView_ = std::make_shared<ui::ScrollView>(root->bounds());
  pageScrollView_->setAccessibilityLabel("subscription page");
  pageScrollView_->setShowsHorizontalScrollIndicator(false);
  pageScrollView_->setBackgroundColor(ui::Color::clearColor());
  root->addSubview(pageScrollView_);
  // Children of the page scroll with it. The close and arrow buttons go to the root after the
  // page, so they stay put and lie above it.
  auto page = pageScrollView_;
  auto label = [&](int lines) {
    auto l = std::make_shared<ui::Label>();
    l->setNumberOfLines(lines);
    l->setTextAlignment(ui::TextAlignment::natural);
    page->addSubview(l);
    return l;
  };
  imageView_ = std::make_shared<ui::ImageView>();
  imageView_->setContentMode(ui::ContentMode::scaleAspectFill);
  imageView_->setClipsToBounds(true);
  imageView_->setAccessibilityLabel("subscription poster");
  page->addSubview(imageView_);
  subscriptionTitle_ = label(2);
  price_ = label(1);
  frequency_ = label(1);
  descriptionCaption_ = label(1);
  subscriptionDescription_ = label(0);
  subscriptionDescription_->setTextAlignment(ui::TextAlignment::natural);
  // One line for a date; the note of a subscription not yet confirmed takes more.
  availableTillLabel_ = label(0);
  subscribeButtonView_ = std::make_shared<ui::View>();
  page->addSubview(subscribeButtonView_);
  subscribeButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect());
  // A longer title ("Call your operator to subscribe") shrinks into the
  // poster's width rather than end in "…".
  subscribeButton_->titleLabel()->setAdjustsFontSizeToFitWidth(true);
  subscribeButton_->titleLabel()->setMinimumScaleFactor(0.6);
  subscribeButtonView_->addSubview(subscribeButton_);
  // In this layout the constraint is where the button area's height is kept: p_display writes 40
  // or 0 into its constant and layoutViews reads it back when it computes frames.
  constraint_subscribeButtonView_height_ = ui::LayoutConstraint::constraintWithItem(
      subscribeButtonView_, ui::LayoutAttribute::height, ui::LayoutRelation::equal, nullptr,
      ui::LayoutAttribute::notAnAttribute, 1, 40);
  recommendationsView_ = std::make_shared<KLContentOptionsRecommendationView>(ui::Rect(0, 0, 300, 150));
  page->addSubview(recommendationsView_);
  auto button = [&](const char* accessibility, const char* image) {
    auto b = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect());
    b->setAccessibilityLabel(accessibility);
    b->setImage(KLImageHelper::getImageForKey(image), ui::ControlStateNormal);
    root->addSubview(b);
    return b;
  };
  // Previous and next swap sides in right to left, so their arrow images are swapped as well and
  // still point outward.
  const bool rtl = pavkit::Pavkit::isRTL();
  previousButton_ = button("previous", rtl ? "forwardArrowLarger" : "backwardArrowLarger");
  nextButton_ = button("next", rtl ? "backwardArrowLarger" : "forwardArrowLarger");
  closeButton_ = button("close", "closePopupIcon");
  // Until the first step the arrows show whether there is somewhere to go.
  previousButton_->setHidden(!dataSource_ || !dataSource_->hasNextElementInDirection(true));
  nextButton_->setHidden(!dataSource_ || !dataSource_->hasNextElementInDirection(false));

  // The screen owns these buttons and they own their handlers, so a strong pointer in a handler
  // would keep the screen alive for good.
  std::weak_ptr<KLContentOptionsSubscriptionViewController> weak = selfScreen();
  auto on = [&](const std::shared_ptr<ui::Button>& b, void (KLContentOptionsSubscriptionViewController::*action)()) {
    b->addTarget(
        this, [weak, action](ui::Control&, const ui::Event*) { if (auto s = weak.lock()) ((*s).*action)(); },
        ui::ControlEventTouchUpInside);
  };
  on(closeButton_, &KLContentOptionsSubscriptionViewController::closeOptionsView);
  on(nextButton_, &KLContentOptionsSubscriptionViewController::showNext);
  on(previousButton_, &KLContentOptionsSubscriptionViewController::showPrevious);
}

// Computes each frame from the window size, the button area's height and the measured texts, so it
// has to run again whenever one of them changes. p_display therefore ends with it, and fonts must
// be set before the first call.
void KLContentOptionsSubscriptionViewController::layoutViews() {
  const auto size = view()->bounds().size;
  const bool pad = pavkit::Pavkit::isPad();
  const bool rtl = pavkit::Pavkit::isRTL();
  const double margin = pad ? 50 : 36;
  const double top = pad ? 40 : 12;
  // Tall enough for whole posters under the strip's heading.
  const double stripHeight = pad ? 260 : 150;
  const double bottomMargin = pad ? 16 : 8;
  const double posterWidth = pad ? 300 : 170;
  const double posterHeight = posterWidth * 9 / 16;
  auto place = [&](const std::shared_ptr<ui::View>& v, double x, double y, double w, double h) {
    // Right to left mirrors the x position and leaves the width alone: in a window 568 wide, the
    // phone poster at 36 with width 170 moves to 568 - 36 - 170 = 362.
    v->setFrame(ui::Rect(rtl ? size.width - x - w : x, y, w, h));
  };
  place(imageView_, margin, top, posterWidth, posterHeight);
  const double areaHeight = constraint_subscribeButtonView_height_->constant();
  // On a phone the poster is 170 by 95.625, so the button area starts at 12 + 95.625 + 8 = 115.625
  // and the note, below 40 of button and a gap of 4, at 159.625. With the area's height at 0 the
  // note moves up to 119.625.
  place(subscribeButtonView_, margin, top + posterHeight + 8, posterWidth, areaHeight);
  subscribeButton_->setFrame(ui::Rect(0, 0, posterWidth, areaHeight));
  const double noteHeight = availableTillLabel_->sizeThatFits(ui::Size(posterWidth, size.height)).height;
  place(availableTillLabel_, margin, top + posterHeight + 8 + areaHeight + 4, posterWidth,
        std::max(pad ? 24.0 : 16.0, std::ceil(noteHeight)));
  const double columnX = margin + posterWidth + (pad ? 24 : 12);
  const double columnWidth = size.width - columnX - margin;
  const double titleHeight = pad ? 44 : 26;
  const double line = pad ? 24 : 16;
  place(subscriptionTitle_, columnX, top, columnWidth, titleHeight);
  // The interval reads on from the price as one text, one blank between
  // ("9.99 EUR per month"): the gap is a blank of the price's own font.
  const double gap = blankWidth(*price_, line);
  // A long price gets no more than half the column, so the interval beside it keeps room.
  const double priceWidth = std::min(columnWidth / 2, price_->sizeThatFits(ui::Size(columnWidth, line)).width);
  place(price_, columnX, top + titleHeight, priceWidth, line);
  place(frequency_, columnX + priceWidth + gap, top + titleHeight, columnWidth - priceWidth - gap, line);
  place(descriptionCaption_, columnX, top + titleHeight + line + 6, columnWidth, line);
  const double descriptionY = top + titleHeight + 2 * line + 8;
  // From the caption down, as tall as its lines (a label centres its text
  // in its height); the page grows with it.
  const double textHeight =
      std::ceil(subscriptionDescription_->sizeThatFits(ui::Size(columnWidth, 100000)).height);
  place(subscriptionDescription_, columnX, descriptionY, columnWidth, textHeight);
  // The text column and the poster column grow independently, so the strip has to clear the lowest
  // edge of both.
  const double bodyBottom = std::max({descriptionY + textHeight, availableTillLabel_->frame().maxY(),
                                      subscribeButtonView_->frame().maxY(), imageView_->frame().maxY()}) + 8;
  // The strip sits at the window's bottom unless the texts push it down. On a phone 320 high the
  // bottom place is 320 - 150 - 8 = 162; a one-line note ending at 175.625 pushes it to 183.625,
  // and the content height of 341.625 then lets the page scroll.
  const double stripY = std::max(bodyBottom, size.height - stripHeight - bottomMargin);
  pageScrollView_->setFrame(ui::Rect(0, 0, size.width, size.height));
  recommendationsView_->setFrame(ui::Rect(0, stripY, size.width, stripHeight));
  pageScrollView_->setContentSize(ui::Size(size.width, stripY + stripHeight + bottomMargin));
  const double arrow = pad ? 44 : 30;
  // The arrows are centred in the space above the strip, or in the window when long texts have
  // pushed the strip below its edge, so they stay within reach. They do not follow the page as it
  // scrolls.
  const double arrowY = (std::min(size.height, stripY) - arrow) / 2;
  place(previousButton_, 2, arrowY, arrow, arrow);
  place(nextButton_, size.width - arrow - 2, arrowY, arrow, arrow);
  place(closeButton_, size.width - arrow - 4, 4, arrow, arrow);
}

void KLContentOptionsSubscriptionViewController::viewDidLayoutSubviews() {
  KLBaseViewController::viewDidLayoutSubviews();
  // A layout pass without built views would reach null pointers, so nothing is placed until
  // buildViews has made them.
  if (imageView_) layoutViews();
}

void KLContentOptionsSubscriptionViewController::p_addGestureRecognizers() {
  std::weak_ptr<KLContentOptionsSubscriptionViewController> weak = selfScreen();
  auto left = std::make_shared<ui::SwipeGestureRecognizer>(this, [weak](ui::GestureRecognizer&) {
    if (auto s = weak.lock()) s->leftSwipeGesture();
  });
  left->setDirection(ui::SwipeGestureRecognizerDirectionLeft);
  auto right = std::make_shared<ui::SwipeGestureRecognizer>(this, [weak](ui::GestureRecognizer&) {
    if (auto s = weak.lock()) s->rightSwipeGesture();
  });
  right->setDirection(ui::SwipeGestureRecognizerDirectionRight);
  view()->addGestureRecognizer(left);
  view()->addGestureRecognizer(right);
}

// The order matters: views are built before they are styled, and styled before they are measured.
// The default image and the banner caption are set before p_display, which may draw the banner at
// once.
void KLContentOptionsSubscriptionViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  buildViews();
  p_addGestureRecognizers();
  p_enhanceUI();
  subscriptionsModule_ = std::make_shared<SubscriptionsModule>();
  defaultImage_ = KLImageHelper::getImageForKey("defaultImagePromotion");
  bannerCaption_ = subscriptionScreenText("RAZIV_SUBSCRIPTION_ACTIVE_TEXT");
  descriptionCaption_->setText(subscriptionScreenText("RAZIV_CONTENT_OPTION_DESCRIPTION"));
  // The views that fade during a step. The date label and the product strip are not among them and
  // change in place.
  uiElements_ = {imageView_, subscribeButtonView_, subscriptionTitle_, subscriptionDescription_,
                 price_,     frequency_,           descriptionCaption_};
  // Needed before p_display although that lays out again at its end: the active banner takes its
  // width from the poster's frame, and with an empty frame it would come out 0 wide.
  layoutViews();
  p_display(subscription_);
  p_registerForEvents();
}

void KLContentOptionsSubscriptionViewController::p_enhanceUI() {
  auto& theme = KLThemeManager::sharedInstance();
  subscriptionDescription_->setFont(theme.fontWithFontSize(2, 0));
  subscriptionDescription_->setTextColor(theme.colorText());
  subscriptionTitle_->setFont(theme.fontWithFontSize(4, 4));
  subscriptionTitle_->setTextColor(theme.colorText());
  descriptionCaption_->setFont(theme.fontWithFontSize(2, 3));
  descriptionCaption_->setTextColor(theme.colorText());
  availableTillLabel_->setFont(theme.fontWithFontSize(1, 0));
  availableTillLabel_->setTextColor(theme.colorText());
  // Replaces the general heading the strip gives itself with the one for a subscription's
  // contents.
  recommendationsView_->titleLabel()->setText(subscriptionScreenText("RAZIV_SUBSCRIPTION_CONTENTS_TEXT"));
  // The strip keeps this pointer weakly, so the screen and its strip do not hold each other alive.
  recommendationsView_->setDelegate(selfScreen());
  imageView_->layer()->setBorderWidth(3);
  imageView_->layer()->setBorderColor(ui::Color::darkGrayColor());
  for (auto* l : {price_.get(), frequency_.get()}) {
    l->setFont(theme.fontWithFontSize(2, 0));
    l->setTextColor(theme.colorText());
  }
  subscribeButton_->titleLabel()->setFont(theme.fontWithFontSize(3, 0));
  subscribeButton_->setTitleColor(theme.colorText(), ui::ControlStateNormal);
  subscribeButton_->setTintColor(ui::Color::whiteColor());
  subscribeButtonView_->setBackgroundColor(theme.colorDeselected());
}

// Adds a touch handler and removes none, so the caller clears the old targets first; otherwise one
// tap would run the earlier action as well. An empty name only clears the record, and a name other
// than the two tested leads to action_unsubscribe.
void KLContentOptionsSubscriptionViewController::setButtonAction(const std::string& action) {
  buttonAction_ = action;
  if (action.empty()) return;
  std::weak_ptr<KLContentOptionsSubscriptionViewController> weak = selfScreen();
  void (KLContentOptionsSubscriptionViewController::*method)() =
      action == "action_subscribe"    ? &KLContentOptionsSubscriptionViewController::action_subscribe
      : action == "action_checkAgain" ? &KLContentOptionsSubscriptionViewController::action_checkAgain
                                      : &KLContentOptionsSubscriptionViewController::action_unsubscribe;
  subscribeButton_->addTarget(
      this,
      [weak, method](ui::Control&, const ui::Event*) {
        if (auto s = weak.lock()) ((*s).*method)();
      },
      ui::ControlEventTouchUpInside);
}

// Fills the whole screen from the subscription and may run many times for the same one, so it
// first undoes what an earlier run could have left: note, title, height, visibility and touch. It
// also reloads the products each time. With no subscription it leaves the screen untouched.
void KLContentOptionsSubscriptionViewController::p_display(const SubscriptionPtr& subscription) {
  if (!subscription) return;
  // The operator writes descriptions in HTML; a label shows its words, not its tags.
  const std::string description = subscription->itemDescription().value_or("");
  // Falls back to the raw description when the tag removal gives no result.
  subscriptionDescription_->setText(Util::removeHtmlTags(description, nullptr).value_or(description));
  subscriptionTitle_->setText(subscription->title().value_or(""));
  PriceItemViewModel offer(subscription->bestOffer());
  price_->setText(offer.price());
  frequency_->setText(offer.billingInterval());
  KLImageHelper::loadImage(subscription->poster(), imageView_, 4);
  const bool active = subscription->isActive();
  p_activeBannerVisible(active);
  p_loadProductsFor(subscription);

  availableTillLabel_->setText("");
  subscribeButton_->setTitle("", ui::ControlStateNormal);
  // The last branch below sets the height to 0, so a subscription that cannot be bought would
  // otherwise leave the next one without a button.
  constraint_subscribeButtonView_height_->setConstant(40);
  // Each display starts from a visible, touchable area: an active
  // subscription shown before must not leave it hidden for the next.
  subscribeButtonView_->setHidden(false);
  subscribeButton_->setUserInteractionEnabled(true);

  const bool cancelled = subscription->status() == SubscriptionStatus::canceled;
  const bool purchaseEnabled = subscription->clientPurchaseEnabled();
  // A basic subscription is changed through the operator only: the button is disabled and its
  // title merely says so, with the wording following the active state.
  if (subscription->isBasic()) {
    subscribeButton_->setEnabled(false);
    const std::string title = subscriptionScreenText(active ? "RAZIV_UNSUBSCRIBE_CALL_OPERATOR" : "RAZIV_SUBSCRIBE_CALL_OPERATOR");
    subscribeButton_->setTitle(title, ui::ControlStateNormal);
    subscribeButton_->setAccessibilityLabel(title);
  } else {
    // Each run adds a target again, so those of the last run go first, whichever action they
    // carried.
    subscribeButton_->removeTarget(this, ui::ControlEventAllEvents);
    buttonAction_.clear();
    subscribeButton_->setImage(KLImageHelper::getImageForKey("purchase"), ui::ControlStateNormal);
    subscribeButton_->setEnabled(true);
    auto titled = [&](const char* key) {
      const std::string title = subscriptionScreenText(key);
      subscribeButton_->setTitle(title, ui::ControlStateNormal);
      subscribeButton_->setAccessibilityLabel(title);
    };
    const auto id = subscription->id();
    const bool inDoubt = id && PurchasesInDoubt::contains(PurchasesInDoubt::Kind::subscription, *id);
    // The order of these branches decides. Active and not cancelled hides the button; otherwise a
    // doubt comes before any offer, so Subscribe cannot appear while a purchase may already have
    // gone through. Active but cancelled, with purchase enabled, offers Subscribe beside the end
    // date, and an inactive one offers it without a date. Whatever is left collapses the area to
    // no height.
    if (active && !cancelled) {
      // Hidden but still 40 high, so the layout keeps its space, unlike the last branch.
      subscribeButtonView_->setHidden(true);
      subscribeButton_->setUserInteractionEnabled(false);
      titled("RAZIV_SUBSCRIPTION_UNSUBSCRIBE");
      setButtonAction("action_unsubscribe");
    } else if (inDoubt) {
      // A subscription sent whose answer was lost may have gone through:
      // not offered again until a read of the profile's subscriptions says.
      // The person may ask for that read again (a failed one settles nothing).
      subscribeButton_->setImage(nullptr, ui::ControlStateNormal);
      titled("RAZIV_PURCHASE_CHECK_AGAIN");
      setButtonAction("action_checkAgain");
      availableTillLabel_->setText(subscriptionScreenText(kPurchaseNotConfirmed));
      // Merely showing a doubtful subscription starts the read; the button is there for asking
      // again after that read has failed.
      p_settleSubscriptionInDoubt(subscription);
    } else if (active && purchaseEnabled) {
      titled("RAZIV_SUBSCRIPTION_SUBSCRIBE");
      setButtonAction("action_subscribe");
      // Without an availability period there is no date to name.
      if (const auto till = subscription->availableTo(); till != 0) {
        availableTillLabel_->setText(platform::base::format(subscriptionScreenText("RAZIV_SUBSCRIPTION_AVAILABLE_TILL"),
                                                            Util::sharedUtil().localizedDateFromMilliseconds(till)));
      }
    } else if (!active && purchaseEnabled) {
      titled("RAZIV_SUBSCRIPTION_SUBSCRIBE");
      setButtonAction("action_subscribe");
    } else {
      constraint_subscribeButtonView_height_->setConstant(0);
    }
  }
  // The texts, the note and the button height have changed by now, and the frames depend on all
  // three.
  if (imageView_) layoutViews();
}

std::size_t KLContentOptionsSubscriptionViewController::activeBannerCount() const {
  return static_cast<std::size_t>(std::count_if(imageView_->subviews().begin(), imageView_->subviews().end(),
                                                [](const auto& v) { return v->tag() == kBannerTag; }));
}

void KLContentOptionsSubscriptionViewController::p_activeBannerVisible(bool visible) {
  // One banner at most: a display after a display replaces it.
  p_removeActiveBanner();
  if (visible) p_addActiveBanner();
}

void KLContentOptionsSubscriptionViewController::p_addActiveBanner() {
  // Half the poster, or as wide as its caption needs to read whole.
  const double posterWidth = imageView_->frame().size.width;
  // On a poster 170 wide the banner is at least 85. A caption needing 110 makes it 110, and one
  // needing 200 is held to the poster's 170.
  const double width =
      std::min(posterWidth, std::max(posterWidth / 2, KLProgramImageWithTimeView::widthFittingCaption(bannerCaption_.value_or(""))));
  auto banner = std::make_shared<KLProgramImageWithTimeView>(ui::Rect(0, 0, width, 25), true);
  banner->setTag(kBannerTag);
  banner->addImage(defaultImage_, bannerCaption_);
  imageView_->addSubview(banner);
  banner->setTranslatesAutoresizingMaskIntoConstraints(false);
  imageView_->addConstraint(ui::LayoutConstraint::constraintWithItem(
      banner, ui::LayoutAttribute::trailing, ui::LayoutRelation::equal, imageView_, ui::LayoutAttribute::trailing, 1, 0));
  imageView_->addConstraint(ui::LayoutConstraint::constraintWithItem(
      banner, ui::LayoutAttribute::top, ui::LayoutRelation::equal, imageView_, ui::LayoutAttribute::top, 1, 3));
  // Frames are the layout here: the place the constraints name.
  const double x = pavkit::Pavkit::isRTL() ? 0 : imageView_->bounds().size.width - width;
  banner->setFrame(ui::Rect(x, 3, width, 25));
}

void KLContentOptionsSubscriptionViewController::p_removeActiveBanner() {
  // The loop walks its own copy of the list, because removing a banner changes the poster's
  // children.
  auto subviews = imageView_->subviews();
  for (const auto& v : subviews) {
    if (v->tag() == kBannerTag) v->removeFromSuperview();
  }
}

// Puts up the loading text, then replaces it with the products or the no-content text. A failed
// request and an empty list end alike, in no content.
void KLContentOptionsSubscriptionViewController::p_loadProductsFor(const SubscriptionPtr& subscription) {
  recommendationsView_->showLoader();
  std::weak_ptr<KLContentOptionsSubscriptionViewController> weak = selfScreen();
  subscriptionsModule_->productsFor(subscription, [weak, subscription](std::optional<ProductList> products,
                                                                       platform::ErrorPtr) {
    auto s = weak.lock();
    // A late answer for a subscription no longer shown is dropped.
    if (!s || s->subscription_ != subscription) return;
    if (products && !products->empty()) {
      SystemLog::write("Subscription's products: " + std::to_string(products->size()));
      s->setupItemsViewWith(*products, subscription->id());
    } else {
      SystemLog::write("No products for subscription: " + subscription->title().value_or(""));
      s->recommendationsView_->showNoData();
    }
  });
}

void KLContentOptionsSubscriptionViewController::setupItemsViewWith(const std::vector<std::shared_ptr<Product>>& products,
                                                                    const std::optional<std::string>& subscriptionId) {
  platform::base::Array items;
  // Wrapped under the protocol type, since that is how the strip reads its items back for type 8.
  // The channel map stays empty because only programme strips look into it.
  for (const auto& p : products) items.push_back(Any::object<KLProductProtocol>(p));
  recommendationsView_->setContentData(items, {}, 8, subscriptionId);
}

// Opens the product's own details. The strip has by now given the product this subscription's id
// if it had none. The index is not needed, as the product itself is passed along.
void KLContentOptionsSubscriptionViewController::didSelectProduct(const std::shared_ptr<KLProductProtocol>& product,
                                                                  std::size_t) {
  if (!product) return;
  SystemLog::write("Did select product: " + product->title().value_or(""));
  showOptionsViewForProduct(Any::object<KLProductProtocol>(product), 8, actionDelegate(), {});
}

void KLContentOptionsSubscriptionViewController::showNext() { step(true); }
void KLContentOptionsSubscriptionViewController::showPrevious() { step(false); }

// Moves to the neighbouring subscription and redraws the screen in place. The fade, the strip and
// the arrows are all handled here, so a swipe or button that steps should come through this
// method.
void KLContentOptionsSubscriptionViewController::step(bool forward) {
  if (!dataSource_) return;
  const Any element = forward ? dataSource_->nextElement() : dataSource_->previousElement();
  auto next = subscriptionOf(element);
  // Tested before the loader and the fade, so a step with nowhere to go leaves the screen as it
  // was.
  if (!next) return;
  Util::showLoaderBlocking(true, true);
  p_fadeOutUIElements();
  // The strip is emptied before p_display, whose loading text then replaces the no-content text.
  // In the opposite order the strip would claim no content while products are still on their way.
  p_resetRecommendationView();
  presentedItemIdx_ = static_cast<long>(dataSource_->currentIndex());
  // Set before p_display, as the product answer is dropped when it does not belong to
  // subscription_.
  subscription_ = next;
  p_display(subscription_);
  p_manageNextPreviousButtonForDicrection(forward ? 0 : 1);
  p_fadeInUIElements();
  Util::hideLoader();
}

void KLContentOptionsSubscriptionViewController::p_resetRecommendationView() {
  // An empty list goes through the strip's normal path, which clears its items but keeps the
  // subscription id it was last given.
  recommendationsView_->setContentData({}, {}, 8);
}

// Direction 0 follows a step forward and 1 a step back. In a list of three, going forward from the
// second to the third shows the previous arrow and hides the next one, provided the data source
// reports nothing after it.
void KLContentOptionsSubscriptionViewController::p_manageNextPreviousButtonForDicrection(int direction) {
  // After a step the arrow back is always useful; the one onward only while
  // there is more that way.
  if (direction == 1) {
    nextButton_->setHidden(false);
    previousButton_->setHidden(!dataSource_->hasNextElementInDirection(true));
  } else {
    previousButton_->setHidden(false);
    nextButton_->setHidden(!dataSource_->hasNextElementInDirection(false));
  }
}

void KLContentOptionsSubscriptionViewController::p_fadeOutUIElements() {
  for (const auto& v : uiElements_) v->setAlpha(0);
}

void KLContentOptionsSubscriptionViewController::p_fadeInUIElements() {
  // The block holds its own copy of the list, so the views outlive the animation even if the
  // screen closes during it.
  auto elements = uiElements_;
  ui::View::animateWithDuration(0.3, [elements] {
    for (const auto& v : elements) v->setAlpha(1);
  });
}

void KLContentOptionsSubscriptionViewController::p_registerForEvents() {
  listening_ = true;
  std::weak_ptr<KLContentOptionsSubscriptionViewController> weak = selfScreen();
  KLEventManager::listenForEvent(KLEventResourceChangedSubscription, this, [weak](const auto& notification) {
    if (auto s = weak.lock()) s->p_onEventReceived(KLEventManager::getTypeForEvent(notification));
  });
}

void KLContentOptionsSubscriptionViewController::p_onEventReceived(long event) {
  SystemLog::write("[-[KLContentOptionsSubscriptionViewController p_onEventReceived:]]");
  // The changed object is the one already held here, so showing it again is enough to pick up its
  // new state.
  if (event == KLEventResourceChangedSubscription) p_display(subscription_);
}

// Hands the purchase to a dialog. A container that can present controllers gets one prepared here;
// otherwise one that offers its own purchase dialog is asked. With neither, the tap does nothing.
// Both routes pass this screen along so that the outcome comes back to it.
void KLContentOptionsSubscriptionViewController::action_subscribe() {
  auto container = delegate();
  if (container && container->respondsTo(KLBaseViewControllerDelegate::Operation::presentViewController)) {
    auto dialog = std::make_shared<KLContentOptionsPurchaseMovieViewController>();
    dialog->setDissmissVCDelegate(selfScreen());
    dialog->setPurchaseActionDelegate(selfScreen());
    dialog->setupControllerWith(std::static_pointer_cast<KLPurchasableProtocol>(subscription_));
    container->presentViewController(dialog);
  } else if (container &&
             container->respondsTo(KLBaseViewControllerDelegate::Operation::presentPurchaseViewControllerForProduct)) {
    container->presentPurchaseViewControllerForProduct(Any::object<Subscription>(subscription_), selfScreen());
  }
}

// Buys the item and reports through exactly one of the two blocks on each path below. An answer
// with a subscription is a success, a known error is a failure, and an unknown outcome leads to a
// second read that decides.
void KLContentOptionsSubscriptionViewController::purchase(
    const std::shared_ptr<ProductPurchasableItemViewModelProtocol>& item, OutcomeBlock success, OutcomeBlock failure) {
  std::weak_ptr<KLContentOptionsSubscriptionViewController> weak = selfScreen();
  // Kept by value because the person may step to another subscription before the answer comes; the
  // result still belongs to the one that was bought.
  auto shown = subscription_;
  KolvaneSdk::sharedInstance().subscriptionsApi()->purchaseSubscriptionWithProductItem(
      *item, [weak, shown, success, failure](SubscriptionPtr bought, platform::ErrorPtr error) {
        // Shared by the direct answer and the later read, so both end alike: the active data is
        // merged into the object shown, the event is posted and success is reported. The screen is
        // held weakly, so a purchase is still recorded and announced after it has closed.
        auto take = [weak, shown, success](const SubscriptionPtr& active) {
          auto merged = SubscriptionsManager().update({shown}, {active});
          if (auto s = weak.lock(); s && !merged.empty()) s->p_display(merged.front());
          KLEventManager::postEvent(KLEventResourceChangedSubscription);
          success("RAZIV_PURCHASE_COMPLETE_OK");
        };
        if (!error && bought) return take(bought);
        if (!PurchaseOutcome::isUnknown(error)) return failure("RAZIV_SUBSCRIPTION_SUBSCRIBE_ERROR");
        // The answer was lost and the middleware may have subscribed: the
        // profile's subscriptions are read again before Subscribe is offered
        // again, and one found active is the answer. The re-read's own answer
        // is used: the shared active list is not kept for a profile changed
        // meanwhile, and the pipeline never answers a read from its cache.
        KolvaneSdk::sharedInstance().subscriptionsApi()->allActive(
            [weak, shown, take, failure](std::optional<SubscriptionList> actives, platform::ErrorPtr reread) {
              if (reread) {
                // Unknown still: Subscribe stays away until a later read settles it.
                if (shown->id()) PurchasesInDoubt::add(PurchasesInDoubt::Kind::subscription, *shown->id());
                // Redrawn only if the person has not stepped away meanwhile, else the wrong
                // subscription would appear.
                if (auto s = weak.lock(); s && s->subscription_ == shown) s->p_display(shown);
                return failure(kPurchaseNotConfirmed);
              }
              for (const auto& active : actives.value_or(SubscriptionList{})) {
                // An id has to be present before it is compared: two missing ids would be equal
                // and would make a stranger's entry look like this purchase.
                if (active && active->id() && active->id() == shown->id()) return take(active);
              }
              // The read succeeded and does not list the subscription, so it was not made; an
              // ordinary failure is reported and no doubt is recorded.
              failure("RAZIV_SUBSCRIPTION_SUBSCRIBE_ERROR");
            });
      });
}

// A subscription of the shown kind whose outcome is not known: the profile's
// subscriptions are read again; once they answer, it is shown active or, not
// listed, for sale again.
void KLContentOptionsSubscriptionViewController::action_checkAgain() {
  if (!subscription_) return;
  p_settleSubscriptionInDoubt(subscription_, true);
}

// Reads the active subscriptions to end a doubt. It runs unasked from p_display and, with asked
// set, from the Check again button. settling_ allows one read at a time for this screen, while
// checkAsked_ remembers whether a person is waiting for the result.
void KLContentOptionsSubscriptionViewController::p_settleSubscriptionInDoubt(const SubscriptionPtr& shown, bool asked) {
  // Asked while a read is already on its way, that read's answer is the one.
  if (asked && shown && !*checkAsked_) {
    *checkAsked_ = true;
    Util::showLoader();
  }
  if (settling_ || !shown) return;
  settling_ = true;
  std::weak_ptr<KLContentOptionsSubscriptionViewController> weak = selfScreen();
  // The flag is shared with the callback and so outlives the screen; the loader can then be taken
  // down even after the details have closed.
  auto askedFlag = checkAsked_;
  KolvaneSdk::sharedInstance().subscriptionsApi()->allActive(
      [weak, shown, askedFlag](std::optional<SubscriptionList> actives, platform::ErrorPtr error) {
        // The loader goes with the answer, even when the details have gone.
        const bool asked = std::exchange(*askedFlag, false);
        if (asked) Util::hideLoader();
        auto s = weak.lock();
        if (s) s->settling_ = false;
        // Returns before the event on purpose: the event redraws the screen, and redrawing a
        // subscription still in doubt starts another read, so a lasting failure would go round in
        // a loop.
        if (error) {
          SystemLog::write("The subscription is still not confirmed. Error: " + error->localizedDescription());
          // Asked for, a read that fails again is said; the details keep
          // their note and Check again.
          if (asked && s) s->showErrorAlert(subscriptionScreenText(kPurchaseNotConfirmed));
          return;
        }
        // The answer has already settled the doubt for every screen: it is
        // kept on the subscription even when these details have closed, and
        // every details screen shows what it says (one opened meanwhile
        // found no doubt left, and would otherwise offer Subscribe for a
        // subscription made).
        for (const auto& active : actives.value_or(SubscriptionList{})) {
          if (active && active->id() && active->id() == shown->id()) SubscriptionsManager().update({shown}, {active});
        }
        // Posted whether or not the subscription was found. When it is absent, the redraw is what
        // brings Subscribe back.
        KLEventManager::postEvent(KLEventResourceChangedSubscription);
      });
}

// Asks for the PIN first; nothing is sent until unsubscribeWithPin has had it checked. Cancel has
// no handler and just closes the alert.
void KLContentOptionsSubscriptionViewController::action_unsubscribe() {
  auto alert = ui::AlertController::alertControllerWithTitle(subscriptionScreenText("RAZIV_PURCHASE_INPUT_PIN_HINT"), std::nullopt,
                                                             ui::AlertControllerStyle::alert);
  alert->addTextFieldWithConfigurationHandler([](ui::TextField& field) {
    field.setSecureTextEntry(true);
    field.setKeyboardType(ui::KeyboardType::numberPad);
  });
  std::weak_ptr<KLContentOptionsSubscriptionViewController> weak = selfScreen();
  // The alert owns this action, so a strong pointer to the alert inside its handler would be a
  // cycle and neither would be released.
  std::weak_ptr<ui::AlertController> weakAlert = alert;
  alert->addAction(ui::AlertAction::actionWithTitle(subscriptionScreenText("RAZIV_OK"), ui::AlertActionStyle::defaultStyle,
                                                    [weak, weakAlert](ui::AlertAction&) {
                                                      auto s = weak.lock();
                                                      auto a = weakAlert.lock();
                                                      if (!s || !a || a->textFields().empty()) return;
                                                      s->unsubscribeWithPin(a->textFields().front()->text());
                                                    }));
  alert->addAction(ui::AlertAction::actionWithTitle(subscriptionScreenText("RAZIV_CANCEL"), ui::AlertActionStyle::cancel));
  presentViewController(alert, false, nullptr);
}

// Works in three stages: the PIN check on a background queue, the decision on the main queue, then
// the request. unsubscribing_ covers all of them and is cleared on a refused PIN or on the answer,
// so a second attempt meanwhile is ignored.
void KLContentOptionsSubscriptionViewController::unsubscribeWithPin(const std::string& pin) {
  if (unsubscribing_) return;
  unsubscribing_ = true;
  std::weak_ptr<KLContentOptionsSubscriptionViewController> weak = selfScreen();
  // The subscription is fixed at the start, so stepping on while the PIN is checked cannot
  // redirect the request to another one.
  auto shown = subscription_;
  // The check waits for the middleware: off the main thread.
  dispatch::global()->async([weak, pin, shown] {
    platform::ErrorPtr error;
    const bool valid = KLUserManager::sharedInstance().validatePin(pin, KLPinTypeSystem, &error);
    dispatch::main()->async([weak, valid, error, shown] {
      auto s = weak.lock();
      // If the screen closes during the PIN check, the request is not sent and the subscription
      // stays as it is.
      if (!s) return;
      if (!valid) {
        s->unsubscribing_ = false;
        // A wrong PIN is said, never swallowed; a check that got no answer says why.
        Util::showLoaderWithError(KLUserManager::isPinRefusal(error) ? subscriptionScreenText("RAZIV_PIN_VALIDATION_FAILED")
                                                                     : error->localizedDescription());
        return;
      }
      KolvaneSdk::sharedInstance().subscriptionsApi()->unsubscribeFromSubscription(
          shown, [weak, shown](SubscriptionPtr changed, platform::ErrorPtr error) {
            auto s = weak.lock();
            // Cleared before the error test, so a failed request can be tried again.
            if (s) s->unsubscribing_ = false;
            if (error) {
              SystemLog::write("Failed to unsubscribe. Error: " + error->localizedDescription());
              Util::showLoaderWithError(subscriptionScreenText("RAZIV_SUBSCRIPTION_UNSUBSCRIBE_ERROR"));
              return;
            }
            SystemLog::write("Successfull unsubscribing");
            Util::showLoaderCompleted(subscriptionScreenText("RAZIV_UNSUBSCRIBED_SUCCESSFULLY"));
            // The object is changed on the main queue, where the screen reads it, and before the
            // event, because listeners redraw from it. If the answer carries no subscription, the
            // old status stays and only the active flag drops. p_display then removes the banner
            // and, where purchase is enabled and no doubt is recorded, offers Subscribe again.
            dispatch::main()->async([shown, changed] {
              if (changed) shown->setStatus(changed->status());
              shown->setIsActive(false);
              KLEventManager::postEvent(KLEventResourceChangedSubscription);
            });
          });
    });
  });
}

// The screen does not dismiss itself: it asks a container that answers to dismissal, and without
// one the close button has no effect.
void KLContentOptionsSubscriptionViewController::closeOptionsView() {
  if (auto container = delegateAnswering(KLBaseViewControllerDelegate::Operation::dismissViewController)) {
    container->dismissViewController(selfScreen());
  }
}

}  // namespace lumidor
