// The older SDK facade: the entry point that hands out its store and its
// programme service, and drops the profile's cached channel settings when
// the push stream reports that channel categories changed.
#pragma once
#include <memory>

namespace platform::foundation {
struct Notification;
}

namespace lumidor {

class KLProgramService;
class KLRestAPIManager;
class KOLProductService;
class KOLStore;

// Process-wide, made on first use (the initialization manager makes it at
// start). Each read of `store` (and `programs`) makes a new object over a
// new request manager (initWithUserManager with the shared user manager),
// so two stores share nothing but the memory cache. From its creation on it
// listens for decoded push messages (event 29) and for event 1; the
// reactions run on the posting (push) thread.
//
// The stores' event handling lives here: a store lives only as long as its
// caller holds it, so a conversion on each store would post event 1 once
// per live store, and not at all while none is alive.
class KOLSdk {
 public:
  static KOLSdk& sharedInstance();

  std::shared_ptr<KOLStore> store() const;
  // A new programme service over a new request manager, made the same way.
  std::shared_ptr<KLProgramService> programs() const;
  // A new product service at each read (over no network controller).
  std::shared_ptr<KOLProductService> productService() const;

  // A CHANNEL_CATEGORIES resource change removes the user-channels entry
  // of the region and profile active now; a FAVOURITE_PRODUCTS change
  // posts event 1 (favourites refreshed), once; every other message is
  // ignored.
  void onEventReceived(const platform::foundation::Notification& notification);
  // Event 1: the favourites entry of the profile active now is dropped, so
  // the next favourites question asks the middleware.
  void onFavouritesRefreshed();

 private:
  KOLSdk();
  static std::shared_ptr<KLRestAPIManager> p_restApiManager();
  void registerForEvents();
  void p_clearUserChannelsCache();
};

}  // namespace lumidor
