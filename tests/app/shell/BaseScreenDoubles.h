/*
 * Makes the base screen's routing observable without real screens. A present operation called on
 * ContentControllerDouble runs the base class's show method, whose result reaches the delegate;
 * with ContainerDouble in that place, the opened screen lands in its presented list. That screen
 * is a RoutedScreenDouble, whose calls log tells how it was configured and in which order.
 * registerRoutedScreenDoubles must run before any routing, so that the nib names lead to the
 * double. The records only grow, so a test that needs a clean start makes new doubles.
 */
#pragma once
// Stand-ins for the base screen's neighbours: a screen the routing opens
// (it records its nib and how it was configured), the root container (it
// presents, dismisses and signs out) and the content controller (it runs the
// base screen's routing on itself, as the real one does).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Format.h"
#include "platform/ui/ViewController.h"
#include "shell/KLBaseViewController.h"
#include "shell/KLRoutedScreens.h"

namespace lumidor::shelltest {

using platform::base::Any;
using platform::base::Array;
using platform::base::Dictionary;

// Null gets a visible word, so a missing argument shows in a log entry as "nil" and not as a gap.
inline std::string describe(const Any& value) { return value.isNull() ? "nil" : value.stringValue(); }

// Every screen kind the routing opens, in one class.
class RoutedScreenDouble : public KLBaseViewController,
                           public KLContentOptionsSetup,
                           public KLContentOptionsSubscriptionSetup,
                           public KLContentOptionsProductSetup,
                           public KLContentOptionsWebSetup,
                           public KLAdvertisingSetup,
                           public KLLivePlayerSetup,
                           public KLContentVariantsSetup,
                           public KLMoviePlayerSetup,
                           public KLContentSearchSetup,
                           public KLParentalControlSetup,
                           public KLPurchaseSetup {
 public:
  // No nib and an empty nib both end up as an empty string, so a test can't tell them apart by
  // this field.
  explicit RoutedScreenDouble(std::optional<std::string> nib) : nib(nib.value_or("")) {}

  // The name the screen was made with, which shows the nib the routing chose, phone suffix
  // included.
  std::string nib;
  // One entry for each setter call, oldest first. Tests compare these strings, so changing an
  // entry's wording or spacing changes what they must expect.
  std::vector<std::string> calls;
  // Weak, so the double doesn't keep the delegate alive: a test that locks it must hold the
  // delegate itself, or it gets null.
  std::weak_ptr<KLContentOptionsViewControllerDelegate> actionDelegate;
  std::weak_ptr<KLDismissBaseVCProtocol> dismissDelegate;

  // Overloaded on the delegate's type: this one keeps the delegate, while the advertising one
  // further down only logs, under a different word.
  void setActionDelegate(const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) override {
    actionDelegate = delegate;
    calls.push_back("setActionDelegate");
  }
  // Items are logged by number only. Content "film", a null category, type 2 and three items give
  // "setContent film nil 2 3".
  void setContent(const Any& content, const Any& category, std::uint64_t type, const Array& items) override {
    calls.push_back(platform::base::format("setContent %@ %@ %@ %@", describe(content), describe(category),
                                           std::to_string(type), std::to_string(items.size())));
  }
  // Same layout as the four-value setContent entry; only the first word tells a program from other
  // content.
  void setProgram(const Any& program, const Any& category, std::uint64_t type, const Array& items) override {
    calls.push_back(platform::base::format("setProgram %@ %@ %@ %@", describe(program), describe(category),
                                           std::to_string(type), std::to_string(items.size())));
  }
  // Logs three values where the two-argument overload logs two, so "setContentId 7 nil 2" and
  // "setContentId 7 2" show which one was called.
  void setContentId(const Any& contentId, const Any& contentUid, std::uint64_t type) override {
    calls.push_back(platform::base::format("setContentId %@ %@ %@", describe(contentId), describe(contentUid),
                                           std::to_string(type)));
  }
  void setIsMediaPlaying(bool playing) override { calls.push_back(playing ? "setIsMediaPlaying 1" : "setIsMediaPlaying 0"); }
  // The delegate comes with the data here. It is kept in the same field as from setActionDelegate,
  // but no "setActionDelegate" entry is logged.
  void setupWithSubscription(const Any& subscription, const Array& items,
                             const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) override {
    actionDelegate = delegate;
    calls.push_back(platform::base::format("setupWithSubscription %@ %@", describe(subscription),
                                           std::to_string(items.size())));
  }
  // Keeps the delegate in the same way as setupWithSubscription, replacing one set earlier.
  void setupWithProduct(const Any& product, const Array& items,
                        const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) override {
    actionDelegate = delegate;
    calls.push_back(
        platform::base::format("setupWithProduct %@ %@", describe(product), std::to_string(items.size())));
  }
  void contentUrl(const std::string& url) override { calls.push_back("contentUrl " + url); }
  void setAd(const Any& ad) override { calls.push_back("setAd " + describe(ad)); }
  // Only whether a view was handed over is recorded; the view itself isn't kept.
  void setPlayerView(const std::shared_ptr<platform::ui::View>& view) override {
    calls.push_back(view ? "setPlayerView" : "setPlayerView nil");
  }
  // Logged as "setAdDelegate" so it can't be mistaken for the content options delegate, and
  // actionDelegate stays untouched.
  void setActionDelegate(const std::shared_ptr<KOLAdvertisingViewControllerDelegate>&) override {
    calls.push_back("setAdDelegate");
  }
  void setProgramId(const Any& programId) override { calls.push_back("setProgramId " + describe(programId)); }
  // Only the value under "key" is logged, so a test has to put what it wants to follow under that
  // name; other entries leave no trace.
  void setUserData(const Dictionary& userData) override {
    calls.push_back("setUserData " + describe(userData["key"]));
  }
  // The provider is dropped, so the log proves the call but not which provider came.
  void setVariantsProvider(const std::shared_ptr<KOLMediaVariantsProviderProtocol>&) override {
    calls.push_back("setVariantsProvider");
  }
  // The movie player's shorter overload: content and type, with no category or items, as in
  // "setContent film 2".
  void setContent(const Any& content, std::uint64_t type) override {
    calls.push_back("setContent " + describe(content) + " " + std::to_string(type));
  }
  void setContentUid(const Any& uid, std::uint64_t type) override {
    calls.push_back("setContentUid " + describe(uid) + " " + std::to_string(type));
  }
  void setContentId(const Any& contentId, std::uint64_t type) override {
    calls.push_back("setContentId " + describe(contentId) + " " + std::to_string(type));
  }
  void setSearchDelegate(const std::shared_ptr<KLContentSearchViewControllerDelegate>&) override {
    calls.push_back("setSearchDelegate");
  }
  void setParentalDelegate(const std::shared_ptr<KLParentalControlViewControllerDelegate>&) override {
    calls.push_back("setParentalDelegate");
  }
  // Kept weakly as well as logged, so a test can check who is to be told about the dismissal.
  void setDissmissVCDelegate(const std::shared_ptr<KLDismissBaseVCProtocol>& delegate) override {
    dismissDelegate = delegate;
    calls.push_back("setDissmissVCDelegate");
  }
  void setPurchaseActionDelegate(const std::shared_ptr<PurchaseActionDelegate>&) override {
    calls.push_back("setPurchaseActionDelegate");
  }
  void setupControllerWith(const Any& product) override { calls.push_back("setupControllerWith " + describe(product)); }
};

// The root container: presents and dismisses what it is handed, and signs out.
class ContainerDouble : public KLBaseViewController {
 public:
  // Strong references, so a screen stays alive for inspection after the routing lets go of it.
  // Dismissing a screen doesn't remove it from here.
  std::vector<std::shared_ptr<platform::ui::ViewController>> presented;
  std::vector<std::shared_ptr<platform::ui::ViewController>> dismissed;
  // A count and not a flag, so a second logout for one action shows up.
  int logouts = 0;
  int authorizeScreens = 0;

  // Claims the two operations that feed the lists below whatever the base class answers; for the
  // rest, logout included, the base class's answer stands.
  bool respondsTo(Operation operation) const override {
    switch (operation) {
      case Operation::presentViewController:
      case Operation::dismissViewController:
        return true;
      default:
        return KLBaseViewController::respondsTo(operation);
    }
  }
  // The platform's presentation stays reachable beside the delegate operation.
  using KLBaseViewController::presentViewController;
  // Only records: nothing goes on screen, and no presentation has to finish before a test looks.
  void presentViewController(const ScreenPtr& screen) override { presented.push_back(screen); }
  void dismissViewController(const ScreenPtr& screen) override { dismissed.push_back(screen); }
  void logoutCurrentUser() override { ++logouts; }
  void showAuthorizeScreen() override { ++authorizeScreens; }

  // Null when nothing was presented, and also when the latest screen isn't a T, so a null result
  // alone doesn't prove that nothing opened.
  template <class T = RoutedScreenDouble>
  std::shared_ptr<T> lastPresented() const {
    return presented.empty() ? nullptr : std::dynamic_pointer_cast<T>(presented.back());
  }
};

// The content controller: answers each forwarding operation by running the
// base operation of the same name on itself, which reaches its own delegate.
class ContentControllerDouble : public KLBaseViewController {
 public:
  // Refuses the three operations this class doesn't forward and claims the rest. An operation
  // added to the enum is claimed by default, so it needs a forwarding override here or a place
  // among the refusals.
  bool respondsTo(Operation operation) const override {
    switch (operation) {
      case Operation::presentViewController:
      case Operation::dismissViewController:
      case Operation::presentContentVariantsViewController:
        return false;
      default:
        return true;
    }
  }
  // This and the overrides below pass their arguments straight on, so what the opened screen logs
  // comes from the base class's routing and not from this double.
  void presentLivePlayerViewControllerWithProgramId(const Any& programId) override {
    showLivePlayerWithProgramId(programId);
  }
  void presentLivePlayerViewControllerWithUserData(const Dictionary& userData) override {
    showLivePlayerWithUserData(userData);
  }
  // Claimed in respondsTo, unlike presentContentVariantsViewController, which has a similar name
  // but is refused there.
  void presentMediaVariantsViewController(const std::shared_ptr<KOLMediaVariantsProviderProtocol>& provider,
                                          const ActionDelegatePtr& actionDelegate) override {
    showMediaVariants(provider, actionDelegate);
  }
  void presentMoviePlayerViewControllerWithContentUid(const Any& uid, std::uint64_t type) override {
    showMoviePlayerWithContentUid(uid, type);
  }
  void presentMoviePlayerViewControllerWithMovieId(const Any& movieId, std::uint64_t type) override {
    showMoviePlayerWithMovieId(movieId, type);
  }
  // Shares showMoviePlayerWithContent with the next override; leaving out the user data here
  // exercises the base method's form without it.
  void presentMoviePlayerViewControllerWithContent(const Any& content, std::uint64_t type) override {
    showMoviePlayerWithContent(content, type);
  }
  void presentMoviePlayerViewControllerWithContentAndUserData(const Any& content, std::uint64_t type,
                                                              const Dictionary& userData) override {
    showMoviePlayerWithContent(content, type, userData);
  }
  // The final false is fixed here and isn't part of this operation's own arguments, so routing
  // through this double never passes true.
  void presentOptionsViewControllerForContent(const Any& content, std::uint64_t type,
                                              const ActionDelegatePtr& actionDelegate,
                                              const Array& categoryData) override {
    showOptionsViewForContent(content, type, actionDelegate, categoryData, false);
  }
  void presentOptionsViewControllerForProduct(const Any& product, std::uint64_t type,
                                              const ActionDelegatePtr& actionDelegate,
                                              const Array& categoryData) override {
    showOptionsViewForProduct(product, type, actionDelegate, categoryData);
  }
  // The type is left unnamed because showOptionsViewForProgram takes none: whatever the caller
  // passes has no effect.
  void presentOptionsViewControllerForProgram(const Any& program, std::uint64_t,
                                              const ActionDelegatePtr& actionDelegate,
                                              const Array& categoryData) override {
    showOptionsViewForProgram(program, actionDelegate, categoryData);
  }
  void presentOptionsViewControllerForSubscription(const Any& subscription, const ActionDelegatePtr& actionDelegate,
                                                   const Array& categoryData) override {
    showOptionsViewForSubscription(subscription, actionDelegate, categoryData);
  }
  // Carries no category data, unlike the other options operations that take an action delegate.
  void presentOptionsViewControllerForContentId(const Any& contentId, const Any& contentUid, std::uint64_t type,
                                                const ActionDelegatePtr& actionDelegate) override {
    showOptionsViewForContentId(contentId, contentUid, type, actionDelegate);
  }
  void presentOptionsWebViewControllerForContentUrl(const std::string& url, std::uint64_t type) override {
    showOptionsWebViewForContentUrl(url, type);
  }
  void presentParentalControlViewControllerWithParentalDelegate(
      const std::shared_ptr<KLParentalControlViewControllerDelegate>& parentalDelegate) override {
    showParentalControlViewControllerWithParentalDelegate(parentalDelegate);
  }
  // The player view and the delegate go on as shared pointers, and this double keeps neither.
  void presentAdvertisingViewControllerWithAd(
      const Any& ad, const std::shared_ptr<platform::ui::View>& playerView,
      const std::shared_ptr<KOLAdvertisingViewControllerDelegate>& delegate) override {
    showAdvertisingViewWithAd(ad, playerView, delegate);
  }
  void presentPurchaseViewControllerForProduct(const Any& product,
                                               const std::shared_ptr<PurchaseActionDelegate>& purchaseDelegate) override {
    showPurchaseViewControllerForProduct(product, purchaseDelegate);
  }
};

// Registers RoutedScreenDouble under every nib name the routing uses, with
// and without the phone suffix.
inline void registerRoutedScreenDoubles() {
  // A screen the routing opens under a name that isn't in this list won't be a RoutedScreenDouble,
  // so a new nib in the routing has to be added here too.
  for (const char* nib :
       {"KLContentOptionsSubscriptionViewController", "KLContentOptionsProductViewController",
        "KLContentOptionsViewController", "KLContentOptionsMovieViewController", "KLContentOptionsProgramViewController",
        "KLContentOptionsWebViewController", "KOLAdvertisingViewController", "KLLivePlayerViewController",
        "KLContentVariantsViewController", "KLMoviePlayerViewController", "KLContentSearchViewController",
        "KLParentalControlViewController", "KLContentOptionsPurchaseMovieViewController"}) {
    // Both spellings lead to the same class, for example "KLMoviePlayerViewController" and
    // "KLMoviePlayerViewController~iPhone", so a test can run as either kind of device and read
    // the chosen one from the nib field.
    KLBaseViewController::registerScreen<RoutedScreenDouble>({nib, std::string(nib) + "~iPhone"});
  }
}

}  // namespace lumidor::shelltest
