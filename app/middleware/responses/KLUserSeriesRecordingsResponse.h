#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The user's series recordings, or one series on one channel:
// GET SERIES_RECORDINGS_URL, then "?series_uid=<uid>&channel_id=<id>" when
// both are set, and "page=<n>" from the second page on (so a list that
// announces a further page is asked for that page, not for the first again).
class KLUserSeriesRecordingsResponse : public KLServerResponse {
 public:
  KLUserSeriesRecordingsResponse() = default;

  std::string requestUrl() const override;

  // "%@-%@" of series uid and channel id → Any::object<KLSeriesRecordingsInfo>,
  // from "list", as a Dictionary. Each episode record is stored in the
  // memory cache and the series info's episodes become their ids. A series
  // that does not map is logged and skipped. Null (logged) for an invalid
  // answer or one without a list; the next-page flag is then left as it was.
  Any processResponse(const Any& response, bool* fetchNextPage) override;
  using KLServerResponse::processResponse;

  std::int64_t pageNumber() const;
  void setPageNumber(std::int64_t pageNumber);
  std::optional<std::string> seriesUID() const;
  void setSeriesUID(std::optional<std::string> seriesUID);
  Any channelId() const;
  void setChannelId(Any channelId);
  // The gathered map, set by the operation when every page arrived without
  // an error; nothing otherwise.
  std::optional<platform::base::Dictionary> series() const;
  void setSeries(std::optional<platform::base::Dictionary> series);

 private:
  // The caller reads the outcome after the operation, maybe on another thread.
  mutable std::mutex stateMutex_;
  std::int64_t pageNumber_ = 1;
  std::optional<std::string> seriesUID_;
  Any channelId_;
  std::optional<platform::base::Dictionary> series_;
};

}  // namespace lumidor
