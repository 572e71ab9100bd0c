#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ViewController.h"
#include "shell/KLBaseViewControllerDelegate.h"
#include "shell/KLContentOptionsViewControllerDelegate.h"
#include "shell/KLDismissBaseVCProtocol.h"

namespace platform::ui {
class ImageView;
}

namespace lumidor {

class FlingToolbox;
struct KLHelpDataObject;
class KLHelpOverlayView;
class KLHelpOverlayViewDelegate;
class KLContentSearchViewControllerDelegate;

// The base of the app's full screens and dialogs: the theme's background
// picture (or half-transparent black), landscape only with the status bar
// hidden, an error alert, the help overlay, and one operation per kind of
// screen that can be opened.
//
// Opening a screen. Each show* operation asks whether the delegate answers
// presentViewController. If it does (the delegate is the root container),
// the operation makes the screen from its nib name, configures it and hands
// it to presentViewController. Otherwise, when the delegate answers the
// forwarding operation (the content controller does, and runs the same show*
// on itself), the request goes there unchanged; else it is dropped.
//
// Screens are made by nib name through platform::ui::ClassRegistry: a screen
// class registers a factory under each nib name it is built from (see
// registerScreen), phone nibs under "Name~iPhone". The phone suffix is
// chosen on every call from Pavkit::isPhone. When nothing is registered under
// the name, the route logs "Screen <nib> is not there yet" and does nothing.
// The made screen is configured through its interface of KLRoutedScreens.h.
//
// Error handling, sign-out and the content-option actions every screen
// answers are in KLBaseViewController+ErrorHandling.cpp.
//
// Main thread only.
class KLBaseViewController : public platform::ui::ViewController,
                             public KLBaseViewControllerDelegate,
                             public KLContentOptionsViewControllerDelegate,
                             public KLDismissBaseVCProtocol {
 public:
  using Any = platform::base::Any;
  using Array = platform::base::Array;
  using Dictionary = platform::base::Dictionary;
  using ScreenPtr = std::shared_ptr<platform::ui::ViewController>;
  using ActionDelegatePtr = std::shared_ptr<KLContentOptionsViewControllerDelegate>;
  using HelpItems = std::vector<std::shared_ptr<KLHelpDataObject>>;

  KLBaseViewController();
  // The platform's initWithNibName:bundle: (the nib must be registered).
  explicit KLBaseViewController(std::optional<std::string> nibName,
                                const platform::foundation::Bundle* nibBundle = nullptr);
  ~KLBaseViewController() override;

  // Registers T under each nib name for the routing; T is made with the nib
  // name when it takes one, else with its default constructor.
  template <class T>
  static void registerScreen(std::initializer_list<std::string> nibNames) {
    for (const auto& nibName : nibNames) {
      platform::ui::ClassRegistry::registerClass(nibName, [nibName]() -> std::shared_ptr<platform::ui::Responder> {
        if constexpr (std::is_constructible_v<T, std::optional<std::string>>) {
          return std::make_shared<T>(std::optional<std::string>(nibName));
        } else {
          return std::make_shared<T>();
        }
      });
    }
  }

  // ---- Properties ----

  // Whether viewDidLoad puts the theme's background picture behind the
  // screen; set NO before the view loads for a see-through screen
  // (half-transparent black instead).
  bool withBackgroundImage() const { return withBackgroundImage_; }
  void setWithBackgroundImage(bool withBackgroundImage) { withBackgroundImage_ = withBackgroundImage; }
  // Shows and dismisses screens for this one; held weakly.
  std::shared_ptr<KLBaseViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLBaseViewControllerDelegate>& delegate) { delegate_ = delegate; }
  // The help tips this screen has collected (a new empty list in viewDidLoad).
  HelpItems& helpItems() { return helpItems_; }
  const HelpItems& helpItems() const { return helpItems_; }
  void setHelpItems(HelpItems helpItems) { helpItems_ = std::move(helpItems); }
  // The help screen number (1 to 6); 0 for a screen without help.
  std::uint64_t shownHelpForScreen() const { return shownHelpForScreen_; }
  void setShownHelpForScreen(std::uint64_t screen) { shownHelpForScreen_ = screen; }
  const std::shared_ptr<platform::ui::ImageView>& backgroundImageView() const { return backgroundImageView_; }
  void setBackgroundImageView(std::shared_ptr<platform::ui::ImageView> view) { backgroundImageView_ = std::move(view); }
  // The help overlay this screen showed last.
  const std::shared_ptr<KLHelpOverlayView>& helpOverlay() const { return helpOverlay_; }
  void setHelpOverlay(std::shared_ptr<KLHelpOverlayView> overlay) { helpOverlay_ = std::move(overlay); }
  // A casting tool box a screen may hold; the base only keeps it.
  const std::shared_ptr<FlingToolbox>& flingToolbox() const { return flingToolbox_; }
  void setFlingToolbox(std::shared_ptr<FlingToolbox> toolbox) { flingToolbox_ = std::move(toolbox); }
  // The analytics screen name, sent as a screen view each time the screen
  // appears (none while empty). Subclasses set it in viewDidLoad.
  const std::string& screenName() const { return screenName_; }
  void setScreenName(std::string screenName) { screenName_ = std::move(screenName); }

  // ---- Life cycle and fixed answers ----

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void didReceiveMemoryWarning() override;
  // A new window size: a container's screens kept out of its area
  // (heldScreensArea) take the area's new size too, before any screen lays
  // itself out again.
  void viewWillTransitionToSize(platform::ui::Size size, platform::ui::TransitionCoordinator& coordinator) override;
  bool prefersStatusBarHidden() const override { return true; }
  bool shouldAutorotate() const override { return true; }
  // Landscape left and right.
  std::uint64_t supportedInterfaceOrientations() const override;

  // ---- Opening screens ----

  // Both the platform's presentation and the delegate operation of that name.
  // A subclass that overrides the delegate operation (the root container)
  // keeps the platform's with `using KLBaseViewController::presentViewController;`.
  using platform::ui::ViewController::presentViewController;
  using KLBaseViewControllerDelegate::presentViewController;

  void showOptionsViewForSubscription(const Any& subscription, const ActionDelegatePtr& actionDelegate,
                                      const Array& categoryData) override;
  // The type is not used on this path.
  void showOptionsViewForProduct(const Any& product, std::uint64_t type, const ActionDelegatePtr& actionDelegate,
                                 const Array& categoryData) override;
  // Nib "KLContentOptionsMovieViewController" for type 2, else
  // "KLContentOptionsViewController"; phone suffix. The flag is not forwarded.
  void showOptionsViewForContent(const Any& content, std::uint64_t type, const ActionDelegatePtr& actionDelegate,
                                 const Array& categoryData, bool isMediaPlaying);
  // Nib "KLContentOptionsProgramViewController", options type 1.
  void showOptionsViewForProgram(const Any& program, const ActionDelegatePtr& actionDelegate,
                                 const Array& categoryData) override;
  // "KLContentOptionsProgramViewController" for types 1, 3 and 4,
  // "KLContentOptionsViewController" for 2, else that name with the phone suffix.
  void showOptionsViewForContentId(const Any& contentId, const Any& contentUid, std::uint64_t type,
                                   const ActionDelegatePtr& actionDelegate);
  // The type is not used on this path.
  void showOptionsWebViewForContentUrl(const std::string& url, std::uint64_t type);
  void showAdvertisingViewWithAd(const Any& ad, const std::shared_ptr<platform::ui::View>& playerView,
                                 const std::shared_ptr<KOLAdvertisingViewControllerDelegate>& delegate);
  // A Null id leaves the player's programme id unset.
  void showLivePlayerWithProgramId(const Any& programId);
  void showLivePlayerWithUserData(const Dictionary& userData);
  void showLivePlayer();
  void showMediaVariants(const std::shared_ptr<KOLMediaVariantsProviderProtocol>& provider,
                         const ActionDelegatePtr& actionDelegate);
  void showMoviePlayerWithContent(const Any& content, std::uint64_t contentType, const Dictionary& userData);
  void showMoviePlayerWithContent(const Any& content, std::uint64_t contentType);
  void showMoviePlayerWithContentUid(const Any& contentUid, std::uint64_t contentType);
  void showMoviePlayerWithMovieId(const Any& movieId, std::uint64_t contentType);
  // Only with a delegate that presents; never forwarded.
  void showSearchViewWithSearchDelegate(const std::shared_ptr<KLContentSearchViewControllerDelegate>& searchDelegate);
  void showParentalControlViewControllerWithParentalDelegate(
      const std::shared_ptr<KLParentalControlViewControllerDelegate>& parentalDelegate);
  void showPurchaseViewControllerForProduct(const Any& product,
                                            const std::shared_ptr<PurchaseActionDelegate>& purchaseDelegate);
  // Does nothing here; a screen that shows variants gives it a body.
  virtual void showContentVariantsForContent(const Any& content, const ActionDelegatePtr& actionDelegate);
  // Asks the delegate to dismiss this screen.
  void hideOptionsView();

  // An alert titled "RAZIV_GENERAL_ERROR_DIALOG_TITLE" with the message and OK.
  void showErrorAlert(const std::string& message);
  // The help overlay over this screen's view with helpItems and
  // shownHelpForScreen; nothing while the last one is still on screen.
  virtual void showHelpWindow(const std::shared_ptr<KLHelpOverlayViewDelegate>& overlayDelegate);
  // 0.3 s later, dismissViewController with the screen on the delegate this
  // screen has then; nothing when the delegate cannot dismiss.
  void dismissBaseViewController(const ScreenPtr& screen) override;

  // ---- Error handling and sign-out (KLBaseViewController+ErrorHandling.cpp) ----

  // Codes 62 ("Token not found") and 401 sign out and remove the profile.
  void handleError(const platform::base::ErrorPtr& error);
  // Removes the active profile (event 22 once it is gone), then activates
  // another stored profile and signs out to the profile list, or, with none
  // left, opens the PIN authorisation screen. The blocking steps run off the
  // main thread; the screen changes on the main queue.
  virtual void logoutAndRemoveCurrentUser();
  // Makes another stored profile the active one.
  bool p_activateNewUserError(platform::base::ErrorPtr* error);
  // Asks shouldPerformSegueWithIdentifier("showLogin") and then the
  // delegate's delegate's logoutCurrentUser (the delegate's own when the
  // delegate has none: a screen the root container opened).
  void logoutCurrentUser() override;
  // The same with "showAuthorize" and showAuthorizeScreen.
  void showAuthorizeScreen() override;

  // The showOptionsView* operations and the sign-out pair.
  bool respondsTo(KLBaseViewControllerDelegate::Operation operation) const override;

  // ---- Content-option actions every screen answers ----

  bool respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const override;
  void contentOptionActionWatchWithContent(const Any& content, const Dictionary& userData) override;
  void contentOptionActionWatchTrailerWithContent(const Any& content) override;
  void contentOptionActionWatchWithMovieId(const Any& movieId) override;
  void contentOptionActionWatchTrailerWithMovieId(const Any& movieId) override;
  void contentOptionActionShowMediaVariants(const std::shared_ptr<KOLMediaVariantsProviderProtocol>& provider) override;
  void contentOptionActionShowVariantsForContent(const Any& content) override;
  void contentOptionActionShowPurchaseScreen(const Any& product,
                                             const std::shared_ptr<PurchaseActionDelegate>& purchaseDelegate) override;

 protected:
  // This screen as a shared pointer (screens are always owned by one).
  std::shared_ptr<KLBaseViewController> self();
  // The nib name with "~iPhone" on a phone.
  static std::string phoneNib(const std::string& nibName);
  // The area a container holds its child screens in, whose loaded views out
  // of it (covered, kept for later) take its bounds on a new window size;
  // none (the default) for a screen that holds none so.
  virtual std::shared_ptr<platform::ui::View> heldScreensArea() { return nullptr; }
  // The one child screen that keeps its own size there.
  virtual std::shared_ptr<platform::ui::ViewController> heldScreenKept() { return nullptr; }
  // The delegate, when it answers presentViewController.
  std::shared_ptr<KLBaseViewControllerDelegate> presentingDelegate() const;
  // The delegate, when it answers the operation.
  std::shared_ptr<KLBaseViewControllerDelegate> delegateAnswering(KLBaseViewControllerDelegate::Operation operation) const;
  // The delegate's delegate (the root container for a screen of the content controller).
  std::shared_ptr<KLBaseViewControllerDelegate> delegatesDelegate() const;
  // Where sign-out requests go: the delegate's delegate, else the delegate.
  std::shared_ptr<KLBaseViewControllerDelegate> signOutTarget() const;

 private:
  void baseSetup();
  void sizeHeldScreensTo(const platform::ui::View& area, const std::shared_ptr<platform::ui::ViewController>& except);
  void activateNextUserAndLeave();

  bool withBackgroundImage_ = true;
  std::weak_ptr<KLBaseViewControllerDelegate> delegate_;
  HelpItems helpItems_;
  std::uint64_t shownHelpForScreen_ = 0;
  std::shared_ptr<platform::ui::ImageView> backgroundImageView_;
  std::shared_ptr<KLHelpOverlayView> helpOverlay_;
  std::shared_ptr<FlingToolbox> flingToolbox_;
  std::string screenName_;
};

}  // namespace lumidor
