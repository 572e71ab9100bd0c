/*
 * Lists subscriptions, shows the first store category and buys from it, turning the app's callback
 * requests into plain calls that block until an answer comes. Each of the three public functions
 * prints its result on standard output and answers an empty string, or answers a message saying
 * what failed. The store functions first fetch a category, then its products for the signed-in
 * user; a purchase fetches the products again afterwards. Nothing is kept between calls.
 */
#include "headless/StoreActions.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

#include "model/ProductPurchasableItemViewModel.h"
#include "middleware/records/KLStoreCategory.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLStoreCategoriesResponse.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/NetworkController.h"
#include "pipeline/Product.h"
#include "pipeline/ProductsApi.h"
#include "pipeline/Subscription.h"
#include "pipeline/SubscriptionsApi.h"
#include "pipeline/ProductsStore.h"

namespace lumidor::headless {

namespace {

// The limit for one wait, not for a whole action: buyFromStore waits up to three times (products,
// purchase, products again), so its waits alone can add up to 180 seconds.
constexpr auto kAnswerTimeout = std::chrono::seconds(60);
// How many products are asked for. buyFromStore chooses from the same list that showStore prints,
// so raising this also widens what may be bought.
constexpr std::int64_t kShownProducts = 8;

std::string describeError(const platform::ErrorPtr& error) {
  if (!error) return "unknown error";
  return error->localizedDescription() + " (code " + std::to_string(error->code()) + ")";
}

// Waits for an answer handed to the returned setter (on any thread).
template <class T>
struct Awaited {
  // Shared with the setter, so an answer that arrives after get() has given up still finds a live
  // promise. Must stay declared before `future`, which is initialised from it.
  std::shared_ptr<std::promise<T>> promise = std::make_shared<std::promise<T>>();
  std::future<T> future = promise->get_future();
  // The setter may be copied, but only one call may be made across all copies: a second set_value
  // throws.
  auto setter() {
    return [promise = promise](T value) { promise->set_value(std::move(value)); };
  }
  // Blocks the calling thread, so the answer must be delivered on another one. Nothing means the
  // time ran out. Call it once: future.get() uses the future up.
  std::optional<T> get() {
    if (future.wait_for(kAnswerTimeout) != std::future_status::ready) return std::nullopt;
    return future.get();
  }
};

struct Category {
  std::string id, title;
};

std::optional<Category> firstStoreCategory(std::string* failure) {
  auto request = KLRestAPIManager::sharedInstance().requestStoreCategoriesWithQueryParams(std::nullopt);
  // The order matters: the pointer is checked before it is used, and the list before its front.
  if (!request || request->error() || request->storeCategories().empty() || !request->storeCategories().front()) {
    *failure = "The store could not be shown: " +
               (request && request->error() ? describeError(request->error()) : std::string("no store category"));
    return std::nullopt;
  }
  const auto& category = request->storeCategories().front();
  // Copies the texts out, so the category does not depend on the request staying alive. A missing
  // id or title becomes an empty string.
  return Category{category->storeCategoryId().value_or(""), category->title().value_or("")};
}

std::optional<ProductList> productsOf(const Category& category, std::string* failure) {
  const auto user = KolvaneSdk::sharedInstance().userData();
  if (!user) {
    *failure = "The store could not be shown: nobody is signed in";
    return std::nullopt;
  }
  Awaited<Result<ProductList>> answer;
  ProductsStore(KolvaneSdk::sharedInstance().networkController())
      .fetchProductsFromCategory(user->userId, category.id, 1, kShownProducts, answer.setter());
  auto result = answer.get();
  // Two layers of failure: an empty optional means no answer in time, while a Result that is a
  // failure carries the error that came back.
  if (!result) {
    *failure = "The store could not be shown: no answer";
    return std::nullopt;
  }
  if (result->isFailure()) {
    *failure = "The store could not be shown: " + describeError(result->error());
    return std::nullopt;
  }
  return result->value();
}

// A product without a price gives "Title  -  not purchased".
std::string productLine(Product& product) {
  return product.title().value_or("") + "  " + product.priceDescription().value_or("-") + "  " +
         (product.isPurchased() ? "purchased" : "not purchased");
}

}  // namespace

std::string listSubscriptions() {
  Awaited<std::pair<std::optional<SubscriptionList>, platform::ErrorPtr>> answer;
  auto set = answer.setter();
  KolvaneSdk::sharedInstance().subscriptionsApi()->all(
      [set](std::optional<SubscriptionList> list, platform::ErrorPtr error) { set({std::move(list), error}); });
  const auto result = answer.get();
  if (!result) return "Subscriptions could not be listed: no answer";
  // A missing list is the failure; an empty one is a valid answer and prints "Subscriptions (0):".
  if (!result->first) return "Subscriptions could not be listed: " + describeError(result->second);
  std::printf("Subscriptions (%zu):\n", result->first->size());
  for (const auto& subscription : *result->first) {
    std::printf("  %s%s\n", subscription->title().value_or("").c_str(), subscription->isActive() ? "  active" : "");
  }
  return {};
}

std::string showStore() {
  std::string failure;
  const auto category = firstStoreCategory(&failure);
  if (!category) return failure;
  const auto products = productsOf(*category, &failure);
  if (!products) return failure;
  std::printf("Store: %s (%zu products):\n", category->title.c_str(), products->size());
  for (const auto& product : *products) std::printf("  %s\n", productLine(*product).c_str());
  return {};
}

std::string buyFromStore() {
  std::string failure;
  const auto category = firstStoreCategory(&failure);
  if (!category) return failure;
  const auto products = productsOf(*category, &failure);
  if (!products) return failure;
  std::shared_ptr<Product> chosen;
  std::shared_ptr<KLPurchaseInfoProtocol> terms;
  for (const auto& product : *products) {
    const auto infos = product->purchaseInfoList();
    // Besides bought products, this passes over those without terms or without a price, which is
    // what lets front() be called on the price list below.
    if (product->isPurchased() || !infos || infos->empty() || infos->front()->priceList().empty()) continue;
    chosen = product;
    terms = infos->front();
    break;
  }
  if (!chosen) return "Nothing to buy: every product shown is bought already";
  // The row the purchase dialog would offer for the product's first terms.
  const auto price = terms->priceList().front();
  const auto row = ProductPurchasableItemViewModel::make(
      {nullptr, "", "", "", chosen->id.value_or(""), price->id().value_or(""), terms->subscriptionId(), terms->offerVersion()});
  Awaited<std::pair<std::shared_ptr<Product>, platform::ErrorPtr>> answer;
  auto set = answer.setter();
  // A promise holds one value, so the callback's product and error travel as a pair; a null
  // product is what marks failure.
  KolvaneSdk::sharedInstance().productsAPI()->purchaseProductWithProductItem(
      *row, [set](std::shared_ptr<Product> product, platform::ErrorPtr error) { set({std::move(product), error}); });
  const auto bought = answer.get();
  if (!bought) return "The purchase could not be made: no answer";
  if (!bought->first) return "The purchase could not be made: " + describeError(bought->second);
  // What the store shows now.
  const auto after = productsOf(*category, &failure);
  if (!after) return failure;
  for (const auto& product : *after) {
    // Matched by id, since the second fetch brings its own list of products.
    if (product->id == chosen->id) std::printf("Bought: %s\n", productLine(*product).c_str());
  }
  return {};
}

}  // namespace lumidor::headless
