#pragma once
#include <cstdint>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The time-shift recordings of one programme: GET PROGRAM_RECORDING_URL
// "?channel_id=<n>&program_id=<n>" (ids read as integers) when both are set.
// Only the first page is read; nothing is cached.
class KLTimeshiftInfoRecordingResponse : public KLServerResponse {
 public:
  KLTimeshiftInfoRecordingResponse(Any channelId, Any programId)
      : channelId_(std::move(channelId)), programId_(std::move(programId)) {}

  std::string requestUrl() const override;

  // Recording id → Any::object<KLRecordingInfo>, from "list", as a
  // Dictionary in the answer's order. Null (logged) for an invalid answer or
  // one without a list.
  Any processResponse(const Any& response, bool* fetchNextPage) override;
  using KLServerResponse::processResponse;

  const Any& channelId() const { return channelId_; }
  const Any& programId() const { return programId_; }
  std::int64_t pageNumber() const { return pageNumber_; }

 private:
  Any channelId_;
  Any programId_;
  std::int64_t pageNumber_ = 1;
};

}  // namespace lumidor
