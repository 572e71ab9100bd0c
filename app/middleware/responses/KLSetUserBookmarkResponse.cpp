/*
 * Builds the request that sets a bookmark, with the content and position in the address and the
 * rest in the form fields. The answer's content is not read here beyond the base class's check.
 */
#include "middleware/responses/KLSetUserBookmarkResponse.h"

#include <algorithm>
#include <cctype>

#include "core/KLConfigurationManager.h"
#include "middleware/records/KLBookmarkTypesHelper.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"

namespace lumidor {

using platform::base::Any;

std::string KLSetUserBookmarkResponse::requestUrl() const {
  return KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().MOVIE_BOOKMARKS_URL()) + "/" +
         KLRequestURL::pathSegment(Any(contentUid_)) + "/" + std::to_string(offset_.intValue());
}

std::optional<KLOAuthParameters> KLSetUserBookmarkResponse::requestParameters() const {
  KLOAuthParameters parameters{{"device_uid", deviceUid_}};
  // A type the helper has no word for leaves bookmark_type out; the other fields are still
  // returned.
  if (auto word = KLBookmarkTypesHelper::bookmarkTypeToString(bookmarkType_)) {
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(word->begin(), word->end(), word->begin(), [](unsigned char c) { return std::tolower(c); });
    parameters.push_back({"bookmark_type", *word});
  }
  if (subtitleLang_) parameters.push_back({"subtitle_language", *subtitleLang_});
  if (audioLang_) parameters.push_back({"audio_language", *audioLang_});
  return parameters;
}

Any KLSetUserBookmarkResponse::processResponse(const Any& response) {
  didReceiveResponse(response);
  return Any(lastResponsePassed());
}

}  // namespace lumidor
