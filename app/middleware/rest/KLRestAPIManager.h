#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/foundation/NotificationCenter.h"

namespace platform::net {
class NetworkReachability;
}
namespace platform::ui {
class Image;
}

namespace lumidor {

class KLActiveSubscriptionsResponse;
class KLDeleteFavoriteProductResponse;
class KLFavoriteProductsResponse;
class KLPurchasedProductsResponse;
class KLStoreCategoriesResponse;
class KLStoreCategory;
class KLStoreProductsResponse;
class KLSubscriptionsResponse;
class KLSystemProductRecommendationsResponse;
class KLUserFavouriteContentResponse;
class KLAvatar;
class KLChannelCategoriesResponse;
class KLChannelsResponse;
class KLChannelTimeshiftInfo;
class KLMosaicDataInfo;
class KLUserChannelCategoryInfo;
class KLUserChannelInfo;
class KLCacheManager;
class KLContentInfoResponse;
class KLContentMediaResponse;
class KLMovieInfo;
class KLMoviesResponse;
class KLMediaResource;
class KLMessagingClientMode;
class KLOAuthToken;
struct KLOAuthServiceTicket;
class KLProgram;
class KLSearchResult;
class KLServerResponse;
class KLStatisticsEvent;
class KLUser;
class KLUserManager;
class KLUserOAuthTokenResponse;
class UserDevice;
class KLBookmark;
class KLQuota;
class KLRecordingInfo;
class KLUserReminder;
class KLUserSeriesRecordingsResponse;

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
  // Set to true when a page got no answer or could not be parsed, which
  // ends the loop before the last page.
  bool* cutShort = nullptr;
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
  // runs with a status out-parameter; 200 (and 304 unless
  // `acceptsNotModified` is false: lists whose 304 is no answer) store its
  // answer and answer it; otherwise an expired entry is extended (half lifetime) and
  // answered when useStaleCacheData allows the status; otherwise
  // `failureLog` is logged at level 3, `failureError` handed out (default:
  // 10000 "Server difficulties! We don't have cached data.") and Null
  // answered. `httpStatus`, when given, receives the fetch's status.
  static Any fetchWithStaleCacheRule(KLCacheManager& cache, std::string_view key, std::string_view typeSelector,
                                     const std::function<Any(long* httpStatus)>& fetch, ErrorPtr* error,
                                     const std::string& failureLog = kStaleCacheFailureText,
                                     ErrorPtr failureError = nullptr, long* httpStatus = nullptr,
                                     bool acceptsNotModified = true);
  static constexpr const char* kStaleCacheFailureText = "Server difficulties! We don't have cached data.";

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
  // The same; `completion`, when given, runs once on the global queue with
  // whether the middleware took the events (a 2xx answer). Without a
  // profile, without parameters, without an answer or with an error status
  // it gets false, so the caller can keep the events for a later upload.
  void postStatistics(const std::vector<std::shared_ptr<KLStatisticsEvent>>& statisticsEvents,
                      std::function<void(bool delivered)> completion);
  // Always nothing, at once; no request is made.
  std::optional<Dictionary> requestLocalizationDataForLanguage(const std::string& language);
  // Always true, at once; no request is made.
  bool requestRegionValidation();

  // ===== OAuth PIN sign-in =====
  // Defined in KLRestAPIManager+OAuth.cpp. Blocking, not session-guarded
  // (nobody is signed in yet). Each instance keeps its own request-token
  // cache; only the shared instance's sign-in fills it.

  // The raw request-token answer: the cached one while it is valid (no
  // request sent), else the middleware's, which is then cached. Nothing on
  // a failure; the request's error is handed out when there is one.
  std::optional<Any::Data> requestUserOAuthTokenReturningTicket(std::optional<KLOAuthServiceTicket>* ticket,
                                                                ErrorPtr* withError);
  // Keeps the answer for its token_ttl seconds; an answer without one is
  // not kept (logged).
  void cacheOauthTokenResponse(const std::shared_ptr<KLUserOAuthTokenResponse>& response, const Any::Data& data);
  // The cache entry: "response" (the request object), "data" (bytes),
  // "expiresAt" (seconds since 1970), "middleware" (the address it came
  // from); nothing when empty, expired or of another middleware address.
  std::optional<Dictionary> validOauthTokenResponse() const;
  // The cache entry as kept, also when it has expired.
  std::optional<Dictionary> oauthTokenResponseData() const;
  // Forgets the cached answer of the request-token step (logout, and once
  // the token has been exchanged).
  void resetOAuthToken();
  // The raw authorisation answer for the request token and the PIN;
  // nothing (and no ticket) when there was no answer.
  std::optional<Any::Data> requestUserOAuthVerifierWithTokenKey(const std::string& tokenKey, const std::string& pin,
                                                                ErrorPtr* error,
                                                                std::optional<KLOAuthServiceTicket>* ticket);
  // The raw access-token answer for the request token; the request's error
  // is handed out when there is one.
  std::optional<Any::Data> requestUserOAuthAccessWithToken(const std::shared_ptr<KLOAuthToken>& token,
                                                           std::optional<KLOAuthServiceTicket>* ticket,
                                                           ErrorPtr* error);
  // ===== End of OAuth PIN sign-in =====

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
  // profile id as text; signed with the profile's own token. False with
  // `error` untouched when the middleware refused the PIN; false with the
  // request's error when it gave no answer (the connection failed, it timed
  // out, a server error): that says nothing about the PIN.
  bool requestPinValidation(const std::string& pin, const std::string& forPinType, const std::string& userId,
                            std::shared_ptr<KLOAuthToken> accessToken, ErrorPtr* error = nullptr);
  std::shared_ptr<KLUser> requestAddNewUser(const std::string& userName);
  // True when the executor gave back any answer.
  bool requestDeleteUserById(const platform::base::Any& userId);
  // The error, when asked for, says in the user's words why the profile was
  // not saved (a time-out, no connection, or the general error).
  bool requestSaveUserInfo(const std::shared_ptr<KLUser>& userInfo, ErrorPtr* error = nullptr);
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

  // ===== Messaging =====
  // Defined in KLRestAPIManager+Messaging.cpp.

  // The middleware's messaging modes in answer order (elements that do not
  // map left out); nothing when no answer came or it did not parse. Not
  // session-guarded.
  std::optional<std::vector<std::shared_ptr<KLMessagingClientMode>>> requestMessagingClientModes();
  // ===== End of messaging =====

  // ===== Channels =====
  // Defined in KLRestAPIManager+Channels.cpp. Nothing here caches. Paged
  // lists stop, keeping what they gathered, when no answer comes back, the
  // request object holds an error, the answer is an error object, a page
  // does not parse, or the fetchPages bounds are reached.

  // The region's channels over every page; the caller reads channels(),
  // error() and httpStatusCode() of the answered request object. channels()
  // stays nullopt unless at least one channel arrived.
  std::shared_ptr<KLChannelsResponse> requestChannels();
  // The profile's channel settings over every page, or nullopt when none
  // arrived; `httpStatus` gets each page's status.
  std::optional<std::map<std::int64_t, std::shared_ptr<KLUserChannelInfo>>> requestUserChannels(long* httpStatus);
  // The request object; categories() is set to the parse result (nullopt
  // when the parse failed) once an answer arrived.
  std::shared_ptr<KLChannelCategoriesResponse> requestChannelCategoriesList();
  std::optional<std::map<std::int64_t, std::shared_ptr<KLUserChannelCategoryInfo>>> requestUserChannelCategories(long* httpStatus);
  std::optional<std::map<std::int64_t, std::shared_ptr<KLMosaicDataInfo>>> requestMosaicChannels(long* httpStatus);
  // `category` is the category's id. Session-guarded: false, and nothing
  // sent, without an active profile.
  bool requestSaveUserChannelCategory(const platform::base::Any& category,
                                      const platform::base::Array& withSortedChannelIds);
  // The answer as it is, or Null. Session-guarded: Null, nothing sent and
  // `httpStatus` untouched without an active profile.
  platform::base::Any requestUserChannelsTopWatchedList(long* httpStatus);
  // Channel id → time-shift limit over every page, or nullopt when none arrived.
  std::optional<std::map<std::int64_t, std::shared_ptr<KLChannelTimeshiftInfo>>> requestChannelTimeshiftInfo();
  // ===== End of channels =====

  // ===== Guide =====
  // Defined in KLRestAPIManager+Guide.cpp. Not session-guarded; nothing is
  // read from a cache.

  // The programmes of the local day of `epgDate`, for one channel or (Null)
  // every channel of the region: an empty list when the answer is unusable,
  // nullopt when no answer arrived. `httpStatus` is written after the request.
  // `ignoringLocalCache` sends it past the app's HTTP cache. `error`, when
  // given, says why nothing usable came: the request's failure, or an
  // answer that is no guide (10003), never an empty day.
  std::optional<std::vector<std::shared_ptr<KLProgram>>> requestEpgForDate(platform::base::Date epgDate,
                                                                           const platform::base::Any& andChannelId,
                                                                           long* httpStatus,
                                                                           bool ignoringLocalCache = false,
                                                                           platform::base::ErrorPtr* error = nullptr);
  // The same for every channel of the region, as one list shared with the
  // parsed day kept for the answer's bytes (a day served again is not
  // copied out for each caller): null when no answer arrived.
  std::shared_ptr<const std::vector<std::shared_ptr<KLProgram>>> requestEpgDayForDate(
      platform::base::Date epgDate, long* httpStatus, bool ignoringLocalCache = false,
      platform::base::ErrorPtr* error = nullptr);
  // One programme (also cached under EPG_PROGRAMS), or nullptr.
  std::shared_ptr<KLProgram> requestProgramById(const platform::base::Any& programId);
  // The ids of the recommended programmes starting before the end of today
  // (UTC), or nullopt. `httpStatus` is written after the request.
  std::optional<platform::base::Array> requestTVRecomendations(long* httpStatus);
  // ===== End of guide =====

  // ===== Services =====
  // Defined in KLRestAPIManager+Services.cpp.

  // Sends a command word ("live-channel-change", "vod-movie-playout",
  // "recording-playout") with its arguments to the set-top box of
  // `deviceUid`. True when the box accepted it; false without a session
  // (nothing sent), without an answer or for any other answer.
  bool requestFlingContentWithCommand(const std::string& command, const std::vector<std::string>& arguments,
                                      const std::string& deviceUid);
  // The catalogue search (not session-guarded): `type` a search type word
  // ("PROGRAM", "MOVIE", "INFO") or "" for all, `andCriterias` criteria
  // words ("NAME", "DESCRIPTION", "GENRE", "CAST"). The hits, or nothing
  // when no answer came or it did not parse. Fills the memory cache (see
  // KLSearchResponse).
  std::optional<std::vector<std::shared_ptr<KLSearchResult>>> requestSearchResultsForQuery(
      const std::string& query, const std::string& type, const std::vector<std::string>& andCriterias);
  // ===== End of services =====

  // ===== Recordings, reminders and bookmarks =====
  // Defined in KLRestAPIManager+Recordings.cpp. Every operation is
  // session-guarded: without an active profile nothing is sent, nothing
  // (or false) is answered and no out-parameter is written. None caches,
  // except that recording records parsed from a recording list, a series
  // list or an adoption are stored in the memory cache (type RECORDINGS,
  // key "<region>-<recording id>"). An answer carrying the middleware's
  // error object is never a success. Paged lists end as fetchPages ends
  // them, keeping what they gathered.

  // Recording id → Any::object<KLRecordingInfo> of the programme's first
  // page, or nothing (no answer, or one that does not parse).
  std::optional<Dictionary> requestTimeshiftRecordingForChannelId(const Any& channelId, const Any& andProgramId);
  // The recording of the first id of the answer's list, read back from the
  // memory cache; nullptr without an answer or with an empty list.
  std::shared_ptr<KLRecordingInfo> requestRecordingWithUid(const std::string& recordingUid);
  // The ids of the user's recordings over every page (empty when the first
  // request got no answer).
  std::vector<std::string> requestUserRecordings();
  // The same list, and whether it is whole: `error` is set (10007 without a
  // valid sign-in, else the failed page's error, 10009 when it recorded
  // none) when a page got no answer or did not parse; the ids gathered
  // before it are kept.
  // requestUserRecordings has no way to say so; a caller that must tell an
  // empty list from a failure asks here.
  std::vector<std::string> requestUserRecordingsWithError(ErrorPtr* error);
  std::shared_ptr<KLQuota> requestRecordingsQuotaInfo();
  // `forType` 1 (programme, content id = programme id) or 2 (instant,
  // content id = channel id). The new recording's id, or nothing; `error`
  // gets the request's error when no answer came or it was invalid.
  std::optional<std::string> requestStartRecordingForType(std::uint64_t forType, const Any& andContentId,
                                                          ErrorPtr* error);
  // True on a valid answer; false without one (error untouched) or on an
  // invalid one (error = the request's error).
  bool requestDeleteRecording(const std::string& recordingId, ErrorPtr* error);
  // True when the middleware took the stop (a valid answer).
  bool requestStopRecording(const std::string& recordingId);
  // Both given asks for that series on that channel, otherwise for all.
  // Always the request object, also unsent without a profile; its series()
  // holds the gathered map when every page arrived without an error.
  std::shared_ptr<KLUserSeriesRecordingsResponse> requestUserSeries(const std::optional<std::string>& seriesUid,
                                                                    const Any& andChannelId);
  // The new series uid, or nothing; `error` gets the request's error on an
  // invalid answer.
  std::optional<std::string> requestStartSeriesRecording(const Any& programId, const Any& andChannelId,
                                                         ErrorPtr* error);
  // True when the middleware cancelled it (a valid answer); otherwise
  // false with the request's error.
  bool requestDeleteSeriesRecording(const std::string& seriesUid, const Any& andChannelId, ErrorPtr* error);
  // The adopted recording, or nullptr; `error` gets the request's error on
  // an invalid answer.
  std::shared_ptr<KLRecordingInfo> requestAdoptSeriesEpisode(const std::string& recordingId, ErrorPtr* error);

  // Programme id (as text) → Any::object<KLUserReminder>, or nothing (no
  // answer, or an invalid one); `httpStatus` is written right after the
  // request, answer or not.
  std::optional<Dictionary> requestReminders(long* httpStatus);
  // True when the middleware set it; otherwise false with the request's
  // error.
  bool requestSetUserReminder(const Any& programId, const Any& andOffset, ErrorPtr* error);
  // True when the middleware removed it; otherwise false with the
  // request's error.
  bool requestDeleteUserReminder(const Any& programId, ErrorPtr* error);
  // The bookmarks of all pages (empty when the first page failed), numbered
  // without repeats; `httpStatus` is written after every page. Stops after a
  // status above 304.
  std::vector<std::shared_ptr<KLBookmark>> requestUserBookmarks(long* httpStatus);
  // The content uid when the middleware took the bookmark, else nothing.
  std::optional<std::string> requestSetUserBookmark(std::uint64_t bookmarkType, const std::string& andContentUid,
                                                    const Any& andOffset, const std::string& deviceUid,
                                                    const std::optional<std::string>& subtitleLang,
                                                    const std::optional<std::string>& audioLang);
  // True when the middleware removed it.
  bool requestDeleteUserBookmarkForUid(const std::string& uid, const Any& offset, std::uint64_t type,
                                       const std::string& deviceUid);
  // ===== End of recordings, reminders and bookmarks =====

  // ===== Films and content =====
  // Defined in KLRestAPIManager+Films.cpp. All run synchronously on the
  // calling thread; nothing here caches.

  // Content infos in an order (KLContentInfoResponse::OrderType), one page;
  // page and page size may be Null. The request object (its
  // contentInfoItems, error, httpStatusCode); nullptr only without a
  // session. A request that got no answer carries the failure as its error
  // and no list; a parse failure leaves the parser's error (possibly none).
  std::shared_ptr<KLContentInfoResponse> requestContentInfoWithOrderType(std::uint64_t orderType,
                                                                         const platform::base::Array& subscriptionIds,
                                                                         const platform::base::Any& page,
                                                                         const platform::base::Any& pageSize);
  // Content infos by ids, within the given subscriptions; as above.
  std::shared_ptr<KLContentInfoResponse> requestContentInfoWithContentInfoIds(
      const std::vector<std::string>& contentInfoIds, const platform::base::Array& forSubscriptionIds);
  // The content media of a content info, or of content media ids; as above
  // with contentMediaItems.
  std::shared_ptr<KLContentMediaResponse> requestContentMediaForContentInfoId(const std::string& contentInfoId);
  std::shared_ptr<KLContentMediaResponse> requestContentMediaForPurchaseItemIds(
      const std::vector<std::string>& purchaseItemIds);
  // One page of films of a film category. Not session-guarded; the request
  // comes back in every case (its movies, totalMoviesCount, httpStatusCode,
  // error).
  std::shared_ptr<KLMoviesResponse> requestMoviesForCategory(const platform::base::Any& categoryId,
                                                             std::int64_t page);
  // One film info, or nullptr. Not session-guarded; `httpStatusCode` is
  // written in every case (0 when no HTTP answer came).
  std::shared_ptr<KLMovieInfo> requestMovieInfoForId(const platform::base::Any& movieId, long& httpStatusCode);
  // Marks or unmarks a favourite film. False without a session (error left
  // untouched) or on failure (the parser's error).
  bool requestSetUserFavoriteMovie(const platform::base::Any& movieId, ErrorPtr* error);
  bool requestDeleteUserFavoriteMovie(const platform::base::Any& movieId, ErrorPtr* error);
  // ===== End of films and content =====

  // ===== Store =====
  // Defined in KLRestAPIManager+Store.cpp. Every operation blocks for its
  // request and is session-guarded: without a current user nothing is sent
  // and nullptr answered. Nothing here caches.

  // Store categories with the given query parameters (nullopt: none). The
  // request object; when the request ended without an error it is parsed
  // and a parse failure's error (if any) is stored on it.
  std::shared_ptr<KLStoreCategoriesResponse> requestStoreCategoriesWithQueryParams(
      std::optional<platform::base::Dictionary> queryParams);
  // One page of store products (page and page size are numbers, Null when
  // not sent); nullptr when no answer came back. A parse failure's error
  // (if any) is stored on the request.
  std::shared_ptr<KLStoreProductsResponse> requestStoreProductsWithProductType(std::int64_t productType,
                                                                               std::uint64_t orderType,
                                                                               const platform::base::Any& page,
                                                                               const platform::base::Any& pageSize);
  std::shared_ptr<KLStoreProductsResponse> requestStoreProductsWithProductType(std::int64_t productType,
                                                                               std::uint64_t orderType);
  // The whole catalogue, pages of 3000 from page 1. The walk stops when no
  // answer comes back, after a page that left an error on the request,
  // after a page without products, on a repeated next-page link, or after
  // 1000 pages; the products read so far are kept.
  std::shared_ptr<KLStoreProductsResponse> requestStoreProducts();
  // One page of the products of a category's purchase groups (type 9).
  std::shared_ptr<KLStoreProductsResponse> requestStoreProductsForCategory(const std::shared_ptr<KLStoreCategory>& category,
                                                                           const platform::base::Any& page,
                                                                           const platform::base::Any& pageSize);
  // The current user's favourite product groups; nullptr when no answer came.
  std::shared_ptr<KLUserFavouriteContentResponse> requestUserFavouriteProducts();
  std::shared_ptr<KLSystemProductRecommendationsResponse> requestSystemProductRecommendations();
  // The request object after the request; its answer is not read. Callers
  // read httpStatusCode (201 added, 204 removed) and error.
  std::shared_ptr<KLFavoriteProductsResponse> requestSetFavouriteProductWithPurchaseGroupId(
      const std::string& purchaseGroupId);
  std::shared_ptr<KLDeleteFavoriteProductResponse> requestDeleteFavouriteProductWithPurchaseGroupId(
      const std::string& purchaseGroupId);
  // Parsed when an answer came back; nullptr otherwise.
  std::shared_ptr<KLActiveSubscriptionsResponse> requestActiveSubscriptions();
  // The request object, parsed when an answer came back.
  std::shared_ptr<KLSubscriptionsResponse> requestSubscriptions();
  // The request object; parsed only when the answer is a JSON object, and a
  // failed parse's error (if any) is stored on it.
  std::shared_ptr<KLPurchasedProductsResponse> requestPurchasedProductsForUser(const std::shared_ptr<KLUser>& user);
  // ===== End of store =====

 private:
  explicit KLRestAPIManager(KLUserManager& userManager);

  KLUserManager* userManager_;
  mutable std::mutex mutex_;
  bool internetActive_ = false;
  platform::net::NetworkReachability* internetReachable_ = nullptr;
  platform::foundation::NotificationToken reachabilityToken_;
  std::optional<Dictionary> oauthTokenResponseData_;
};

}  // namespace lumidor
