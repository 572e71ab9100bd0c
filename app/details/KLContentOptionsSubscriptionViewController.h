#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "details/KLContentOptionsDataSource.h"
#include "details/KLContentOptionsRecommendationViewDelegate.h"
#include "details/PurchaseActionDelegate.h"
#include "pipeline/Subscription.h"
#include "shell/KLBaseViewController.h"
#include "shell/KLRoutedScreens.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
class ScrollView;
class LayoutConstraint;
class View;
class Image;
}  // namespace platform::ui

namespace lumidor {

class Product;

class KLContentOptionsRecommendationView;
class KLProgramImageWithTimeView;
class SubscriptionsModule;

// One subscription: poster (with the active banner when the user holds
// it), title, description, the best offer's price and billing interval, the
// products it holds in the strip, and the button of its state: subscribe
// (through the purchase dialog, this screen buying), unsubscribe (behind
// the system PIN), Check again for a subscription whose outcome is not
// known or, for basic subscriptions, the note to call the operator. Swipes step through the subscriptions of its category. Event
// 37 shows the subscription again.
class KLContentOptionsSubscriptionViewController : public KLBaseViewController,
                                                   public KLContentOptionsSubscriptionSetup,
                                                   public KLContentOptionsRecommendationViewDelegate,
                                                   public PurchaseActionDelegate {
 public:
  using Any = platform::base::Any;
  static constexpr const char* kNibName = "KLContentOptionsSubscriptionViewController";
  static constexpr long kBannerTag = 99;
  static void registerScreen();

  KLContentOptionsSubscriptionViewController();
  ~KLContentOptionsSubscriptionViewController() override;

  void setupWithSubscription(const platform::base::Any& subscription, const platform::base::Array& categoryItems,
                             const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) override;

  void viewDidLoad() override;

  void action_subscribe();
  void action_unsubscribe();
  // A subscription in doubt: the profile's subscriptions are read again and
  // the subscription shown as they say; a read that fails again is said.
  void action_checkAgain();
  void closeOptionsView();
  void showNext();
  void showPrevious();
  // The swipe recognisers' actions: a left swipe steps on, a right one back.
  void leftSwipeGesture() { showNext(); }
  void rightSwipeGesture() { showPrevious(); }

  // ---- strip ----
  bool respondsToRecommendation(KLContentOptionsRecommendationViewDelegate::Operation operation) const override {
    using Op = KLContentOptionsRecommendationViewDelegate::Operation;
    return operation == Op::selectProductAtIndex || operation == Op::selectItemById;
  }
  void didSelectProduct(const std::shared_ptr<KLProductProtocol>& product, std::size_t index) override;
  void didSelectRecommendationItemById(const platform::base::Any&) override {}

  // ---- PurchaseActionDelegate ----
  void purchase(const std::shared_ptr<ProductPurchasableItemViewModelProtocol>& item, OutcomeBlock completionBlockSuccess,
                OutcomeBlock andFailureBlock) override;

  const SubscriptionPtr& subscription() const { return subscription_; }
  const std::shared_ptr<KLContentOptionsDataSource>& dataSource() const { return dataSource_; }
  long presentedItemIdx() const { return presentedItemIdx_; }
  std::shared_ptr<KLContentOptionsViewControllerDelegate> actionDelegate() const { return actionDelegate_.lock(); }
  const std::shared_ptr<platform::ui::ImageView>& imageView() const { return imageView_; }
  const std::shared_ptr<platform::ui::Label>& subscriptionTitle() const { return subscriptionTitle_; }
  const std::shared_ptr<platform::ui::Label>& subscriptionDescription() const { return subscriptionDescription_; }
  const std::shared_ptr<platform::ui::Label>& descriptionCaption() const { return descriptionCaption_; }
  const std::shared_ptr<platform::ui::Label>& price() const { return price_; }
  const std::shared_ptr<platform::ui::Label>& frequency() const { return frequency_; }
  const std::shared_ptr<platform::ui::Label>& availableTillLabel() const { return availableTillLabel_; }
  const std::shared_ptr<platform::ui::View>& subscribeButtonView() const { return subscribeButtonView_; }
  const std::shared_ptr<platform::ui::Button>& subscribeButton() const { return subscribeButton_; }
  const std::shared_ptr<platform::ui::Button>& nextButton() const { return nextButton_; }
  const std::shared_ptr<platform::ui::Button>& previousButton() const { return previousButton_; }
  const std::shared_ptr<platform::ui::Button>& closeButton() const { return closeButton_; }
  const std::shared_ptr<platform::ui::LayoutConstraint>& constraint_subscribeButtonView_height() const {
    return constraint_subscribeButtonView_height_;
  }
  const std::shared_ptr<KLContentOptionsRecommendationView>& recommendationsView() const { return recommendationsView_; }
  const std::shared_ptr<platform::ui::ScrollView>& pageScrollView() const { return pageScrollView_; }
  // Which action the button carries now ("" for none).
  const std::string& subscribeButtonAction() const { return buttonAction_; }
  // The banners on the poster (one at most).
  std::size_t activeBannerCount() const;

  void viewDidLayoutSubviews() override;

 private:
  std::shared_ptr<KLContentOptionsSubscriptionViewController> selfScreen();
  void buildViews();
  void layoutViews();
  void p_enhanceUI();
  void p_display(const SubscriptionPtr& subscription);
  void p_activeBannerVisible(bool visible);
  void p_addActiveBanner();
  void p_removeActiveBanner();
  void p_loadProductsFor(const SubscriptionPtr& subscription);
  void p_addGestureRecognizers();
  // Hands the products to the strip, lending them the subscription's id.
  void setupItemsViewWith(const std::vector<std::shared_ptr<Product>>& products,
                          const std::optional<std::string>& subscriptionId);
  void p_resetRecommendationView();
  void p_manageNextPreviousButtonForDicrection(int direction);
  void p_fadeOutUIElements();
  void p_fadeInUIElements();
  void p_registerForEvents();
  void p_onEventReceived(long event);
  void step(bool forward);
  void setButtonAction(const std::string& action);
  void unsubscribeWithPin(const std::string& pin);
  void p_settleSubscriptionInDoubt(const SubscriptionPtr& shown, bool asked = false);

  std::shared_ptr<platform::ui::Label> descriptionCaption_, frequency_, price_, subscriptionDescription_,
      subscriptionTitle_, availableTillLabel_;
  std::shared_ptr<platform::ui::ImageView> imageView_;
  std::shared_ptr<platform::ui::Button> nextButton_, previousButton_, subscribeButton_, closeButton_;
  std::shared_ptr<KLContentOptionsRecommendationView> recommendationsView_;
  std::shared_ptr<platform::ui::ScrollView> pageScrollView_;
  std::shared_ptr<platform::ui::View> subscribeButtonView_;
  std::shared_ptr<platform::ui::LayoutConstraint> constraint_subscribeButtonView_height_;
  std::optional<std::string> bannerCaption_;
  std::shared_ptr<KLContentOptionsDataSource> dataSource_;
  std::shared_ptr<platform::ui::Image> defaultImage_;
  long presentedItemIdx_ = 0;
  SubscriptionPtr subscription_;
  std::vector<std::shared_ptr<platform::ui::View>> uiElements_;
  std::shared_ptr<SubscriptionsModule> subscriptionsModule_;
  std::weak_ptr<KLContentOptionsViewControllerDelegate> actionDelegate_;
  std::string buttonAction_;
  bool listening_ = false;
  bool unsubscribing_ = false;
  bool settling_ = false;  // a read of the subscriptions for one in doubt is under way
  // The person asked for that read (Check again): its answer hides the
  // loader, also when these details have closed meanwhile.
  std::shared_ptr<bool> checkAsked_ = std::make_shared<bool>(false);
};

}  // namespace lumidor
