#pragma once
#include <memory>
#include <optional>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Removes a product group from the user's favourites: DELETE
// USER_REMOVE_FAVOURITE_PRODUCTS_URL with "device_uid". The answer is not
// read; 204 means removed.
class KLDeleteFavoriteProductResponse : public KLServerResponse {
 public:
  KLDeleteFavoriteProductResponse(Any region, Any userId, std::optional<std::string> purchaseGroupId);
  static std::shared_ptr<KLDeleteFavoriteProductResponse> initWithRegion(Any region, Any userId,
                                                                         std::optional<std::string> andPurchaseGroupId);

  std::string requestUrl() const override;
  std::string requestType() const override { return "DELETE"; }
  std::optional<KLOAuthParameters> requestParameters() const override;

  const Any& region() const { return region_; }
  const Any& userId() const { return userId_; }
  const std::optional<std::string>& purchaseGroupId() const { return purchaseGroupId_; }

 private:
  Any region_;
  Any userId_;
  std::optional<std::string> purchaseGroupId_;
};

}  // namespace lumidor
