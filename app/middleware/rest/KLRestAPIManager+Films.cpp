// The operations of KLRestAPIManager for films, content infos, content
// media and favourite films.
#include "core/KLError.h"
#include "middleware/responses/KLContentInfoResponse.h"
#include "middleware/responses/KLContentMediaResponse.h"
#include "middleware/responses/KLDeleteMovieFavoriteResponse.h"
#include "middleware/responses/KLMovieResponse.h"
#include "middleware/responses/KLMoviesResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLSetFavoriteMovieResponse.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;

namespace {

// Performs a list request and parses its answer. A failed parse leaves its
// error (possibly none) on the request. A request that got no answer comes
// back with the failure that cost it the answer (a refused status, a lost
// connection): dropped, it read to its caller as an empty list.
template <class Request>
std::shared_ptr<Request> performList(std::shared_ptr<Request> request) {
  const Any answer = KLNetworking::performRequestWithResponse(*request);
  if (answer.isNull()) {
    // An error already on the request says more than the general code 10009, so it is kept; the
    // code is set only where the request has none.
    if (!request->error()) request->setError(KLError::errorWithCode(10009));
    return request;
  }
  ErrorPtr parseError;
  if (!request->processResponse(answer, &parseError)) request->setError(parseError);
  return request;
}

}  // namespace

// A null pointer means there was no valid session and nothing was sent. Once a request has gone
// out the pointer is non-null, and a failure has to be looked for in its error(). The other
// content operations that go through performList follow the same rule.
std::shared_ptr<KLContentInfoResponse> KLRestAPIManager::requestContentInfoWithOrderType(
    std::uint64_t orderType, const platform::base::Array& subscriptionIds, const Any& page, const Any& pageSize) {
  if (!checkIfValidSession()) return nullptr;
  return performList(std::make_shared<KLContentInfoResponse>(orderType, subscriptionIds, page, pageSize));
}

std::shared_ptr<KLContentInfoResponse> KLRestAPIManager::requestContentInfoWithContentInfoIds(
    const std::vector<std::string>& contentInfoIds, const platform::base::Array& forSubscriptionIds) {
  if (!checkIfValidSession()) return nullptr;
  return performList(std::make_shared<KLContentInfoResponse>(contentInfoIds, forSubscriptionIds));
}

std::shared_ptr<KLContentMediaResponse> KLRestAPIManager::requestContentMediaForContentInfoId(
    const std::string& contentInfoId) {
  if (!checkIfValidSession()) return nullptr;
  // The two media requests differ only in the factory that builds them, by content info id here
  // and by purchase item ids below; sending, parsing and error handling are the same.
  return performList(KLContentMediaResponse::initWithContentInfoId(contentInfoId));
}

std::shared_ptr<KLContentMediaResponse> KLRestAPIManager::requestContentMediaForPurchaseItemIds(
    const std::vector<std::string>& purchaseItemIds) {
  if (!checkIfValidSession()) return nullptr;
  return performList(KLContentMediaResponse::initWithPurchaseItemIds(purchaseItemIds));
}

// Needs no session check and does not go through performList: a missing answer gets no fallback
// error here, and the result of the parse is not passed on. Category and page must be set before
// the request is performed, since they describe what is asked for.
std::shared_ptr<KLMoviesResponse> KLRestAPIManager::requestMoviesForCategory(const Any& categoryId, std::int64_t page) {
  auto request = std::make_shared<KLMoviesResponse>();
  request->setMovieCategoryId(categoryId);
  request->setPageNumber(page);
  const Any answer = KLNetworking::performRequestWithResponse(*request);
  if (!answer.isNull()) request->processResponse(answer);
  return request;
}

std::shared_ptr<KLMovieInfo> KLRestAPIManager::requestMovieInfoForId(const Any& movieId, long& httpStatusCode) {
  KLMovieResponse request;
  request.setMovieId(movieId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  // The status is read after the request has run and before the null check, so the caller receives
  // it for a failed request too and can tell why the movie is null.
  httpStatusCode = request.httpStatusCode();
  if (answer.isNull()) return nullptr;
  return request.processMovie(answer);
}

// False without a session leaves error untouched, so a caller can get false with no reason.
// Otherwise the parser sees the answer, null or not, and both the result and the reason come from
// it.
bool KLRestAPIManager::requestSetUserFavoriteMovie(const Any& movieId, ErrorPtr* error) {
  if (!checkIfValidSession()) return false;
  KLSetFavoriteMovieResponse request(movieId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  return request.processResponse(answer, error);
}

// The counterpart of requestSetUserFavoriteMovie, with the same contract for the session, a null
// answer and error.
bool KLRestAPIManager::requestDeleteUserFavoriteMovie(const Any& movieId, ErrorPtr* error) {
  if (!checkIfValidSession()) return false;
  KLDeleteMovieFavoriteResponse request(movieId);
  const Any answer = KLNetworking::performRequestWithResponse(request);
  return request.processResponse(answer, error);
}

}  // namespace lumidor
