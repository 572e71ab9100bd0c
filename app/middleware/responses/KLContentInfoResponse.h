#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "middleware/rest/KLServerResponse.h"
#include "middleware/records/KOLContentInfo.h"

namespace lumidor {

// Content infos, with their details: by a list of ids (order type 4), or
// one page of a server-side order (1 top rated, 2 most watched, 3 most
// purchased).
class KLContentInfoResponse : public KLServerResponse {
 public:
  enum OrderType : std::uint64_t { TopRated = 1, MostWatched = 2, MostPurchased = 3, ById = 4 };

  // The by-order form; page and page size may be Null (left out).
  KLContentInfoResponse(std::uint64_t orderType, platform::base::Array subscriptionIds, Any page, Any pageSize);
  // The by-ids form: order type 4, page size 20.
  KLContentInfoResponse(std::vector<std::string> contentInfoIds, platform::base::Array forSubscriptionIds);

  std::string requestUrl() const override;

  // The common check; an invalid answer gives error 10002 "Could not create
  // store categories. Invalid Response!" and failure; an answer without
  // "list" fails without an error; otherwise every element that maps is
  // kept (a mapper failure goes to `error`) and the parse succeeds.
  bool processResponse(const Any& response, platform::base::ErrorPtr* error);
  using KLServerResponse::processResponse;

  const std::vector<std::string>& contentInfoIds() const { return contentInfoIds_; }
  std::uint64_t orderType() const { return orderType_; }
  const Any& page() const { return page_; }
  const Any& pageSize() const { return pageSize_; }
  const platform::base::Array& subscriptionIds() const { return subscriptionIds_; }
  const std::optional<std::vector<KOLContentInfoPtr>>& contentInfoItems() const { return contentInfoItems_; }

  // "top-rated", "most-watched", "most-purchased"; "" for any other type.
  static std::string orderWord(std::uint64_t orderType);

 private:
  std::vector<std::string> contentInfoIds_;
  std::uint64_t orderType_ = 0;
  Any page_;
  Any pageSize_;
  platform::base::Array subscriptionIds_;
  std::optional<std::vector<KOLContentInfoPtr>> contentInfoItems_;
};

}  // namespace lumidor
