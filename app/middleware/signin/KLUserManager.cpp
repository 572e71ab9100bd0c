/*
 * Keeps the profiles signed in on this device, decides which one is active, and runs sign-in,
 * sign-out, profile changes and PIN checks against the middleware. The profiles live in one
 * persisted record guarded by mutex_; changes are made to it under that lock and written to
 * storage before the lock is released. Signing in by PIN is a chain: request token, PIN
 * verification, access token, profile, activation. Its steps share the PIN typed, the request
 * token and the error to show through fields guarded by signInMutex_. Lists of the subscriber's
 * profiles are kept apart from the record, in the memory cache. Requests to the middleware block
 * their caller and run without mutex_ held.
 */
#include <atomic>

#include "middleware/signin/KLUserManager.h"

#include <algorithm>
#include <cctype>

#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/KLPersistentStorage.h"
#include "core/KLUpstream.h"
#include "core/Util.h"
#include "middleware/records/KLAvatar.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/signin/KLKeychain.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/rest/KLServerResponse.h"
#include "middleware/responses/KLUserOAuthTokenResponse.h"
#include "middleware/signin/KLUsersPersistedData.h"
#include "platform/base/Clock.h"
#include "platform/base/SystemLog.h"
#include "platform/base/CocoaError.h"
#include "platform/base/Coerce.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/NotificationCenter.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Array;
using platform::base::ErrorPtr;
using platform::base::format;

namespace {

constexpr const char* kAuthPinKey = "kKLUserAuthPinKey";
constexpr const char* kProfilesListType = "USER_PROFILES_LIST";
using UserList = std::vector<KLUserPtr>;

// Compares ids by their integer value. A null id matches nothing, not even another null, so a
// record without an id is never picked by a lookup for a missing one.
bool sameId(const Any& a, const Any& b) { return !a.isNull() && !b.isNull() && a.intValue() == b.intValue(); }

std::string textOf(const Any::Data& data) { return std::string(data.begin(), data.end()); }

// Checks the shape of the bytes: a lead byte announces zero to three continuation bytes, and each
// of those must have the form 10xxxxxx. Empty data passes.
bool isValidUtf8(const Any::Data& data) {
  std::size_t i = 0;
  const std::size_t n = data.size();
  while (i < n) {
    const unsigned char c = data[i];
    std::size_t extra;
    if (c < 0x80) extra = 0;
    else if ((c >> 5) == 0x6) extra = 1;
    else if ((c >> 4) == 0xE) extra = 2;
    else if ((c >> 3) == 0x1E) extra = 3;
    else return false;
    // A sequence cut off at the end is refused before its bytes are read. With 0xC3 as the last of
    // 5 bytes, i is 4 and extra is 1, so 4 + 1 >= 5 answers false and data[5] is never touched.
    if (i + extra >= n + (extra == 0 ? 1 : 0) && extra > 0) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((data[i + k] & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// The stale-cache rule of the request layer: time-outs and server
// overloads may fall back to an expired cached answer.
bool useStaleCacheData(long status) { return status == 408 || status == 500 || status == 503; }

// The list is kept under the id of the profile that asked for it, so switching profiles never
// shows a list fetched for another one. The user must not be null.
std::string listCacheKey(const KLUserPtr& user) { return user->id().stringValue(); }

std::shared_ptr<const UserList> cachedList(const std::string& key, bool* isExpired = nullptr) {
  auto& cache = KLCacheManager::sharedInstance();
  if (isExpired) {
    bool expired = false;
    auto list = cache.objectForKey(key, kProfilesListType, expired).getObject<const UserList>();
    *isExpired = expired;
    return list;
  }
  return cache.objectForKey(key, kProfilesListType).getObject<const UserList>();
}

// Lists are stored as const objects, since readers may still hold the one in the cache. A change
// is therefore made to a copy, and the copy is stored in its place.
void storeList(UserList list, const std::string& key) {
  KLCacheManager::sharedInstance().setObject(Any::object(std::make_shared<const UserList>(std::move(list))), key,
                                             kProfilesListType);
}

ErrorPtr noActiveUserError() {
  ErrorPtr error = KLError::errorWithCode(20011);
  KLLog(3, "%@", error->localizedDescription());
  return error;
}

}  // namespace

void KLUserManager::handOut(ErrorPtr* out, const ErrorPtr& error) {
  if (out) *out = error;
}

namespace {
// Tells resetForTesting() whether the manager exists yet. Asking sharedInstance() instead would
// make one, with its storage read and its event registration.
std::atomic<KLUserManager*> madeUserManager{nullptr};
}  // namespace

KLUserManager& KLUserManager::sharedInstance() {
  static KLUserManager* instance = [] {
    auto* made = new KLUserManager();
    madeUserManager = made;
    return made;
  }();
  return *instance;
}

void KLUserManager::resetForTesting() {
  if (KLUserManager* manager = madeUserManager.load()) manager->setPersistedData(nullptr);
}

KLUserManager::KLUserManager()
    : accessTokenKey_(format("%@_%@", "Server_serverAccessToken",
                             KLConfigurationManager::sharedInstance().getserverFullURL())) {
  // The archive classes are registered before the stored record is read, as reading it back has to
  // recreate objects of these classes.
  KLUser::registerArchiveClass();
  KLUsersPersistedData::registerArchiveClass();
  auto stored = KLPersistentStorage::getRecordForKey<KLUsersPersistedData>(accessTokenKey_);
  if (stored) {
    // The first profile still marked as signed in becomes the active one. When none is marked, the
    // active id stays as it was stored.
    for (const auto& [id, user] : stored->authorizedUsers()) {
      if (user && user->isLoggedIn()) {
        stored->setActiveUserId(id);
        break;
      }
    }
    persistedData_ = stored;
    // Written again at once: a store of an earlier version may still hold
    // the secrets a profile record now keeps only in the keychain.
    persistLocked();
  } else {
    persistedData_ = std::make_shared<KLUsersPersistedData>();
  }
  // Registered last, so that a push arriving at once already finds persistedData_ filled.
  registerForEvents();
  KLLog(1, "Loaded UserManager.");
}

KLUserManager::~KLUserManager() { unregisterFromEvents(); }

// ---- store ----

std::shared_ptr<KLUsersPersistedData> KLUserManager::persistedData() const {
  // The lock covers only the copying of the pointer. A caller keeps the record it was given alive
  // even when setPersistedData() or removeAllUsers() puts another in its place, but then no longer
  // sees the current one.
  std::lock_guard lock(mutex_);
  return persistedData_;
}

void KLUserManager::setPersistedData(std::shared_ptr<KLUsersPersistedData> persistedData) {
  std::lock_guard lock(mutex_);
  // Null is turned into an empty record, so persistedData_ is never null and the other methods use
  // it without a test. The change stays in memory; nothing is written to storage here.
  persistedData_ = persistedData ? std::move(persistedData) : std::make_shared<KLUsersPersistedData>();
}

KLUserPtr KLUserManager::storedUser(const Any& userId) const { return store()->getAuthorizedUserById(userId); }

// The caller must hold mutex_, so that the record cannot be swapped while it is written. The
// constructor is the exception: no other thread can reach the object yet.
void KLUserManager::persistLocked() { KLPersistentStorage::setObject(persistedData_, accessTokenKey_); }

void KLUserManager::persistUsersData() {
  std::lock_guard lock(mutex_);
  persistLocked();
}

KLUserPtr KLUserManager::getCurrentUser() const { return store()->getActiveUser(); }

Any KLUserManager::getRegion() const { return store()->getRegionId(); }

KLOAuthTokenPtr KLUserManager::getActiveUserAccessToken() const {
  auto user = getCurrentUser();
  return user ? user->getAccessToken() : nullptr;
}

std::vector<std::pair<Any, KLUserPtr>> KLUserManager::availableUsers() const { return store()->authorizedUsers(); }

bool KLUserManager::isAutoLoginAvailable() const { return store()->isAutoLogin(); }

void KLUserManager::setAutoLoginAvailable(bool available) {
  std::lock_guard lock(mutex_);
  persistedData_->setIsAutoLogin(available);
  persistLocked();
}

bool KLUserManager::shouldActiveUserAutoLogin() const {
  // The user, the count and the flag are read from one record, so a swap in between cannot mix two
  // states. With two profiles stored the answer is false even if auto-login is on, because someone
  // has to choose.
  auto data = store();
  auto user = data->getActiveUser();
  return user && data->authorizedUsers().size() == 1 && user->type() == 1 && data->isAutoLogin();
}

// ---- activation, sign-in by id, sign-out, removal ----

bool KLUserManager::activateUser(KLUserPtr user) {
  if (!user) return false;
  // Set before the record is stored, because this mark is what the constructor looks for at the
  // next launch to find the active profile.
  user->setIsLoggedIn(true);
  {
    std::lock_guard lock(mutex_);
    persistedData_->setAuthorizedUser(user);
    persistedData_->setActiveUserId(user->id());
    persistLocked();
  }
  // The profile is already stored and active here, and mutex_ is free again, so readers of the
  // record do not wait for the server. A failed update answers false and skips the event but does
  // not undo the activation: callers must not take false to mean that nothing changed.
  if (!KLConfigurationManager::sharedInstance().updateDataFromServer()) return false;
  if (!KLLocalizationManager::sharedInstance().updateDataFromServer()) return false;
  KLEventManager::postEvent(KLEventUserLoggedIn);
  return true;
}

bool KLUserManager::setCurrentUser(KLUserPtr user, ErrorPtr* error) {
  // The id is read before the pointer is moved into activateUser(), since afterwards `user` is
  // empty and the error text could no longer name the profile.
  Any id = user ? user->id() : Any();
  if (activateUser(std::move(user))) return true;
  handOut(error, KLError::errorWithDescription(format("Failed to Activate User: %@", id), 10000));
  return false;
}

bool KLUserManager::loginUserById(const Any& userId, ErrorPtr* /*error*/) {
  if (auto user = storedUser(userId)) {
    if (!activateUser(user)) return false;
    // The copy kept here may be older than what the middleware holds: a
    // save it applied whose answer never came (the app ended first). What
    // the middleware holds is the profile; without an answer the copy stands.
    if (!reloadCurrentUser()) KLLog(2, "The profile could not be read at sign-in; the copy kept here is used");
    return true;
  }
  KLLog(3, "Could not load User by id %@! Error: %@", userId, "None");
  return false;
}

bool KLUserManager::loginUserById(const Any& userId, const std::string& pin, ErrorPtr* error) {
  ErrorPtr failure;
  if (validatePin(pin, KLPinTypeSystem, userId, &failure)) return loginUserById(userId, nullptr);
  // A PIN that could not be checked (no answer) is not a wrong one.
  const bool couldNotCheck = failure && failure->code() != 20009 && failure->code() != 20013;
  // A refused PIN (20009) and a profile without a token (20013) are both reported as 20009. A
  // failure with another code, such as a request that timed out, is passed on unchanged so the
  // user is not told that the PIN was wrong.
  handOut(error, couldNotCheck ? failure : KLError::errorWithCode(20009));
  return false;
}

bool KLUserManager::logoutUserWithError(ErrorPtr* error) {
  auto user = getCurrentUser();
  if (!user) {
    handOut(error, noActiveUserError());
    return false;
  }
  // The parental lock is closed and the signed-in mark cleared before the record is stored, so the
  // next launch does not find the profile open. The profile and its active id stay in the record,
  // which lets loginUserById() bring it back without a new OAuth sign-in.
  user->resetParentalLock();
  user->setIsLoggedIn(false);
  {
    std::lock_guard lock(mutex_);
    persistedData_->setAuthorizedUser(user);
    persistedData_->setIsAutoLogin(false);
    persistLocked();
  }
  // Posted after mutex_ is released, so listeners that read the record do not run under the lock.
  KLEventManager::postEvent(KLEventUserLoggedOut);
  return true;
}

bool KLUserManager::removeUserWithId(const Any& userId, ErrorPtr* error) {
  KLUserPtr user;
  {
    std::lock_guard lock(mutex_);
    // The pointer taken here keeps the profile alive after it has left the record, because its
    // token is removed further down, outside the lock. With 7 active, removing 9 leaves 7 active;
    // removing 7 leaves a null active id. Auto-login is switched off in both cases.
    user = persistedData_->getAuthorizedUserById(userId);
    if (user) {
      persistedData_->removeAuthorizedUserById(userId);
      // Only removing the active profile leaves none active; removing another
      // profile keeps the current one signed in.
      if (sameId(persistedData_->activeUserId(), userId)) persistedData_->setActiveUserId(Any());
      persistedData_->setIsAutoLogin(false);
      persistLocked();
    }
  }
  if (user) {
    user->removeToken();
    return true;
  }
  std::string text = format("Failed to find User with id: %@", userId);
  KLLog(3, "%@", text);
  handOut(error, KLError::errorWithDescription(text, 10000));
  return false;
}

void KLUserManager::removeAllUsers() {
  std::lock_guard lock(mutex_);
  // Tokens go first: once the record is replaced, nothing here leads to the profiles and their
  // keychain items any more.
  for (const auto& [id, user] : persistedData_->authorizedUsers()) {
    if (user) user->removeToken();
  }
  persistedData_ = std::make_shared<KLUsersPersistedData>();
  persistLocked();
}

// ---- profile list and profile changes ----

std::optional<std::vector<KLUserPtr>> KLUserManager::getUserListWithError(ErrorPtr* error) {
  auto current = getCurrentUser();
  if (!current) {
    ErrorPtr failure = KLError::errorWithCode(20012);
    KLLog(3, "%@", failure->localizedDescription());
    handOut(error, failure);
    return std::nullopt;
  }
  const std::string key = listCacheKey(current);
  bool expired = false;
  // A fresh list is answered without a request. An expired one is not returned here, since the
  // middleware is asked first.
  if (auto list = cachedList(key, &expired); list && !expired) return *list;

  long status = 0;
  auto answer = KLRestAPIManager::sharedInstance().requestUsersList(&status);
  // Both 200 and 304 count as success, but only together with a decoded list, which then replaces
  // the cached one.
  if ((status == 200 || status == 304) && answer) {
    storeList(*answer, key);
    return answer;
  }
  if (useStaleCacheData(status)) {
    if (auto stale = cachedList(key)) {
      KLCacheManager::sharedInstance().extendCacheForObjectWithKey(key, kProfilesListType);
      return *stale;
    }
  }
  KLLog(3, "Failed to fetch userProfileList!");
  handOut(error, KLError::errorWithDescription("Failed to fetch userProfileList!", status == 401 ? 20012 : 10000));
  // An empty list with an error means that the request failed, while nullopt above means that no
  // profile is active. A 401 is reported with the same code as a missing profile (20012), other
  // statuses as 10000.
  return std::vector<KLUserPtr>{};
}

KLUserPtr KLUserManager::getUserById(const Any& userId) {
  auto list = getUserListWithError(nullptr);
  if (!list) return nullptr;
  for (const auto& user : *list) {
    // Entries can be null, so each is tested before its id is read. A failed list request and an
    // unknown id both end in nullptr.
    if (user && sameId(user->id(), userId)) return user;
  }
  return nullptr;
}

bool KLUserManager::saveUserInfo(const KLUserPtr& user, ErrorPtr* error) {
  auto current = getCurrentUser();
  if (!current) {
    handOut(error, noActiveUserError());
    return false;
  }
  if (!user || !KLRestAPIManager::sharedInstance().requestSaveUserInfo(user, error)) {
    KLLog(3, "Could not save userInfo data!");
    return false;
  }
  // The newer road's requests carry the active profile's age rating.
  if (sameId(user->id(), current->id())) {
    if (const auto& tell = activeAgeRatingSaved()) tell(user->ageRating());
  }
  {
    std::lock_guard lock(mutex_);
    // A profile kept on this device is replaced in the persisted record. One that is known only
    // from the subscriber's list has no record here, and its entry in that list is replaced
    // further down instead.
    if (persistedData_->getAuthorizedUserById(user->id())) {
      persistedData_->setAuthorizedUser(user);
      persistLocked();
      return true;
    }
  }
  if (auto list = getUserListWithError(nullptr)) {
    UserList copy = *list;
    for (auto& entry : copy) {
      if (entry && sameId(entry->id(), user->id())) {
        entry = user;
        break;
      }
    }
    storeList(std::move(copy), listCacheKey(current));
  }
  return true;
}

bool KLUserManager::addUser(const std::string& name, ErrorPtr* error) {
  auto current = getCurrentUser();
  if (!current) {
    handOut(error, noActiveUserError());
    return false;
  }
  // Type 1 is the main profile. The test comes before the request, so another profile's attempt
  // never reaches the middleware.
  if (current->type() != 1) {
    KLLog(3, "Non MAIN user cannot add new users!");
    return false;
  }
  auto added = KLRestAPIManager::sharedInstance().requestAddNewUser(name);
  if (!added) {
    KLLog(3, "Could not add new user for name '%@'!", name);
    return false;
  }
  // Only a list still fresh takes the new profile in; an expired or missing
  // one is dropped, so the next read asks the middleware for all of them (a
  // list of the new profile alone would hide the others for the hour it is
  // kept).
  const std::string key = listCacheKey(current);
  if (auto list = cachedList(key)) {
    UserList copy = *list;
    copy.push_back(added);
    storeList(std::move(copy), key);
  } else {
    KLCacheManager::sharedInstance().removeObjectForKey(key, kProfilesListType);
  }
  return true;
}

bool KLUserManager::deleteUserById(const Any& userId, ErrorPtr* error) {
  auto current = getCurrentUser();
  if (!current) {
    handOut(error, noActiveUserError());
    return false;
  }
  if (!KLRestAPIManager::sharedInstance().requestDeleteUserById(userId)) {
    KLLog(3, "Could not delete user by id %@!", userId);
    return false;
  }
  const std::string key = listCacheKey(current);
  if (auto list = cachedList(key)) {
    UserList copy = *list;
    for (auto it = copy.begin(); it != copy.end(); ++it) {
      if (*it && sameId((*it)->id(), userId)) {
        copy.erase(it);
        storeList(std::move(copy), key);
        // The loop has to end here: erase() has invalidated the iterator and the copy has been
        // moved into the cache.
        break;
      }
    }
  }
  return true;
}

std::optional<std::vector<std::shared_ptr<KLAvatar>>> KLUserManager::getAvailableAvatarsWithError(ErrorPtr* error) {
  if (!getCurrentUser()) {
    handOut(error, noActiveUserError());
    return std::nullopt;
  }
  auto avatars = KLRestAPIManager::sharedInstance().requestUserAvatars();
  if (!avatars) KLLog(3, "Could not fetch available avatars!");
  return avatars;
}

// ---- push reaction ----

void KLUserManager::registerForEvents() {
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this,
                                 [this](const platform::foundation::Notification& n) { onEventReceived(n); });
}

// Removes what registerForEvents() registered under this object. The handler captures `this`, so
// the destructor must call it before the manager goes away.
void KLUserManager::unregisterFromEvents() { KLEventManager::removeListener(this); }

void KLUserManager::onEventReceived(const platform::foundation::Notification& notification) {
  // Each test narrows the push: the event type, then a message object, then its type, then the
  // body. A message whose body is of another kind yields null and is ignored.
  if (KLEventManager::getTypeForEvent(notification) != KLEventMessagingClientMessageReceived) return;
  // The pushed message: type 3 (resource changed) about resource 1 (user info).
  const auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
  if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
  const auto body = message->bodyAs<KLResourceChangedBody>();
  if (body && body->resource() == KLResourceTypeUserInfo) refetchUserInfo();
}

void KLUserManager::refetchUserInfo() {
  // The request blocks, so it is moved off the thread that delivered the push. The event goes to
  // the main queue, and only after the new record has been installed, so listeners that redraw the
  // avatar read the new data.
  platform::dispatch::global()->async([this] {
    if (!reloadCurrentUser()) return;
    platform::dispatch::main()->async([] { KLEventManager::postEvent(KLEventMenuAvatarUpdate); });
  });
}

KLUserPtr KLUserManager::reloadCurrentUser() {
  auto current = getCurrentUser();
  if (!current) return nullptr;
  auto fresh = KLRestAPIManager::sharedInstance().requestUserById(current->id(), current->regionId(),
                                                                  current->getAccessToken());
  // An answer about another id is dropped: installing it would give that profile the signed-in and
  // unlocked state of the current one.
  if (!fresh || !sameId(fresh->id(), current->id())) return nullptr;
  installCurrentUserData(fresh, current);
  return fresh;
}

void KLUserManager::restoreCurrentUser(const KLUserPtr& record) {
  auto current = getCurrentUser();
  if (!current || !record || !sameId(record->id(), current->id())) return;
  // The copy protects the caller's object, because installCurrentUserData() overwrites the device
  // flags of the record it is given.
  installCurrentUserData(record->copy(), current);
}

void KLUserManager::installCurrentUserData(const KLUserPtr& record, const KLUserPtr& current) {
  // The record stands for the same signed-in profile: it keeps the device's
  // own state (signed in here, lock open) rather than resetting it.
  record->setIsLoggedIn(current->isLoggedIn());
  record->setParentalyUnlocked(current->parentalyUnlocked());
  record->setIsAuthorized(current->isAuthorized());
  std::lock_guard lock(mutex_);
  // This replaces the object under the profile's id. Pointers handed out earlier stay valid but
  // show the old data, which is why the parental timer looks the profile up again by id.
  persistedData_->setAuthorizedUser(record);
  persistLocked();
}

// ---- OAuth PIN sign-in ----

void KLUserManager::setAuthenticationError(ErrorPtr error) {
  // signInMutex_ guards the PIN typed, the request token and this error. It is held for short
  // reads and writes only, never during a request; signInFlowMutex_ is the one held for a whole
  // sign-in.
  std::lock_guard lock(signInMutex_);
  authenticationError_ = std::move(error);
}

std::optional<std::string> KLUserManager::getAuthPin() const { return KLKeychain::stringForKey(kAuthPinKey); }

void KLUserManager::p_setAuthPin(const std::string& pin) {
  KLKeychain::setAccessibility(KLKeychain::kAccessibleAfterFirstUnlockThisDeviceOnly);
  KLKeychain::setString(pin, kAuthPinKey);
}

bool KLUserManager::authorizeUserWithPin(const std::string& pin, ErrorPtr* error) {
  // One sign-in at a time: a second call waits until the first has finished, so it cannot replace
  // the PIN or the request token halfway through.
  std::lock_guard flow(signInFlowMutex_);
  {
    std::lock_guard lock(signInMutex_);
    lastEnteredPin_ = pin;
  }
  bool result = authorizeNewSessionWithError(error);
  {
    std::lock_guard lock(signInMutex_);
    // The steps after the request token are given no error pointer and leave their reason in
    // authenticationError_. It takes precedence over what the first step may have written to
    // *error.
    if (error && authenticationError_) {
      *error = authenticationError_;
      authenticationError_.reset();
    }
  }
  // The PIN is kept only after the whole chain has succeeded, so getAuthPin() does not answer a
  // PIN that was refused.
  if (result) p_setAuthPin(pin);
  return result;
}

bool KLUserManager::authorizeNewSessionWithError(ErrorPtr* error) {
  std::optional<KLOAuthServiceTicket> ticket;
  ErrorPtr failure;
  auto body = KLRestAPIManager::sharedInstance().requestUserOAuthTokenReturningTicket(&ticket, &failure);
  // A body alone is no success, since a refused request can carry one too. The ticket has to
  // confirm it before the body is read as a token.
  if (body && ticket && ticket->succeeded) {
    std::string text = textOf(*body);
    {
      std::lock_guard lock(signInMutex_);
      lastRequestToken_ = KLOAuthToken::tokenWithHTTPResponseBody(text);
    }
    KLLog(0, "Received oauth response data: %@", KLNetworking::redactedForLog(text));
    platform::base::Clock::current()->sleep(1.0);
    // No error pointer is passed on; from here the reason travels through
    // setAuthenticationError().
    return authorizeRequestTokenWithError(nullptr);
  }
  KLLog(3, "Error while requesting oauth request token!");
  if (failure) handOut(error, failure);
  return false;
}

bool KLUserManager::authorizeRequestTokenWithError(ErrorPtr* /*error*/) {
  std::string tokenKey, pin;
  {
    std::lock_guard lock(signInMutex_);
    // Key and PIN are copied under the lock and used after it is released. If the first answer
    // held no usable token, the key is empty and the middleware decides about it.
    tokenKey = lastRequestToken_ ? lastRequestToken_->key() : std::string();
    pin = lastEnteredPin_;
  }
  std::optional<KLOAuthServiceTicket> ticket;
  auto body = KLRestAPIManager::sharedInstance().requestUserOAuthVerifierWithTokenKey(tokenKey, pin, nullptr, &ticket);
  if (!body) return false;
  // An empty or blank body is still a body: the access-token step decides.
  const std::string text = textOf(*body);

  if (ticket && ticket->succeeded) {
    ErrorPtr parseError;
    auto json = platform::foundation::JSONSerialization::parse(text, &parseError);
    // A body that is not JSON is taken as the HTML page of the authorisation step, and its code
    // decides. So a failed parse is the way to success here, while a body that does parse is
    // handled below as an error.
    if (!json && parseError && parseError->code() == 3840) {
      auto& texts = KLLocalizationManager::sharedInstance();
      std::int64_t code = Util::errorCodeFromAuthHTMLResponse(text);
      std::string message;
      switch (code) {
        // -1 is the code for an accepted PIN, and the chain goes on to the access token. The other
        // codes choose the text shown: 53 and 64 both give the PIN message, and 211 also names
        // this device's id.
        case -1:
          KLLog(0, "Successfully authorized token.");
          return fetchAccessToken();
        case 210:
          message = texts.getLocalisationForKey("RAZIV_DEVICE_LIMIT_REACHED_ERROR", std::nullopt);
          break;
        case 211:
          message = format(texts.getLocalisationForKey(
                               "RAZIV_AUTH_FAILED_DEVICE_ALREADY_CONNECTED_TO_DIFFERENT_SUBSCRIBER", std::nullopt),
                           KLServerResponse::deviceUid());
          break;
        case 64:
        case 53:
          message = texts.getLocalisationForKey("RAZIV_PIN_VALIDATION_FAILED", std::nullopt);
          break;
        default:
          message = texts.getLocalisationForKey("RAZIV_GENERAL_ERROR", std::nullopt);
          break;
      }
      setAuthenticationError(KLError::errorWithDescription(message, 10000));
      return false;
    }
    if (json) {
      const Any& errors = (*json)["errors"];
      // Only the first error is looked at. {"errors":[{"errorCode":8}]} becomes 20009, the
      // wrong-PIN error; another code, or JSON without errors, falls through to 20010.
      if (const Array* list = errors.getArray(); list && !list->empty() && (*list)[0].isDictionary() &&
                                                 (*list)[0]["errorCode"].intValue() == 8) {
        KLLog(0, "User entered invalid pin!");
        setAuthenticationError(KLError::errorWithCode(20009));
        return false;
      }
    }
    setAuthenticationError(KLError::errorWithCode(20010));
    KLLog(3, "Error while requesting oauth request token (could be invalid response json)! Response: %@",
          KLNetworking::redactedForLog(text));
    return false;
  }

  // A failed ticket (status 400 to 429). A body that is not text cannot
  // carry the middleware's error either; it is still a failure, never a
  // sign-in without a profile.
  if (!isValidUtf8(*body)) {
    setAuthenticationError(KLError::errorWithCode(20010));
    return false;
  }
  if (ErrorPtr bodyError = p_errorFromResponse(text)) setAuthenticationError(bodyError);
  return false;
}

bool KLUserManager::fetchAccessToken() {
  KLOAuthTokenPtr requestToken;
  {
    std::lock_guard lock(signInMutex_);
    // The shared pointer is copied so that the lock is not held during the request below.
    requestToken = lastRequestToken_;
  }
  std::optional<KLOAuthServiceTicket> ticket;
  ErrorPtr failure;
  auto body = KLRestAPIManager::sharedInstance().requestUserOAuthAccessWithToken(requestToken, &ticket, &failure);
  if (body && ticket && ticket->succeeded) {
    // The request token has been exchanged: the middleware will not take it
    // again, so the next sign-in must ask for a new one.
    KLRestAPIManager::sharedInstance().resetOAuthToken();
    const auto answer = KLOAuthAccessAnswer::fromResponseBody(textOf(*body));
    const Any& regionId = answer.regionId;
    const Any& userId = answer.userId;
    const KLOAuthTokenPtr& accessToken = answer.accessToken;
    // All three parts are needed: user id and region name the profile to fetch, and the token
    // signs that request. With one missing there is nothing to activate.
    if (!regionId.isNull() && !userId.isNull() && accessToken) return fetchUserById(userId, regionId, accessToken);
    KLLog(3, "Could not parse userId, regionId and accessToken!");
    return false;
  }
  if (body) {
    std::string text = textOf(*body);
    // The address carries the verifier (the PIN typed): never logged whole.
    std::string url = ticket && ticket->response
                          ? KLNetworking::redactedForLog(ticket->response->url().absoluteString())
                          : std::string();
    KLLog(3, "Error while requesting oauth access token for %@, response body: %@", url,
          KLNetworking::redactedForLog(text));
    ErrorPtr bodyError = p_errorFromResponse(text);
    // The middleware's own error is preferred because it names the cause; 20010 stands in when the
    // body holds none.
    setAuthenticationError(bodyError ? bodyError : KLError::errorWithCode(20010));
    return false;
  }
  if (failure) {
    KLLog(3, "Error while fetching access token! Error: %@", failure->localizedDescription());
    // Only the code is carried over. The error is built anew through KLError, so the user gets the
    // app's text for that code.
    setAuthenticationError(KLError::errorWithCode(failure->code()));
  } else {
    KLLog(3, "Error while fetching access token!");
    setAuthenticationError(KLError::errorWithCode(20010));
  }
  return false;
}

bool KLUserManager::fetchUserById(const Any& userId, const Any& regionId, const KLOAuthTokenPtr& accessToken) {
  platform::base::Clock::current()->sleep(1.0);
  auto user = KLRestAPIManager::sharedInstance().requestUserById(userId, regionId, accessToken);
  if (user && !user->getAccessToken()) {
    // The keychain could not keep the token, so nothing could be asked as
    // this profile: on a full disk a retry fails alike, and the user is told why.
    const ErrorPtr unsaved = user->tokenWriteError();
    KLLog(3, "The access token could not be kept: %@", unsaved ? unsaved->localizedDescription() : std::string());
    // Domain and code are tested together, since codes are unique only within their domain and the
    // same number elsewhere means something else.
    if (unsaved && unsaved->domain() == platform::base::kCocoaErrorDomain &&
        unsaved->code() == platform::base::kFileWriteOutOfSpaceError) {
      setAuthenticationError(KLError::errorWithDescription(
          KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_LOGIN_ERROR_NO_SPACE", std::nullopt), 10000));
      return false;
    }
  }
  // Sign-in counts as done only when activation has succeeded too, including its configuration and
  // localisation updates. A missing profile and a failed activation both end as 20010.
  if (user && activateUser(user)) return true;
  setAuthenticationError(KLError::errorWithCode(20010));
  return false;
}

// Reads the first entry of "errors": {"errors":[{"errorCode":8,"errorMessage":"x"}]} gives an
// error with code 8 and text "x". A body that is not JSON, or that has no or an empty "errors"
// list, gives nullptr, so callers need their own fallback.
ErrorPtr KLUserManager::p_errorFromResponse(const std::string& body) {
  ErrorPtr parseError;
  auto json = platform::foundation::JSONSerialization::parse(body, &parseError);
  if (!json) {
    platform::base::SystemLog::write(platform::base::format(
        "Failed to parse response body for error. Error: %@", parseError ? parseError->localizedDescription() : std::string()));
    return nullptr;
  }
  const Array* errors = (*json)["errors"].getArray();
  if (!errors || errors->empty()) return nullptr;
  const Any& first = (*errors)[0];
  return KLError::errorWithDescription(first["errorMessage"].stringValue(), first["errorCode"].intValue());
}

// ---- PINs and parental lock ----

bool KLUserManager::validatePin(const std::string& pin, KLPinType pinType, ErrorPtr* error) {
  auto current = getCurrentUser();
  if (!current) {
    handOut(error, noActiveUserError());
    return false;
  }
  return validatePin(pin, pinType, current->id(), error);
}

bool KLUserManager::validatePin(const std::string& pin, KLPinType pinType, const Any& userId, ErrorPtr* error) {
  ErrorPtr failure;
  auto user = storedUser(userId);
  // The request is signed with the token of the profile being checked, not of the active one,
  // because loginUserById() checks a PIN before that profile is active. Without a token no request
  // is made and the answer is 20013.
  KLOAuthTokenPtr token = user ? user->getAccessToken() : nullptr;
  if (!token) {
    failure = KLError::errorWithCode(20013);
  } else if (KLRestAPIManager::sharedInstance().requestPinValidation(
                 pin, KLUser::stringForPinType(pinType).value_or(""), userId.stringValue(), token, &failure)) {
    return true;
  } else if (!failure) {
    // Only the middleware's refusal says the PIN is wrong; a request that
    // got no answer keeps its own error.
    failure = KLError::errorWithCode(20009);
  }
  KLLog(3, "%@", failure->localizedDescription());
  handOut(error, failure);
  return false;
}

bool KLUserManager::isPinRefusal(const ErrorPtr& error) {
  if (!error) return true;
  // The same numbers may occur in other domains, so an error from elsewhere, such as a network
  // failure, is never taken as a refusal. No error at all counts as one.
  if (error->domain() != kKLErrorDomain) return false;
  return error->code() == 20009 || error->code() == 20011 || error->code() == 20013;
}

bool KLUserManager::setPin(const std::string& pin, KLPinType pinType, ErrorPtr* error) {
  if (!getCurrentUser()) {
    handOut(error, noActiveUserError());
    return false;
  }
  auto& config = KLConfigurationManager::sharedInstance();
  auto length = static_cast<std::int64_t>(pin.size());
  // Both limits are allowed lengths. If they were 4 and 6, PINs of 4 and 6 digits would pass,
  // while 3 or 7 digits would give 20014 without a request.
  if (length < config.MIN_PIN_SIZE() || length > config.MAX_PIN_SIZE()) {
    ErrorPtr failure = KLError::errorWithCode(20014);
    KLLog(3, "%@", failure->localizedDescription());
    handOut(error, failure);
    return false;
  }
  if (!KLRestAPIManager::sharedInstance().requestSetPin(pin, pinType)) {
    KLLog(3, "Could not change pin!");
    return false;
  }
  return true;
}

void KLUserManager::setParentalControlTimer() {
  auto user = getCurrentUser();
  if (!user) return;
  // The configured duration is in minutes and the timer takes seconds: 30 becomes 1800.0.
  const double seconds = static_cast<double>(KLConfigurationManager::sharedInstance().PARENTAL_UNLOCK_DURATION()) * 60.0;
  // A weak pointer, so a pending timer does not keep a removed or replaced profile alive. The id
  // is captured beside it to find the record that is stored when the time comes.
  std::weak_ptr<KLUser> opened = user;
  Any userId = user->id();
  std::lock_guard lock(timerMutex_);
  // A new unlock restarts the full time: the earlier closing is dropped.
  if (parentalTimer_) parentalTimer_->invalidate();
  parentalTimer_ = platform::dispatch::Timer::scheduled(seconds, false, [this, opened, userId](platform::dispatch::Timer& timer) {
    {
      std::lock_guard lock(timerMutex_);
      // The field is cleared only if it still holds this timer. If a new unlock has replaced it
      // while this handler was starting, the newer timer must stay. The block ends before the
      // profiles are touched, so timerMutex_ is not held for that.
      if (parentalTimer_.get() == &timer) parentalTimer_.reset();
    }
    // Close the lock of the profile it was opened for, also when the store
    // has since replaced that record by a refetched one.
    auto record = opened.lock();
    if (record) record->resetParentalLock();
    auto stored = storedUser(userId);
    // When the record was not replaced, both pointers are the same object and its lock has been
    // closed already.
    if (stored && stored != record) stored->resetParentalLock();
  });
}

void KLUserManager::resetParentalLock() {
  // A pending closing stays: it closes the lock once more when its time comes.
  if (auto user = getCurrentUser()) user->resetParentalLock();
}

std::optional<Array> KLUserManager::getParentalHiddenChannelsForUserId(const Any& userId, ErrorPtr* error) {
  if (!getCurrentUser()) {
    handOut(error, noActiveUserError());
    return std::nullopt;
  }
  Any list = KLRestAPIManager::sharedInstance().requestUserParentalHiddenChannelsForUserId(userId);
  // An empty array is a valid answer, a profile with no hidden channels. Only a result that is not
  // an array counts as a failed fetch and gives nullopt.
  if (const Array* channels = list.getArray()) return *channels;
  KLLog(3, "Could not fetch parental hidden channels for userId %@!", userId);
  return std::nullopt;
}

bool KLUserManager::saveParentalHiddenChannels(const Array& channels, const Any& userId, ErrorPtr* error) {
  if (!getCurrentUser()) {
    handOut(error, noActiveUserError());
    return false;
  }
  if (!KLRestAPIManager::sharedInstance().requestSetUserParentalHiddenChannels(channels, userId)) {
    KLLog(3, "Could not set parental hidden channels for userId %@!", userId);
    // Reported, so a settings screen never believes a change was kept.
    handOut(error, KLError::errorWithDescription(
                       format("Could not set parental hidden channels for userId %@!", userId), 10000));
    return false;
  }
  return true;
}

std::function<void(const Any& ageRating)>& KLUserManager::activeAgeRatingSaved() {
  // Made on the first call, so it can be set through the returned reference even while other
  // statics are being initialised. It is empty until then, which is why saveUserInfo() tests it
  // before calling.
  static std::function<void(const Any&)> listener;
  return listener;
}

namespace {
// The ground (caches, the user's storage, localisation) asks who is signed
// in through these answers.
const bool kUserManagerAnswersUpstream = [] {
  // Runs while the program's statics are initialised and only installs the functions. The manager
  // itself is made when one of them is first called, so loading the program reads no storage here.
  // Without an active profile the id is null and the language is nullopt.
  auto& answers = KLUpstream::installed();
  answers.currentUserId = [] {
    auto user = KLUserManager::sharedInstance().getCurrentUser();
    return user ? user->id() : Any();
  };
  answers.currentUserLanguage = []() -> std::optional<std::string> {
    auto user = KLUserManager::sharedInstance().getCurrentUser();
    return user ? user->languageIsoCode() : std::nullopt;
  };
  answers.region = [] { return KLUserManager::sharedInstance().getRegion(); };
  return true;
}();
}  // namespace

}  // namespace lumidor
