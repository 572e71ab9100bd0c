#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Sets a bookmark: POST MOVIE_BOOKMARKS_URL/<contentUid>/<offset as an
// integer> with device_uid (the caller's), bookmark_type in lower case
// ("auto", "manual") and, when set, subtitle_language and audio_language.
class KLSetUserBookmarkResponse : public KLServerResponse {
 public:
  KLSetUserBookmarkResponse(std::string contentUid, std::uint64_t bookmarkType, Any offset, std::string deviceUid,
                            std::optional<std::string> subtitleLang, std::optional<std::string> audioLang)
      : bookmarkType_(bookmarkType),
        contentUid_(std::move(contentUid)),
        offset_(std::move(offset)),
        deviceUid_(std::move(deviceUid)),
        subtitleLang_(std::move(subtitleLang)),
        audioLang_(std::move(audioLang)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "POST"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  // true when the answer passed the common check.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  std::uint64_t bookmarkType() const { return bookmarkType_; }
  const std::string& contentUid() const { return contentUid_; }
  const Any& offset() const { return offset_; }
  const std::string& deviceUidParam() const { return deviceUid_; }
  const std::optional<std::string>& subtitleLang() const { return subtitleLang_; }
  const std::optional<std::string>& audioLang() const { return audioLang_; }

 private:
  std::uint64_t bookmarkType_;
  std::string contentUid_;
  Any offset_;
  std::string deviceUid_;
  std::optional<std::string> subtitleLang_;
  std::optional<std::string> audioLang_;
};

}  // namespace lumidor
