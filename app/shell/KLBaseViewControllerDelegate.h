#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Any.h"

namespace platform::ui {
class View;
class ViewController;
}  // namespace platform::ui

namespace lumidor {

class KLContentOptionsViewControllerDelegate;
class KLParentalControlViewControllerDelegate;
class KOLAdvertisingViewControllerDelegate;
class KOLMediaVariantsProviderProtocol;
class PurchaseActionDelegate;

// The object that shows or dismisses screens for a base screen: the root
// container, or the content controller (which runs the base screen's routing
// on itself and so reaches the container).
//
// Every operation is optional. "Answers the operation" is respondsTo: a
// caller asks it before each call, as the routing does to choose between
// presenting and forwarding. An implementer overrides the operations it
// answers and lists them in respondsTo, calling the base's respondsTo for
// the rest (KLBaseViewController answers the showOptionsView* operations and
// the sign-out pair with its own). The default bodies do nothing.
//
// Each operation takes the arguments of the base screen's operation of the
// same row of the routing (KLBaseViewController).
class KLBaseViewControllerDelegate {
 public:
  enum class Operation {
    // The root container.
    presentViewController,
    dismissViewController,
    logoutCurrentUser,
    showAuthorizeScreen,
    // The content controller: each runs the base operation of the same name on itself.
    presentLivePlayerViewControllerWithProgramId,
    presentLivePlayerViewControllerWithUserData,
    presentMediaVariantsViewController,
    presentMoviePlayerViewControllerWithContentUid,
    presentMoviePlayerViewControllerWithMovieId,
    presentMoviePlayerViewControllerWithContent,
    presentMoviePlayerViewControllerWithContentAndUserData,
    presentOptionsViewControllerForContent,
    presentOptionsViewControllerForProduct,
    presentOptionsViewControllerForProgram,
    presentOptionsViewControllerForSubscription,
    presentOptionsViewControllerForContentId,
    presentOptionsWebViewControllerForContentUrl,
    presentParentalControlViewControllerWithParentalDelegate,
    presentAdvertisingViewControllerWithAd,
    presentPurchaseViewControllerForProduct,
    // Declared only: nothing answers or calls it.
    presentContentVariantsViewController,
    // Every base screen answers these with its own operations.
    showOptionsViewForProduct,
    showOptionsViewForProgram,
    showOptionsViewForSubscription,
  };
  using Any = platform::base::Any;
  using Array = platform::base::Array;
  using Dictionary = platform::base::Dictionary;
  using ScreenPtr = std::shared_ptr<platform::ui::ViewController>;
  using ActionDelegatePtr = std::shared_ptr<KLContentOptionsViewControllerDelegate>;

  virtual ~KLBaseViewControllerDelegate() = default;

  virtual bool respondsTo(Operation operation) const { return false; }

  virtual void presentViewController(const ScreenPtr& screen) {}
  virtual void dismissViewController(const ScreenPtr& screen) {}
  virtual void logoutCurrentUser() {}
  virtual void showAuthorizeScreen() {}

  // A programme id, or Null for none.
  virtual void presentLivePlayerViewControllerWithProgramId(const Any& programId) {}
  virtual void presentLivePlayerViewControllerWithUserData(const Dictionary& userData) {}
  virtual void presentMediaVariantsViewController(const std::shared_ptr<KOLMediaVariantsProviderProtocol>& provider,
                                                  const ActionDelegatePtr& actionDelegate) {}
  virtual void presentMoviePlayerViewControllerWithContentUid(const Any& contentUid, std::uint64_t contentType) {}
  virtual void presentMoviePlayerViewControllerWithMovieId(const Any& movieId, std::uint64_t contentType) {}
  virtual void presentMoviePlayerViewControllerWithContent(const Any& content, std::uint64_t contentType) {}
  virtual void presentMoviePlayerViewControllerWithContentAndUserData(const Any& content, std::uint64_t contentType,
                                                                      const Dictionary& userData) {}
  virtual void presentOptionsViewControllerForContent(const Any& content, std::uint64_t type,
                                                      const ActionDelegatePtr& actionDelegate,
                                                      const Array& categoryData) {}
  virtual void presentOptionsViewControllerForProduct(const Any& product, std::uint64_t type,
                                                      const ActionDelegatePtr& actionDelegate,
                                                      const Array& categoryData) {}
  virtual void presentOptionsViewControllerForProgram(const Any& program, std::uint64_t type,
                                                      const ActionDelegatePtr& actionDelegate,
                                                      const Array& categoryData) {}
  virtual void presentOptionsViewControllerForSubscription(const Any& subscription,
                                                           const ActionDelegatePtr& actionDelegate,
                                                           const Array& categoryData) {}
  virtual void presentOptionsViewControllerForContentId(const Any& contentId, const Any& contentUid,
                                                        std::uint64_t type, const ActionDelegatePtr& actionDelegate) {}
  virtual void presentOptionsWebViewControllerForContentUrl(const std::string& url, std::uint64_t type) {}
  virtual void presentParentalControlViewControllerWithParentalDelegate(
      const std::shared_ptr<KLParentalControlViewControllerDelegate>& parentalDelegate) {}
  virtual void presentAdvertisingViewControllerWithAd(const Any& ad,
                                                      const std::shared_ptr<platform::ui::View>& playerView,
                                                      const std::shared_ptr<KOLAdvertisingViewControllerDelegate>& delegate) {}
  virtual void presentPurchaseViewControllerForProduct(const Any& product,
                                                       const std::shared_ptr<PurchaseActionDelegate>& purchaseDelegate) {}
  virtual void presentContentVariantsViewController(const Any& content, const ActionDelegatePtr& actionDelegate) {}

  virtual void showOptionsViewForProduct(const Any& product, std::uint64_t type,
                                         const ActionDelegatePtr& actionDelegate, const Array& categoryData) {}
  virtual void showOptionsViewForProgram(const Any& program, const ActionDelegatePtr& actionDelegate,
                                         const Array& categoryData) {}
  virtual void showOptionsViewForSubscription(const Any& subscription, const ActionDelegatePtr& actionDelegate,
                                              const Array& categoryData) {}
};

}  // namespace lumidor
