/*
 * Gives a screen its background, screen-view reporting, help overlay and error alert, and turns a
 * request to open another screen into a configured screen or a call handed on to the delegate. The
 * show* operations share one path: presentingDelegate() picks the branch, makeScreen() builds the
 * screen and finds its setup interface, the setup calls fill it in, and presentViewController gets
 * it last. The delegate is held weakly and looked up again at each use through
 * delegateAnswering(), so callers must expect null. viewDidLoad reads the background flag and
 * empties the help list, so the flag has to be set before it and help tips added after it.
 */
#include "shell/KLBaseViewController.h"

#include <algorithm>

#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "pavkit/Pavkit.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/services/AnalyticsTracker.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TransitionCoordinator.h"
#include "platform/ui/View.h"
#include "shell/help/KLHelpOverlayView.h"
#include "core/KLImageHelper.h"
#include "shell/KLRoutedScreens.h"

namespace lumidor {

namespace ui = platform::ui;
using Op = KLBaseViewControllerDelegate::Operation;

namespace {

// Seconds that dismissBaseViewController waits before it asks the delegate to dismiss.
constexpr double kDismissDelay = 0.3;

// A screen made for a route, with the interface it is configured through.
template <class Setup>
struct RoutedScreen {
  // Owns the screen. The setup pointer below points into this same object, so it is valid only
  // while a shared pointer to the screen is held.
  std::shared_ptr<ui::ViewController> screen;
  Setup* setup = nullptr;
  // Tests the interface pointer, not the screen. makeScreen fills in both or neither, so a true
  // answer means the screen can be configured and presented.
  explicit operator bool() const { return setup != nullptr; }
};

// Makes the screen registered under the nib name; logs and answers nothing
// when there is none yet (its issue registers it later) or when what is
// registered cannot be configured for this route.
template <class Setup>
RoutedScreen<Setup> makeScreen(const std::string& nibName) {
  // The lookup uses the exact name, so the caller must already have added any phone suffix. A
  // class registered only as "KLLivePlayerViewController" is not found under
  // "KLLivePlayerViewController~iPhone".
  auto screen = ui::ClassRegistry::makeViewController(nibName);
  if (!screen) {
    KLLogger::log(2, __func__, __LINE__, "Screen %@ is not there yet", nibName);
    return {};
  }
  // A cast across the object: Setup need not be related to ViewController, the registered class
  // only has to derive from both. It has to be a dynamic_cast, because the registry knows the
  // screen only as a view controller and the class behind a name is known only at run time.
  auto* setup = dynamic_cast<Setup*>(screen.get());
  if (!setup) {
    KLLogger::log(3, __func__, __LINE__, "Screen %@ cannot be opened this way", nibName);
    return {};
  }
  return {screen, setup};
}

}  // namespace

KLBaseViewController::KLBaseViewController() { baseSetup(); }

KLBaseViewController::KLBaseViewController(std::optional<std::string> nibName,
                                           const platform::foundation::Bundle* nibBundle)
    : ViewController(std::move(nibName), nibBundle) {
  baseSetup();
}

KLBaseViewController::~KLBaseViewController() = default;

// Runs inside both constructors, when no shared pointer owns the object yet. Nothing added here
// may call self() or weak_from_this(), and virtual calls would not reach a subclass's override.
void KLBaseViewController::baseSetup() { withBackgroundImage_ = true; }

// ---- Life cycle ----

void KLBaseViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // Help tips given to the screen before its view loads are dropped here. A subclass that collects
  // tips in its own viewDidLoad has to call this one first.
  helpItems_ = {};
  auto root = view();
  // The flag is read only here. Changing it once the view is loaded neither adds nor removes the
  // picture.
  if (withBackgroundImage_) {
    // Starts at the full bounds of the root view, and the flexible width and height keep it
    // covering the root when that is resized, for example after a change of window size.
    auto imageView = std::make_shared<ui::ImageView>(root->bounds());
    imageView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    imageView->setImage(KLImageHelper::getThemeImageForKey(KLThemeManager::sharedInstance().imageBackground()));
    // The screen's largest picture, scaled to the screen on a background
    // queue now, while the screen's data loads, rather than in its first frame.
    if (const auto& background = imageView->image()) {
      background->prepareToFill(root->bounds().size, ui::Screen::mainScreen().scale());
    }
    // Index 0 puts the picture beneath the subviews the root already has, such as those from the
    // nib. Adding it on top would cover them.
    root->insertSubviewAtIndex(imageView, 0);
    backgroundImageView_ = imageView;
  } else {
    root->setBackgroundColor(ui::Color::colorWithRed(0, 0, 0, 0.5));
  }
  KLLogger::log(1, __func__, __LINE__, "%@", className());
}

void KLBaseViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // Read on each appearance, so a screen that is covered and shown again reports again, and a name
  // changed in between is the one sent.
  if (screenName_.empty()) return;
  if (auto tracker = platform::services::Analytics::sharedInstance().defaultTracker()) {
    tracker->sendScreenView(screenName_);
  }
}

void KLBaseViewController::didReceiveMemoryWarning() { ViewController::didReceiveMemoryWarning(); }

std::uint64_t KLBaseViewController::supportedInterfaceOrientations() const {
  return ui::InterfaceOrientationMaskLandscapeLeft | ui::InterfaceOrientationMaskLandscapeRight;
}

// ---- Helpers ----

std::shared_ptr<KLBaseViewController> KLBaseViewController::self() {
  // Needs a shared pointer that already owns this screen: shared_from_this() throws
  // std::bad_weak_ptr when there is none, so this must not be called from a constructor. The
  // static cast holds because the object is at least a KLBaseViewController here.
  return std::static_pointer_cast<KLBaseViewController>(shared_from_this());
}

void KLBaseViewController::viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) {
  // Given before the call passes on to the children, so the held screens
  // have the size before they lay themselves out.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  coordinator.animateAlongsideTransition([weak] {
    auto self = std::static_pointer_cast<KLBaseViewController>(weak.lock());
    if (!self) return;
    // Both hooks are asked when the block runs, not when the transition is announced, so the area
    // and the kept screen are the current ones. With the default heldScreensArea() there is no
    // area and no child is touched.
    if (auto area = self->heldScreensArea()) self->sizeHeldScreensTo(*area, self->heldScreenKept());
  });
  ViewController::viewWillTransitionToSize(size, coordinator);
}

void KLBaseViewController::sizeHeldScreensTo(const ui::View& area, const std::shared_ptr<ui::ViewController>& except) {
  for (const auto& child : childViewControllers()) {
    auto held = child->viewIfLoaded();
    // Three kinds of child are passed over: one whose view is not loaded (viewIfLoaded() does not
    // load it just to size it), the one screen to be kept, and one whose view sits directly in the
    // area. That leaves loaded views that are outside the area at the moment.
    if (!held || child == except || held->superviewPointer() == &area) continue;
    // Uses the bounds and not the frame: a view placed in the area is positioned in the area's own
    // coordinates, so the bounds make it fill the area wherever the area lies in its parent.
    held->setFrame(area.bounds());
  }
}

std::string KLBaseViewController::phoneNib(const std::string& nibName) {
  // On a phone "KLMoviePlayerViewController" becomes "KLMoviePlayerViewController~iPhone";
  // elsewhere the name comes back unchanged. Screens whose nib name is passed to makeScreen
  // without this call use one name on all devices.
  return pavkit::Pavkit::isPhone() ? nibName + "~iPhone" : nibName;
}

std::shared_ptr<KLBaseViewControllerDelegate> KLBaseViewController::presentingDelegate() const {
  return delegateAnswering(Op::presentViewController);
}

std::shared_ptr<KLBaseViewControllerDelegate> KLBaseViewController::delegateAnswering(Op operation) const {
  auto delegate = delegate_.lock();
  // The answer is a strong pointer, so the delegate stays alive while the caller uses it. Null
  // stands for both cases, a delegate that has gone and one that does not answer the operation,
  // and callers treat them alike.
  return delegate && delegate->respondsTo(operation) ? delegate : nullptr;
}

std::shared_ptr<KLBaseViewControllerDelegate> KLBaseViewController::delegatesDelegate() const {
  // Only a delegate that is itself a KLBaseViewController has a delegate to ask for. For another
  // kind of delegate the cast gives null, as it does when the delegate has gone.
  auto delegate = std::dynamic_pointer_cast<KLBaseViewController>(delegate_.lock());
  return delegate ? delegate->delegate() : nullptr;
}

// ---- Opening screens ----

void KLBaseViewController::showOptionsViewForSubscription(const Any& subscription,
                                                          const ActionDelegatePtr& actionDelegate,
                                                          const Array& categoryData) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLContentOptionsSubscriptionSetup>("KLContentOptionsSubscriptionViewController");
    // Must be tested before setup is used, since that is null on failure. The return also ends the
    // request: the forwarding branch is for a delegate that cannot present, not a second try when
    // the screen could not be made.
    if (!made) return;
    // The setup call takes the category data before the action delegate, the reverse of this
    // operation's own parameters and of the forwarding call below.
    made.setup->setupWithSubscription(subscription, categoryData, actionDelegate);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentOptionsViewControllerForSubscription)) {
    forward->presentOptionsViewControllerForSubscription(subscription, actionDelegate, categoryData);
  }
}

void KLBaseViewController::showOptionsViewForProduct(const Any& product, std::uint64_t type,
                                                     const ActionDelegatePtr& actionDelegate,
                                                     const Array& categoryData) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLContentOptionsProductSetup>("KLContentOptionsProductViewController");
    if (!made) return;
    made.setup->setupWithProduct(product, categoryData, actionDelegate);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentOptionsViewControllerForProduct)) {
    // The type matters only to the delegate that receives the forwarded request; the branch above
    // configures the screen without it.
    forward->presentOptionsViewControllerForProduct(product, type, actionDelegate, categoryData);
  }
}

void KLBaseViewController::showOptionsViewForContent(const Any& content, std::uint64_t type,
                                                     const ActionDelegatePtr& actionDelegate,
                                                     const Array& categoryData, bool isMediaPlaying) {
  if (auto presenter = presentingDelegate()) {
    // On a phone, type 2 gives "KLContentOptionsMovieViewController~iPhone" and type 1 gives
    // "KLContentOptionsViewController~iPhone"; on other devices the same names go without the
    // suffix. Each name needs its own registration, or the request ends in makeScreen.
    auto made = makeScreen<KLContentOptionsSetup>(
        phoneNib(type == 2 ? "KLContentOptionsMovieViewController" : "KLContentOptionsViewController"));
    if (!made) return;
    made.setup->setActionDelegate(actionDelegate);
    made.setup->setContent(content, Any(), type, categoryData);
    made.setup->setIsMediaPlaying(isMediaPlaying);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentOptionsViewControllerForContent)) {
    forward->presentOptionsViewControllerForContent(content, type, actionDelegate, categoryData);
  }
}

void KLBaseViewController::showOptionsViewForProgram(const Any& program, const ActionDelegatePtr& actionDelegate,
                                                     const Array& categoryData) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLContentOptionsSetup>("KLContentOptionsProgramViewController");
    if (!made) return;
    made.setup->setActionDelegate(actionDelegate);
    made.setup->setProgram(program, Any(), 1, Array());
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentOptionsViewControllerForProgram)) {
    forward->presentOptionsViewControllerForProgram(program, 1, actionDelegate, categoryData);
  }
}

void KLBaseViewController::showOptionsViewForContentId(const Any& contentId, const Any& contentUid,
                                                       std::uint64_t type, const ActionDelegatePtr& actionDelegate) {
  platform::base::SystemLog::write("\n\n showOptionsViewForContentId with type " + std::to_string(type) + " \n\n");
  if (auto presenter = presentingDelegate()) {
    std::string nibName;
    // On a phone, type 3 gives "KLContentOptionsProgramViewController", type 2 gives
    // "KLContentOptionsViewController" and type 5 gives "KLContentOptionsViewController~iPhone".
    // On other devices the last two branches give the same name. Types outside 1 to 4, 0 included,
    // are not refused but take the last branch.
    if (type == 1 || type == 3 || type == 4) {
      nibName = "KLContentOptionsProgramViewController";
    } else if (type == 2) {
      nibName = "KLContentOptionsViewController";
    } else {
      nibName = phoneNib("KLContentOptionsViewController");
    }
    auto made = makeScreen<KLContentOptionsSetup>(nibName);
    if (!made) return;
    made.setup->setActionDelegate(actionDelegate);
    made.setup->setContentId(contentId, contentUid, type);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentOptionsViewControllerForContentId)) {
    forward->presentOptionsViewControllerForContentId(contentId, contentUid, type, actionDelegate);
  }
}

void KLBaseViewController::showOptionsWebViewForContentUrl(const std::string& url, std::uint64_t type) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLContentOptionsWebSetup>("KLContentOptionsWebViewController");
    if (!made) return;
    made.setup->contentUrl(url);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentOptionsWebViewControllerForContentUrl)) {
    forward->presentOptionsWebViewControllerForContentUrl(url, type);
  }
}

void KLBaseViewController::showAdvertisingViewWithAd(const Any& ad, const std::shared_ptr<ui::View>& playerView,
                                                     const std::shared_ptr<KOLAdvertisingViewControllerDelegate>& delegate) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLAdvertisingSetup>("KOLAdvertisingViewController");
    if (!made) return;
    made.setup->setAd(ad);
    made.setup->setPlayerView(playerView);
    // The background flag belongs to KLBaseViewController and not to the setup interface, hence
    // the second cast; a registered screen of another base is simply left as it is. The flag works
    // only if the screen's viewDidLoad has not run yet.
    if (auto base = std::dynamic_pointer_cast<KLBaseViewController>(made.screen)) base->setWithBackgroundImage(false);
    // This is the parameter, the receiver of the advertising screen's actions. It hides the
    // delegate() accessor inside this method and is not the delegate that presents screens.
    made.setup->setActionDelegate(delegate);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentAdvertisingViewControllerWithAd)) {
    forward->presentAdvertisingViewControllerWithAd(ad, playerView, delegate);
  }
}

void KLBaseViewController::showLivePlayerWithProgramId(const Any& programId) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLLivePlayerSetup>(phoneNib("KLLivePlayerViewController"));
    if (!made) return;
    // showLivePlayer() comes through here with an empty Any, so the setter is skipped and the
    // player opens without a programme chosen. The forwarding branch makes no such test and passes
    // the id on as it is.
    if (!programId.isNull()) made.setup->setProgramId(programId);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentLivePlayerViewControllerWithProgramId)) {
    forward->presentLivePlayerViewControllerWithProgramId(programId);
  }
}

void KLBaseViewController::showLivePlayerWithUserData(const Dictionary& userData) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLLivePlayerSetup>(phoneNib("KLLivePlayerViewController"));
    if (!made) return;
    made.setup->setUserData(Dictionary(userData));
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentLivePlayerViewControllerWithUserData)) {
    forward->presentLivePlayerViewControllerWithUserData(userData);
  }
}

// Shares the whole path of the programme variant, so a delegate that only forwards receives this
// request as presentLivePlayerViewControllerWithProgramId.
void KLBaseViewController::showLivePlayer() { showLivePlayerWithProgramId(Any()); }

void KLBaseViewController::showMediaVariants(const std::shared_ptr<KOLMediaVariantsProviderProtocol>& provider,
                                             const ActionDelegatePtr& actionDelegate) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLContentVariantsSetup>("KLContentVariantsViewController");
    if (!made) return;
    made.setup->setActionDelegate(actionDelegate);
    made.setup->setVariantsProvider(provider);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentMediaVariantsViewController)) {
    forward->presentMediaVariantsViewController(provider, actionDelegate);
  }
}

void KLBaseViewController::showMoviePlayerWithContent(const Any& content, std::uint64_t contentType,
                                                      const Dictionary& userData) {
  // The two overloads differ in more than the user data: each forwards through its own operation.
  // A delegate that does not present has to answer both, or the request of the one it lacks is
  // dropped.
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLMoviePlayerSetup>(phoneNib("KLMoviePlayerViewController"));
    if (!made) return;
    made.setup->setContent(content, contentType);
    made.setup->setUserData(Dictionary(userData));
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentMoviePlayerViewControllerWithContentAndUserData)) {
    forward->presentMoviePlayerViewControllerWithContentAndUserData(content, contentType, userData);
  }
}

void KLBaseViewController::showMoviePlayerWithContent(const Any& content, std::uint64_t contentType) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLMoviePlayerSetup>(phoneNib("KLMoviePlayerViewController"));
    if (!made) return;
    made.setup->setContent(content, contentType);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentMoviePlayerViewControllerWithContent)) {
    forward->presentMoviePlayerViewControllerWithContent(content, contentType);
  }
}

void KLBaseViewController::showMoviePlayerWithContentUid(const Any& contentUid, std::uint64_t contentType) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLMoviePlayerSetup>(phoneNib("KLMoviePlayerViewController"));
    if (!made) return;
    // The player has separate setters for a content object, a content uid and a movie id. The uid
    // goes to setContentUid here, while showMoviePlayerWithMovieId uses setContentId; the two
    // kinds of id must not be swapped.
    made.setup->setContentUid(contentUid, contentType);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentMoviePlayerViewControllerWithContentUid)) {
    forward->presentMoviePlayerViewControllerWithContentUid(contentUid, contentType);
  }
}

void KLBaseViewController::showMoviePlayerWithMovieId(const Any& movieId, std::uint64_t contentType) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLMoviePlayerSetup>(phoneNib("KLMoviePlayerViewController"));
    if (!made) return;
    made.setup->setContentId(movieId, contentType);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentMoviePlayerViewControllerWithMovieId)) {
    forward->presentMoviePlayerViewControllerWithMovieId(movieId, contentType);
  }
}

void KLBaseViewController::showSearchViewWithSearchDelegate(
    const std::shared_ptr<KLContentSearchViewControllerDelegate>& searchDelegate) {
  auto presenter = presentingDelegate();
  // There is no forwarding operation to fall back on here, so without a presenting delegate the
  // request ends at once.
  if (!presenter) return;
  auto made = makeScreen<KLContentSearchSetup>(phoneNib("KLContentSearchViewController"));
  if (!made) return;
  // Asking for view() makes the screen load its view now, before the search delegate is set on the
  // next line. Code in the search screen's viewDidLoad therefore cannot count on having that
  // delegate.
  made.screen->view()->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  made.setup->setSearchDelegate(searchDelegate);
  presenter->presentViewController(made.screen);
}

void KLBaseViewController::showParentalControlViewControllerWithParentalDelegate(
    const std::shared_ptr<KLParentalControlViewControllerDelegate>& parentalDelegate) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLParentalControlSetup>(phoneNib("KLParentalControlViewController"));
    if (!made) return;
    made.setup->setParentalDelegate(parentalDelegate);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentParentalControlViewControllerWithParentalDelegate)) {
    forward->presentParentalControlViewControllerWithParentalDelegate(parentalDelegate);
  }
}

void KLBaseViewController::showPurchaseViewControllerForProduct(
    const Any& product, const std::shared_ptr<PurchaseActionDelegate>& purchaseDelegate) {
  if (auto presenter = presentingDelegate()) {
    auto made = makeScreen<KLPurchaseSetup>("KLContentOptionsPurchaseMovieViewController");
    if (!made) return;
    // Makes this screen the one the purchase screen turns to for its dismissal, which is what
    // dismissBaseViewController is for. self() requires that this screen is already owned by a
    // shared pointer.
    made.setup->setDissmissVCDelegate(self());
    made.setup->setPurchaseActionDelegate(purchaseDelegate);
    made.setup->setupControllerWith(product);
    presenter->presentViewController(made.screen);
  } else if (auto forward = delegateAnswering(Op::presentPurchaseViewControllerForProduct)) {
    forward->presentPurchaseViewControllerForProduct(product, purchaseDelegate);
  }
}

void KLBaseViewController::showContentVariantsForContent(const Any&, const ActionDelegatePtr&) {}

void KLBaseViewController::hideOptionsView() {
  // Asked first: the content controller, a delegate too, does not dismiss.
  if (auto delegate = delegateAnswering(Op::dismissViewController)) delegate->dismissViewController(self());
}

// ---- Alerts, help, dismissal ----

void KLBaseViewController::showErrorAlert(const std::string& message) {
  auto title = KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_GENERAL_ERROR_DIALOG_TITLE",
                                                                            std::nullopt);
  // Both callbacks are empty, so the alert only informs: the caller gets no word of when it is
  // closed and cannot make its next step depend on it.
  Util::sharedUtil().showAlertViewInController(self(), title, message, Util::AlertButtonOK, [] {}, [] {}, nullptr);
}

void KLBaseViewController::showHelpWindow(const std::shared_ptr<KLHelpOverlayViewDelegate>& overlayDelegate) {
  // Being in a superview is what counts as still showing. Once the overlay has been removed from
  // its parent the old object may still be held here, but it no longer blocks a new one, which is
  // built from the help items of that moment.
  if (helpOverlay_ && helpOverlay_->superview()) return;
  auto root = view();
  // The longer side becomes the width and the shorter the height. A view at (0, 20) measuring 768
  // by 1024 gives an overlay at (0, 20) measuring 1024 by 768; one that is already landscape keeps
  // its size. The x origin is always 0, the y origin is kept.
  ui::Rect viewFrame = root->frame();
  // Laid out landscape whatever the view's orientation now.
  ui::Rect frame{0, viewFrame.origin.y, std::max(viewFrame.size.width, viewFrame.size.height),
                 std::min(viewFrame.size.width, viewFrame.size.height)};
  helpOverlay_ = KLHelpOverlayView::make(frame, helpItems_, shownHelpForScreen_);
  // Set before the overlay joins the view, so it has its delegate by the time it can be seen or
  // touched.
  helpOverlay_->setDelegate(overlayDelegate);
  root->addSubview(helpOverlay_);
}

void KLBaseViewController::dismissBaseViewController(const ScreenPtr& screen) {
  // Checked first so that no delayed block is queued when nobody could dismiss. Passing here
  // promises nothing for later, which is why the block asks again.
  if (!delegateAnswering(Op::dismissViewController)) return;
  // The block holds strong pointers to this screen and to the one being dismissed, so both stay
  // alive until it has run, even if the rest of the app lets go of them during the wait. It runs
  // on the main queue, as this class requires.
  platform::dispatch::after(kDismissDelay, platform::dispatch::main(), [self = self(), screen] {
    // The delegate this screen has now; it may have gone meanwhile.
    if (auto delegate = self->delegateAnswering(Op::dismissViewController)) delegate->dismissViewController(screen);
  });
}

}  // namespace lumidor
