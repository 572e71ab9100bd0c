#pragma once
#include <optional>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// The purchase group ids of the active profile's favourite products:
// GET USER_FAVOURITE_PRODUCTS_URL.
class KLUserFavouriteContentResponse : public KLServerResponse {
 public:
  std::string requestUrl() const override;

  // The common check; an invalid answer gives error 10002 "Could not
  // process user favourite products. Invalid Response!" and failure; no
  // "list" fails without an error; otherwise the elements are copied as
  // they are into purchaseGroupIds (an empty list leaves it at nothing).
  bool processResponse(const Any& response, platform::base::ErrorPtr* error);
  using KLServerResponse::processResponse;

  const std::optional<platform::base::Array>& purchaseGroupIds() const { return purchaseGroupIds_; }

 private:
  std::optional<platform::base::Array> purchaseGroupIds_;
};

}  // namespace lumidor
