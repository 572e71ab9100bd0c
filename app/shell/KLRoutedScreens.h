#pragma once
// What the base screen's routing sets on each kind of screen it opens.
//
// The routing makes a screen by its nib name through
// platform::ui::ClassRegistry (see KLBaseViewController::registerScreen) and
// configures it through the interface of its kind below; a screen class
// registered later derives from KLBaseViewController and from its interface
// here, and the route works with no change to the routing. Delegates are
// handed over as shared pointers; the screens keep them weakly.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Any.h"

namespace platform::ui {
class View;
}

namespace lumidor {

class KLContentOptionsViewControllerDelegate;
class KLContentSearchViewControllerDelegate;
class KLDismissBaseVCProtocol;
class KLParentalControlViewControllerDelegate;
class KOLAdvertisingViewControllerDelegate;
class KOLMediaVariantsProviderProtocol;
class PurchaseActionDelegate;

// KLContentOptionsViewController (nibs "KLContentOptionsViewController",
// "KLContentOptionsMovieViewController", "KLContentOptionsProgramViewController").
// Options types: 1 programme, 2 film, 3 to 5 the other item kinds.
class KLContentOptionsSetup {
 public:
  virtual ~KLContentOptionsSetup() = default;
  virtual void setActionDelegate(const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) = 0;
  virtual void setContent(const platform::base::Any& content, const platform::base::Any& category, std::uint64_t type, const platform::base::Array& categoryItems) = 0;
  virtual void setProgram(const platform::base::Any& program, const platform::base::Any& category, std::uint64_t type, const platform::base::Array& categoryItems) = 0;
  virtual void setContentId(const platform::base::Any& contentId, const platform::base::Any& contentUid, std::uint64_t type) = 0;
  virtual void setIsMediaPlaying(bool isMediaPlaying) = 0;
};

// KLContentOptionsSubscriptionViewController.
class KLContentOptionsSubscriptionSetup {
 public:
  virtual ~KLContentOptionsSubscriptionSetup() = default;
  virtual void setupWithSubscription(const platform::base::Any& subscription, const platform::base::Array& categoryItems,
                                     const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) = 0;
};

// KLContentOptionsProductViewController.
class KLContentOptionsProductSetup {
 public:
  virtual ~KLContentOptionsProductSetup() = default;
  virtual void setupWithProduct(const platform::base::Any& product, const platform::base::Array& categoryItems,
                                const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) = 0;
};

// KLContentOptionsWebViewController.
class KLContentOptionsWebSetup {
 public:
  virtual ~KLContentOptionsWebSetup() = default;
  virtual void contentUrl(const std::string& url) = 0;
};

// KOLAdvertisingViewController (a base screen: the routing also turns its
// background picture off).
class KLAdvertisingSetup {
 public:
  virtual ~KLAdvertisingSetup() = default;
  virtual void setAd(const platform::base::Any& ad) = 0;
  virtual void setPlayerView(const std::shared_ptr<platform::ui::View>& playerView) = 0;
  virtual void setActionDelegate(const std::shared_ptr<KOLAdvertisingViewControllerDelegate>& delegate) = 0;
};

// KLLivePlayerViewController.
class KLLivePlayerSetup {
 public:
  virtual ~KLLivePlayerSetup() = default;
  virtual void setProgramId(const platform::base::Any& programId) = 0;
  virtual void setUserData(const platform::base::Dictionary& userData) = 0;
};

// KLContentVariantsViewController.
class KLContentVariantsSetup {
 public:
  virtual ~KLContentVariantsSetup() = default;
  virtual void setActionDelegate(const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) = 0;
  virtual void setVariantsProvider(const std::shared_ptr<KOLMediaVariantsProviderProtocol>& provider) = 0;
};

// KLMoviePlayerViewController. Player content types: 5 film, 6 trailer,
// 4 recording.
class KLMoviePlayerSetup {
 public:
  virtual ~KLMoviePlayerSetup() = default;
  virtual void setContent(const platform::base::Any& content, std::uint64_t contentType) = 0;
  virtual void setContentUid(const platform::base::Any& contentUid, std::uint64_t contentType) = 0;
  virtual void setContentId(const platform::base::Any& contentId, std::uint64_t contentType) = 0;
  virtual void setUserData(const platform::base::Dictionary& userData) = 0;
};

// KLContentSearchViewController.
class KLContentSearchSetup {
 public:
  virtual ~KLContentSearchSetup() = default;
  virtual void setSearchDelegate(const std::shared_ptr<KLContentSearchViewControllerDelegate>& delegate) = 0;
};

// KLParentalControlViewController.
class KLParentalControlSetup {
 public:
  virtual ~KLParentalControlSetup() = default;
  virtual void setParentalDelegate(const std::shared_ptr<KLParentalControlViewControllerDelegate>& delegate) = 0;
};

// KLContentOptionsPurchaseMovieViewController.
class KLPurchaseSetup {
 public:
  virtual ~KLPurchaseSetup() = default;
  virtual void setDissmissVCDelegate(const std::shared_ptr<KLDismissBaseVCProtocol>& delegate) = 0;
  virtual void setPurchaseActionDelegate(const std::shared_ptr<PurchaseActionDelegate>& delegate) = 0;
  // The product or subscription to buy.
  virtual void setupControllerWith(const platform::base::Any& product) = 0;
};

}  // namespace lumidor
