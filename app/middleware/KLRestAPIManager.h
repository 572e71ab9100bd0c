#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform::net {
class NetworkReachability;
}
namespace platform::ui {
class Image;
}

namespace lumidor {

class KLAvatar;
class KLCacheManager;
class KLMediaResource;
class KLOAuthToken;
class KLServerResponse;
class KLStatisticsEvent;
class KLUser;
class KLUserManager;
class UserDevice;

// How a paged list is fetched (see KLRestAPIManager::fetchPages). The loop
// always ends: when no answer comes back, when a page does not parse, when
// a page names as its next page the link the previous page named, and
// after maxPages pages. Pages fetched so far are kept by the caller.
struct KLPageLoopOptions {
  // Stop when the request object holds an error after a page.
  bool stopOnRequestError = false;
  // Stop when the answer is the middleware's error object.
  bool stopOnErrorAnswer = false;
  // Stop when the status is above this (0: never), e.g. 304.
  long stopAboveStatus = 0;
  // Written with the request object's httpStatusCode after every page.
  long* httpStatus = nullptr;
  std::size_t maxPages = 1000;
};

// One operation per middleware request kind. Each makes a request object,
// has KLNetworking perform it (blocking the calling thread, which must not
// be the main thread) and hands back the parsed result. The manager also
// guards operations that need a signed-in profile, watches reachability
// for the start-up flow, keeps the cached answer of the OAuth request-token
// step and offers the stale-cache rule that data managers apply.
//
// The shared instance serves the app; initWithUserManager makes further,
// independent instances (no reachability monitor, no cached request token).
// No per-request state is kept in fields; the few fields there are have a
// lock.
class KLRestAPIManager {
 public:
  using Any = platform::base::Any;
  using Dictionary = platform::base::Dictionary;
  using ErrorPtr = platform::base::ErrorPtr;

  // Posted (object: the manager) on every change of internetActive, on the
  // thread that changed it; user info "new" holds the new value.
  static constexpr const char* kInternetActiveDidChangeNotification = "KLRestAPIManagerInternetActiveDidChange";

  static KLRestAPIManager& sharedInstance();
  static std::shared_ptr<KLRestAPIManager> initWithUserManager(KLUserManager& userManager);
  ~KLRestAPIManager();
  KLRestAPIManager(const KLRestAPIManager&) = delete;
  KLRestAPIManager& operator=(const KLRestAPIManager&) = delete;

  KLUserManager& userManager() const { return *userManager_; }

  // ---- Reachability ----

  // Listens for kNetworkReachabilityChangedNotification, starts the
  // monitor and runs checkNetworkStatus once at once.
  void startNetworkAvailabilityNotifier();
  // Follows the monitor's current status: 0 sets internetActive false, 1
  // and 2 set it true (each logged); any other status changes nothing.
  void checkNetworkStatus(const platform::foundation::Notification& notification);
  bool internetActive() const;
  void setInternetActive(bool internetActive);
  // Key-value observing of internetActive: `callback` runs with the new
  // value on every change, on the thread that made it, until removed (a
  // removal is a barrier, as the notification centre's).
  platform::foundation::NotificationToken addInternetActiveObserver(const void* observer,
                                                                    std::function<void(bool)> callback);
  void removeInternetActiveObserver(const void* observer);
  // The monitor once the notifier was started; nullptr before.
  platform::net::NetworkReachability* internetReachable() const;

  // ---- Session, caches, OAuth ----

  // True when the user manager has a current user; otherwise logs at error
  // level that an API call was tried without a session.
  bool checkIfValidSession() const;
  // True for 408, 500 and 503.
  static bool useStaleCacheData(long httpStatus);
  // The data managers' common fetch with the stale-cache rule: a fresh
  // cached entry (key, typeSelector) is answered at once; otherwise `fetch`
  // runs with a status out-parameter; 200 or 304 store its answer and
  // answer it; otherwise an expired entry is extended (half lifetime) and
  // answered when useStaleCacheData allows the status; otherwise
  // `failureLog` is logged at level 3, `failureError` handed out (default:
  // 10000 "Server difficulties! We don't have cached data.") and Null
  // answered. `httpStatus`, when given, receives the fetch's status.
  static Any fetchWithStaleCacheRule(KLCacheManager& cache, std::string_view key, std::string_view typeSelector,
                                     const std::function<Any(long* httpStatus)>& fetch, ErrorPtr* error,
                                     const std::string& failureLog = kStaleCacheFailureText,
                                     ErrorPtr failureError = nullptr, long* httpStatus = nullptr);
  static constexpr const char* kStaleCacheFailureText = "Server difficulties! We don't have cached data.";

  // Forgets the cached answer of the request-token step (logout).
  void resetOAuthToken();

  // ---- Shapes of operations ----

  // Performs the request and fills the out-parameters of the operation
  // shapes: `httpStatus` gets the request object's httpStatusCode right
  // after the request (0 when no HTTP answer arrived); when no answer came
  // back, `error` gets the request object's error. Answers the executor's answer.
  static Any performRequest(KLServerResponse& request, long* httpStatus = nullptr, ErrorPtr* error = nullptr);

  // The paged-list loop over one request object: perform, hand the answer
  // to `parsePage` (which parses the page, adds its items to the caller's
  // accumulator, answers whether the page parsed and sets the more-pages
  // flag), advance the page counter with `advancePage`, repeat while the
  // flag holds. Answers the number of requests sent.
  static std::size_t fetchPages(KLServerResponse& request,
                                const std::function<bool(const Any& answer, bool* fetchNextPage)>& parsePage,
                                const std::function<void()>& advancePage, const KLPageLoopOptions& options = {});

  // ---- Operations ----

  // The middleware's configuration answer (a flat dictionary of
  // configuration keys), or nothing. Session-guarded.
  std::optional<Dictionary> requestConfiguration();
  // The theme package of the active region, unsigned, not session-guarded.
  // One of the blocks runs later on the main queue: `success` with the body
  // and the status (200 or 304), `failure` with error 10009 otherwise.
  void requestThemePackageWithSuccess(std::function<void(const std::optional<Any::Data>& data, const Any& status)> success,
                                      std::function<void(ErrorPtr error)> failure);
  // The image at a full URL, or nullptr. Session-guarded.
  std::shared_ptr<platform::ui::Image> requestImageForUrl(const std::string& imageUrl);
  // The middleware's signing answer for a media resource ("url",
  // "expiresAt"), or nothing. Session-guarded.
  std::optional<Any> requestTokenizationMediaResource(const std::shared_ptr<KLMediaResource>& mediaResource);
  // Sends the events in the background; the caller learns nothing of the
  // outcome. Session-guarded.
  void postStatistics(const std::vector<std::shared_ptr<KLStatisticsEvent>>& statisticsEvents);
  // Always nothing, at once; no request is made.
  std::optional<Dictionary> requestLocalizationDataForLanguage(const std::string& language);
  // Always true, at once; no request is made.
  bool requestRegionValidation();

  // ===== Users and devices =====
  // Declared here by the user and device requests; defined in
  // KLRestAPIManager+Users.cpp. Session-guarded operations send nothing and
  // answer nothing (or false) without an active profile; status
  // out-parameters are written only when the request was sent.

  // One profile, signed with the given token (not session-guarded).
  std::shared_ptr<KLUser> requestUserById(const platform::base::Any& userId, const platform::base::Any& regionId,
                                          std::shared_ptr<KLOAuthToken> accessToken);
  // The subscriber's profiles; nullopt when the answer did not parse.
  std::optional<std::vector<std::shared_ptr<KLUser>>> requestUsersList(long* httpStatus);
  // `forPinType` is the type's text ("system", "parental"), `userId` the
  // profile id as text; signed with the profile's own token.
  bool requestPinValidation(const std::string& pin, const std::string& forPinType, const std::string& userId,
                            std::shared_ptr<KLOAuthToken> accessToken);
  std::shared_ptr<KLUser> requestAddNewUser(const std::string& userName);
  // True when the executor gave back any answer.
  bool requestDeleteUserById(const platform::base::Any& userId);
  bool requestSaveUserInfo(const std::shared_ptr<KLUser>& userInfo);
  // `pinType` is a KLPinType.
  bool requestSetPin(const std::string& pin, std::uint64_t pinType);
  // Not session-guarded.
  std::optional<std::vector<std::shared_ptr<KLAvatar>>> requestUserAvatars();
  bool requestSetUserParentalHiddenChannels(const platform::base::Array& channels,
                                            const platform::base::Any& forUserId);
  // The answer's `list` as it is; Null when there is none.
  platform::base::Any requestUserParentalHiddenChannelsForUserId(const platform::base::Any& userId);
  std::optional<std::vector<std::shared_ptr<UserDevice>>> requestDeviceList(long* httpStatus);
  // True when the middleware answered 204.
  bool requestDeleteDeviceById(const platform::base::Any& deviceId);
  // Not session-guarded. The request runs on the global queue and the
  // callback, when given, gets the result there, exactly once; without a
  // device id nothing is sent and the callback gets false.
  void requestUpdateDevice(const platform::base::Any& deviceId, const std::string& withName,
                           std::function<void(bool)> callback);
  // ===== End of users and devices =====

 private:
  explicit KLRestAPIManager(KLUserManager& userManager);

  KLUserManager* userManager_;
  mutable std::mutex mutex_;
  bool internetActive_ = false;
  platform::net::NetworkReachability* internetReachable_ = nullptr;
  platform::foundation::NotificationToken reachabilityToken_;
};

}  // namespace lumidor
