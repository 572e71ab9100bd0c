// KLBaseViewController: what every screen does with a profile whose token is
// gone (sign out, remove it, go on with another profile or the PIN screen)
// and the content-option actions every screen answers the same way.
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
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
  // With no active profile there is no id: its removal fails and says so.
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  // Removal and activation block (the activation fetches the server
  // configuration): they run on a worker, the rest on the main queue, in
  // the order of the steps.
  auto self = this->self();
  auto userId = user ? user->id() : Any();
  platform::dispatch::global()->async([self = std::move(self), userId]() mutable {
    platform::base::ErrorPtr error;
    bool removed = KLUserManager::sharedInstance().removeUserWithId(userId, &error);
    // The screen travels on to the main queue, so it is never let go here.
    platform::dispatch::main()->async([self = std::move(self), userId, removed, error] {
      if (!removed) {
        std::string message = platform::base::format("Failed to remove User with id: %@.", userId);
        if (error) message += platform::base::format(" Error: %@", error->localizedDescription());
        KLLogger::log(3, "logoutAndRemoveCurrentUser", __LINE__, "%@", message);
        return;
      }
      // Only a removal that happened is a sign-out.
      KLEventManager::postEvent(KLEventUserLoggedOut);
      KLRestAPIManager::sharedInstance().resetOAuthToken();
      self->activateNextUserAndLeave();
    });
  });
}

void KLBaseViewController::activateNextUserAndLeave() {
  auto self = this->self();
  platform::dispatch::global()->async([self = std::move(self)]() mutable {
    platform::base::ErrorPtr error;
    bool activated = self->p_activateNewUserError(&error);
    platform::dispatch::main()->async([self = std::move(self), activated, error] {
      if (activated) {
        self->logoutCurrentUser();
        return;
      }
      KLLogger::log(1, "logoutAndRemoveCurrentUser", __LINE__,
                    "Could not activate new user. Will proceede to authorizationScreen. Error: %@",
                    error ? error->localizedDescription() : std::string());
      self->showAuthorizeScreen();
    });
  });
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
  auto next = signOutTarget();
  if (next && next->respondsTo(Op::logoutCurrentUser)) next->logoutCurrentUser();
}

void KLBaseViewController::showAuthorizeScreen() {
  if (!shouldPerformSegueWithIdentifier("showAuthorize", self())) return;
  auto next = signOutTarget();
  if (next && next->respondsTo(Op::showAuthorizeScreen)) next->showAuthorizeScreen();
}

std::shared_ptr<KLBaseViewControllerDelegate> KLBaseViewController::signOutTarget() const {
  // A main screen's delegate is the content controller, whose delegate is
  // the root container. A screen the container opened (content options, a
  // player) has the container itself as its delegate, and the container has
  // none: it takes the sign-out itself, or the profile would be removed with
  // the screen left standing.
  if (auto next = delegatesDelegate()) return next;
  return delegate();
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
