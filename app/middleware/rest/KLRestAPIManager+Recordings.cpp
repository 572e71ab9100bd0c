// The operations of KLRestAPIManager for recordings, series recordings,
// the recording quota, reminders and bookmarks.
#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/responses/KLAdoptUserSeriesEpisodeResponse.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/responses/KLBookmarksResponse.h"
#include "middleware/responses/KLDeleteUserBookmarkResponse.h"
#include "middleware/responses/KLDeleteUserRecordingResponse.h"
#include "middleware/responses/KLDeleteUserReminderResponse.h"
#include "middleware/responses/KLDeleteUserSeriesRecordingResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/records/KLQuota.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLSetUserBookmarkResponse.h"
#include "middleware/responses/KLSetUserReminderResponse.h"
#include "middleware/responses/KLStartUserRecordingResponse.h"
#include "middleware/responses/KLStartUserSeriesRecordingResponse.h"
#include "middleware/responses/KLStopUserRecordingResponse.h"
#include "middleware/responses/KLTimeshiftInfoRecordingResponse.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/responses/KLUserRecordingsQuotaResponse.h"
#include "middleware/responses/KLUserRecordingsResponse.h"
#include "middleware/responses/KLUserRemindersResponse.h"
#include "middleware/responses/KLUserSeriesRecordingsResponse.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::ErrorPtr;

// ---- recordings ----

std::optional<Dictionary> KLRestAPIManager::requestTimeshiftRecordingForChannelId(const Any& channelId,
                                                                                  const Any& andProgramId) {
  if (!checkIfValidSession()) return std::nullopt;
  KLTimeshiftInfoRecordingResponse request(channelId, andProgramId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return std::nullopt;
  // The parser needs somewhere to put its paging flag. This operation performs a single request,
  // so the flag is not read.
  bool fetchNextPage = false;
  const Any parsed = request.processResponse(answer, &fetchNextPage);
  const Dictionary* recordings = parsed.getDictionary();
  if (!recordings) return std::nullopt;
  // The pointer reaches into the local parsed value, so the dictionary is copied out before that
  // goes away.
  return *recordings;
}

// The parser yields ids, not records. The record itself is then looked up in the memory cache, so
// this method relies on the record being cached under the region and id by the time the answer has
// been parsed.
std::shared_ptr<KLRecordingInfo> KLRestAPIManager::requestRecordingWithUid(const std::string& recordingUid) {
  if (!checkIfValidSession()) return nullptr;
  KLUserRecordingsResponse request(recordingUid);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return nullptr;
  bool fetchNextPage = false;
  const Any ids = request.processResponse(answer, &fetchNextPage);
  const platform::base::Array* list = ids.getArray();
  if (!list || list->empty()) return nullptr;
  // Has to give exactly the key the record was stored under. The region comes from userManager_
  // here, while the one-argument recordingCacheKey takes it from KLUserRequestsSupport, so the two
  // must agree or the lookup misses. Only the first id counts.
  const std::string key =
      KLRecordingRequestsSupport::recordingCacheKey(userManager_->getRegion(), (*list)[0].stringValue());
  // Null when the cache holds no such record, even though the middleware has just named its id.
  return KLCacheManager::sharedInstance().getObject<KLRecordingInfo>(key, KLCacheType::RECORDINGS);
}

std::vector<std::string> KLRestAPIManager::requestUserRecordings() { return requestUserRecordingsWithError(nullptr); }

std::vector<std::string> KLRestAPIManager::requestUserRecordingsWithError(ErrorPtr* error) {
  std::vector<std::string> ids;
  if (!checkIfValidSession()) {
    // An empty list is also what a user without recordings gets, so code 10007 is what marks the
    // missing session.
    platform::base::setError(error, KLError::errorWithCode(10007));
    return ids;
  }
  KLUserRecordingsResponse request;
  bool cutShort = false;
  KLPageLoopOptions options;
  // The loop reports through this pointer, so cutShort must stay alive until fetchPages has
  // returned.
  options.cutShort = &cutShort;
  fetchPages(
      request,
      [&](const Any& answer, bool* fetchNextPage) {
        const Any page = request.processResponse(answer, fetchNextPage);
        const platform::base::Array* list = page.getArray();
        // A page that does not parse to an array is reported as failed and adds no ids; those of
        // earlier pages are kept.
        if (!list) return false;
        for (const Any& id : *list) ids.push_back(id.stringValue());
        return true;
      },
      [&] { request.setPageNumber(request.pageNumber() + 1); }, options);
  // A list that was cut short is returned together with an error. If 50 ids came from the first
  // page and the second failed, the caller gets those 50 and the reason, and must not take the
  // missing ids for deleted recordings.
  if (cutShort) platform::base::setError(error, request.error() ? request.error() : KLError::errorWithCode(10009));
  return ids;
}

std::shared_ptr<KLQuota> KLRestAPIManager::requestRecordingsQuotaInfo() {
  if (!checkIfValidSession()) return nullptr;
  KLUserRecordingsQuotaResponse request;
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return nullptr;
  // Null as well when the parsed value is not a KLQuota, so the caller cannot tell that from a
  // missing answer.
  return request.processResponse(answer).getObject<KLQuota>();
}

std::optional<std::string> KLRestAPIManager::requestStartRecordingForType(std::uint64_t forType,
                                                                          const Any& andContentId, ErrorPtr* error) {
  if (!checkIfValidSession()) return std::nullopt;
  KLStartUserRecordingResponse request(forType, andContentId);
  // performRequest receives error, so the reason for a missing answer can reach the caller before
  // any parsing. The status is not wanted, hence the nullptr.
  const Any answer = performRequest(request, nullptr, error);
  if (answer.isNull()) {
    KLLog(3, "Failed to process startUserRecording response!");
    return std::nullopt;
  }
  return request.processResponse(answer, error);
}

// With no session or no answer the result is false and error is left untouched; a reason can come
// only from the parser.
bool KLRestAPIManager::requestDeleteRecording(const std::string& recordingId, ErrorPtr* error) {
  if (!checkIfValidSession()) return false;
  KLDeleteUserRecordingResponse request(recordingId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  if (answer.isNull()) return false;
  return request.processResponse(answer, error);
}

bool KLRestAPIManager::requestStopRecording(const std::string& recordingId) {
  if (!checkIfValidSession()) return false;
  KLStopUserRecordingResponse request(recordingId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  // A null answer is parsed too, and only a parsed value that reads as true counts as stopped.
  return request.processResponse(answer).boolValue();
}

// Never returns null: without a valid session the caller gets a fresh response with neither series
// nor error set.
std::shared_ptr<KLUserSeriesRecordingsResponse> KLRestAPIManager::requestUserSeries(
    const std::optional<std::string>& seriesUid, const Any& andChannelId) {
  auto request = std::make_shared<KLUserSeriesRecordingsResponse>();
  if (!checkIfValidSession()) return request;
  // Both filters must be on the request before fetchPages, since the same object is sent for page
  // after page with only its page number changed.
  request->setSeriesUID(seriesUid);
  request->setChannelId(andChannelId);
  Dictionary series;
  KLPageLoopOptions options;
  options.stopOnRequestError = true;
  fetchPages(
      *request,
      [&](const Any& answer, bool* fetchNextPage) {
        const Any page = request->processResponse(answer, fetchNextPage);
        const Dictionary* entries = page.getDictionary();
        if (!entries) return false;
        series.merge(*entries);
        return true;
      },
      [&] { request->setPageNumber(request->pageNumber() + 1); }, options);
  // All or nothing, unlike requestUserRecordingsWithError: if an error is on the request, the
  // pages merged so far are dropped and the series stay unset, so a partial list cannot pass for
  // the full one.
  if (!request->error()) request->setSeries(std::move(series));
  return request;
}

std::optional<std::string> KLRestAPIManager::requestStartSeriesRecording(const Any& programId, const Any& andChannelId,
                                                                         ErrorPtr* error) {
  if (!checkIfValidSession()) return std::nullopt;
  KLStartUserSeriesRecordingResponse request(programId, andChannelId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  // Returns before the parser runs, so a missing answer gives nullopt with error as the caller
  // left it.
  if (answer.isNull()) return std::nullopt;
  return request.processResponse(answer, error);
}

bool KLRestAPIManager::requestDeleteSeriesRecording(const std::string& seriesUid, const Any& andChannelId,
                                                    ErrorPtr* error) {
  if (!checkIfValidSession()) return false;
  KLDeleteUserSeriesRecordingResponse request(seriesUid, andChannelId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  // No null check here: the parser gets a missing answer as well and settles both the result and
  // the error.
  return request.processResponse(answer, error);
}

// Null covers a missing session, a missing answer and a parser that yields no record. Only the
// last of these can fill error.
std::shared_ptr<KLRecordingInfo> KLRestAPIManager::requestAdoptSeriesEpisode(const std::string& recordingId,
                                                                             ErrorPtr* error) {
  if (!checkIfValidSession()) return nullptr;
  auto request = KLAdoptUserSeriesEpisodeResponse::initWithRecording(recordingId);
  const Any answer = KLNetworking::performRequestWithResponse(*request);
  if (answer.isNull()) return nullptr;
  return request->processResponse(answer, error);
}

// ---- reminders ----

std::optional<Dictionary> KLRestAPIManager::requestReminders(long* httpStatus) {
  // Returns before the request, so httpStatus is not written without a session.
  if (!checkIfValidSession()) return std::nullopt;
  KLUserRemindersResponse request;
  const Any answer = performRequest(request, httpStatus);
  if (answer.isNull()) return std::nullopt;
  const Any parsed = request.processResponse(answer);
  const Dictionary* reminders = parsed.getDictionary();
  if (!reminders) return std::nullopt;
  // Copied because the pointer refers to the local parsed value. An empty dictionary means there
  // are no reminders, while nullopt means they could not be read.
  return *reminders;
}

bool KLRestAPIManager::requestSetUserReminder(const Any& programId, const Any& andOffset, ErrorPtr* error) {
  if (!checkIfValidSession()) return false;
  KLSetUserReminderResponse request(programId, andOffset);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  // The error is passed on only past this line, so a reminder that was set leaves the caller's
  // error untouched.
  if (request.processResponse(answer).boolValue()) return true;
  // The refusal's reason goes to the caller, as a removal's does: the options
  // screen tells a reminder that already exists or whose programme has begun
  // by its code.
  platform::base::setError(error, request.error());
  return false;
}

bool KLRestAPIManager::requestDeleteUserReminder(const Any& programId, ErrorPtr* error) {
  if (!checkIfValidSession()) return false;
  KLDeleteUserReminderResponse request(programId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  // The parser both judges the answer, null included, and writes the error, so nothing has to be
  // copied from the request as in requestSetUserReminder.
  return request.processResponse(answer, error);
}

// ---- bookmarks ----

std::vector<std::shared_ptr<KLBookmark>> KLRestAPIManager::requestUserBookmarks(long* httpStatus) {
  std::vector<std::shared_ptr<KLBookmark>> bookmarks;
  if (!checkIfValidSession()) return bookmarks;
  KLBookmarksResponse request;
  KLPageLoopOptions options;
  // The limit is 304, Not Modified, so that status itself does not lie above it, while 404 or 500
  // does.
  options.stopAboveStatus = 304;
  options.httpStatus = httpStatus;
  fetchPages(
      request,
      [&](const Any& answer, bool* fetchNextPage) {
        const Any page = request.processResponse(answer, fetchNextPage);
        const platform::base::Array* list = page.getArray();
        if (!list) return false;
        for (const Any& entry : *list) {
          // An entry that is not a KLBookmark is skipped without failing its page, so the result
          // can be shorter than the lists received.
          if (auto bookmark = entry.getObject<KLBookmark>()) bookmarks.push_back(std::move(bookmark));
        }
        return true;
      },
      [&] { request.setPageNumber(request.pageNumber() + 1); }, options);
  // Whatever was gathered is returned, even if the loop ended early. An empty or short list
  // carries no error, so the caller has only httpStatus to judge it by.
  return bookmarks;
}

std::optional<std::string> KLRestAPIManager::requestSetUserBookmark(std::uint64_t bookmarkType,
                                                                    const std::string& andContentUid,
                                                                    const Any& andOffset, const std::string& deviceUid,
                                                                    const std::optional<std::string>& subtitleLang,
                                                                    const std::optional<std::string>& audioLang) {
  if (!checkIfValidSession()) return std::nullopt;
  KLSetUserBookmarkResponse request(andContentUid, bookmarkType, andOffset, deviceUid, subtitleLang, audioLang);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  // The null test comes first, so the parser sees only real answers here; a missing answer and a
  // refusal both end as nullopt.
  if (answer.isNull() || !request.processResponse(answer).boolValue()) return std::nullopt;
  // The uid is the caller's own argument handed back as the sign of success, not an id read from
  // the answer.
  return andContentUid;
}

bool KLRestAPIManager::requestDeleteUserBookmarkForUid(const std::string& uid, const Any& offset, std::uint64_t type,
                                                       const std::string& deviceUid) {
  if (!checkIfValidSession()) return false;
  KLDeleteUserBookmarkResponse request(uid, offset, type, deviceUid);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  // A missing answer is parsed as well, and false may mean no session, no answer or a refusal.
  return request.processResponse(answer).boolValue();
}

}  // namespace lumidor
