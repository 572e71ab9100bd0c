/*
 * Hosts the main menu bar and, below it, one main screen at a time.
 * showContentViewControllerForTarget finds or makes a screen by class name, swaps its view into
 * the content area and keeps the screen it replaces as a child for reuse. Main screens get this
 * controller as their delegate; the present operations they forward run the matching show
 * operation of the base class on this controller, whose own delegate is the container. Signing out
 * ends the user's session, removes the main screens and then hands over to the container, while
 * removing a profile alternates between a worker queue and the main queue.
 */
#include "shell/KLContentViewController.h"

#include <algorithm>

#include "channeldata/KLChannelManager.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/Util.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/NibRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "shell/KLMainStoryboard.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::ErrorPtr;

namespace {

constexpr double kMenuItemsDelay = 0.0001;  // 100 microseconds

// The nib's layout: the menu bar across the top, the content area below it.
ui::NibRegistry::Builder layout(double menuHeight) {
  // The height is captured by value because the builder runs after layout has returned. For bounds
  // of 400 by 800 and a menu height of 50, the menu gets (0, 0, 400, 50) and the content area (0,
  // 50, 400, 750).
  return [menuHeight](ui::NibOwner* owner) {
    const ui::Rect bounds = ui::Screen::mainScreen().bounds();
    auto root = std::make_shared<ui::View>(bounds);
    root->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    auto menu = std::make_shared<ui::View>(ui::Rect(0, 0, bounds.size.width, menuHeight));
    // The flexible bottom margin pins the bar to the top at its fixed height, so a change in the
    // root's height goes to the content area alone.
    menu->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleBottomMargin);
    auto content =
        std::make_shared<ui::View>(ui::Rect(0, menuHeight, bounds.size.width, bounds.size.height - menuHeight));
    content->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    content->setAccessibilityIdentifier("content area");
    root->addSubview(menu);
    root->addSubview(content);
    // Without an owner the views are still built and returned, just not connected. The outlet
    // names must match those tested in connectOutlet; "view" is passed on to the base class there.
    if (owner) {
      owner->connectOutlet("view", root);
      owner->connectOutlet("mainMenuView", menu);
      owner->connectOutlet("contentView", content);
    }
    return std::vector<std::shared_ptr<ui::View>>{root};
  };
}

}  // namespace

// Pairs each menu item's view class with a number, 0 to 9 in list order. loadMenuItems copies the
// list and hands it to the menu.
const std::vector<std::pair<std::string, long>>& KLContentViewController::menuItemClasses() {
  static const std::vector<std::pair<std::string, long>> items = {
      {"KLDashboardMainMenuItemView", 0},   {"KLMyTVMainMenuItemView", 1},
      {"KLChannelsMainMenuItemView", 2},    {"KLEpgMainMenuItemView", 3},
      {"KLVODBrowseMainMenuItemView", 4},   {"KLMyContentMainMenuItemView", 5},
      {"KLPromotionsMainMenuItemView", 6},  {"KLSubscriptionsMainMenuItemView", 7},
      {"KLSettingsMainMenuItemView", 8},    {"KLDebugMainMenuItemView", 9},
  };
  return items;
}

// May be called repeatedly: each layout is registered only if the registry does not have it yet.
// The container calls it before choosing a nib name, and the constructor calls it again, so a
// controller made elsewhere has its layouts too.
void KLContentViewController::registerNibs() {
  if (!ui::NibRegistry::hasNib(kNibName)) ui::NibRegistry::registerNib(kNibName, layout(kMenuHeightPad));
  const std::string phone = std::string(kNibName) + "~iPhone";
  // The phone layout is registered unless the registry already resolves the phone name to itself.
  // A hasNib test is not used here; the comparison asks for an exact match of the name.
  if (ui::NibRegistry::resolvedName(phone) != phone) ui::NibRegistry::registerNib(phone, layout(kMenuHeightPhone));
}

KLContentViewController::KLContentViewController(std::optional<std::string> nibName)
    : KLBaseViewController(std::move(nibName)) {
  registerNibs();
}

std::shared_ptr<KLContentViewController> KLContentViewController::p_self() {
  return std::static_pointer_cast<KLContentViewController>(shared_from_this());
}

// Keeps the two areas this class fills itself and leaves any other outlet to the base class.
void KLContentViewController::connectOutlet(const std::string& name, const std::shared_ptr<ui::View>& view) {
  if (name == "contentView") {
    contentView_ = view;
  } else if (name == "mainMenuView") {
    mainMenuView_ = view;
  } else {
    KLBaseViewController::connectOutlet(name, view);
  }
}

void KLContentViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  if (contentView_) contentView_->setBackgroundColor(ui::Color::clearColor());
  p_attachMainMenu();
  // A main screen's loader covers the content area only, while that screen
  // is in front: a person who will not wait for a slow answer still reaches
  // the menu and goes elsewhere. Over anything presented or pushed in
  // front, the loader covers the window as before.
  std::weak_ptr<KLContentViewController> host = p_self();
  // The closure holds the controller weakly, so the registered host does not keep it alive. Once
  // the controller is gone, or its content area is in no window, the answer is null.
  Util::setLoaderHost([host]() -> std::shared_ptr<ui::View> {
    auto self = host.lock();
    if (!self || !self->contentView_) return nullptr;
    auto window = self->contentView_->window();
    if (!window) return nullptr;
    // Walks from the front screen up through its parents. A main screen in front has this
    // controller as its parent, so the content area is returned. A screen pushed by the container
    // has the container as its parent, so the walk misses this controller and ends in null.
    for (auto front = window->frontScreen(); front; front = front->parentViewController()) {
      if (front == self) return self->contentView_;
    }
    return nullptr;
  });
  std::weak_ptr<KLContentViewController> weak = p_self();
  // Runs after viewDidLoad has returned, and does nothing if the controller has gone by then.
  dispatch::after(kMenuItemsDelay, dispatch::main(), [weak] {
    if (auto self = weak.lock()) self->loadMenuItems();
  });
}

// Main screens are shown in the content area, not the full view, so this is the area that gives
// held ones their size.
std::shared_ptr<ui::View> KLContentViewController::heldScreensArea() { return contentView_; }

// The menu is a child controller like the main screens but sits in its own bar, so it has to be
// told apart from them.
std::shared_ptr<ui::ViewController> KLContentViewController::heldScreenKept() { return mainMenuViewController_; }

// If the menu screen or its area is missing, mainMenuViewController_ stays null and loadMenuItems
// later finds nothing to attach to. The menu gets its delegate before its view is first asked for
// here.
void KLContentViewController::p_attachMainMenu() {
  auto menu = KLMainStoryboard::screenNamed(kMainMenuClassName);
  if (!menu || !mainMenuView_) return;
  mainMenuViewController_ = menu;
  if (auto attachable = std::dynamic_pointer_cast<KLMainMenuAttachable>(menu)) {
    attachable->setMenuDelegate(std::static_pointer_cast<KLMainMenuViewControllerDelegate>(p_self()));
  }
  addChildViewController(menu);
  auto menuView = menu->view();
  menuView->setFrame(mainMenuView_->bounds());
  menuView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  mainMenuView_->addSubview(menuView);
  menu->didMoveToParentViewController(p_self());
}

void KLContentViewController::loadMenuItems() {
  menuItemsList_ = menuItemClasses();
  if (auto attachable = std::dynamic_pointer_cast<KLMainMenuAttachable>(mainMenuViewController_)) {
    attachable->attachMenuItems(menuItemsList_);
  }
}

void KLContentViewController::removeMenuItems() {
  menuItemsList_.clear();
  currentContentDetailViewController_ = nullptr;
  // The main screens go, last made first; the menu stays.
  auto children = childViewControllers();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (*it != mainMenuViewController_) removeContentDetailViewController(*it);
  }
}

// Shows a main screen for a menu target. Only presentation type 0 does so; 1 and 2 are logged and
// other values are ignored. Asking for the class already shown changes nothing.
void KLContentViewController::showContentViewControllerForTarget(const std::string& targetClassName,
                                                                 long presentationType) {
  if (presentationType == 1 || presentationType == 2) {
    KLLog(2, "NOT IMPLEMENTED!");
    return;
  }
  if (presentationType != 0) return;
  auto current = currentContentDetailViewController_;
  if (current && current->className() == targetClassName) {
    KLLog(0, "Target view controller already on stack.");
    return;
  }
  // Looked up before the current screen is told it is leaving, so a class name that yields no
  // screen leaves the present one untouched.
  auto target = contentDetailViewControllerForClassName(targetClassName);
  if (!target || !contentView_) return;
  if (current) current->willMoveToParentViewController(nullptr);
  const auto& children = childViewControllers();
  // A screen shown earlier is still a child and must not be added twice; only a newly made one is
  // added.
  if (std::find(children.begin(), children.end(), target) == children.end()) addChildViewController(target);
  auto shown = target->view();
  shown->setFrame(contentView_->bounds());
  shown->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  contentView_->addSubview(shown);
  // The old view goes after the new one is in place, so the area is not left empty between them.
  // The old controller remains a child: going from the dashboard to the settings and back finds
  // the first dashboard again, with its state.
  if (current && current != target) {
    if (auto previous = current->viewIfLoaded()) previous->removeFromSuperview();
    // What the screen left was waiting for no longer holds the one shown.
    Util::leaveLoaderIn(contentView_);
  }
  currentContentDetailViewController_ = target;
  target->didMoveToParentViewController(p_self());
}

// Returns a main screen that is already a child, or makes one and sets its delegate. The menu is
// skipped in the search. A new screen is not yet a child when returned; the caller adds it. The
// result is null when the storyboard gives no screen for the name.
std::shared_ptr<ui::ViewController> KLContentViewController::contentDetailViewControllerForClassName(
    const std::string& className) {
  for (const auto& child : childViewControllers()) {
    if (child != mainMenuViewController_ && child->className() == className) return child;
  }
  // A main screen a later release brings is made by its name; until then
  // the menu item shows nothing.
  auto screen = KLMainStoryboard::screenNamed(className);
  if (auto base = std::dynamic_pointer_cast<KLBaseViewController>(screen)) base->setDelegate(p_self());
  return screen;
}

void KLContentViewController::removeContentDetailViewController(const std::shared_ptr<ui::ViewController>& controller) {
  if (!controller) return;
  controller->willMoveToParentViewController(nullptr);
  // viewIfLoaded avoids creating a view merely to remove it.
  if (auto shown = controller->viewIfLoaded()) shown->removeFromSuperview();
  controller->removeFromParentViewController();
}

void KLContentViewController::logoutCurrentUser() {
  auto container = delegate();
  // Checked first, so the user is not signed out when nobody can show the screen that follows.
  if (!container || !container->respondsTo(Operation::logoutCurrentUser)) return;
  // The session ends first, then the main screens go, and the container's segue comes last.
  KLUserManager::sharedInstance().logoutUserWithError(nullptr);
  removeMenuItems();
  container->logoutCurrentUser();
}

void KLContentViewController::showAuthorizeScreen() { KLBaseViewController::showAuthorizeScreen(); }

// Removes the current profile and then tries to activate another. The steps go worker, main,
// worker, main, and each is queued only once the one before it has finished. A failed removal ends
// the sequence; a failed activation leads to the authorisation screen.
void KLContentViewController::logoutAndRemoveCurrentUser() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  // Read before any work is queued, so the id is that of the user current at the time of the call.
  // With no current user it is an empty Any.
  const platform::base::Any userId = user ? user->id() : platform::base::Any();
  auto self = p_self();
  // Removing and activating profiles stores them and fetches the next
  // profile's configuration: off the main thread; the rest on the main
  // queue, in the order of the steps.
  // The screen moves on to each next block: its last reference is never
  // dropped on a worker thread.
  dispatch::global()->async([self, userId]() mutable {
    ErrorPtr error;
    const bool removed = KLUserManager::sharedInstance().removeUserWithId(userId, &error);
    dispatch::main()->async([self = std::move(self), userId, removed, error] {
      if (!removed) {
        std::string message = platform::base::format("Failed to remove User with id: %@.", userId);
        if (error) message += platform::base::format(" Error: %@", error->localizedDescription());
        KLLog(3, "%@", message);
        return;
      }
      // Told only once the profile is gone: a failed removal signs nobody out.
      KLEventManager::postEvent(KLEventUserLoggedOut);
      // The token is reset before the activation block is queued, so activation cannot start ahead
      // of the reset.
      KLRestAPIManager::sharedInstance().resetOAuthToken();
      dispatch::global()->async([self]() mutable {
        ErrorPtr activationError;
        const bool activated = self->p_activateNewUserError(&activationError);
        dispatch::main()->async([self = std::move(self), activated, activationError] {
          auto container = self->delegate();
          if (!container) return;
          if (activated) {
            // Calls the container directly. This class's own logoutCurrentUser would first sign
            // out the current user, which by now is the profile just activated.
            container->logoutCurrentUser();
            return;
          }
          KLLog(1, "Could not activate new user. Will proceede to authorizationScreen. Error: %@",
                activationError ? activationError->localizedDescription() : std::string());
          container->showAuthorizeScreen();
        });
      });
    });
  });
}

void KLContentViewController::presentSearchView() {
  showSearchViewWithSearchDelegate(std::static_pointer_cast<KLContentSearchViewControllerDelegate>(p_self()));
}

// The help shown belongs to the main screen in front, so its items and its shown mark are copied
// here before the base class opens the window. With no base screen in front, the values already
// set are used. The delegate passed in is ignored and the base class gets null.
void KLContentViewController::showHelpWindow(const std::shared_ptr<KLHelpOverlayViewDelegate>&) {
  if (auto shown = std::dynamic_pointer_cast<KLBaseViewController>(currentContentDetailViewController_)) {
    setHelpItems(shown->helpItems());
    setShownHelpForScreen(shown->shownHelpForScreen());
  }
  KLBaseViewController::showHelpWindow(nullptr);
}

// ---- screens the main screens open ----

bool KLContentViewController::respondsTo(Operation operation) const {
  switch (operation) {
    case Operation::logoutCurrentUser:
    case Operation::presentLivePlayerViewControllerWithProgramId:
    case Operation::presentLivePlayerViewControllerWithUserData:
    case Operation::presentMediaVariantsViewController:
    case Operation::presentContentVariantsViewController:
    case Operation::presentMoviePlayerViewControllerWithContentUid:
    case Operation::presentMoviePlayerViewControllerWithMovieId:
    case Operation::presentMoviePlayerViewControllerWithContent:
    case Operation::presentMoviePlayerViewControllerWithContentAndUserData:
    case Operation::presentOptionsViewControllerForContent:
    case Operation::presentOptionsViewControllerForProduct:
    case Operation::presentOptionsViewControllerForProgram:
    case Operation::presentOptionsViewControllerForSubscription:
    case Operation::presentOptionsViewControllerForContentId:
    case Operation::presentOptionsWebViewControllerForContentUrl:
    case Operation::presentParentalControlViewControllerWithParentalDelegate:
    case Operation::presentAdvertisingViewControllerWithAd:
    case Operation::presentPurchaseViewControllerForProduct:
      return true;
    default:
      return KLBaseViewController::respondsTo(operation);
  }
}

void KLContentViewController::presentLivePlayerViewControllerWithProgramId(const Any& programId) {
  showLivePlayerWithProgramId(programId);
}

void KLContentViewController::presentLivePlayerViewControllerWithUserData(const Dictionary& userData) {
  showLivePlayerWithUserData(userData);
}

void KLContentViewController::presentMediaVariantsViewController(
    const std::shared_ptr<KOLMediaVariantsProviderProtocol>& provider, const ActionDelegatePtr& actionDelegate) {
  showMediaVariants(provider, actionDelegate);
}

void KLContentViewController::presentContentVariantsViewController(const Any& content,
                                                                   const ActionDelegatePtr& actionDelegate) {
  showContentVariantsForContent(content, actionDelegate);
}

void KLContentViewController::presentMoviePlayerViewControllerWithContent(const Any& content,
                                                                          std::uint64_t contentType) {
  showMoviePlayerWithContent(content, contentType);
}

void KLContentViewController::presentMoviePlayerViewControllerWithContentAndUserData(const Any& content,
                                                                                     std::uint64_t contentType,
                                                                                     const Dictionary& userData) {
  // The same base operation as the one without user data, with the dictionary as a third argument.
  showMoviePlayerWithContent(content, contentType, userData);
}

void KLContentViewController::presentMoviePlayerViewControllerWithContentUid(const Any& contentUid,
                                                                             std::uint64_t contentType) {
  showMoviePlayerWithContentUid(contentUid, contentType);
}

void KLContentViewController::presentMoviePlayerViewControllerWithMovieId(const Any& movieId,
                                                                          std::uint64_t contentType) {
  showMoviePlayerWithMovieId(movieId, contentType);
}

void KLContentViewController::presentOptionsViewControllerForContent(const Any& content, std::uint64_t type,
                                                                     const ActionDelegatePtr& actionDelegate,
                                                                     const Array& categoryData) {
  // The last argument is fixed to false here; callers of this operation have no way to choose it.
  showOptionsViewForContent(content, type, actionDelegate, categoryData, false);
}

void KLContentViewController::presentOptionsViewControllerForSubscription(const Any& subscription,
                                                                          const ActionDelegatePtr& actionDelegate,
                                                                          const Array& categoryData) {
  showOptionsViewForSubscription(subscription, actionDelegate, categoryData);
}

void KLContentViewController::presentOptionsViewControllerForProduct(const Any& product, std::uint64_t type,
                                                                     const ActionDelegatePtr& actionDelegate,
                                                                     const Array& categoryData) {
  showOptionsViewForProduct(product, type, actionDelegate, categoryData);
}

// The type is ignored because the base operation for programmes takes none, unlike the one for
// products.
void KLContentViewController::presentOptionsViewControllerForProgram(const Any& program, std::uint64_t,
                                                                     const ActionDelegatePtr& actionDelegate,
                                                                     const Array& categoryData) {
  showOptionsViewForProgram(program, actionDelegate, categoryData);
}

void KLContentViewController::presentOptionsViewControllerForContentId(const Any& contentId, const Any& contentUid,
                                                                       std::uint64_t type,
                                                                       const ActionDelegatePtr& actionDelegate) {
  showOptionsViewForContentId(contentId, contentUid, type, actionDelegate);
}

void KLContentViewController::presentAdvertisingViewControllerWithAd(
    const Any& ad, const std::shared_ptr<ui::View>& playerView,
    const std::shared_ptr<KOLAdvertisingViewControllerDelegate>& delegate) {
  // In this body the name delegate means the advertising delegate passed in and hides the
  // delegate() accessor used elsewhere in the class.
  showAdvertisingViewWithAd(ad, playerView, delegate);
}

void KLContentViewController::presentOptionsWebViewControllerForContentUrl(const std::string& url,
                                                                           std::uint64_t type) {
  showOptionsWebViewForContentUrl(url, type);
}

void KLContentViewController::presentParentalControlViewControllerWithParentalDelegate(
    const std::shared_ptr<KLParentalControlViewControllerDelegate>& parentalDelegate) {
  showParentalControlViewControllerWithParentalDelegate(parentalDelegate);
}

void KLContentViewController::presentPurchaseViewControllerForProduct(
    const Any& product, const std::shared_ptr<PurchaseActionDelegate>& purchaseDelegate) {
  showPurchaseViewControllerForProduct(product, purchaseDelegate);
}

// ---- the search screen's actions ----

bool KLContentViewController::respondsToSearchAction(KLContentSearchViewControllerDelegate::Action) const {
  return true;
}

void KLContentViewController::contentOptionActionWatchWithMovieId(const Any& movieId) {
  // The call is qualified because an unqualified one would reach this override again and recurse
  // without end. The same holds for the next two actions.
  KLBaseViewController::contentOptionActionWatchWithMovieId(movieId);
}

void KLContentViewController::contentOptionActionWatchTrailerWithMovieId(const Any& movieId) {
  KLBaseViewController::contentOptionActionWatchTrailerWithMovieId(movieId);
}

void KLContentViewController::contentOptionActionShowVariantsForContent(const Any& content) {
  KLBaseViewController::contentOptionActionShowVariantsForContent(content);
}

void KLContentViewController::contentOptionActionSwitchToChannelWithChannelId(const Any& channelId,
                                                                             const Any& categoryId) {
  // The channel is set before the player opens, since showLivePlayer takes no channel argument.
  KLChannelManager::sharedInstance().setCurrentChannel(channelId, categoryId);
  showLivePlayer();
}

// The programme id alone selects what is played; the channel id is ignored and the current channel
// is not set here.
void KLContentViewController::contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any&) {
  showLivePlayerWithProgramId(programId);
}

}  // namespace lumidor
