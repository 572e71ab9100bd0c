#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

class KLStatisticsEvent;

// The statistics upload: POST STATISTICS_URL ({regionId}, {userId} from the
// request's own inputs) with one form field `data`, the pretty-printed JSON
// array of the events' dictionaries. The answer is not parsed.
class KLStatisticsResponse : public KLServerResponse {
 public:
  KLStatisticsResponse(std::vector<std::shared_ptr<KLStatisticsEvent>> statisticsEvents, Any userId, Any regionId)
      : statisticsEvents_(std::move(statisticsEvents)), userId_(std::move(userId)), regionId_(std::move(regionId)) {}
  static std::shared_ptr<KLStatisticsResponse> initWithStatisticsEvents(
      std::vector<std::shared_ptr<KLStatisticsEvent>> statisticsEvents, Any userId, Any regionId) {
    return std::make_shared<KLStatisticsResponse>(std::move(statisticsEvents), std::move(userId),
                                                  std::move(regionId));
  }

  const std::vector<std::shared_ptr<KLStatisticsEvent>>& statisticsEvents() const { return statisticsEvents_; }
  const Any& userId() const { return userId_; }
  const Any& regionId() const { return regionId_; }

  std::string requestUrl() const override;
  std::string requestType() const override { return "POST"; }
  // {data: JSON text}; nothing (logged) when the events cannot be written as JSON.
  std::optional<KLOAuthParameters> requestParameters() const override;

 private:
  std::vector<std::shared_ptr<KLStatisticsEvent>> statisticsEvents_;
  Any userId_;
  Any regionId_;
};

}  // namespace lumidor
