/*
 * Makes the URL and parameters for taking a product group out of a user's favourites. Region and
 * user id are given by the caller and kept in the object, not looked up when the URL is built, so
 * a later change of the active user does not redirect a request that already exists.
 */
#include "middleware/responses/KLDeleteFavoriteProductResponse.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLRequestURL.h"

namespace lumidor {

KLDeleteFavoriteProductResponse::KLDeleteFavoriteProductResponse(Any region, Any userId,
                                                                 std::optional<std::string> purchaseGroupId)
    : region_(std::move(region)), userId_(std::move(userId)), purchaseGroupId_(std::move(purchaseGroupId)) {}

std::shared_ptr<KLDeleteFavoriteProductResponse> KLDeleteFavoriteProductResponse::initWithRegion(
    Any region, Any userId, std::optional<std::string> andPurchaseGroupId) {
  return std::make_shared<KLDeleteFavoriteProductResponse>(std::move(region), std::move(userId),
                                                           std::move(andPurchaseGroupId));
}

std::string KLDeleteFavoriteProductResponse::requestUrl() const {
  // A missing group id is still listed, as a Null Any, so {purchaseGroupId} has an entry in every
  // call.
  return KLRequestURL::fill(KLConfigurationManager::sharedInstance().USER_REMOVE_FAVOURITE_PRODUCTS_URL(),
                            {{"{regionId}", region_},
                             {"{userId}", userId_},
                             {"{purchaseGroupId}", purchaseGroupId_ ? Any(*purchaseGroupId_) : Any()}});
}

std::optional<KLOAuthParameters> KLDeleteFavoriteProductResponse::requestParameters() const {
  return KLOAuthParameters{{"device_uid", deviceUid()}};
}

}  // namespace lumidor
