// The operations of KLRestAPIManager for the store: categories, products,
// purchased and recommended products, favourite products and subscriptions.
#include "core/KLLogger.h"
#include "middleware/records/KLStoreCategory.h"
#include "middleware/responses/KLActiveSubscriptionsResponse.h"
#include "middleware/responses/KLDeleteFavoriteProductResponse.h"
#include "middleware/responses/KLFavoriteProductsResponse.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/responses/KLPurchasedProductsResponse.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLStoreCategoriesResponse.h"
#include "middleware/responses/KLStoreProductsResponse.h"
#include "middleware/responses/KLSubscriptionsResponse.h"
#include "middleware/responses/KLSystemProductRecommendationsResponse.h"
#include "middleware/records/KLUser.h"
#include "middleware/responses/KLUserFavouriteContentResponse.h"
#include "middleware/signin/KLUserManager.h"

namespace lumidor {

using platform::base::Any;

namespace {

// Parses one page and keeps a failed parse's error on the request.
template <class Request>
void parseOnePage(Request& request, const Any& answer) {
  // An error is stored only when the parse both fails and supplies one. A parse that fails
  // silently leaves the request's error as it was.
  ErrorPtr error;
  if (!request.processResponse(answer, &error) && error) request.setError(error);
}

// Null means that no answer came. A page that arrived but failed to parse still gives back the
// request, with the parse's error on it if there was one, so callers have to look at error() as
// well as at the pointer.
std::shared_ptr<KLStoreProductsResponse> performOnePage(std::shared_ptr<KLStoreProductsResponse> request) {
  const Any answer = KLNetworking::performRequestWithResponse(*request);
  if (answer.isNull()) return nullptr;
  parseOnePage(*request, answer);
  return request;
}

// The favourite requests do not read their answer, but the middleware's
// error object still makes the request's error, so a refusal is never
// reported without one.
void keepErrorOfErrorBody(KLServerResponse& request, const Any& answer) {
  // Any other answer is left alone, so a normal reply does not touch the request here.
  if (KLServerResponse::isErrorBody(answer)) request.didReceiveResponse(answer);
}

}  // namespace

// Null is returned only for a missing session. When the call itself fails the caller still gets
// the request and can read its error, which the page-at-a-time product requests do not offer.
std::shared_ptr<KLStoreCategoriesResponse> KLRestAPIManager::requestStoreCategoriesWithQueryParams(
    std::optional<platform::base::Dictionary> queryParams) {
  if (!checkIfValidSession()) return nullptr;
  auto request = KLStoreCategoriesResponse::initWithQueryParams(std::move(queryParams));
  const Any answer = KLNetworking::performRequestWithResponse(*request);
  // The parse is skipped once the request carries an error, so that a parse failure cannot replace
  // the error that came first.
  if (!request->error()) parseOnePage(*request, answer);
  return request;
}

std::shared_ptr<KLStoreProductsResponse> KLRestAPIManager::requestStoreProductsWithProductType(
    std::int64_t productType, std::uint64_t orderType, const Any& page, const Any& pageSize) {
  if (!checkIfValidSession()) return nullptr;
  return performOnePage(KLStoreProductsResponse::initWithProductType(productType, orderType, page, pageSize));
}

std::shared_ptr<KLStoreProductsResponse> KLRestAPIManager::requestStoreProductsWithProductType(
    std::int64_t productType, std::uint64_t orderType) {
  if (!checkIfValidSession()) return nullptr;
  return performOnePage(KLStoreProductsResponse::initWithProductType(productType, orderType));
}

// Walks the product pages from page 1 through fetchPages and gathers them in one request object.
// An early stop still returns that object with the products fetched so far, so a non-null result
// may be partial; its error() tells of a parse that failed with an error.
std::shared_ptr<KLStoreProductsResponse> KLRestAPIManager::requestStoreProducts() {
  if (!checkIfValidSession()) return nullptr;
  auto request = KLStoreProductsResponse::initWithPage(Any(1), Any(3000));
  KLPageLoopOptions options;
  fetchPages(
      *request,
      [&request](const Any& answer, bool* fetchNextPage) {
        // The count before the parse is what shows whether this page added something. If it is
        // 6000 before and after, the page was empty for our purpose, even when the parse asks for
        // another one.
        const std::size_t before = request->storeProducts().size();
        ErrorPtr error;
        if (!request->processResponse(answer, fetchNextPage, &error) && error) request->setError(error);
        // Returning false makes fetchPages stop and keep the earlier pages. The test looks at the
        // request's error, not at the parse result, so a parse that failed without leaving an
        // error does not end the walk here.
        if (request->error()) return false;
        // A page that brings nothing cannot lead anywhere: with page numbers
        // every later page would be empty too.
        if (*fetchNextPage && request->storeProducts().size() == before) {
          // This counts as a normal end: the flag is cleared and true is still returned, so
          // fetchPages does not log a parse failure. The page number in the log is the page just
          // fetched, because it is advanced only after this block returns.
          KLLog(3, "Store products: page %@ held no products; the walk ends with %lu products.", request->page(),
                request->storeProducts().size());
          *fetchNextPage = false;
        }
        return true;
      },
      [&request] { request->setPage(Any(request->page().intValue() + 1)); }, options);
  // fetchPages advances the page after the last parsed page too. When the third page ends the
  // walk, request->page() is therefore 4, not 3.
  return request;
}

std::shared_ptr<KLStoreProductsResponse> KLRestAPIManager::requestStoreProductsForCategory(
    const std::shared_ptr<KLStoreCategory>& category, const Any& page, const Any& pageSize) {
  if (!checkIfValidSession()) return nullptr;
  // Two cases stay distinct: ids has no value when there is no category or its group ids are not
  // an array, while an empty array gives an empty list. Both are passed on as they are.
  std::optional<std::vector<std::string>> ids;
  if (category) {
    if (const auto* list = category->purchaseGroupIds().getArray()) {
      ids.emplace();
      for (const Any& id : *list) ids->push_back(id.stringValue());
    }
  }
  return performOnePage(KLStoreProductsResponse::initWithPurchaseGroupIds(std::move(ids), 9, page, pageSize));
}

// Follows the same contract as performOnePage: null for no session or no answer, otherwise the
// request, whose error() may hold a parse failure.
std::shared_ptr<KLUserFavouriteContentResponse> KLRestAPIManager::requestUserFavouriteProducts() {
  if (!checkIfValidSession()) return nullptr;
  auto request = std::make_shared<KLUserFavouriteContentResponse>();
  const Any answer = KLNetworking::performRequestWithResponse(*request);
  if (answer.isNull()) return nullptr;
  parseOnePage(*request, answer);
  return request;
}

std::shared_ptr<KLSystemProductRecommendationsResponse> KLRestAPIManager::requestSystemProductRecommendations() {
  if (!checkIfValidSession()) return nullptr;
  auto request = std::make_shared<KLSystemProductRecommendationsResponse>();
  const Any answer = KLNetworking::performRequestWithResponse(*request);
  if (answer.isNull()) return nullptr;
  parseOnePage(*request, answer);
  return request;
}

// The request comes back whether or not the middleware accepted the change, so a non-null result
// is no sign of success; the caller has to read the request's error. Null means that there was no
// session.
std::shared_ptr<KLFavoriteProductsResponse> KLRestAPIManager::requestSetFavouriteProductWithPurchaseGroupId(
    const std::string& purchaseGroupId) {
  if (!checkIfValidSession()) return nullptr;
  // This is a second lookup after the session check, and its result is not taken for granted:
  // without a user the request is built with a null id.
  auto user = userManager_->getCurrentUser();
  auto request =
      KLFavoriteProductsResponse::initWithRegion(userManager_->getRegion(), user ? user->id() : Any(), purchaseGroupId);
  keepErrorOfErrorBody(*request, KLNetworking::performRequestWithResponse(*request));
  return request;
}

// Works as the call that sets a favourite does, with the outcome left on the returned request.
std::shared_ptr<KLDeleteFavoriteProductResponse> KLRestAPIManager::requestDeleteFavouriteProductWithPurchaseGroupId(
    const std::string& purchaseGroupId) {
  if (!checkIfValidSession()) return nullptr;
  auto user = userManager_->getCurrentUser();
  auto request = KLDeleteFavoriteProductResponse::initWithRegion(userManager_->getRegion(), user ? user->id() : Any(),
                                                                 purchaseGroupId);
  keepErrorOfErrorBody(*request, KLNetworking::performRequestWithResponse(*request));
  return request;
}

std::shared_ptr<KLActiveSubscriptionsResponse> KLRestAPIManager::requestActiveSubscriptions() {
  if (!checkIfValidSession()) return nullptr;
  auto request = std::make_shared<KLActiveSubscriptionsResponse>();
  const Any answer = KLNetworking::performRequestWithResponse(*request);
  if (answer.isNull()) return nullptr;
  // The result of the parse is not passed on, so a returned request shows that an answer arrived,
  // not that it could be read.
  request->processResponse(answer);
  return request;
}

std::shared_ptr<KLSubscriptionsResponse> KLRestAPIManager::requestSubscriptions() {
  if (!checkIfValidSession()) return nullptr;
  auto request = std::make_shared<KLSubscriptionsResponse>();
  const Any answer = KLNetworking::performRequestWithResponse(*request);
  // A missing answer still returns the request, unparsed, so null means only that there was no
  // session. requestActiveSubscriptions differs: it gives null in both cases.
  if (!answer.isNull()) request->processResponse(answer);
  return request;
}

std::shared_ptr<KLPurchasedProductsResponse> KLRestAPIManager::requestPurchasedProductsForUser(
    const std::shared_ptr<KLUser>& user) {
  if (!checkIfValidSession()) return nullptr;
  auto request = KLPurchasedProductsResponse::initWithUser(user);
  const Any answer = KLNetworking::performRequestWithResponse(*request);
  // Only a dictionary is parsed. With no answer or one of another type, the request is returned as
  // the network call left it, so its own error, if it has one, stays in place.
  if (answer.isDictionary()) {
    ErrorPtr error;
    if (!request->processResponse(answer, &error)) {
      // The parse's own error, when it left one; the line is written either way.
      KLLog(3, "%@", error ? error->localizedDescription() : std::string());
      if (error) request->setError(error);
    }
  }
  return request;
}

}  // namespace lumidor
