/*
 * Names one film among the active user's favourites, sends the device id as a parameter and leaves
 * the verdict on the answer to the shared processAnyAnswer. Region and user are looked up each
 * time the URL is built, so they are those of that moment, not of the request's creation.
 */
#include "middleware/responses/KLDeleteMovieFavoriteResponse.h"

#include "core/KLConfigurationManager.h"
#include "middleware/rest/KLFilmRequestsSupport.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"

namespace lumidor {

using platform::base::Any;

std::string KLDeleteMovieFavoriteResponse::requestUrl() const {
  return KLRequestURL::fill(KLConfigurationManager::sharedInstance().FAVORITE_MOVIE_URL(),
                            {{"{regionId}", KLUserRequestsSupport::region()},
                             {"{userId}", KLUserRequestsSupport::activeUserId()},
                             {"{movieId}", movieId_}});
}

std::optional<KLOAuthParameters> KLDeleteMovieFavoriteResponse::requestParameters() const {
  return KLOAuthParameters{{"device_uid", deviceUid()}};
}

bool KLDeleteMovieFavoriteResponse::processResponse(const Any& response, platform::base::ErrorPtr* error) {
  return KLFilmRequestsSupport::processAnyAnswer(*this, response, "Failed to process deleteMovieFavorite response!", error);
}

}  // namespace lumidor
