/*
 * Runs the profile login: fetches the profiles on a worker queue, shows them beside the logo and
 * signs one in with its PIN. viewDidLoad builds the views and starts loadUsers, whose result comes
 * back on the main queue in showUsers. After that the list view reports touches and submitted PINs
 * through its delegate calls, which lead to the PIN check on a worker or to the authorisation
 * screen. selectedProfileId_ carries the touched profile's id until prepareForSegue hands it over.
 */
#include "settings/KLLoginViewController.h"

#include <algorithm>

#include "core/KLCacheManager.h"
#include "shell/KLAfterSignIn.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/StoryboardSegue.h"
#include "settings/KLAuthenticationViewController.h"
#include "settings/KLSignInSupport.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::ErrorPtr;

KLLoginViewController::KLLoginViewController() = default;

// shared_from_this needs an owner already in place, so this can't be called from the constructor.
std::shared_ptr<KLLoginViewController> KLLoginViewController::self() {
  return std::static_pointer_cast<KLLoginViewController>(shared_from_this());
}

void KLLoginViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  setScreenName("Login");
  buildViews();
  loadUsers();
}

// The logo on a translucent panel along the leading edge, the profile list
// beside it.
void KLLoginViewController::buildViews() {
  auto root = view();
  transparencyView_ = std::make_shared<ui::View>(ui::Rect());
  transparencyView_->setBackgroundColor(KLThemeManager::sharedInstance().colorBackgroundTransparentLight());
  root->addSubview(transparencyView_);

  mainLogoImageView_ = std::make_shared<ui::ImageView>(ui::Rect());
  mainLogoImageView_->setImage(KLImageHelper::getThemeImageForKey("default_theme_image_logo"));
  mainLogoImageView_->setContentMode(ui::ContentMode::scaleAspectFit);
  root->addSubview(mainLogoImageView_);

  userListView_ = std::make_shared<KLLoginUsersListView>(ui::Rect());
  root->addSubview(userListView_);
  // The frame has to be set before setup(), which builds the list's parts for the frame it finds.
  layoutViews();
  userListView_->setup();
  userListView_->setDelegate(self());
  userListView_->setAccessibilityLabel("users list view");
}

// The panel, the logo and the list at the root's size: when it is built, and
// again when a resized window gives the root another size.
void KLLoginViewController::layoutViews() {
  const ui::Size size = view()->bounds().size;
  // A layout pass may come before buildViews has made the panel, hence the null test.
  if (!transparencyView_ || size == laidOutSize_) return;
  laidOutSize_ = size;
  const double width = size.width;
  const double height = size.height;
  const bool pad = pavkit::Pavkit::isPad();
  // The panel takes 30 % of the width and the list gets the rest after a gap. At 1000 x 600 on a
  // pad the panel is 300 wide, the logo 260 x 100 at y 250, and the list starts at 340 and is 620
  // wide, which leaves 40 at the far edge.
  const double panelWidth = std::round(width * 0.3);
  transparencyView_->setFrame(leadingFrame(ui::Rect(0, 0, panelWidth, height), width));
  const double logoHeight = pad ? 100 : 60;
  mainLogoImageView_->setFrame(
      leadingFrame(ui::Rect(20, (height - logoHeight) / 2, panelWidth - 40, logoHeight), width));
  const double listX = panelWidth + (pad ? 40 : 24);
  userListView_->setFrame(leadingFrame(ui::Rect(listX, 0, width - listX - (pad ? 40 : 20), height), width));
}

void KLLoginViewController::viewDidLayoutSubviews() {
  KLBaseViewController::viewDidLayoutSubviews();
  layoutViews();
}

void KLLoginViewController::viewWillAppear(bool animated) {
  KLBaseViewController::viewWillAppear(animated);
  checkUsersForAuthentication();
}

void KLLoginViewController::loadUsers() {
  Util::showLoaderBlocking(true, true);
  auto screen = self();
  // The screen moves on to the main block: its last reference is never
  // dropped on a worker thread.
  platform::dispatch::global()->async([screen]() mutable {
    ErrorPtr error;
    auto users = KLUserManager::sharedInstance().getUserListWithError(&error);
    if (users) {
      // A profile without a name compares as the empty string and so comes first; equal names keep
      // the order they were fetched in.
      std::stable_sort(users->begin(), users->end(), [](const KLUserPtr& a, const KLUserPtr& b) {
        return a->name().value_or("") < b->name().value_or("");
      });
    }
    platform::dispatch::main()->async(
        [screen = std::move(screen), users, error] { screen->showUsers(users, error); });
  });
}

void KLLoginViewController::showUsers(const std::optional<std::vector<KLUserPtr>>& users, const ErrorPtr& error) {
  Util::hideLoader();
  if (error && error->code() == 20012) {
    // The device's authorisation is gone (token revoked, device removed):
    // the profile goes, and the only way on is authorising the device again.
    // Dismissing would uncover the emptied container, with nothing to tap.
    logoutAndRemoveCurrentUser();
    performSegueWithIdentifier("showAuthorize", self());
    return;
  }
  if (error) {
    showErrorAlert(error->localizedDescription());
    return;
  }
  if (!users) {
    showErrorAlert(localized("RAZIV_FAILED_TO_RETRIEVE_USER_LIST"));
    return;
  }
  // The order matters: the check reads the profiles from the list view, so they go in first, and
  // the placeholders depend on the flags the check sets, so they come last.
  userListView_->setUserList(*users);
  checkUsersForAuthentication();
  userListView_->updatePasswordsPlaceholderText();
}

void KLLoginViewController::checkUsersForAuthentication() {
  if (!userListView_ || userListView_->userList().empty()) return;
  const auto available = KLUserManager::sharedInstance().availableUsers();
  for (const auto& user : userListView_->userList()) {
    // A profile is authorised when its id is the first part of an entry in availableUsers(). The
    // flag is written both ways, so a profile that dropped out of there loses it.
    const bool authorised = std::any_of(available.begin(), available.end(),
                                        [&](const auto& entry) { return entry.first == user->id(); });
    user->setIsAuthorized(authorised);
  }
}

void KLLoginViewController::redirectToAuthenticationForUserId(const Any& userId) {
  selectedProfileId_ = userId;
  performSegueWithIdentifier("showAuthorize", self());
}

void KLLoginViewController::prepareForSegue(ui::StoryboardSegue& segue, const ui::Sender& sender) {
  KLBaseViewController::prepareForSegue(segue, sender);
  if (segue.identifier() != "showAuthorize" || selectedProfileId_.isNull()) return;
  if (auto authorisation = std::dynamic_pointer_cast<KLAuthenticationViewController>(segue.destinationViewController())) {
    authorisation->setTargetUserId(selectedProfileId_);
  }
  // Cleared once handed over, so that a later "showAuthorize" without a touched profile, as
  // showUsers performs on code 20012, doesn't carry the old id along.
  selectedProfileId_ = Any();
}

void KLLoginViewController::loginUserById(const Any& userId, const std::string& pin) {
  // Turned away here, before the loader comes up and the cache is emptied.
  if (pin.empty()) {
    showErrorAlert(localized("RAZIV_PIN_MISSING"));
    return;
  }
  Util::showLoaderBlocking(true, true);
  auto screen = self();
  platform::dispatch::global()->async([screen, userId, pin]() mutable {
    // Emptying the cache folder touches the disk: here, before the check.
    KLCacheManager::sharedInstance().clearCache();
    ErrorPtr error;
    const bool success = KLUserManager::sharedInstance().loginUserById(userId, pin, &error);
    if (success) {
      // Still on the worker and before the main block is queued, so both calls have been made by
      // the time the container screen opens.
      KolvaneSdk::sharedInstance().setUserDataWithUserManager(KLUserManager::sharedInstance(),
                                                              KLDeviceManager::sharedInstance());
      KLAfterSignIn::run();
    }
    platform::dispatch::main()->async([screen = std::move(screen), userId, success, error] {
      if (success) {
        Util::hideLoader();
        screen->performSegueWithIdentifier("showContainerView", screen);
        return;
      }
      KLLog(3, "Could not login user with id %@!", userId);
      Util::hideLoader();
      // Only a refused PIN is a wrong PIN: a check that got no answer says
      // what went wrong instead.
      const bool refused = !error || error->code() == 20009;
      screen->showErrorAlert(refused ? localized("RAZIV_PIN_VALIDATION_FAILED") : error->localizedDescription());
    });
  });
}

}  // namespace lumidor
