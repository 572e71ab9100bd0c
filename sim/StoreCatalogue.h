// The simulated middleware's store: products, store categories,
// subscriptions, and each profile's active subscriptions, purchased
// products and favourite product groups. sim/data/store.json holds the
// subscriptions, categories, the products that are not films and each
// profile's starting state; every film of the film catalogue is also sold
// as an on-demand product "pg-film-<contentInfoId>" (a film with a
// high-definition variant, and no product of store.json selling it, also as
// "pg-film-<contentInfoId>-hd", whose one item is that variant), three in
// the package "pg-pack-classics", and the free live
// product "pg-live-channels" of the basic subscription sells every channel
// of the channel catalogue but the last ten. What profiles buy and
// mark changes while the middleware runs, so a later read shows it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumidor::sim {

class Middleware;

class StoreCatalogue {
 public:
  // Reads store.json of `dataDir`; throws std::runtime_error when it cannot.
  explicit StoreCatalogue(const std::string& dataDir);

  // Every store product, as stored ("{server}" in addresses, "_" members
  // for the simulator), in catalogue order.
  std::vector<nlohmann::json> products() const;
  std::optional<nlohmann::json> product(const std::string& purchaseGroupId) const;
  std::size_t productCount() const;
  // The store products in an order: "purchase-period-start" (newest
  // purchase period first), "top-rated", "most-watched", "most-purchased";
  // "" the catalogue's own order. Ties keep catalogue order.
  std::vector<nlohmann::json> productsInOrder(const std::string& orderWord) const;
  static bool isOrderWord(const std::string& word);
  // Appends `count` plain products ("pg-gen-1", ...) so that large
  // catalogues can be walked.
  void addGeneratedProducts(std::size_t count);
  // Appends a product of the caller's making (a benchmark's large package),
  // sold and listed like the catalogue's own.
  void addProduct(nlohmann::json product);
  // A middleware that ignores "page" on store products answers the first
  // page whatever is asked (as some deployments do); off at first.
  void setIgnoresPage(bool ignores);
  bool ignoresPage() const;

  nlohmann::json categories() const;
  nlohmann::json subscriptions() const;
  bool hasSubscription(const std::string& subscriptionId) const;

  // ---- per profile ----
  std::vector<nlohmann::json> activeSubscriptions(long long profileId) const;
  std::vector<nlohmann::json> purchasedProducts(long long profileId) const;
  std::vector<nlohmann::json> recommendations(long long profileId, int ageRating) const;
  std::vector<std::string> favourites(long long profileId) const;
  // False when the product is unknown or already a favourite.
  bool addFavourite(long long profileId, const std::string& purchaseGroupId);
  // False when it was not one.
  bool removeFavourite(long long profileId, const std::string& purchaseGroupId);

  // A purchase, as the store's checkout would make it: the profile now
  // holds the product with its first price-list entry, from `nowMs` for the
  // rental period. False when the product is unknown or already held.
  bool purchase(long long profileId, const std::string& purchaseGroupId, long long nowMs);
  // How many purchase requests reached the checkout for the product, held
  // or not: a screen that buys once makes exactly one.
  std::size_t purchaseCount(long long profileId, const std::string& purchaseGroupId) const;
  // The profile now holds the subscription; false when unknown or held.
  bool subscribe(long long profileId, const std::string& subscriptionId);
  // The profile no longer holds it; false when it did not.
  bool unsubscribe(long long profileId, const std::string& subscriptionId);
  // The id of a profile's activation of a subscription ("as-<profile>-<id>"),
  // and the subscription an activation id names.
  static std::string activationId(long long profileId, const std::string& subscriptionId);
  static std::optional<std::string> subscriptionOfActivation(long long profileId, const std::string& activationId);

 private:
  struct ProfileState {
    std::vector<std::string> activeSubscriptions;  // subscription ids
    std::vector<nlohmann::json> purchases;         // purchased-product records
    std::vector<std::string> favourites;           // purchase group ids
    std::map<std::string, std::size_t> purchaseRequests;  // by purchase group id
  };

  ProfileState& stateOf(long long profileId);  // under mutex_
  std::optional<nlohmann::json> productLocked(const std::string& id) const;
  static nlohmann::json purchasedRecord(const nlohmann::json& product, long long fromMs, std::optional<long long> toMs);

  mutable std::mutex mutex_;
  std::vector<nlohmann::json> products_;
  nlohmann::json categories_;
  nlohmann::json subscriptions_;
  std::map<long long, ProfileState> profiles_;
  std::size_t generated_ = 0;
  bool ignoresPage_ = false;
};

// The store of a running middleware (made by its store routes).
StoreCatalogue& storeCatalogue(Middleware& sim);

}  // namespace lumidor::sim
