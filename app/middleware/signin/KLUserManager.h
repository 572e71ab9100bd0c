#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "middleware/signin/KLOAuth.h"
#include "middleware/records/KLUser.h"
#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/dispatch/Timer.h"

namespace platform::foundation {
struct Notification;
}

namespace lumidor {

class KLUsersPersistedData;
class KLAvatar;

// The process-wide owner of the subscriber's profiles on this device: the
// profile store (kept in the persistent storage), the active profile, sign-in
// by PIN (OAuth), activation, sign-out and removal, the cached profile list,
// profile changes on the middleware, PINs and the parental lock.
//
// Blocking operations (everything that talks to the middleware) must run off
// the main thread. The store pointer is guarded by a recursive lock (writes
// of the store re-enter the manager through the persistent storage and the
// cache keys); no lock is held while a request runs.
class KLUserManager {
 public:
  using Any = platform::base::Any;
  using ErrorPtr = platform::base::ErrorPtr;

  static KLUserManager& sharedInstance();
  // Tests sharing a process: the profiles signed in by the test before go,
  // as in a fresh process with an empty home. Makes no manager.
  static void resetForTesting();
  // Told the age rating when the active profile's info is saved: the newer
  // road's requests carry it, and its SDK installs this when the program starts.
  static std::function<void(const Any& ageRating)>& activeAgeRatingSaved();

  // ---- The active profile ----
  // The active profile; nullptr when none is active.
  KLUserPtr getCurrentUser() const;
  // The subscriber's region id (a number, getRegionId of the store); Null
  // when unknown.
  Any getRegion() const;
  // The active profile's access token; nullptr without an active profile.
  KLOAuthTokenPtr getActiveUserAccessToken() const;
  // Profile id -> record of every profile signed in on this device (a copy).
  std::vector<std::pair<Any, KLUserPtr>> availableUsers() const;

  // ---- Store ----
  // The profile store (never nullptr).
  std::shared_ptr<KLUsersPersistedData> persistedData() const;
  // Replaces the store in memory (not written).
  void setPersistedData(std::shared_ptr<KLUsersPersistedData> persistedData);
  std::shared_ptr<KLUsersPersistedData> getPersistedUsersData() const { return persistedData(); }
  // Writes the store to the persistent storage under accessTokenKey.
  void persistUsersData();
  // "Server_serverAccessToken_<middleware base URL when the manager was made>".
  const std::string& accessTokenKey() const { return accessTokenKey_; }

  // ---- Activation, sign-in by id, sign-out, removal ----
  // Stores the record as signed in and active, writes the store, refreshes
  // the server configuration and the texts, posts event 23.
  bool activateUser(KLUserPtr user);
  // Activation; error 10000 "Failed to Activate User: <id>" on failure.
  bool setCurrentUser(KLUserPtr user, ErrorPtr* error);
  // Activates a profile signed in on this device.
  bool loginUserById(const Any& userId, ErrorPtr* error);
  // The same after checking the profile's system PIN: 20009 when the
  // middleware refused it, the request's error when it could not be checked.
  bool loginUserById(const Any& userId, const std::string& pin, ErrorPtr* error);
  // Signs the active profile out here (event 22); it stays the active one.
  bool logoutUserWithError(ErrorPtr* error);
  // Removes a profile and its token from this device.
  bool removeUserWithId(const Any& userId, ErrorPtr* error);
  // Removes every profile and token; the store is written empty.
  void removeAllUsers();
  bool isAutoLoginAvailable() const;
  void setAutoLoginAvailable(bool available);
  // One stored profile, the main one, active, with automatic sign-in on.
  bool shouldActiveUserAutoLogin() const;

  // ---- Profile list and profile changes (middleware, blocking) ----
  // The subscriber's profiles from the memory cache or the middleware;
  // nullopt (20012) without an active profile; an empty list on failure.
  std::optional<std::vector<KLUserPtr>> getUserListWithError(ErrorPtr* error);
  KLUserPtr getUserById(const Any& userId);
  bool saveUserInfo(const KLUserPtr& user, ErrorPtr* error);
  bool addUser(const std::string& name, ErrorPtr* error);
  bool deleteUserById(const Any& userId, ErrorPtr* error);
  std::optional<std::vector<std::shared_ptr<KLAvatar>>> getAvailableAvatarsWithError(ErrorPtr* error);

  // ---- Push reaction (event 29) ----
  void registerForEvents();
  void unregisterFromEvents();
  void onEventReceived(const platform::foundation::Notification& notification);
  // Refetches the active profile on a background queue; event 21 on the main
  // queue once the fresh record is stored.
  void refetchUserInfo();
  // Blocking: reads the active profile from the middleware and makes that
  // record the active one, written to the store; nullptr (nothing changed)
  // when it could not be read. What a save whose answer was lost left there.
  KLUserPtr reloadCurrentUser();
  // Makes a copy of this record of the active profile the active one, written
  // to the store: the values last known to the middleware, after a failed save.
  void restoreCurrentUser(const KLUserPtr& record);

  // ---- OAuth PIN sign-in (blocking; never on the main thread) ----
  bool authorizeUserWithPin(const std::string& pin, ErrorPtr* error);
  // The PIN of the last successful sign-in (keychain "kKLUserAuthPinKey").
  std::optional<std::string> getAuthPin() const;
  bool authorizeNewSessionWithError(ErrorPtr* error);
  bool authorizeRequestTokenWithError(ErrorPtr* error);
  bool fetchAccessToken();
  bool fetchUserById(const Any& userId, const Any& regionId, const KLOAuthTokenPtr& accessToken);

  // ---- PINs and parental lock ----
  // Validates a PIN with the middleware for the active profile: error 20011
  // without one.
  bool validatePin(const std::string& pin, KLPinType pinType, ErrorPtr* error);
  // The same for a profile signed in on this device: error 20013 when it
  // has no token here, 20009 when the middleware says no, the request's own
  // error (connection, time-out, server error) when it gave no answer.
  bool validatePin(const std::string& pin, KLPinType pinType, const Any& userId, ErrorPtr* error);
  // Whether a failed validatePin means the PIN is wrong: the middleware's
  // refusal (20009), or no profile to check it for (20011, 20013). A check
  // that got no answer (a server error, a lost connection) is not: the user
  // is told what went wrong and keeps what was typed.
  static bool isPinRefusal(const ErrorPtr& error);
  // Changes a PIN of the active profile: 20011 without one, 20014 for a
  // length outside MIN_PIN_SIZE..MAX_PIN_SIZE; a failed request is logged.
  bool setPin(const std::string& pin, KLPinType pinType, ErrorPtr* error);
  // Schedules the closing of the active profile's lock after
  // PARENTAL_UNLOCK_DURATION minutes (main run loop). A later call replaces
  // the earlier timer, so the lock stays open the full time after the last
  // unlock; the timer closes the lock of the profile it was set for.
  void setParentalControlTimer();
  // Closes the active profile's lock now (event 4).
  void resetParentalLock();
  std::optional<platform::base::Array> getParentalHiddenChannelsForUserId(const Any& userId, ErrorPtr* error);
  // False (and an error) when the middleware did not take the list.
  bool saveParentalHiddenChannels(const platform::base::Array& channels, const Any& userId, ErrorPtr* error);

 private:
  KLUserManager();
  ~KLUserManager();

  std::shared_ptr<KLUsersPersistedData> store() const { return persistedData(); }
  KLUserPtr storedUser(const Any& userId) const;
  void persistLocked();
  void installCurrentUserData(const KLUserPtr& record, const KLUserPtr& current);
  ErrorPtr p_errorFromResponse(const std::string& body);
  void p_setAuthPin(const std::string& pin);
  void setAuthenticationError(ErrorPtr error);
  static void handOut(ErrorPtr* out, const ErrorPtr& error);

  const std::string accessTokenKey_;
  mutable std::recursive_mutex mutex_;
  std::shared_ptr<KLUsersPersistedData> persistedData_;

  // One sign-in at a time; the state itself has its own short lock.
  std::mutex signInFlowMutex_;
  mutable std::mutex signInMutex_;
  std::string lastEnteredPin_;
  KLOAuthTokenPtr lastRequestToken_;
  ErrorPtr authenticationError_;

  // The pending closing of the parental lock.
  std::mutex timerMutex_;
  platform::dispatch::TimerPtr parentalTimer_;
};

}  // namespace lumidor
