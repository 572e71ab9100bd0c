#pragma once
#include <memory>
#include <optional>
#include <string>

#include "details/PurchaseActionDelegate.h"
#include "platform/base/Any.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "shell/KLDismissBaseVCProtocol.h"
#include "shell/KLRoutedScreens.h"
#include "model/KLPurchasableProtocol.h"

namespace platform::ui {
class ImageView;
class Label;
class TableView;
}  // namespace platform::ui

namespace lumidor {

class KLCancelButton;
class KLSaveButton;
class KLTextFieldUnderlined;

// The modal dialog that buys one variant of a product or subscribes to a
// subscription: the variants (one row each) for the subscriptions the user
// holds, the system PIN, Buy and Cancel. The PIN is checked with the
// middleware on a background queue; the purchase itself is the purchase
// delegate's, which answers with the localisation key of the outcome. On
// success event 37 follows 1 s later and the dialog has itself dismissed.
//
// Money moves here, so: Buy stays disabled from the tap until the outcome
// (a double tap buys once); the row bought is the one selected at the tap;
// the outcome blocks act once. Both delegates are held: they are the screens
// under the dialog, which hold no reference to it, so it keeps its buyer for
// the outcome even when that screen was closed meanwhile.
class KLContentOptionsPurchaseMovieViewController : public platform::ui::ViewController,
                                                    public KLPurchaseSetup,
                                                    public platform::ui::TableViewDataSource,
                                                    public platform::ui::TableViewDelegate,
                                                    public platform::ui::TextFieldDelegate {
 public:
  static constexpr const char* kNibName = "KLContentOptionsPurchaseMovieViewController";
  static void registerScreen();

  KLContentOptionsPurchaseMovieViewController();
  ~KLContentOptionsPurchaseMovieViewController() override;

  // ---- KLPurchaseSetup ----
  void setDissmissVCDelegate(const std::shared_ptr<KLDismissBaseVCProtocol>& delegate) override {
    dissmissVCDelegate_ = delegate;
  }
  void setPurchaseActionDelegate(const std::shared_ptr<PurchaseActionDelegate>& delegate) override {
    purchaseActionDelegate_ = delegate;
  }
  // A product (KLProductProtocol or Product) or a Subscription, as an object.
  void setupControllerWith(const platform::base::Any& purchasable) override;
  void setupControllerWith(const KLPurchasablePtr& purchasable);

  std::shared_ptr<KLDismissBaseVCProtocol> dissmissVCDelegate() const { return dissmissVCDelegate_; }
  std::shared_ptr<PurchaseActionDelegate> purchaseActionDelegate() const { return purchaseActionDelegate_; }
  const KLPurchasablePtr& purchasable() const { return purchasable_; }
  const KLPurchasableItemPtr& selectedProductItem() const { return selectedProductItem_; }
  const std::optional<KLList<KLPurchasableItemProtocol>>& purchaseVariants() const { return purchaseVariants_; }

  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::TableView>& variantsTable() const { return variantsTable_; }
  const std::shared_ptr<platform::ui::ImageView>& movieImage() const { return movieImage_; }
  const std::shared_ptr<KLTextFieldUnderlined>& pinTextField() const { return pinTextField_; }
  const std::shared_ptr<KLSaveButton>& buyButton() const { return buyButton_; }
  const std::shared_ptr<KLCancelButton>& cancelButton() const { return cancelButton_; }
  const std::shared_ptr<platform::ui::Label>& copyrightsLabel() const { return copyrightsLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void viewWillDisappear(bool animated) override;

  void buy_clicked();
  void cancel_clicked();

  // ---- table ----
  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView& tableView, long section) override;
  std::optional<double> heightForHeaderInSection(platform::ui::TableView& tableView, long section) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                                const platform::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

  bool textFieldShouldReturn(platform::ui::TextField& textField) override;

  void keyboardWillChangeWithNotification(const platform::base::Dictionary& userInfo);
  void keyboardWillHide();

  // The row kind: single for subscriptions and packages, else multi.
  std::string cellIdentifier();
  // The failing check's text, or nothing when Buy may go on.
  std::optional<std::string> validatePurchase() const;

 private:
  std::shared_ptr<KLContentOptionsPurchaseMovieViewController> self();
  void buildViews();
  // Places the views in the present bounds: at load and after every resize.
  void layoutDialog();
  // An outcome's reason, in an alert that stays until it is closed.
  void showReason(const std::string& text);
  void showPurchaseVariants();
  void setupHeader();
  void checkPin(const std::string& pin, const KLPurchasableItemPtr& item);
  void purchase(const KLPurchasableItemPtr& item);
  void onPurchaseSucceeded(const std::string& key);
  void onPurchaseFailed(const std::string& key);

  std::shared_ptr<platform::ui::Label> titleLabel_, copyrightsLabel_;
  std::shared_ptr<platform::ui::TableView> variantsTable_;
  std::shared_ptr<platform::ui::TableViewCell> headerCell_;
  platform::ui::Size laidOutSize_;
  std::shared_ptr<platform::ui::ImageView> movieImage_, backgroundImageView_;
  std::shared_ptr<KLTextFieldUnderlined> pinTextField_;
  std::shared_ptr<KLSaveButton> buyButton_;
  std::shared_ptr<KLCancelButton> cancelButton_;
  std::shared_ptr<KLDismissBaseVCProtocol> dissmissVCDelegate_;
  std::shared_ptr<PurchaseActionDelegate> purchaseActionDelegate_;
  KLPurchasableItemPtr selectedProductItem_;
  KLPurchasablePtr purchasable_;
  std::optional<KLList<KLPurchasableItemProtocol>> purchaseVariants_;
  bool observingKeyboard_ = false;
  bool checkingPin_ = false;  // a Buy's PIN check is under way
};

}  // namespace lumidor
