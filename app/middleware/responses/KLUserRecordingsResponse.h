#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The user's recordings, page by page, or one recording by id:
// GET PROGRAM_RECORDING_URL, then "?recording_id=<id>" for one recording,
// else "?page=<n>" from the second page on.
class KLUserRecordingsResponse : public KLServerResponse {
 public:
  KLUserRecordingsResponse() = default;
  // Asks for that one recording.
  explicit KLUserRecordingsResponse(std::string recordingUid) : recordingUid_(std::move(recordingUid)) {}
  static std::shared_ptr<KLUserRecordingsResponse> initWithRecordingUid(std::string recordingUid) {
    return std::make_shared<KLUserRecordingsResponse>(std::move(recordingUid));
  }

  std::string requestUrl() const override;

  // The ids of the recordings of "list", in order (an Array of texts); each
  // record is stored in the memory cache. An element that does not map is
  // logged and skipped. Null (logged) for an invalid answer or one without a
  // list; the next-page flag is then left as it was.
  Any processResponse(const Any& response, bool* fetchNextPage) override;
  using KLServerResponse::processResponse;

  std::int64_t pageNumber() const { return pageNumber_; }
  void setPageNumber(std::int64_t pageNumber) { pageNumber_ = pageNumber; }
  const std::optional<std::string>& recordingUid() const { return recordingUid_; }

 private:
  std::int64_t pageNumber_ = 1;
  std::optional<std::string> recordingUid_;
};

}  // namespace lumidor
