// Resources of the operation-based request road that no other group
// serves: ranked content, single content records, visible and most-purchased
// products, product and subscription purchases, subscription status changes,
// the user's channel changes, promotions and ads. Reads carry HTTP caching
// headers (max-age, ETag, Last-Modified) and answer conditional requests
// with 304, as the middleware does for the lists the app keeps.
#include "sim/Middleware.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace lumidor::sim {
namespace {

using nlohmann::json;

// Lifetimes the middleware gives its lists, in seconds.
constexpr int kListMaxAge = 300;
constexpr int kRecordMaxAge = 600;

json contentInfo(int id) {
  return {{"id", std::to_string(id)},
          {"title", "Film " + std::to_string(id)},
          {"description", "A film of the simulated catalogue"},
          {"year", 2000 + id % 25},
          {"duration", 90 + id % 40},
          {"ageRating", (id % 4) * 6},
          {"rating", 5.0 + (id % 50) / 10.0},
          {"genres", json::array({id % 2 ? "drama" : "comedy"})}};
}

json mediaResource() {
  return {{"src", "http://media.invalid/vod/master.m3u8"},
          {"provider", "generic"},
          {"protocolStack", "hls,mp4"},
          {"profiles", "mobile-device,tablet"},
          {"duration", 5400},
          {"offset", 0},
          {"signOauth", false}};
}

json contentMedia(int id) {
  return {{"id", std::to_string(id)},
          {"contentInfoId", std::to_string(id - 1000)},
          {"mediaResources", json::array({mediaResource()})}};
}

json subscription(const std::string& id, bool active, const std::string& activeId) {
  json s = {{"id", id}, {"isActive", active}, {"isPrivate", false}, {"type", id == "1" ? "basic" : "extra"},
            {"title", "Package " + id}};
  if (!activeId.empty()) s["activeSubscriptionId"] = activeId;
  return s;
}

struct State {
  std::mutex mutex;
  // profile → channel id → the last change sent
  std::map<int, std::map<std::string, json>> channelChanges;
  std::map<int, std::set<std::string>> purchasedGroups;
  std::map<int, std::map<std::string, std::string>> subscriptionStatus;  // active id → status
};

}  // namespace

void installPipelineRoutes(Middleware& sim) {
  auto state = std::make_shared<State>();
  const RouteOptions cachedList{Auth::AccessToken, true, kListMaxAge};
  const RouteOptions cachedRecord{Auth::AccessToken, true, kRecordMaxAge};

  // Ranked content: ten records per order type, a page at a time.
  sim.addEndpoint("GET", "CONTENT_INFO_STAG_URL", "", [](const Request& r) {
    const std::string order = r.param("order_type");
    if (order.empty()) return Response::badRequest("order_type is required");
    const int page = std::max(1, std::atoi(r.param("page").c_str()));
    const int size = r.hasParam("page_size") ? std::max(1, std::atoi(r.param("page_size").c_str())) : 10;
    const int base = order == "top-rated" ? 100 : order == "most-watched" ? 200 : 300;
    json list = json::array();
    for (int i = (page - 1) * size; i < std::min(page * size, 10); ++i) list.push_back(contentInfo(base + i));
    return Response::json({{"list", list}});
  }, cachedList);

  sim.addEndpoint("GET", "CONTENT_INFO_URL", "/{infoId}", [](const Request& r) {
    const auto id = r.pathInt("infoId");
    if (!id) return Response::error(404, ErrorCode::NotFound, "Not found", "No content info");
    return Response::json(contentInfo(static_cast<int>(*id)));
  }, cachedRecord);

  sim.addEndpoint("GET", "CONTENT_MEDIA_URL", "/{mediaId}", [](const Request& r) {
    const auto id = r.pathInt("mediaId");
    if (!id) return Response::error(404, ErrorCode::NotFound, "Not found", "No content media");
    return Response::json(contentMedia(static_cast<int>(*id)));
  }, cachedRecord);

  sim.addEndpoint("GET", "STORE_PRODUCTS_VISIBLE_URL", "", [](const Request& r) {
    json list = json::array();
    for (int i = 1; i <= 6; ++i) {
      list.push_back({{"id", "vg" + std::to_string(i)},
                      {"type", "on-demand"},
                      {"title", "Visible film " + std::to_string(i)},
                      {"items", json::array({{{"id", std::to_string(1100 + i)}, {"type", "on-demand"}}})},
                      {"purchaseInfoItems", json::array({{{"subscriptionId", i % 2 ? "1" : "2"}}})}});
    }
    return Response::json({{"list", list}});
  }, cachedList);

  sim.addEndpoint("GET", "PURCHASED_GROUPS_MOST_PURCHASED", "", [](const Request&) {
    return Response::json(json::array({"vg3", "vg1", "vg5"}));
  }, cachedList);

  sim.addEndpoint("PUT", "PURCHASED_PRODUCTS_URL", "", [state](const Request& r) {
    const std::string group = r.param("purchase_group_id");
    if (group.empty() || !r.hasParam("device_uid")) return Response::badRequest("purchase_group_id and device_uid are required");
    {
      std::lock_guard lock(state->mutex);
      state->purchasedGroups[r.session->profileId].insert(group);
    }
    return Response::json({{"list", json::array({{{"id", group},
                                                   {"type", "on-demand"},
                                                   {"isPurchased", true},
                                                   {"priceItemId", r.param("price_item_id")},
                                                   {"items", json::array()}}})}});
  });

  sim.addEndpoint("POST", "PURCHASE_SUBSCRIPTION_URL", "", [state](const Request& r) {
    const std::string id = r.param("subscription_id");
    if (id.empty() || !r.hasParam("offer_version") || !r.hasParam("device_uid")) {
      return Response::badRequest("subscription_id, offer_version and device_uid are required");
    }
    const std::string activeId = "a" + id;
    {
      std::lock_guard lock(state->mutex);
      state->subscriptionStatus[r.session->profileId][activeId] = "active";
    }
    return Response::json({{"list", json::array({subscription(id, true, activeId)})}});
  });

  sim.addEndpoint("PUT", "SUBSCRIPTION_STATUS_URL", "", [state](const Request& r) {
    const std::string status = r.param("status");
    if (status.empty() || !r.hasParam("device_uid")) return Response::badRequest("status and device_uid are required");
    const std::string activeId = r.pathParams.count("activeSubscriptionId") ? r.pathParams.at("activeSubscriptionId") : "";
    {
      std::lock_guard lock(state->mutex);
      state->subscriptionStatus[r.session->profileId][activeId] = status;
    }
    const std::string id = activeId.size() > 1 && activeId[0] == 'a' ? activeId.substr(1) : activeId;
    return Response::json({{"list", json::array({subscription(id, status != "canceled", activeId)})}});
  });

  sim.addEndpoint("PUT", "USER_CHANNEL_CHANGES_URL", "", [state](const Request& r) {
    if (!r.hasParam("device_uid")) return Response::badRequest("device_uid is required");
    const std::string channel = r.pathParams.count("channelId") ? r.pathParams.at("channelId") : "";
    json change = {{"id", std::atoll(channel.c_str())},
                   {"audioLanguage", r.param("audio_language")},
                   {"subtitleLanguage", r.param("subtitle_language")}};
    {
      std::lock_guard lock(state->mutex);
      state->channelChanges[r.session->profileId][channel] = change;
    }
    return Response::json(change);
  });

  sim.addEndpoint("GET", "PROMOTIONS_LIST_URL", "", [](const Request& r) {
    json list = json::array();
    for (int i = 1; i <= 3; ++i) {
      list.push_back({{"id", std::to_string(i)},
                      {"title", "Promotion " + std::to_string(i)},
                      {"image", r.server + "/images/promotions/" + std::to_string(i) + ".jpg"},
                      {"action", "product"},
                      {"target", "vg" + std::to_string(i)}});
    }
    return Response::json({{"list", list}});
  }, cachedList);

  sim.addEndpoint("GET", "ADS_BLOCKS_URL", "", [](const Request&) {
    return Response::json({{"list", json::array({{{"id", "pre"}, {"position", "preroll"}, {"adIds", {"1", "2"}}},
                                                  {{"id", "mid"}, {"position", "midroll"}, {"adIds", {"3"}}}})}});
  }, cachedList);

  sim.addEndpoint("GET", "ADS_URL", "", [](const Request&) {
    json list = json::array();
    for (int i = 1; i <= 3; ++i) {
      list.push_back({{"id", std::to_string(i)}, {"duration", 15}, {"mediaResources", json::array({mediaResource()})}});
    }
    return Response::json({{"list", list}});
  }, cachedList);
}

}  // namespace lumidor::sim
