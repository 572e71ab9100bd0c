#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/KolvaneSdk.h"
#include "pipeline/NetworkRequest.h"
#include "pipeline/Response.h"
#include "pipeline/Result.h"

namespace lumidor {

class NetworkControllerProtocol;
class Product;
enum class ProductType : int;

using ProductList = std::vector<std::shared_ptr<Product>>;

// What the channels data collector (and the products API) hold the
// products store through.
class ProductsStoreProtocol {
 public:
  virtual ~ProductsStoreProtocol() = default;
  virtual void fetchProducts(std::function<void(Result<ProductList>)> completion) const = 0;
  virtual void fetchProductsWithExpiration(std::function<void(Result<ResourceResponse<ProductList>>)> completion) const = 0;
  virtual void fetchMostPurchasedProducts(std::function<void(Result<ProductList>)> completion) const = 0;
};

// The request pipeline's store of products. Each fetch asks for a product
// list and the user's purchased products (and, where needed, an id list) as
// a chain of requests, each starting once the one before it finished and
// its answer was handled; when all have, the fetch's join runs on the main
// queue, marks the products (isPurchased through the products manager's
// merge, isFavourited from the favourite ids) on the very records of the
// answer, and completes once. A request that fails is printed and recorded
// (the last failure wins); the chain goes on.
class ProductsStore : public ProductsStoreProtocol {
 public:
  using PurchaseParams = NetworkRequest::Resource::PurchaseParams;
  using Completion = std::function<void(Result<ProductList>)>;

  ProductsStore(std::shared_ptr<NetworkControllerProtocol> networkController,
                std::optional<KolvaneSdk::UserData> userData = std::nullopt)
      : networkController(std::move(networkController)), userData(std::move(userData)) {}

  const std::shared_ptr<NetworkControllerProtocol> networkController;
  const std::optional<KolvaneSdk::UserData> userData;  // kept; the fetches take the user id as an argument

  // All products, purchased ones marked; a request error is reported.
  void fetchProducts(Completion completion) const override;
  // The same with the product answer's max-age (0 without one).
  void fetchProductsWithExpiration(std::function<void(Result<ResourceResponse<ProductList>>)> completion) const override;
  // The visible products that have an id, purchased and favourite ones
  // marked. Request errors are not reported: what arrived is answered;
  // without a product list, "No Products for Category".
  void fetchVisibleProducts(const std::string& userId, const std::optional<std::vector<std::string>>& privateSubscriptionIds,
                            const std::optional<std::string>& orderType, std::optional<std::int64_t> page,
                            std::optional<std::int64_t> pageSize, Completion completion) const;
  // The same for one store category's on-demand products.
  void fetchProductsFromCategory(const std::string& userId, const std::string& categoryId,
                                 std::optional<std::int64_t> page, std::optional<std::int64_t> pageSize,
                                 Completion completion) const;
  // The user's favourite products, in product-list order, marked favourite.
  void fetchFavouriteProducts(const std::string& userId, Completion completion) const;
  void fetchRecommendedProducts(const std::string& userId, Completion completion) const;
  // The products the most-purchased ids name, in product-list order.
  void fetchMostPurchasedProducts(Completion completion) const override;

  // The user's purchased products alone, every one marked purchased; the
  // completion runs once on the request's thread.
  void fetchPurchasedProducts(Completion completion) const;

  // The answer of a purchased-products request: every product marked
  // purchased; runs the completion on the request's thread.
  static void handlePurchasedProductsResponse(const Result<Response>& result, const Completion& completion);

  // Continuations for fetchProducts: a failure passes unchanged, the order stays.
  static void filterProductsOfType(const Result<ProductList>& result, ProductType type, const Completion& completion);
  static void filterProductsMatching(const Result<ProductList>& result, const std::function<bool(const Product&)>& predicate,
                                     const Completion& completion);
  static void filterProductsWithItemIds(const Result<ProductList>& result, const std::vector<std::string>& ids,
                                        const Completion& completion);

  // PUTs the purchase of one price item (its parameters in the query, no
  // body). The first product of the answer, or "Failed to parse Product
  // object" ("kolvanne", 1); runs the completion once on the request's
  // thread (at once when no request could be made).
  void purchaseProduct(const PurchaseParams& params, std::function<void(Result<std::shared_ptr<Product>>)> completion) const;
  static void handlePurchaseResponse(const Result<Response>& result,
                                     const std::function<void(Result<std::shared_ptr<Product>>)>& completion);

  struct FetchState;

 private:
  enum class Box { products, purchased, ids };
  enum class Handler { list, favouriteIds, mostPurchasedIds };
  struct Step {
    NetworkRequest::Resource resource;
    Box box;
    Handler handler;
    bool recordsExpiry = false;
  };
  // Runs the steps one after another, adds them in `addingOrder`, and runs
  // `join` on the main queue when all have been handled.
  void runChain(std::vector<Step> steps, const std::vector<std::size_t>& addingOrder,
                std::function<void(FetchState&)> join) const;
};

}  // namespace lumidor
