#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "casting/KLFlingView.h"
#include "details/KLContentOptionAction.h"
#include "details/KLContentOptionsActionMenuDelegate.h"
#include "details/KLContentOptionsDataSource.h"
#include "details/KLContentOptionsRecommendationViewDelegate.h"
#include "details/PurchaseActionDelegate.h"
#include "platform/ui/Geometry.h"
#include "settings/KLParentalControlViewControllerDelegate.h"
#include "shell/KLBaseViewController.h"
#include "shell/KLRoutedScreens.h"
#include "model/KLContentMediaProtocol.h"
#include "model/KLContentProtocol.h"
#include "model/KLProductProtocol.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
class ScrollView;
class View;
}  // namespace platform::ui

namespace lumidor {

class FlingToolbox;
class KLContentOptionsRecommendationView;
class KLContentOptionsVodActionMenu;
class Product;
class ProductViewModel;

// One store product picked from a list: a package (its films in the
// strip; a picked film is shown on the same screen), a product sold in
// several variants (price range, the characteristics of every variant) or
// a single film (shown like the film, with the product's price and whether
// it is in the user's subscription). The action menu offers the product's
// options; watching, trailers, the variants chooser and the purchase
// dialog go to the action delegate (the presenter). For the purchase
// dialog the screen is the buyer: it buys the chosen row through the
// products API, marks what was bought and shows the product again.
//
// Swipes step through the list it was opened with (no wrap). All state
// lives on the main thread; the store's blocking look-ups run on a worker.
class KLContentOptionsProductViewController : public KLBaseViewController,
                                              public KLContentOptionsProductSetup,
                                              public KLContentOptionsActionMenuDelegate,
                                              public KLContentOptionsRecommendationViewDelegate,
                                              public KLFlingViewDelegate,
                                              public KLParentalControlViewControllerDelegate,
                                              public PurchaseActionDelegate {
 public:
  using Any = platform::base::Any;
  using Array = platform::base::Array;
  static constexpr const char* kNibName = "KLContentOptionsProductViewController";
  static void registerScreen();

  KLContentOptionsProductViewController();
  ~KLContentOptionsProductViewController() override;

  // ---- KLContentOptionsProductSetup ----
  void setupWithProduct(const Any& product, const Array& categoryItems,
                        const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) override;

  // ---- Life cycle ----
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // ---- Presentation ----
  // Shows the product (not replacing `product`); the completion runs once
  // its presentation is laid out, before its answers from the store.
  void updateViewWithProduct(const KLProductPtrProtocol& product, std::function<void()> callback = nullptr);
  void showNext();
  void showPrevious();
  // The swipe recognisers' actions: a left swipe steps on, a right one back.
  void leftSwipeGesture() { showNext(); }
  void rightSwipeGesture() { showPrevious(); }
  // The option lists of a film sold as the product (content type 2) and of
  // the product itself; both ask the managers and the store, so they block.
  static KLContentOptions contentOptionForProduct(const KLProductPtrProtocol& product, const KLContentPtr& content);
  static KLContentOptions contentOptionForProduct(const KLProductPtrProtocol& product);
  void closeOptionsView();
  void setContentOptions(const KLContentOptions& options);
  void loadVodActionMenu();

  // ---- Strip ----
  bool respondsToRecommendation(KLContentOptionsRecommendationViewDelegate::Operation operation) const override;
  void didSelectProduct(const KLProductPtrProtocol& product, std::size_t index) override;
  void didSelectRecommendetContent(const Any& content, std::size_t index) override;

  // ---- Options (+Actions.cpp) ----
  bool respondsToOptionHandler(const std::string& handler) const override;
  void performOptionHandler(const std::string& handler, const std::shared_ptr<platform::ui::Button>& sender) override;
  using KLBaseViewController::respondsTo;
  bool respondsTo(KLParentalControlViewControllerDelegate::Operation operation) const override;
  bool respondsTo(KLFlingViewDelegate::Operation) const override { return true; }
  void parentalControlDidUnlock() override;
  void castDidStart() override;
  void closeFlingView() override;
  std::shared_ptr<KLFlingData> getFlingData() override;
  void touchesBegan(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  void touchesMoved(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  void touchesEnded(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  void touchesCancelled(const platform::ui::Touches& touches, const platform::ui::Event* event) override;

  // ---- PurchaseActionDelegate ----
  void purchase(const std::shared_ptr<ProductPurchasableItemViewModelProtocol>& item, OutcomeBlock completionBlockSuccess,
                OutcomeBlock andFailureBlock) override;
  // The playback restrictions of the product, or nothing.
  // `preorder`: the product's view model's answer, which picks the period.
  static std::optional<platform::base::Dictionary> restrictionsFor(const KLProductProtocol& product, bool preorder);

  // ---- State ----
  const KLProductPtrProtocol& product() const { return product_; }
  const KLContentPtr& content() const { return content_; }
  const std::shared_ptr<KLContentOptionsDataSource>& dataSource() const { return dataSource_; }
  long presentingProductItemIdx() const { return presentingProductItemIdx_; }
  std::shared_ptr<KLContentOptionsViewControllerDelegate> actionDelegate() const { return actionDelegate_.lock(); }
  const std::shared_ptr<KLFlingView>& flingView() const { return flingView_; }
  // The last option list handed to the menu.
  const KLContentOptions& contentOptions() const { return contentOptions_; }

  // ---- Views ----
  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::Label>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<platform::ui::Label>& priceLabel() const { return priceLabel_; }
  const std::shared_ptr<platform::ui::Label>& availabilityLabel() const { return availabilityLabel_; }
  const std::shared_ptr<platform::ui::Label>& descriptionLabel() const { return descriptionLabel_; }
  const std::shared_ptr<platform::ui::Label>& imdbRating() const { return imdbRating_; }
  const std::shared_ptr<platform::ui::Label>& rottenTomatoeRating() const { return rottenTomatoeRating_; }
  const std::shared_ptr<platform::ui::Label>& subtitlesLabel() const { return subtitlesLabel_; }
  const std::shared_ptr<platform::ui::Label>& audiosLabel() const { return audiosLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& posterImageView() const { return posterImageView_; }
  const std::shared_ptr<platform::ui::ImageView>& payPointsImageView() const { return payPointsImageView_; }
  const std::shared_ptr<platform::ui::View>& characteristicsWrapper() const { return characteristicsWrapper_; }
  const std::shared_ptr<platform::ui::View>& contentCharacteristicsContainerView() const {
    return contentCharacteristicsContainerView_;
  }
  const std::shared_ptr<platform::ui::View>& menuContainerView() const { return menuContainerView_; }
  const std::shared_ptr<KLContentOptionsRecommendationView>& recommendationsView() const { return recommendationsView_; }
  const std::shared_ptr<KLContentOptionsVodActionMenu>& vodActionMenuView() const { return vodActionMenuView_; }
  const std::shared_ptr<platform::ui::Button>& closeButton() const { return closeButton_; }
  const std::vector<std::shared_ptr<platform::ui::View>>& uiElements() const { return uiElements_; }

 private:
  std::shared_ptr<KLContentOptionsProductViewController> selfProduct();
  void buildViews();
  void styleViews();
  void layoutViews();
  // On a phone with a screen notch, once the screen has appeared: the poster
  // and the strip move clear of it.
  void p_shiftForNotch();
  void restoreCastState();
  // `productsWithFilm`: how many products sell the film, when the caller
  // already knows; otherwise the store is asked off the main thread.
  void p_updateViewWithContent(const KLContentPtr& content,
                               std::optional<std::uint64_t> productsWithFilm = std::nullopt);
  void p_showProductsWithFilm(std::uint64_t count);
  void p_updateSingleVariantProductView(const KLProductPtrProtocol& product, const std::shared_ptr<ProductViewModel>& model);
  void p_updateMultivariantProductView(const KLProductPtrProtocol& product, const std::shared_ptr<ProductViewModel>& model);
  void p_updateProductPackageView(const KLProductPtrProtocol& product, const std::shared_ptr<ProductViewModel>& model);
  void p_presentElement(const Any& element);
  void p_resetPrice();
  void p_showContentVariants(const std::optional<std::vector<KLContentMediaPtr>>& variants);
  void p_showContentVariantsOnMainThread(const std::optional<std::vector<KLContentMediaPtr>>& variants);
  void p_updateTextView(const std::shared_ptr<platform::ui::Label>& label, const std::vector<std::string>& codes);
  void p_updateContentCharacteristicsIcons(std::vector<std::string> qualities, bool is3D);
  void p_imdbRatingHidden(bool hidden);
  void p_rottenTomatoeRatingHidden(bool hidden);
  void p_hideUIElements();
  void p_fadeInUIElements();
  void step(bool forward);
  // The product's options (with the film when given), built on a worker
  // and kept to the parental kinds when `onlyParental`; then handed over.
  // The film's list (the product's own when there is no film) unless
  // `asFilm` keeps the film's list with no film: the product's favourite and
  // purchase only, nothing to watch.
  void loadOptions(const KLProductPtrProtocol& product, const KLContentPtr& film, bool onlyParental, bool asFilm = false);
  void loadRecommendedProducts();
  // The film at a position of the product's contents, or nothing when the
  // position names none.
  KLContentPtr contentItemAt(long index) const;

  // Handlers (+Actions.cpp).
  using OptionHandler = void (*)(KLContentOptionsProductViewController&, const std::shared_ptr<platform::ui::Button>&);
  static const std::map<std::string, OptionHandler>& optionHandlers();
  void contentOptionActionWatch();
  void contentOptionActionTrailer();
  void changeFavourite(bool mark);
  void contentOptionActionFling(const std::shared_ptr<platform::ui::Button>& sender);
  void contentOptionActionParentalUnlock();
  void contentOptionActionParentalLock();
  void contentOptionActionPurchase();
  // Asks the purchased products again for a purchase in doubt.
  void contentOptionActionCheckPurchase();
  void showShareView(const std::shared_ptr<platform::ui::View>& sender);
  void showFlingViewWithCompletion(std::function<void()> completion);
  void p_startPlayingContent(const KLContentPtr& content, const std::optional<platform::base::Dictionary>& userData);
  void playTrailerWithContent(const KLContentPtr& content);
  void p_presentProductVariants(const KLProductPtrProtocol& product);
  void invalidateLongPressTimer() { longPressTimer_ = false; }
  bool p_touchOutsideStrip(const platform::ui::Touches& touches, platform::ui::Point* point);
  // Gives the menu the list handed over as `order`, unless a later one is there.
  void p_giveMenuOptions(std::uint64_t order, const KLContentOptions& options);
  static void p_recheckPurchase(std::weak_ptr<KLContentOptionsProductViewController> weak, KLProductPtrProtocol shown,
                                KLText priceItemId, std::string group, OutcomeBlock success, OutcomeBlock failure);
  // Reads the purchased products again for a purchase of `shown` in doubt;
  // `asked` when the person asked for it: the loader stands meanwhile and a
  // read that fails again is said.
  void p_settlePurchaseInDoubt(const KLProductPtrProtocol& shown, bool asked = false);
  // While a purchase of `product` is in doubt: no purchase kind, Check again
  // first. Any other list as it is.
  static KLContentOptions p_optionsInDoubt(const KLProductProtocol& product, const KLContentOptions& options);
  static void p_takePurchase(std::weak_ptr<KLContentOptionsProductViewController> weak, KLProductPtrProtocol shown,
                             std::shared_ptr<Product> bought, KLText priceItemId, OutcomeBlock success);
  // Asks the action delegate, or shows the trigger error when it does not answer.
  bool handOver(KLContentOptionsViewControllerDelegate::Action action,
                const std::function<void(KLContentOptionsViewControllerDelegate&)>& send);

  KLProductPtrProtocol product_;
  KLContentPtr content_;
  std::shared_ptr<KLContentOptionsDataSource> dataSource_;
  std::weak_ptr<KLContentOptionsViewControllerDelegate> actionDelegate_;
  long presentingProductItemIdx_ = -1;
  bool notchShifts_ = false;
  std::shared_ptr<KLFlingView> flingView_;
  std::shared_ptr<FlingToolbox> flingToolbox_;
  bool longPressTimer_ = false;
  platform::ui::Point longPressTouchPoint_;
  std::vector<std::shared_ptr<platform::ui::View>> uiElements_;
  KLContentOptions contentOptions_;
  // Counts presentations, so a late answer for an earlier one is dropped.
  std::uint64_t presentation_ = 0;
  bool settling_ = false;  // a re-read of a purchase in doubt is on its way
  // The person waits for that re-read's answer (shared with it, so the
  // loader goes even when the screen has gone).
  std::shared_ptr<bool> checkAsked_ = std::make_shared<bool>(false);
  // Counts option lists, so the last one asked for is the one shown.
  std::uint64_t optionsGeneration_ = 0;
  // Counts the lists handed to the menu and the last one it shows: only
  // the first waits, and none overwrites a later one.
  std::uint64_t optionsHandedOver_ = 0;
  std::uint64_t optionsInMenu_ = 0;

  std::shared_ptr<platform::ui::ScrollView> pageScrollView_, contentDescriptionScrollView_;
  std::shared_ptr<platform::ui::Label> titleLabel_, subtitleLabel_, priceLabel_, availabilityLabel_, descriptionLabel_,
      imdbRating_, rottenTomatoeRating_, qualityCharacteristicsCaption_, subtitlesCaption_, subtitlesLabel_,
      audiosCaption_, audiosLabel_;
  std::shared_ptr<platform::ui::ImageView> posterImageView_, payPointsImageView_, imdbLogo_, rottenTomatoeLogo_;
  std::shared_ptr<platform::ui::View> menuContainerView_, characteristicsWrapper_, contentCharacteristicsContainerView_,
      subtitlesWrapper_, audiosWrapper_;
  std::shared_ptr<platform::ui::Button> closeButton_, nextButton_, previousButton_, shareButton_;
  std::shared_ptr<KLContentOptionsRecommendationView> recommendationsView_;
  std::shared_ptr<KLContentOptionsVodActionMenu> vodActionMenuView_;
};

}  // namespace lumidor
