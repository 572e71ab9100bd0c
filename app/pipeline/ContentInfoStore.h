#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/Result.h"

namespace lumidor {

class ContentInfo;
class NetworkControllerProtocol;

// The ranking a ranked products request asks for.
enum class ProductStatistics : int { topRated = 0, mostPurchased = 1, mostWatched = 2 };

// Film metadata ranked by a viewing statistic.
class ContentInfoStore {
 public:
  using ContentInfos = std::vector<std::shared_ptr<ContentInfo>>;

  explicit ContentInfoStore(std::shared_ptr<NetworkControllerProtocol> networkController)
      : networkController(std::move(networkController)) {}

  const std::shared_ptr<NetworkControllerProtocol> networkController;

  // "top-rated", "" or "most-watched" for the three statistics.
  static std::string orderType(ProductStatistics statistics);

  // The content infos of that ranking (an empty list is a success); a body
  // that is not one fails with "Failed to parse data" ("ContentInfoStore",
  // 0). The completion runs once, on the request's thread.
  void fetchContentInfoFromStatistics(ProductStatistics statistics,
                                      const std::optional<std::vector<std::string>>& subscriptionIds,
                                      std::optional<std::int64_t> page, std::optional<std::int64_t> pageSize,
                                      std::function<void(Result<ContentInfos>)> completion) const;
};

}  // namespace lumidor
