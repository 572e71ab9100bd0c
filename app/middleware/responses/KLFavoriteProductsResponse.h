#pragma once
#include <memory>
#include <optional>
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Marks a product group as the user's favourite: POST to
// USER_FAVOURITE_PRODUCTS_URL with "device_uid" and "purchase_group_id"
// (GET, without parameters, when no purchase group is given). The answer is
// not read; 201 means added.
class KLFavoriteProductsResponse : public KLServerResponse {
 public:
  KLFavoriteProductsResponse(Any region, Any userId, std::optional<std::string> purchaseGroupId);
  static std::shared_ptr<KLFavoriteProductsResponse> initWithRegion(Any region, Any userId,
                                                                    std::optional<std::string> andPurchaseGroupId);

  std::string requestUrl() const override;
  std::string requestType() const override;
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
