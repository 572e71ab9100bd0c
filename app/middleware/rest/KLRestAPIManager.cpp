/*
 * Sends requests to the middleware and tracks whether the internet is reachable. In each operation
 * one request object goes to KLNetworking and then interprets the answer itself, so status and
 * error are read from that same object after the call. Operations that need a current user test
 * for one first. The cache rule and the page loop are shared building blocks that take the varying
 * steps as functions. The reachability monitor, its token and the active flag are shared between
 * threads under mutex_, and startNetworkAvailabilityNotifier has to run before the flag follows
 * the network.
 */
#include "middleware/rest/KLRestAPIManager.h"

#include "core/KLCacheManager.h"
#include "core/KLLogger.h"
#include "core/KLUpstream.h"
#include "middleware/records/KLStatisticsEvent.h"
#include "middleware/responses/KLConfigurationResponse.h"
#include "middleware/responses/KLImageResponse.h"
#include "middleware/responses/KLMediaResourceSignatureResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/responses/KLStatisticsResponse.h"
#include "middleware/responses/KLThemePackageResponse.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/NetworkReachability.h"
#include "platform/ui/Image.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;
using platform::foundation::NotificationCenter;

// The user manager is borrowed, not owned, so it has to outlive this object.
KLRestAPIManager::KLRestAPIManager(KLUserManager& userManager) : userManager_(&userManager) {}

KLRestAPIManager::~KLRestAPIManager() {
  // The reachability observer captures a bare this, so it must be gone before the members are.
  // Removal waits for running deliveries, which keeps a late notification from reaching a
  // destroyed object.
  NotificationCenter::defaultCenter().removeObserver(this);
}

KLRestAPIManager& KLRestAPIManager::sharedInstance() {
  // Created on first use and never deleted, so it stays usable while other static objects are
  // being destroyed. Its destructor does not run.
  static KLRestAPIManager* instance = new KLRestAPIManager(KLUserManager::sharedInstance());
  return *instance;
}

std::shared_ptr<KLRestAPIManager> KLRestAPIManager::initWithUserManager(KLUserManager& userManager) {
  // Gives a separate instance with its own reachability state, owned by the returned pointer. It
  // follows the network only after its own startNetworkAvailabilityNotifier call.
  return std::shared_ptr<KLRestAPIManager>(new KLRestAPIManager(userManager));
}

// ---- reachability ----

void KLRestAPIManager::startNetworkAvailabilityNotifier() {
  auto& center = NotificationCenter::defaultCenter();
  // The centre is never called with our lock held: a delivery running on
  // another thread takes the lock, and removal waits for deliveries.
  platform::foundation::NotificationToken previous;
  {
    // The old token is taken out under the lock and removed outside it. Without this step a second
    // start would leave two observers, and each change would be handled twice.
    std::lock_guard lock(mutex_);
    previous = reachabilityToken_;
    reachabilityToken_ = {};
  }
  if (previous) center.removeObserver(previous);
  auto* monitor = &platform::net::NetworkReachability::shared();
  {
    // The monitor is stored before the observer is added, because checkNetworkStatus does nothing
    // while the pointer is null and would ignore an early notification.
    std::lock_guard lock(mutex_);
    internetReachable_ = monitor;
  }
  auto token = center.addObserver(this, platform::net::kNetworkReachabilityChangedNotification, nullptr,
                                  [this](const platform::foundation::Notification& n) { checkNetworkStatus(n); });
  {
    std::lock_guard lock(mutex_);
    reachabilityToken_ = token;
  }
  // Started only after the observer is in place, so that a change reported straight away is not
  // missed.
  monitor->startNotifier();
  // Posted by hand so that the present status is read once at the start; otherwise the flag would
  // keep its initial value until the network next changed.
  center.post(platform::net::kNetworkReachabilityChangedNotification, monitor);
}

// The notification serves only as a signal. The status is read from the monitor at that moment, so
// a late delivery still sets the current state and not an outdated one.
void KLRestAPIManager::checkNetworkStatus(const platform::foundation::Notification&) {
  auto* monitor = internetReachable();
  if (!monitor) return;
  switch (monitor->currentReachabilityStatus()) {
    case platform::net::NotReachable:
      KLLog(1, "The internet is down!");
      setInternetActive(false);
      break;
    case platform::net::ReachableViaWiFi:
      KLLog(1, "The internet is working via WIFI.");
      setInternetActive(true);
      break;
    case platform::net::ReachableViaWWAN:
      KLLog(1, "The internet is working via WWAN (carrier network).");
      setInternetActive(true);
      break;
    // A status outside the three known ones leaves the flag as it was and notifies nobody.
    default:
      break;
  }
}

bool KLRestAPIManager::internetActive() const {
  std::lock_guard lock(mutex_);
  return internetActive_;
}

// Posts only on a real change: going from WiFi to the carrier network sets true over true and
// stays silent, while losing the network posts false.
void KLRestAPIManager::setInternetActive(bool internetActive) {
  {
    std::lock_guard lock(mutex_);
    if (internetActive_ == internetActive) return;
    internetActive_ = internetActive;
  }
  // Posted after the lock is released, so an observer can call internetActive() from its callback
  // without blocking on mutex_. The new value travels in the notification, which spares observers
  // that call.
  NotificationCenter::defaultCenter().post(kInternetActiveDidChangeNotification, this,
                                           platform::base::Dictionary{{"new", internetActive}});
}

platform::foundation::NotificationToken KLRestAPIManager::addInternetActiveObserver(
    const void* observer, std::function<void(bool)> callback) {
  // Passing this as the sender limits the observer to changes of this instance. The callback hears
  // later changes, not the present value, which has to be read from internetActive().
  return NotificationCenter::defaultCenter().addObserver(
      observer, kInternetActiveDidChangeNotification, this,
      [callback = std::move(callback)](const platform::foundation::Notification& n) {
        if (callback) callback(n.userInfo["new"].boolValue());
      });
}

void KLRestAPIManager::removeInternetActiveObserver(const void* observer) {
  // Names the notification and the sender, so the observer's other registrations stay in place.
  NotificationCenter::defaultCenter().removeObserver(observer, kInternetActiveDidChangeNotification, this);
}

platform::net::NetworkReachability* KLRestAPIManager::internetReachable() const {
  std::lock_guard lock(mutex_);
  return internetReachable_;
}

// ---- session, caches, OAuth ----

bool KLRestAPIManager::checkIfValidSession() const {
  // A session counts as valid as soon as there is a current user. Nothing is asked of the
  // middleware here, so a call that passes this test can still be refused.
  if (userManager_->getCurrentUser()) return true;
  KLLog(3, "%@ tried to access an API call with invalid session data!", "KLRestAPIManager");
  return false;
}

// These are the statuses after which an expired copy is better than nothing. Others, such as 401
// or 404, are taken as a real answer about the content and do not bring back the old copy.
bool KLRestAPIManager::useStaleCacheData(long httpStatus) {
  return httpStatus == 408 || httpStatus == 500 || httpStatus == 503;
}

Any KLRestAPIManager::fetchWithStaleCacheRule(KLCacheManager& cache, std::string_view key,
                                              std::string_view typeSelector,
                                              const std::function<Any(long* httpStatus)>& fetch, ErrorPtr* error,
                                              const std::string& failureLog, ErrorPtr failureError,
                                              long* httpStatus, bool acceptsNotModified) {
  // Starts as true, so a lookup that does not set it is treated as expired and leads to a fetch. A
  // fresh hit returns before the fetch and leaves the caller's httpStatus untouched.
  bool isExpired = true;
  Any cached = cache.objectForKey(key, typeSelector, isExpired);
  if (!cached.isNull() && !isExpired) return cached;

  long status = 0;
  Any answer = fetch ? fetch(&status) : Any();
  if (httpStatus) *httpStatus = status;
  // The status decides, not the answer's content. A 304 counts as success only for callers that
  // accept it; for the others it goes on to the failure path below.
  if (status == 200 || (acceptsNotModified && status == 304)) {
    cache.setObject(answer, key, typeSelector);
    return answer;
  }
  // With an expired copy and a 503, the cache is told to extend the entry and the caller gets the
  // old copy with no error set. The same 503 with nothing cached ends in the log line and an
  // error.
  if (!cached.isNull() && useStaleCacheData(status)) {
    cache.extendCacheForObjectWithKey(key, typeSelector);
    return cached;
  }
  KLLog(3, "%@", failureLog);
  // The caller's own error comes first; the general text is used only when none was given.
  platform::base::setError(error, failureError ? failureError
                                               : KLError::errorWithDescription(kStaleCacheFailureText, 10000));
  return Any();
}

// ---- shapes ----

Any KLRestAPIManager::performRequest(KLServerResponse& request, long* httpStatus, ErrorPtr* error) {
  Any answer = KLNetworking::performRequestWithResponse(request);
  if (httpStatus) *httpStatus = request.httpStatusCode();
  // An error is handed out only when there is no answer at all. A non-null answer may still be the
  // middleware's error body, which the caller has to test for.
  if (answer.isNull()) platform::base::setError(error, request.error());
  return answer;
}

// ---- the paged loop ----

std::size_t KLRestAPIManager::fetchPages(KLServerResponse& request,
                                         const std::function<bool(const Any& answer, bool* fetchNextPage)>& parsePage,
                                         const std::function<void()>& advancePage,
                                         const KLPageLoopOptions& options) {
  // Counts requests made, not pages parsed: if two pages parse and the third gets no answer, the
  // result is 3.
  std::size_t pages = 0;
  bool fetchNextPage = true;
  std::optional<std::string> previousLink;
  while (fetchNextPage) {
    // Tested before each request, so a limit of 5 allows five requests and stops ahead of the
    // sixth. This bounds the loop even if each answer promises another page.
    if (pages >= options.maxPages) {
      KLLog(3, "Paged request (%@) stopped after %lu pages; what was fetched is kept.",
            KLNetworking::redactedForLog(request.requestUrl()), pages);
      break;
    }
    Any answer = KLNetworking::performRequestWithResponse(request);
    ++pages;
    // Overwritten on each round, so the caller ends up with the status of the last request made.
    if (options.httpStatus) *options.httpStatus = request.httpStatusCode();
    // What earlier pages delivered stays with the caller. The cutShort flag tells that this list
    // ended for lack of an answer and may be incomplete.
    if (answer.isNull()) {
      if (options.cutShort) *options.cutShort = true;
      break;
    }
    // The optional stops come before the parse, so an answer they reject never reaches parsePage.
    // For stopAboveStatus, 0 switches the test off, and a value of 399 would stop on 404 but let
    // 304 through.
    if (options.stopOnRequestError && request.error()) break;
    if (options.stopOnErrorAnswer && (KLServerResponse::isErrorBody(answer) || answer.getObject<const Error>())) {
      break;
    }
    if (options.stopAboveStatus > 0 && request.httpStatusCode() > options.stopAboveStatus) break;

    // Begins as true, so a parser that leaves it alone asks for another page; the parser has to
    // clear it to end the walk. A missing parser counts as a failed parse.
    bool flag = fetchNextPage;
    const bool parsed = parsePage ? parsePage(answer, &flag) : false;
    if (!parsed) {
      if (options.cutShort) *options.cutShort = true;
      KLLog(3, "Paged request (%@) stopped: page %lu could not be parsed; what was fetched is kept.",
            KLNetworking::redactedForLog(request.requestUrl()), pages);
      break;
    }
    fetchNextPage = flag;
    const auto link = KLServerResponse::nextPageLink(answer);
    // Catches a server that keeps pointing to the same place: if page 4 and page 5 both name link
    // A, the loop ends after page 5, whose content has already been parsed. Only neighbouring
    // pages are compared, so a longer cycle runs on until the page limit.
    if (fetchNextPage && link && previousLink && *link == *previousLink) {
      KLLog(3, "Paged request (%@) stopped: page %lu names the same next page (%@) as the page before it.",
            KLNetworking::redactedForLog(request.requestUrl()), pages, KLNetworking::redactedForLog(*link));
      break;
    }
    previousLink = link;
    // Runs after each parsed page that gets this far, the last one included, before the loop
    // condition is tested. Callers should not read the request's page afterwards as the last page
    // fetched.
    if (advancePage) advancePage();
  }
  return pages;
}

// ---- operations ----

std::optional<platform::base::Dictionary> KLRestAPIManager::requestConfiguration() {
  if (!checkIfValidSession()) return std::nullopt;
  KLConfigurationResponse request;
  Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return std::nullopt;
  return request.processConfiguration(answer);
}

void KLRestAPIManager::requestThemePackageWithSuccess(
    std::function<void(const std::optional<Any::Data>& data, const Any& status)> success,
    std::function<void(ErrorPtr error)> failure) {
  auto request = KLThemePackageResponse::initWithRegionId(userManager_->getRegion());
  // Holds copies of both blocks because it outlives this method. A 304 counts as success, and the
  // status is passed along so that the receiver can tell an unchanged package from a new one.
  auto finish = [success, failure](const std::optional<Any::Data>& data, long status) {
    if (status == 200 || status == 304) {
      if (success) success(data, Any(status));
    } else {
      // The error from the network layer is not passed on; each failure reaches the caller with
      // code 10009.
      if (failure) failure(KLError::errorWithDescription("Failed to fetch Theme package.", 10009));
    }
  };
  KLNetworking::performBasicRequestWithResponse(
      request, [finish](std::optional<Any::Data> data, ErrorPtr, std::shared_ptr<KLServerResponse> response) {
        // Without a response object the status is 0, which takes the failure path.
        const long status = response ? response->httpStatusCode() : 0;
        // The malformed-URL answer comes on the calling thread; both blocks
        // belong on the main queue.
        if (platform::dispatch::isMainThread()) {
          // Called directly when already on the main thread, so a caller there can get its failure
          // block before this method returns and must have its own state ready by then.
          finish(data, status);
        } else {
          platform::dispatch::main()->async([finish, data, status] { finish(data, status); });
        }
      });
}

// Blocks until the picture has been fetched, so it should be called away from the main thread.
std::shared_ptr<platform::ui::Image> KLRestAPIManager::requestImageForUrl(const std::string& imageUrl) {
  if (!checkIfValidSession()) return nullptr;
  KLImageResponse request(imageUrl);
  Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return nullptr;
  return request.processImage(answer);
}

std::optional<Any> KLRestAPIManager::requestTokenizationMediaResource(
    const std::shared_ptr<KLMediaResource>& mediaResource) {
  if (!checkIfValidSession()) return std::nullopt;
  auto request = KLMediaResourceSignatureResponse::initWithMediaResource(mediaResource);
  Any answer = KLNetworking::performRequestWithResponse(*request);
  if (answer.isNull()) return std::nullopt;
  Any processed = request->processResponse(answer);
  // A null parse result becomes nullopt, so an optional that has a value never wraps a null.
  if (processed.isNull()) return std::nullopt;
  return processed;
}

void KLRestAPIManager::postStatistics(const std::vector<std::shared_ptr<KLStatisticsEvent>>& statisticsEvents) {
  postStatistics(statisticsEvents, nullptr);
}

void KLRestAPIManager::postStatistics(const std::vector<std::shared_ptr<KLStatisticsEvent>>& statisticsEvents,
                                      std::function<void(bool delivered)> completion) {
  // Even an immediate failure is reported from a global queue, so the completion never runs inside
  // the caller's call and can take locks that the caller still holds.
  auto notDelivered = [&completion] {
    if (completion) platform::dispatch::global()->async([completion] { completion(false); });
  };
  if (!checkIfValidSession()) return notDelivered();
  // User and region are read now and not in the queued block, so the events stay tied to the user
  // who was current when they were posted, even if that changes before the block runs.
  auto user = userManager_->getCurrentUser();
  auto request = KLStatisticsResponse::initWithStatisticsEvents(statisticsEvents, user ? user->id() : Any(),
                                                                userManager_->getRegion());
  // A request without parameters has nothing to send and is reported as not delivered, with no
  // network call.
  if (!request->requestParameters()) return notDelivered();
  platform::dispatch::global()->async([request, completion = std::move(completion)] {
    KLNetworking::performRequestWithResponse(*request);
    const long status = request->httpStatusCode();
    // Delivery is judged by the status alone, since the answer is ignored: 204 counts as
    // delivered, while 304 or a status of 0 does not.
    if (completion) completion(status >= 200 && status < 300);
  });
}

std::optional<platform::base::Dictionary> KLRestAPIManager::requestLocalizationDataForLanguage(const std::string&) {
  return std::nullopt;
}

bool KLRestAPIManager::requestRegionValidation() { return true; }

namespace {
// The configuration, the theme and the picture cache ask the middleware
// through these answers.
const bool kRestAnswersUpstream = [] {
  auto& answers = KLUpstream::installed();
  answers.requestConfiguration = [] { return KLRestAPIManager::sharedInstance().requestConfiguration(); };
  answers.requestThemePackage = [](KLUpstream::ThemeSuccess success, KLUpstream::ThemeFailure failure) {
    KLRestAPIManager::sharedInstance().requestThemePackageWithSuccess(std::move(success), std::move(failure));
  };
  answers.requestImageForUrl = [](const std::string& url) {
    return KLRestAPIManager::sharedInstance().requestImageForUrl(url);
  };
  return true;
}();
}  // namespace

}  // namespace lumidor
