/*
 * Builds the favourite-products request, whose shape hangs on one optional: with a purchase group
 * both the HTTP method and the parameters take their POST form, without one the request is a GET
 * that carries none.
 */
#include "middleware/responses/KLFavoriteProductsResponse.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLRequestURL.h"

namespace lumidor {

KLFavoriteProductsResponse::KLFavoriteProductsResponse(Any region, Any userId,
                                                       std::optional<std::string> purchaseGroupId)
    : region_(std::move(region)), userId_(std::move(userId)), purchaseGroupId_(std::move(purchaseGroupId)) {}

std::shared_ptr<KLFavoriteProductsResponse> KLFavoriteProductsResponse::initWithRegion(
    Any region, Any userId, std::optional<std::string> andPurchaseGroupId) {
  return std::make_shared<KLFavoriteProductsResponse>(std::move(region), std::move(userId),
                                                      std::move(andPurchaseGroupId));
}

std::string KLFavoriteProductsResponse::requestUrl() const {
  return KLRequestURL::fill(KLConfigurationManager::sharedInstance().USER_FAVOURITE_PRODUCTS_URL(),
                            {{"{regionId}", region_}, {"{userId}", userId_}});
}

// Tests the same optional as requestParameters, so the two must change together. An empty string
// still counts as a given group and makes a POST.
std::string KLFavoriteProductsResponse::requestType() const { return purchaseGroupId_ ? "POST" : "GET"; }

std::optional<KLOAuthParameters> KLFavoriteProductsResponse::requestParameters() const {
  // This early return also guards the dereference of the optional below.
  if (!purchaseGroupId_) return std::nullopt;
  return KLOAuthParameters{{"device_uid", deviceUid()}, {"purchase_group_id", *purchaseGroupId_}};
}

}  // namespace lumidor
