/*
 * Names a bookmark by two path segments, its uid and then its offset, and reports the outcome as a
 * bool inside an Any.
 */
#include "middleware/responses/KLDeleteUserBookmarkResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLBookmarkTypesHelper.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"

namespace lumidor {

using platform::base::Any;

std::string KLDeleteUserBookmarkResponse::requestUrl() const {
  return KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().MOVIE_BOOKMARKS_URL()) + "/" +
         KLRequestURL::pathSegment(Any(bookmarkUid_)) + "/" + KLRequestURL::pathSegment(offset_);
}

std::optional<KLOAuthParameters> KLDeleteUserBookmarkResponse::requestParameters() const {
  KLOAuthParameters parameters{{"device_uid", deviceUid_}};
  // A type that has no word leaves bookmark_type out altogether; device_uid is sent either way.
  if (auto word = KLBookmarkTypesHelper::bookmarkTypeToString(type_)) parameters.push_back({"bookmark_type", *word});
  return parameters;
}

Any KLDeleteUserBookmarkResponse::processResponse(const Any& response) {
  if (!response.isNull()) {
    didReceiveResponse(response);
    if (lastResponsePassed()) return Any(true);
  }
  KLLog(3, "Failed to process deleteUserBookmark response!");
  // Failure is a false value, not Null, so a caller has to read the bool and not test for Null.
  return Any(false);
}

}  // namespace lumidor
