/*
 * Builds the address of one page of bookmarks and turns that page's "list" into numbered records.
 * The page number and the id counter live in the object, so the pages of one listing must go
 * through the same instance for ids to stay distinct.
 */
#include "middleware/responses/KLBookmarksResponse.h"

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLBookmarksResponse::requestUrl() const {
  std::string url = KLRecordingRequestsSupport::userUrl(KLConfigurationManager::sharedInstance().MOVIE_BOOKMARKS_URL());
  // A page number of 0 or below sends no page query at all.
  if (pageNumber_ >= 1) url += "?page=" + std::to_string(pageNumber_);
  return url;
}

Any KLBookmarksResponse::processResponse(const Any& response, bool* fetchNextPage) {
  didReceiveResponse(response);
  const platform::base::Array* list = response["list"].getArray();
  if (!lastResponsePassed() || !list) {
    KLLog(3, "Failed to fetch bookmarks data!");
    return Any();
  }
  platform::base::Array bookmarks;
  for (const Any& element : *list) {
    platform::base::ErrorPtr error;
    auto bookmark = KLBookmark::initWithDictionary(element, &error);
    if (!bookmark) {
      KLUserRequestsSupport::logMappingFailure("KLBookmark", error);
      continue;
    }
    // Counted only after a successful mapping: if the second of three elements fails, the others
    // get 0 and 1, and the next page starts at 2.
    bookmark->setId(Any(nextBookmarkId_++));
    bookmarks.push_back(Any::object(std::move(bookmark)));
  }
  if (fetchNextPage) *fetchNextPage = nextPageFlag(response);
  return Any(std::move(bookmarks));
}

}  // namespace lumidor
