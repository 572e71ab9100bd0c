#pragma once
#include <cstdint>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Deletes a bookmark: DELETE MOVIE_BOOKMARKS_URL/<bookmarkUid>/<offset> with
// device_uid (the caller's) and bookmark_type in capitals ("AUTO", "MANUAL").
class KLDeleteUserBookmarkResponse : public KLServerResponse {
 public:
  KLDeleteUserBookmarkResponse(std::string bookmarkUid, Any offset, std::uint64_t bookmarkType, std::string deviceUid)
      : bookmarkUid_(std::move(bookmarkUid)),
        offset_(std::move(offset)),
        type_(bookmarkType),
        deviceUid_(std::move(deviceUid)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "DELETE"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // true when the answer passed the common check. Without an answer, or with
  // an error body (the bookmark is still there), false, logged. Takes Null
  // for no answer.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  const std::string& bookmarkUid() const { return bookmarkUid_; }
  const Any& offset() const { return offset_; }
  std::uint64_t type() const { return type_; }
  const std::string& deviceUidParam() const { return deviceUid_; }

 private:
  std::string bookmarkUid_;
  Any offset_;
  std::uint64_t type_;
  std::string deviceUid_;
};

}  // namespace lumidor
