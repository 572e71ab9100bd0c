/*
 * Maps the app's event numbers to notification names and passes posts and registrations on to the
 * default notification centre. Posting and listening resolve the number through the same table,
 * which is how the two sides meet. A posted event carries its number in the user info, where a
 * handler shared by several events can read it back. The registrations live in the centre; this
 * code keeps none.
 */
#include "core/KLEventManager.h"

#include <array>
#include <string_view>

#include "core/KLLogger.h"
#include "platform/foundation/NotificationCenter.h"

namespace lumidor {

namespace {

namespace fn = platform::foundation;

// The position in the array is the event number, so the order must match KLEventType exactly.
// Number 3 has no enumerator, yet its place has to stay, or event 4 and all after it would shift
// by one. A new event goes at the end, with the array size raised to match.
constexpr std::array<std::string_view, 47> kNames = {
    "",
    "favouritesRefreshedNotification",
    "myContentViewShouldUpdateDataNotification",
    "",
    "parentalControlLockedNofitication",
    "parentalControlUnLockedNofitication",
    "epgFooterViewNextDayNotification",
    "epgHeaderViewChannelSelectedNotification",
    "epgCellViewProgramSelectedNotification",
    "epgCellViewProgramLongPressedNotification",
    "epgViewDidBeginScrollingNotification",
    "vodViewDidBeginScrollingNotification",
    "myContentViewDidBeginScrollingNotification",
    "myTvCellViewProgramLongPressedNotification",
    "vodBrowseCellViewMovieLongPressedNotification",
    "myContentCellViewLongPressedNotification",
    "myContentCellViewSelectedNotification",
    "liveTvDidSelectProgramFromProgramListNotification",
    "searchCellViewLongPressedNotification",
    "searchCellViewSelectedNotification",
    "settingsDidUpdateDetailItemNotification",
    "menuAvatarUpdateNotification",
    "userLoggedOutNotification",
    "userLoggedInNotification",
    "currentProgramUpdateProgressTick",
    "recordingRemovedSwitchToLiveChannel",
    "messagingClientStartNotification",
    "messagingClientStopNotification",
    "messagingClientStatusChangedNotification",
    "messagingClientMessageReceivedNotification",
    "resourceChangedUserInfoNotification",
    "resourceChangedUserListNofitication",
    "resourceChangedChannelsNotification",
    "resourceChangedCategoriesNotification",
    "resourceChangedRemindersNotification",
    "resourceChangedRecordingsNotification",
    "resourceChangedSeriesNotification",
    "resourceChangedSubscriptionNotification",
    "resourceChangedPurchasedProductsNotification",
    "resourceChangedBuddyListNotification",
    "resourceChangedGiftListNotification",
    "resourceChangedUserToUserRecommendationsNotification",
    fn::UIApplicationDidBecomeActiveNotification,
    fn::UIApplicationWillResignActiveNotification,
    fn::UIApplicationDidEnterBackgroundNotification,
    fn::UIApplicationWillTerminateNotification,
    fn::AVPlayerItemDidPlayToEndTimeNotification,
};

}  // namespace

std::optional<std::string> KLEventManager::stringForEventType(long event) {
  // The range is tested before the array is indexed: negative numbers and 0 fail the first test,
  // 47 and above the second. A number whose entry is empty counts as no event too.
  if (event <= 0 || event >= static_cast<long>(kNames.size()) || kNames[event].empty()) return std::nullopt;
  return std::string(kNames[event]);
}

void KLEventManager::postEvent(long event) { postEvent(event, std::nullopt, nullptr); }

void KLEventManager::postEvent(long event, const std::optional<platform::base::Dictionary>& data) {
  postEvent(event, data, nullptr);
}

void KLEventManager::postEvent(long event, const std::optional<platform::base::Dictionary>& data,
                               const void* object) {
  auto name = stringForEventType(event);
  if (!name) {
    KLLog(3, "Could not send event with empty name!");
    return;
  }
  // Works on a copy, so the caller's dictionary does not gain the number. Without data an empty
  // dictionary is used, so each event posted here still carries its type.
  platform::base::Dictionary userInfo = data.value_or(platform::base::Dictionary{});
  userInfo.set("eventType", event);
  fn::NotificationCenter::defaultCenter().post(*name, object, std::move(userInfo));
}

void KLEventManager::listenForEvent(long event, const void* observer, Handler handler) {
  // A null object means no filter by sender.
  listenForEvent(event, observer, std::move(handler), nullptr);
}

void KLEventManager::listenForEvent(long event, const void* observer, Handler handler, const void* object) {
  auto name = stringForEventType(event);
  // An unknown number registers nothing and, unlike postEvent, logs nothing; the handler is simply
  // not called.
  if (!name) return;
  // The centre gets the observer as a bare address and cannot tell when the object ends. An
  // observer whose handler uses it must therefore call removeListener with the same address before
  // it goes away.
  fn::NotificationCenter::defaultCenter().addObserver(observer, *name, object, std::move(handler));
}

void KLEventManager::removeListener(const void* observer) {
  fn::NotificationCenter::defaultCenter().removeObserver(observer);
}

// Reads the number that postEvent put in. Notifications the platform itself posts, as for 42 to
// 46, do not pass through postEvent, so their handlers should not count on it.
long KLEventManager::getTypeForEvent(const Notification& notification) {
  return static_cast<long>(notification.userInfo["eventType"].intValue());
}

// The entry is there only if the poster put it into data under "eventData"; postEvent does not
// wrap the data or add this key.
platform::base::Any KLEventManager::getObjectForEvent(const Notification& notification) {
  return notification.userInfo["eventData"];
}

}  // namespace lumidor
