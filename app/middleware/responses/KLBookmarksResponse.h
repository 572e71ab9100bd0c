#pragma once
#include <cstdint>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The profile's bookmarks, page by page: GET MOVIE_BOOKMARKS_URL?page=<n>
// (the first page too).
class KLBookmarksResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // The bookmarks of "list" (an Array of Any::object<KLBookmark>), numbered
  // in the order they arrive. The numbering goes on from page to page, so
  // the ids of one list never repeat (a bookmark manager keys them by id).
  // An element that does not map is logged, skipped and uses no number.
  // Null (logged) for an invalid answer or one without a list; the
  // next-page flag is then left as it was.
  Any processResponse(const Any& response, bool* fetchNextPage) override;
  using KLServerResponse::processResponse;

  std::int64_t pageNumber() const { return pageNumber_; }
  void setPageNumber(std::int64_t pageNumber) { pageNumber_ = pageNumber; }

 private:
  std::int64_t pageNumber_ = 1;
  std::int64_t nextBookmarkId_ = 0;
};

}  // namespace lumidor
