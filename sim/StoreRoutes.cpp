// Store products, categories, purchases, recommendations, favourite
// products and subscriptions, over the store catalogue.
//
// Store products come in pages ("page" from 1, "page_size" up to 3000; all
// of them, with nextPageLink "null", when no page size is asked for).
// Purchases and favourites are kept per profile in the catalogue while the
// middleware runs, so a later read shows them.
#include "sim/Catalogue.h"
#include "sim/Language.h"
#include "sim/Middleware.h"
#include "sim/Routes.h"
#include "sim/StoreCatalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumidor::sim {
namespace {

using nlohmann::json;

constexpr int kMaxPageSize = 3000;

std::mutex registryMutex;
// The store of each middleware, by its address (a new middleware at a
// reused address replaces the entry when it installs its routes).
std::map<const Middleware*, std::shared_ptr<StoreCatalogue>>& registry() {
  static auto* stores = new std::map<const Middleware*, std::shared_ptr<StoreCatalogue>>();
  return *stores;
}

bool isStoreNumberText(const std::string& text) {
  return !text.empty() && text.size() <= 9 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

Response forbidden(const std::string& message) {
  return Response::error(403, ErrorCode::Forbidden, "Forbidden", message);
}

// The region (and, when the route has one, the profile) of the path must be
// the signed-in profile's own.
std::optional<Response> checkOwner(const Request& r, bool withUser) {
  if (r.pathInt("regionId").value_or(-1) != r.session->regionId) {
    return Response::notFound("No store for region " + r.pathParams.at("regionId"));
  }
  if (withUser && r.pathInt("userId").value_or(-1) != r.session->profileId) {
    return forbidden("Profile " + r.pathParams.at("userId") + " is not the signed-in profile");
  }
  return std::nullopt;
}

std::optional<Response> requireLanguage(const Request& r) {
  if (r.param("language").empty()) return Response::badRequest("The language parameter is missing");
  return std::nullopt;
}

// A whole number parameter from 1 to `maximum`; `fallback` when absent,
// nullopt when present and not one.
std::optional<int> positiveParam(const Request& r, const char* name, int fallback, int maximum) {
  if (!r.hasParam(name)) return fallback;
  const std::string text = r.param(name);
  if (!isStoreNumberText(text)) return std::nullopt;
  const int value = std::stoi(text);
  if (value < 1 || value > maximum) return std::nullopt;
  return value;
}

std::vector<std::string> splitIds(const std::string& text) {
  std::vector<std::string> ids;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    ids.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return ids;
}

int profileAgeRating(Catalogue& catalogue, long long profileId) {
  const auto profile = catalogue.profile(profileId);
  if (!profile) return 0;
  const auto it = profile->find("ageRating");
  return it != profile->end() && it->is_number() ? it->get<int>() : 0;
}

// The products of a store category, in the category's own order; nothing
// for an unknown category.
std::optional<std::vector<json>> categoryProducts(StoreCatalogue& store, const std::string& categoryId) {
  for (const auto& category : store.categories()) {
    if (category.value("id", "") != categoryId) continue;
    std::vector<json> products;
    for (const auto& id : category.value("purchaseGroupsIds", json::array())) {
      if (auto product = store.product(id.get<std::string>())) products.push_back(std::move(*product));
    }
    return products;
  }
  return std::nullopt;
}

Response storeProducts(StoreCatalogue& store, const Request& r) {
  // The operation road's whole product list carries no language; its
  // category pages and the older road's requests do.
  if (auto denied = checkOwner(r, false)) return *denied;
  const auto page = positiveParam(r, "page", 1, 1000000);
  const auto pageSize = positiveParam(r, "page_size", 0, kMaxPageSize);
  if (!page || !pageSize) return Response::badRequest("page and page_size must be whole numbers (page_size at most 3000)");

  std::vector<json> products;
  if (r.hasParam("purchase_category_id")) {
    auto inCategory = categoryProducts(store, r.param("purchase_category_id"));
    if (!inCategory) return Response::notFound("No store category " + r.param("purchase_category_id"));
    const std::string type = r.param("purchase_item_type");
    for (auto& product : *inCategory) {
      if (!type.empty() && product.value("type", "") != type) continue;
      products.push_back(std::move(product));
    }
  } else if (r.hasParam("purchase_group_id_list")) {
    const auto ids = splitIds(r.param("purchase_group_id_list"));
    if (std::any_of(ids.begin(), ids.end(), [](const std::string& id) { return id.empty(); })) {
      return Response::badRequest("Empty purchase group id in the list");
    }
    const std::set<std::string> wanted(ids.begin(), ids.end());
    for (auto& product : store.products()) {
      if (wanted.count(product.value("id", ""))) products.push_back(std::move(product));
    }
  } else {
    const std::string order = r.param("order_type");
    if (r.hasParam("order_type") && !StoreCatalogue::isOrderWord(order)) {
      return Response::badRequest("Unknown order_type " + order);
    }
    const std::string type = r.param("purchase_item_type");
    if (r.hasParam("purchase_item_type") && type != "on-demand" && type != "live") {
      return Response::badRequest("Unknown purchase_item_type " + type);
    }
    for (auto& product : store.productsInOrder(order)) {
      if (!type.empty() && product.value("type", "") != type) continue;
      products.push_back(std::move(product));
    }
  }

  // The list is moved, never copied, on its way to the answer: the whole
  // store is thousands of records.
  json answer;
  if (*pageSize == 0) {
    answer = json::object();
    answer["list"] = json(std::move(products));
    answer["nextPageLink"] = "null";
  } else {
    std::string path = r.path + "?";
    for (const auto& [name, value] : r.params) {
      if (name == "page" || name == "page_size") continue;
      path += percentEncode(name) + "=" + percentEncode(value) + "&";
    }
    path.pop_back();
    answer = pageOf(json(std::move(products)), store.ignoresPage() ? 1 : *page, *pageSize, path);
  }
  return Response::json(Catalogue::publicView(labelled(r, std::move(answer)), r.server));
}

}  // namespace

StoreCatalogue& storeCatalogue(Middleware& sim) {
  std::lock_guard lock(registryMutex);
  auto it = registry().find(&sim);
  if (it == registry().end()) throw std::logic_error("the store routes of this middleware are not installed");
  return *it->second;
}

void installStoreRoutes(Middleware& sim) {
  auto store = std::make_shared<StoreCatalogue>(Middleware::defaultDataDir());
  {
    std::lock_guard lock(registryMutex);
    registry()[&sim] = store;
  }
  Catalogue* catalogue = &sim.catalogue();

  sim.addEndpoint("GET", "STORE_PRODUCTS_URL", "", [store](const Request& r) { return storeProducts(*store, r); });

  sim.addEndpoint("GET", "STORE_CATEGORIES_URL", "", [store](const Request& r) {
    if (auto denied = checkOwner(r, false)) return *denied;
    if (auto missing = requireLanguage(r)) return *missing;
    json list = json::array();
    for (const auto& category : store->categories()) {
      if (r.hasParam("tag") && category.value("tag", json()) != json(r.param("tag"))) continue;
      list.push_back(category);
    }
    translateEach(list, {"title"}, languageOf(r));
    return Response::json(Catalogue::publicView({{"list", list}}, r.server));
  });

  // The operation road asks for purchased products and recommendations
  // without a language; the older road sends one.
  sim.addEndpoint("GET", "PURCHASED_PRODUCTS_URL", "", [store](const Request& r) {
    if (auto denied = checkOwner(r, true)) return *denied;
    return Response::json(
        Catalogue::publicView(labelled(r, {{"list", store->purchasedProducts(r.session->profileId)}}), r.server));
  });

  sim.addEndpoint("GET", "SYSTEM_PRODUCT_RECOMMENDATIONS_URL", "", [store, catalogue](const Request& r) {
    if (auto denied = checkOwner(r, true)) return *denied;
    const long long profile = r.session->profileId;
    return Response::json(Catalogue::publicView(labelled(r,
        {{"list", store->recommendations(profile, profileAgeRating(*catalogue, profile))}}), r.server));
  });

  sim.addEndpoint("GET", "USER_FAVORITE_PRODUCTS_URL", "", [store](const Request& r) {
    if (auto denied = checkOwner(r, true)) return *denied;
    return Response::json({{"list", store->favourites(r.session->profileId)}});
  });

  sim.addEndpoint("POST", "USER_FAVORITE_PRODUCTS_URL", "", [store](const Request& r) {
    if (auto denied = checkOwner(r, true)) return *denied;
    if (r.param("device_uid").empty()) return Response::badRequest("device_uid is missing");
    const std::string id = r.param("purchase_group_id");
    if (id.empty()) return Response::badRequest("purchase_group_id is missing");
    if (!store->product(id)) return Response::notFound("No product group " + id);
    store->addFavourite(r.session->profileId, id);
    return Response::json({{"purchaseGroupId", id}}, 201);
  });

  sim.addEndpoint("DELETE", "USER_REMOVE_FAVOURITE_PRODUCTS_URL", "", [store](const Request& r) {
    if (auto denied = checkOwner(r, true)) return *denied;
    if (r.param("device_uid").empty()) return Response::badRequest("device_uid is missing");
    const std::string id = r.pathParams.at("purchaseGroupId");
    if (!store->removeFavourite(r.session->profileId, id)) return Response::notFound("Product group " + id + " is no favourite");
    return Response::empty(204);
  });

  sim.addEndpoint("GET", "PURCHASE_SUBSCRIPTIONS_URL", "", [store](const Request& r) {
    if (auto denied = checkOwner(r, false)) return *denied;
    return Response::json(Catalogue::publicView(labelled(r, {{"list", store->subscriptions()}}), r.server));
  });

  sim.addEndpoint("GET", "PURCHASE_SUBSCRIPTION_URL", "", [store](const Request& r) {
    if (auto denied = checkOwner(r, true)) return *denied;
    return Response::json(json(store->activeSubscriptions(r.session->profileId)));
  });
}

}  // namespace lumidor::sim
