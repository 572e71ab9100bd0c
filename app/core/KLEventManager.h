#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/base/Any.h"

namespace platform::foundation {
struct Notification;
}

namespace lumidor {

using platform::foundation::Notification;

// Event numbers of the app's bus; 42 to 46 are the platform's own notifications.
enum KLEventType : long {
  KLEventFavouritesRefreshed = 1,
  KLEventMyContentViewShouldUpdateData = 2,
  KLEventParentalControlLocked = 4,
  KLEventParentalControlUnLocked = 5,
  KLEventEpgFooterViewNextDay = 6,
  KLEventEpgHeaderViewChannelSelected = 7,
  KLEventEpgCellViewProgramSelected = 8,
  KLEventEpgCellViewProgramLongPressed = 9,
  KLEventEpgViewDidBeginScrolling = 10,
  KLEventVodViewDidBeginScrolling = 11,
  KLEventMyContentViewDidBeginScrolling = 12,
  KLEventMyTvCellViewProgramLongPressed = 13,
  KLEventVodBrowseCellViewMovieLongPressed = 14,
  KLEventMyContentCellViewLongPressed = 15,
  KLEventMyContentCellViewSelected = 16,
  KLEventLiveTvDidSelectProgramFromProgramList = 17,
  KLEventSearchCellViewLongPressed = 18,
  KLEventSearchCellViewSelected = 19,
  KLEventSettingsDidUpdateDetailItem = 20,
  KLEventMenuAvatarUpdate = 21,
  KLEventUserLoggedOut = 22,
  KLEventUserLoggedIn = 23,
  KLEventCurrentProgramUpdateProgressTick = 24,
  KLEventRecordingRemovedSwitchToLiveChannel = 25,
  KLEventMessagingClientStart = 26,
  KLEventMessagingClientStop = 27,
  KLEventMessagingClientStatusChanged = 28,
  KLEventMessagingClientMessageReceived = 29,
  KLEventResourceChangedUserInfo = 30,
  KLEventResourceChangedUserList = 31,
  KLEventResourceChangedChannels = 32,
  KLEventResourceChangedCategories = 33,
  KLEventResourceChangedReminders = 34,
  KLEventResourceChangedRecordings = 35,
  KLEventResourceChangedSeries = 36,
  KLEventResourceChangedSubscription = 37,
  KLEventResourceChangedPurchasedProducts = 38,
  KLEventResourceChangedBuddyList = 39,
  KLEventResourceChangedGiftList = 40,
  KLEventResourceChangedUserToUserRecommendations = 41,
  KLEventApplicationDidBecomeActive = 42,
  KLEventApplicationWillResignActive = 43,
  KLEventApplicationDidEnterBackground = 44,
  KLEventApplicationWillTerminate = 45,
  KLEventPlayerItemDidPlayToEndTime = 46,
};

// The numbered event bus: each event number stands for one notification
// name of the default notification centre. Delivery is synchronous, on the
// posting thread.
class KLEventManager {
 public:
  KLEventManager() = delete;
  using Handler = std::function<void(const Notification&)>;

  static void postEvent(long event);
  static void postEvent(long event, const std::optional<platform::base::Dictionary>& data);
  static void postEvent(long event, const std::optional<platform::base::Dictionary>& data, const void* object);

  // The observer is an identity (usually `this`); the handler plays the
  // selector's role. With an object, only that sender's events arrive.
  static void listenForEvent(long event, const void* observer, Handler handler);
  static void listenForEvent(long event, const void* observer, Handler handler, const void* object);
  // Removes the observer from every notification it observes.
  static void removeListener(const void* observer);

  static long getTypeForEvent(const Notification& notification);
  static platform::base::Any getObjectForEvent(const Notification& notification);
  static std::optional<std::string> stringForEventType(long event);
};

}  // namespace lumidor
