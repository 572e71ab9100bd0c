#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pipeline/Response.h"
#include "pipeline/Result.h"

namespace lumidor {

class NetworkControllerProtocol;
class Promotion;

// The promotion banners of the promotions screen and the dashboard.
class PromotionsAPI {
 public:
  using Promotions = std::vector<std::shared_ptr<Promotion>>;
  using Callback = std::function<void(std::optional<Promotions>, platform::ErrorPtr)>;

  explicit PromotionsAPI(std::shared_ptr<NetworkControllerProtocol> networkController)
      : networkController(std::move(networkController)) {}

  const std::shared_ptr<NetworkControllerProtocol> networkController;

  // The promotions, on the main queue (later, always).
  void all(Callback completion) const;
  // "Got promotions back" and the mapped list; a failure prints
  // "Failed to get Promotions. Error: " and passes its error. An answer
  // that is not a list of promotions is a failure too ("Kol", -1): an
  // absent list with no error would read as an empty success.
  static void handlePromotionsResponse(const Result<Response>& result, Callback completion);
};

}  // namespace lumidor
