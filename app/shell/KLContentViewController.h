#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Error.h"
#include "shell/KLBaseViewController.h"
#include "shell/KLContentSearchViewControllerDelegate.h"
#include "shell/menu/KLMainMenuViewControllerDelegate.h"

namespace lumidor {

// The bottom screen of the root container: the main menu above a content
// area showing the main screen chosen in the menu. Main screens are made by
// class name on their first choice and kept for reuse until sign-out. It
// carries out sign-out and the removal of the current profile, and hands
// the main screens' requests to open further screens on to the container.
// Main thread only.
class KLContentViewController : public KLBaseViewController,
                                public KLMainMenuViewControllerDelegate,
                                public KLContentSearchViewControllerDelegate {
 public:
  using Any = platform::base::Any;
  using Operation = KLBaseViewControllerDelegate::Operation;
  static constexpr const char* kNibName = "KLContentViewController";
  static constexpr const char* kMainMenuClassName = "KLMainMenuViewController";
  // The menu's bar height on a tablet and on a phone.
  static constexpr double kMenuHeightPad = 90;
  static constexpr double kMenuHeightPhone = 60;

  // The ten menu items: item view class name and position, in position order.
  static const std::vector<std::pair<std::string, long>>& menuItemClasses();

  // Registers the nibs "KLContentViewController" and
  // "KLContentViewController~iPhone" (once).
  static void registerNibs();

  explicit KLContentViewController(std::optional<std::string> nibName = std::string(kNibName));

  const std::shared_ptr<platform::ui::ViewController>& currentContentDetailViewController() const {
    return currentContentDetailViewController_;
  }
  const std::vector<std::pair<std::string, long>>& menuItemsList() const { return menuItemsList_; }
  const std::shared_ptr<platform::ui::ViewController>& mainMenuViewController() const { return mainMenuViewController_; }
  std::shared_ptr<platform::ui::View> contentView() const { return contentView_; }
  std::shared_ptr<platform::ui::View> mainMenuView() const { return mainMenuView_; }

  void viewDidLoad() override;
  void connectOutlet(const std::string& name, const std::shared_ptr<platform::ui::View>& view) override;

  void loadMenuItems();
  void removeMenuItems();

  // KLMainMenuViewControllerDelegate.
  void showContentViewControllerForTarget(const std::string& targetClassName, long presentationType) override;
  // Plain sign-out: the profile is signed out, the menu items and main
  // screens go, and the container opens the profile list.
  void logoutCurrentUser() override;
  void showAuthorizeScreen() override;
  // Search opens over everything, with this screen as its delegate.
  void presentSearchView() override;

  // The help of the main screen shown now.
  void showHelpWindow(const std::shared_ptr<KLHelpOverlayViewDelegate>& overlayDelegate) override;

  // KLBaseViewControllerDelegate: the main screens' requests to open a
  // screen run the base screen's routing here, which hands the screen to
  // the container.
  bool respondsTo(Operation operation) const override;
  void presentLivePlayerViewControllerWithProgramId(const Any& programId) override;
  void presentLivePlayerViewControllerWithUserData(const Dictionary& userData) override;
  void presentMediaVariantsViewController(const std::shared_ptr<KOLMediaVariantsProviderProtocol>& provider,
                                          const ActionDelegatePtr& actionDelegate) override;
  void presentContentVariantsViewController(const Any& content, const ActionDelegatePtr& actionDelegate) override;
  void presentMoviePlayerViewControllerWithContent(const Any& content, std::uint64_t contentType) override;
  void presentMoviePlayerViewControllerWithContentAndUserData(const Any& content, std::uint64_t contentType,
                                                              const Dictionary& userData) override;
  void presentMoviePlayerViewControllerWithContentUid(const Any& contentUid, std::uint64_t contentType) override;
  void presentMoviePlayerViewControllerWithMovieId(const Any& movieId, std::uint64_t contentType) override;
  void presentOptionsViewControllerForContent(const Any& content, std::uint64_t type,
                                              const ActionDelegatePtr& actionDelegate,
                                              const Array& categoryData) override;
  void presentOptionsViewControllerForSubscription(const Any& subscription, const ActionDelegatePtr& actionDelegate,
                                                   const Array& categoryData) override;
  void presentOptionsViewControllerForProduct(const Any& product, std::uint64_t type,
                                              const ActionDelegatePtr& actionDelegate,
                                              const Array& categoryData) override;
  // The type is not passed on.
  void presentOptionsViewControllerForProgram(const Any& program, std::uint64_t type,
                                              const ActionDelegatePtr& actionDelegate,
                                              const Array& categoryData) override;
  void presentOptionsViewControllerForContentId(const Any& contentId, const Any& contentUid, std::uint64_t type,
                                                const ActionDelegatePtr& actionDelegate) override;
  void presentAdvertisingViewControllerWithAd(const Any& ad, const std::shared_ptr<platform::ui::View>& playerView,
                                              const std::shared_ptr<KOLAdvertisingViewControllerDelegate>& delegate) override;
  void presentOptionsWebViewControllerForContentUrl(const std::string& url, std::uint64_t type) override;
  void presentParentalControlViewControllerWithParentalDelegate(
      const std::shared_ptr<KLParentalControlViewControllerDelegate>& parentalDelegate) override;
  void presentPurchaseViewControllerForProduct(const Any& product,
                                               const std::shared_ptr<PurchaseActionDelegate>& purchaseDelegate) override;

  // KLContentSearchViewControllerDelegate: a film or its trailer plays
  // (content types 5 and 6), a channel or a programme from its start plays
  // in the live player.
  bool respondsToSearchAction(KLContentSearchViewControllerDelegate::Action action) const override;
  void contentOptionActionWatchWithMovieId(const Any& movieId) override;
  void contentOptionActionWatchTrailerWithMovieId(const Any& movieId) override;
  void contentOptionActionShowVariantsForContent(const Any& content) override;
  void contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any& categoryId) override;
  // The channel id is not used.
  void contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any& channelId) override;

  std::shared_ptr<platform::ui::ViewController> contentDetailViewControllerForClassName(const std::string& className);
  void removeContentDetailViewController(const std::shared_ptr<platform::ui::ViewController>& controller);

  // Signs out and removes the current profile (event 22 once it is gone);
  // another stored profile is made active and the container opens the
  // profile list, or, with none left, PIN authorisation. The menu items
  // stay. The stored profiles change off the main thread.
  void logoutAndRemoveCurrentUser() override;

 protected:
  // The main screens kept out of the content area take its size; the menu
  // keeps its own.
  std::shared_ptr<platform::ui::View> heldScreensArea() override;
  std::shared_ptr<platform::ui::ViewController> heldScreenKept() override;

 private:
  std::shared_ptr<KLContentViewController> p_self();
  void p_attachMainMenu();

  std::shared_ptr<platform::ui::ViewController> currentContentDetailViewController_;
  std::vector<std::pair<std::string, long>> menuItemsList_;
  std::shared_ptr<platform::ui::ViewController> mainMenuViewController_;
  std::shared_ptr<platform::ui::View> contentView_;
  std::shared_ptr<platform::ui::View> mainMenuView_;
};

}  // namespace lumidor
