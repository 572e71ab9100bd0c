/*
 * Fetches product lists, marks the purchased and favourite ones, filters lists and sends
 * purchases. A fetch that combines several answers describes its requests as steps and hands them
 * to runChain, which collects the answers in one shared FetchState and then calls a join. The join
 * decides whether a recorded error fails the fetch, merges the purchased marks, and narrows or
 * marks the list by ids. The purchased-only fetch and the purchase are single requests that answer
 * straight from their operation's callback, with no join and no hop to the main queue.
 */
#include "pipeline/ProductsStore.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_set>

#include "core/Console.h"
#include "pipeline/NetworkController.h"
#include "pipeline/Parsable.h"
#include "pipeline/Product.h"
#include "pipeline/RequestOperation.h"
#include "platform/dispatch/Dispatch.h"
#include "pipeline/ProductsManager.h"
#include "pipeline/PurchasesInDoubt.h"
#include "pipeline/StoreSupport.h"

namespace lumidor {

using Resource = NetworkRequest::Resource;

// Shared by the operations' callbacks and the join of one fetch, and kept alive by them through a
// shared_ptr after runChain has returned. Callbacks write under the mutex. The join reads without
// it, because it runs only after each callback has left the group.
struct ProductsStore::FetchState {
  std::mutex mutex;
  // A later success does not clear it, so one failed step is still visible to the join when the
  // steps after it went well.
  platform::ErrorPtr error;  // the last failure
  // An empty optional means the request failed, was never made, or its answer could not be read; a
  // list that was read but holds nothing is still present. The joins rely on that difference.
  std::optional<ProductList> products, purchased;
  std::optional<std::vector<std::string>> ids;
  // Filled only by steps with recordsExpiry set, and only when the response has a max-age.
  std::vector<double> expiries;
};

namespace {

// The failures built here share the same first two values, so only the text tells them apart.
platform::ErrorPtr storeError(const std::string& text) { return platform::base::Error::make("kol", -1, text); }

// A product answer that came but could not be read leaves the join without
// products and without an error; the caller still gets one answer.
const char* const kNoProductList = "Failed to parse Products response";

// Marks the purchased products among `products`, with the lines the joins print.
void mergePurchased(const ProductList& products, const std::optional<ProductList>& purchased) {
  // A missing purchased list and an empty one are treated alike: no product is touched, and the
  // fetch can still succeed with unmarked products.
  if (purchased && !purchased->empty()) {
    consolePrint("Marking Products as purchased");
    // The list is const but its elements are shared pointers, so marks set on the records are seen
    // through the caller's list without copying it back.
    ProductsManager().update(products, *purchased);
  } else {
    consolePrint("No products given to mark purchased.");
  }
}

void printJoinError(const platform::ErrorPtr& error) {
  consolePrint("Could not start with updating Products. Error: " + StoreSupport::describe(error));
}

// The products with an id, each marked favourite when the ids hold it.
ProductList markFavourites(const ProductList& products, const std::optional<std::vector<std::string>>& ids) {
  // A set, not a scan of the ids for every product: the join runs on the main queue.
  std::unordered_set<std::string> favourites;
  // Without an id list the set stays empty: no product is marked, yet products without an id are
  // still dropped below.
  if (ids) favourites.insert(ids->begin(), ids->end());
  ProductList kept;
  kept.reserve(products.size());
  for (const auto& product : products) {
    if (!product || !product->id) continue;
    // Only ever sets the mark; a product the ids do not name keeps the value it had. With products
    // a, (no id), b and ids {b}, the result is a, b with b marked.
    if (favourites.count(*product->id)) product->setIsFavourited(true);
    kept.push_back(product);
  }
  return kept;
}

// Walks the products rather than the ids, so the result follows product order, repeated ids add
// nothing and an unknown id is ignored: products a, b, c with ids c, a, x give a, c. Null entries
// are dropped too, so callers may dereference what comes back.
ProductList productsNamedBy(const ProductList& products, const std::vector<std::string>& ids) {
  const std::set<std::string> wanted(ids.begin(), ids.end());
  ProductList kept;
  for (const auto& product : products) {
    if (product && product->id && wanted.count(*product->id)) kept.push_back(product);
  }
  return kept;
}

}  // namespace

// Works in three passes: build and link the operations, add them to the queue, then register the
// join. The steps' own order decides which request runs first, through the dependencies;
// `addingOrder` holds indexes into `steps` and decides only the order of the addOperation calls.
// The callbacks capture the shared state and not the store.
void ProductsStore::runChain(std::vector<Step> steps, const std::vector<std::size_t>& addingOrder,
                             std::function<void(FetchState&)> join) const {
  auto state = std::make_shared<FetchState>();
  auto group = std::make_shared<platform::dispatch::Group>();
  std::vector<platform::dispatch::OperationPtr> operations(steps.size());
  std::shared_ptr<RequestOperation> previous;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step step = steps[i];
    platform::ErrorPtr error;
    const auto request = NetworkRequest(step.resource).urlRequest(&error);
    // A step whose request cannot be made records its error and leaves a null slot in
    // `operations`. It never enters the group, so the join does not wait for it, and `previous`
    // stays as it was, so the next step links to the last operation that does exist.
    if (!request) {
      std::lock_guard lock(state->mutex);
      state->error = error;
      continue;
    }
    auto operation = RequestOperation::initWithRequest(*request);
    // Entered before the operation is queued, and matched by the one leave at the end of its
    // callback. Entering later could let the group empty, and the join run, while a request is
    // still open.
    group->enter();
    // Taken before the operation is queued, so the ticket predates the request. The settle call
    // below uses it to say which point in time the purchased list speaks for.
    const auto sentAt = PurchasesInDoubt::ticket();
    operation->setOnFinished([state, group, step, sentAt](Result<Response> result) {
      if (result.isFailure()) {
        // The handler affects only the console lines; where an answer is stored depends on the box
        // alone.
        if (step.handler == Handler::list) {
          consolePrint("Operation failed - Purchased Products. Error: " + StoreSupport::describe(result.error()));
        }
        std::lock_guard lock(state->mutex);
        state->error = result.error();
      } else {
        if (step.handler == Handler::list) consolePrint("Operation OK - Products Purchased");
        const auto& response = result.value();
        // Held while the answer is mapped and stored, and released at the end of this branch,
        // before the group is left.
        std::lock_guard lock(state->mutex);
        if (step.box == Box::ids) {
          state->ids = StringMapper::mapResponse(response.data);
        } else {
          auto list = Product::mapResponse(response.data);
          // Settled only when a purchased list was really read; a failed request or an unreadable
          // answer settles nothing.
          if (step.box == Box::purchased && list) PurchasesInDoubt::settle(PurchasesInDoubt::Kind::product, sentAt);
          (step.box == Box::products ? state->products : state->purchased) = std::move(list);
          // The max-age is noted even when the list could not be read; the join then fails on the
          // missing products before it looks at the expiry.
          if (step.recordsExpiry) {
            if (auto maxAge = response.maxAge()) state->expiries.push_back(*maxAge);
          }
        }
      }
      // Must stay the last act on both the failure and the success path: the last leave releases
      // the join, which reads the state without locking. Skipping it on some path would leave the
      // caller without an answer.
      group->leave();
    });
    // Linked to the nearest earlier operation, whether that one succeeds or fails. Dependencies
    // are set before anything is added, so an operation added early cannot start ahead of its
    // turn.
    if (previous) operation->addDependency(previous);
    previous = operation;
    operations[i] = std::move(operation);
  }
  for (std::size_t index : addingOrder) {
    // The check skips the null slots of steps that had no request, as well as indexes out of
    // range.
    if (index < operations.size() && operations[index]) networkController->queue().addOperation(operations[index]);
  }
  group->notify(platform::dispatch::main(), [state, group, join = std::move(join)] { join(*state); });
}

// ---- the fetches ----

namespace {
// The join of the plain fetches: a request error is reported; the products
// come marked purchased.
std::function<void(ProductsStore::FetchState&)> markPurchased(ProductsStore::Completion completion) {
  // Any recorded error fails the fetch, even when the products themselves arrived: if only the
  // purchased request fails, the caller gets that error and no list. A purchased answer that
  // arrives but cannot be read records no error, so the products are then answered unmarked.
  return [completion = std::move(completion)](ProductsStore::FetchState& s) {
    if (s.error) {
      printJoinError(s.error);
      return completion(Result<ProductList>::failure(s.error));
    }
    if (!s.products) return completion(Result<ProductList>::failure(storeError(kNoProductList)));
    mergePurchased(*s.products, s.purchased);
    completion(Result<ProductList>::success(*s.products));
  };
}
}  // namespace

void ProductsStore::fetchProducts(Completion completion) const {
  runChain({{Resource::products(), Box::products, Handler::list}, {Resource::productsPurchased(), Box::purchased, Handler::list}},
           {0, 1}, markPurchased(std::move(completion)));
}

void ProductsStore::fetchProductsWithExpiration(
    std::function<void(Result<ResourceResponse<ProductList>>)> completion) const {
  using R = Result<ResourceResponse<ProductList>>;
  // Only the product step records its max-age, so the purchased answer's max-age cannot shorten
  // the expiry handed out.
  runChain({{Resource::products(), Box::products, Handler::list, true},
            {Resource::productsPurchased(), Box::purchased, Handler::list}},
           {0, 1}, [completion = std::move(completion)](FetchState& s) {
             if (s.error) {
               printJoinError(s.error);
               return completion(R::failure(s.error));
             }
             if (!s.products) return completion(R::failure(storeError(kNoProductList)));
             mergePurchased(*s.products, s.purchased);
             // The empty case is tested first because min_element would return the end iterator,
             // which must not be dereferenced. One recorded value of 300 gives 300; none gives 0.
             const double expiry = s.expiries.empty() ? 0 : *std::min_element(s.expiries.begin(), s.expiries.end());
             completion(R::success({*s.products, expiry}));
           });
}

namespace {
// The join of the visible and category fetches: their request errors are
// not reported; what arrived is marked and answered.
std::function<void(ProductsStore::FetchState&)> purchasedThenFavourites(ProductsStore::Completion completion) {
  // Only a missing product list fails here. If the favourites request fails, the list is still
  // answered with its purchased marks and without new favourite marks.
  return [completion = std::move(completion)](ProductsStore::FetchState& s) {
    if (s.error) printJoinError(s.error);
    if (!s.products) return completion(Result<ProductList>::failure(storeError("No Products for Category")));
    // Whatever else failed, a purchased list that arrived marks what was bought.
    mergePurchased(*s.products, s.purchased);
    completion(Result<ProductList>::success(markFavourites(*s.products, s.ids)));
  };
}

// Needs both the id list and the products, and keeps the products the ids name. `favourites` tells
// whether being named also means being a favourite.
std::function<void(ProductsStore::FetchState&)> fromIdList(ProductsStore::Completion completion, bool favourites) {
  return [completion = std::move(completion), favourites](ProductsStore::FetchState& s) {
    // Tested before the recorded error, so when the id request fails the caller gets this text and
    // not the request's own error. The favourites fetch shares this join and therefore this text.
    if (!s.ids) return completion(Result<ProductList>::failure(storeError("No MostPurchasedProducts available.")));
    if (s.error) {
      printJoinError(s.error);
      return completion(Result<ProductList>::failure(s.error));
    }
    if (!s.products) return completion(Result<ProductList>::failure(storeError(kNoProductList)));
    mergePurchased(*s.products, s.purchased);
    ProductList kept = productsNamedBy(*s.products, *s.ids);
    if (favourites) {
      // No null check is needed, since productsNamedBy has already dropped null entries.
      for (const auto& product : kept) product->setIsFavourited(true);
    }
    completion(Result<ProductList>::success(std::move(kept)));
  };
}
}  // namespace

void ProductsStore::fetchVisibleProducts(const std::string& userId,
                                         const std::optional<std::vector<std::string>>& privateSubscriptionIds,
                                         const std::optional<std::string>& orderType, std::optional<std::int64_t> page,
                                         std::optional<std::int64_t> pageSize, Completion completion) const {
  // The favourite ids are added to the queue first but requested last: step 2 depends on step 1,
  // which depends on step 0.
  runChain({{Resource::productsVisible(privateSubscriptionIds, orderType, page, pageSize), Box::products, Handler::list},
            {Resource::productsPurchased(), Box::purchased, Handler::list},
            {Resource::productsFavourite(userId), Box::ids, Handler::list}},
           {2, 0, 1}, purchasedThenFavourites(std::move(completion)));
}

void ProductsStore::fetchProductsFromCategory(const std::string& userId, const std::string& categoryId,
                                              std::optional<std::int64_t> page, std::optional<std::int64_t> pageSize,
                                              Completion completion) const {
  runChain({{Resource::productsFromCategory(categoryId, page, pageSize), Box::products, Handler::list},
            {Resource::productsPurchased(), Box::purchased, Handler::list},
            {Resource::productsFavourite(userId), Box::ids, Handler::list}},
           {2, 0, 1}, purchasedThenFavourites(std::move(completion)));
}

// Asks for the full product list and picks the favourites out of it locally, because the
// favourites answer carries only ids.
void ProductsStore::fetchFavouriteProducts(const std::string& userId, Completion completion) const {
  runChain({{Resource::products(), Box::products, Handler::list},
            {Resource::productsPurchased(), Box::purchased, Handler::list},
            {Resource::productsFavourite(userId), Box::ids, Handler::favouriteIds}},
           {2, 0, 1}, fromIdList(std::move(completion), true));
}

void ProductsStore::fetchRecommendedProducts(const std::string& userId, Completion completion) const {
  runChain({{Resource::productsRecommended(userId), Box::products, Handler::list},
            {Resource::productsPurchased(), Box::purchased, Handler::list}},
           {0, 1}, markPurchased(std::move(completion)));
}

void ProductsStore::fetchMostPurchasedProducts(Completion completion) const {
  runChain({{Resource::products(), Box::products, Handler::list},
            {Resource::productsPurchased(), Box::purchased, Handler::list},
            {Resource::productsMostPurchased(), Box::ids, Handler::mostPurchasedIds}},
           {2, 0, 1}, fromIdList(std::move(completion), false));
}

void ProductsStore::fetchPurchasedProducts(Completion completion) const {
  platform::ErrorPtr error;
  const auto request = NetworkRequest(Resource::productsPurchased()).urlRequest(&error);
  // No operation exists yet, so this failure is answered on the caller's thread before the method
  // returns.
  if (!request) return completion(Result<ProductList>::failure(error));
  auto operation = RequestOperation::initWithRequest(*request);
  const auto sentAt = PurchasesInDoubt::ticket();
  operation->setOnFinished([completion = std::move(completion), sentAt](Result<Response> result) {
    // Capturing `completion` by reference works because the handler calls its continuation before
    // it returns. If the handler ever deferred that call, the reference would dangle.
    handlePurchasedProductsResponse(result, [&completion, sentAt](Result<ProductList> purchased) {
      // Settles before the caller is told, so code run by the completion already finds the doubts
      // settled. A failure settles nothing.
      if (purchased.isSuccess()) PurchasesInDoubt::settle(PurchasesInDoubt::Kind::product, sentAt);
      completion(std::move(purchased));
    });
  });
  networkController->queue().addOperation(operation);
}

// ---- answers and filters ----

void ProductsStore::handlePurchasedProductsResponse(const Result<Response>& result, const Completion& completion) {
  if (result.isFailure()) {
    consolePrint("Operation failed - Purchased Products. Error: " + StoreSupport::describe(result.error()));
    return completion(Result<ProductList>::failure(result.error()));
  }
  consolePrint("Operation OK - Products Purchased");
  auto list = Product::mapResponse(result.value().data);
  if (!list) return completion(Result<ProductList>::failure(storeError("Failed to parse Purchased Products response")));
  // Being in this answer is what makes a product purchased, so the mark is set here without the
  // products manager's merge.
  for (const auto& product : *list) product->setIsPurchased(true);
  completion(Result<ProductList>::success(std::move(*list)));
}

// Runs the predicate and the completion before returning, on the calling thread. The kept entries
// are the same shared records, not copies; null entries are dropped.
void ProductsStore::filterProductsMatching(const Result<ProductList>& result,
                                           const std::function<bool(const Product&)>& predicate,
                                           const Completion& completion) {
  if (result.isFailure()) return completion(result);
  ProductList kept;
  for (const auto& product : result.value()) {
    if (product && predicate(*product)) kept.push_back(product);
  }
  completion(Result<ProductList>::success(std::move(kept)));
}

void ProductsStore::filterProductsOfType(const Result<ProductList>& result, ProductType type, const Completion& completion) {
  filterProductsMatching(result, [type](const Product& p) { return p.type == type; }, completion);
}

void ProductsStore::filterProductsWithItemIds(const Result<ProductList>& result, const std::vector<std::string>& ids,
                                              const Completion& completion) {
  const std::set<std::string> wanted(ids.begin(), ids.end());
  // The lambda refers to the local `wanted`, which outlives the call because the filtering is
  // finished when it returns.
  filterProductsMatching(
      result,
      [&wanted](const Product& p) {
        // One matching item is enough: items 7 and 9 match ids {9}. A product without items never
        // matches.
        return p.items && std::any_of(p.items->begin(), p.items->end(), [&](const auto& item) { return wanted.count(item->id) > 0; });
      },
      completion);
}

// ---- purchase ----

void ProductsStore::purchaseProduct(const PurchaseParams& params,
                                    std::function<void(Result<std::shared_ptr<Product>>)> completion) const {
  platform::ErrorPtr error;
  const auto request = NetworkRequest(Resource::productsPurchase(params))
                           .urlRequestWithParameters(std::nullopt, std::nullopt, NetworkRequest::Method::put, &error);
  if (!request) return completion(Result<std::shared_ptr<Product>>::failure(error));
  auto operation = RequestOperation::initWithRequest(*request);
  operation->setOnFinished(
      [completion = std::move(completion)](Result<Response> result) { handlePurchaseResponse(result, completion); });
  networkController->queue().addOperation(operation);
}

void ProductsStore::handlePurchaseResponse(const Result<Response>& result,
                                           const std::function<void(Result<std::shared_ptr<Product>>)>& completion) {
  if (result.isFailure()) {
    consolePrint("Operation failed - purchase vod " + StoreSupport::describe(result.error()));
    return completion(Result<std::shared_ptr<Product>>::failure(result.error()));
  }
  auto list = Product::mapResponse(result.value().data);
  // Only the first product counts. An unreadable answer, an empty list and a null first entry all
  // end in the parse failure below.
  if (list && !list->empty() && list->front()) {
    consolePrint("Operation OK purchase VOD");
    return completion(Result<std::shared_ptr<Product>>::success(list->front()));
  }
  // Built directly and not through storeError, since this failure carries a different name and
  // code.
  completion(Result<std::shared_ptr<Product>>::failure(platform::base::Error::make("kolvanne", 1, "Failed to parse Product object")));
}

}  // namespace lumidor
