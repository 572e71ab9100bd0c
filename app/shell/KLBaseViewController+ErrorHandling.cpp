// KLBaseViewController: what every screen does with a profile whose token is
// gone (sign out, remove it, go on with another profile or the PIN screen)
// and the content-option actions every screen answers the same way.
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "middleware/KLRestAPIManager.h"
#include "middleware/KLUser.h"
#include "middleware/KLUserManager.h"
#include "shell/KLBaseViewController.h"

namespace lumidor {

using Op = KLBaseViewControllerDelegate::Operation;
using Action = KLContentOptionsViewControllerDelegate::Action;

namespace {

constexpr long kTokenNotFound = 62;
constexpr long kUnauthorized = 401;
constexpr std::uint64_t kFilm = 5;
constexpr std::uint64_t kTrailer = 6;

}  // namespace

bool KLBaseViewController::respondsTo(Op operation) const {
  switch (operation) {
    case Op::showOptionsViewForProduct:
    case Op::showOptionsViewForProgram:
    case Op::showOptionsViewForSubscription:
    case Op::logoutCurrentUser:
    case Op::showAuthorizeScreen:
      return true;
    default:
      return false;
  }
}

// ---- Errors and sign-out ----

void KLBaseViewController::handleError(const platform::base::ErrorPtr& error) {
  if (!error) return;
  if (error->code() == kTokenNotFound || error->code() == kUnauthorized) logoutAndRemoveCurrentUser();
}

void KLBaseViewController::logoutAndRemoveCurrentUser() {
  auto& users = KLUserManager::sharedInstance();
  auto user = users.getCurrentUser();
  if (!user) return;
  platform::base::ErrorPtr error;
  if (!users.removeUserWithId(user->id(), &error)) {
    std::string message = platform::base::format("Failed to remove User with id: %@.", user->id());
    if (error) message += platform::base::format(" Error: %@", error->localizedDescription());
    KLLogger::log(3, __func__, __LINE__, "%@", message);
    return;
  }
  // Only a removal that happened is a sign-out.
  KLEventManager::postEvent(KLEventUserLoggedOut);
  KLRestAPIManager::sharedInstance().resetOAuthToken();
  platform::base::ErrorPtr activationError;
  if (p_activateNewUserError(&activationError)) {
    logoutCurrentUser();
  } else {
    KLLogger::log(1, __func__, __LINE__,
                  "Could not activate new user. Will proceede to authorizationScreen. Error: %@",
                  activationError ? activationError->localizedDescription() : std::string());
    showAuthorizeScreen();
  }
}

bool KLBaseViewController::p_activateNewUserError(platform::base::ErrorPtr* error) {
  auto& users = KLUserManager::sharedInstance();
  auto available = users.availableUsers();
  if (available.empty()) {
    if (error) *error = KLError::errorWithDescription("No users availalbe to activate.", 10000);
    KLLogger::log(1, __func__, __LINE__, "Could not activate new user. No more users available.");
    return false;
  }
  return users.setCurrentUser(available.front().second, error);
}

void KLBaseViewController::logoutCurrentUser() {
  if (!shouldPerformSegueWithIdentifier("showLogin", self())) return;
  auto next = delegatesDelegate();
  if (next && next->respondsTo(Op::logoutCurrentUser)) next->logoutCurrentUser();
}

void KLBaseViewController::showAuthorizeScreen() {
  if (!shouldPerformSegueWithIdentifier("showAuthorize", self())) return;
  auto next = delegatesDelegate();
  if (next && next->respondsTo(Op::showAuthorizeScreen)) next->showAuthorizeScreen();
}

// ---- Content-option actions ----

bool KLBaseViewController::respondsToAction(Action action) const {
  switch (action) {
    case Action::watchWithContent:
    case Action::watchTrailerWithContent:
    case Action::watchWithMovieId:
    case Action::watchTrailerWithMovieId:
    case Action::showMediaVariants:
    case Action::showVariantsForContent:
    case Action::showPurchaseScreen:
      return true;
    default:
      return false;
  }
}

void KLBaseViewController::contentOptionActionWatchWithContent(const Any& content, const Dictionary& userData) {
  showMoviePlayerWithContent(content, kFilm, userData);
}

void KLBaseViewController::contentOptionActionWatchTrailerWithContent(const Any& content) {
  showMoviePlayerWithContent(content, kTrailer);
}

void KLBaseViewController::contentOptionActionWatchWithMovieId(const Any& movieId) {
  showMoviePlayerWithMovieId(movieId, kFilm);
}

void KLBaseViewController::contentOptionActionWatchTrailerWithMovieId(const Any& movieId) {
  showMoviePlayerWithMovieId(movieId, kTrailer);
}

void KLBaseViewController::contentOptionActionShowMediaVariants(
    const std::shared_ptr<KOLMediaVariantsProviderProtocol>& provider) {
  showMediaVariants(provider, self());
}

void KLBaseViewController::contentOptionActionShowVariantsForContent(const Any& content) {
  showContentVariantsForContent(content, self());
}

void KLBaseViewController::contentOptionActionShowPurchaseScreen(
    const Any& product, const std::shared_ptr<PurchaseActionDelegate>& purchaseDelegate) {
  showPurchaseViewControllerForProduct(product, purchaseDelegate);
}

}  // namespace lumidor
