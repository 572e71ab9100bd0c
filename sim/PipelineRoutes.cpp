// Resources of the operation-based request road that no other group
// serves: ranked content, single content records, visible and most-purchased
// products, product and subscription purchases, subscription status changes,
// the user's channel changes, promotions and ads. Reads carry HTTP caching
// headers (max-age, ETag, Last-Modified) and answer conditional requests
// with 304, as the middleware does for the lists the app keeps.
//
// Products, purchases and subscriptions are the store catalogue's, per
// profile, so a purchase or a cancellation shows in later reads; content
// records are the film catalogue's. The visible list shows each film's
// product by its standard variant (its first media); a film's
// high-definition variant is a product of its own.
#include "sim/FilmCatalogue.h"
#include "sim/Language.h"
#include "sim/Middleware.h"
#include "sim/MiddlewareTime.h"
#include "sim/Routes.h"
#include "sim/StoreCatalogue.h"
#include "sim/Catalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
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
// How many films the rankings hold.
constexpr int kRankedFilms = 45;

long long pipelineNowMs() {
  return middlewareNowMs();
}

// A product as the visible list shows it: a film's product by its first
// media only.
json visibleView(json product) {
  const std::string id = product.value("id", "");
  if (id.rfind("pg-film-", 0) == 0 && id.find("-hd") == std::string::npos && product["items"].is_array() &&
      product["items"].size() > 1) {
    product["items"] = json::array({product["items"][0]});
  }
  return product;
}

bool isOfferedTo(const json& product, const std::set<std::string>& publicSubscriptions,
                 const std::set<std::string>& privateAllowed) {
  const auto infos = product.find("purchaseInfo");
  if (infos == product.end() || !infos->is_array()) return false;
  for (const auto& info : *infos) {
    const std::string id = info.value("subscriptionId", "");
    if (publicSubscriptions.count(id) || privateAllowed.count(id)) return true;
  }
  return false;
}

std::set<std::string> splitSet(const std::string& text) {
  std::set<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!part.empty()) out.insert(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

json activeEntry(long long profileId, const std::string& subscriptionId, const char* status) {
  return {{"id", StoreCatalogue::activationId(profileId, subscriptionId)},
          {"subscriptionId", subscriptionId},
          {"availabilityPeriod", {{"from", 1577836800000LL}, {"to", 4102444800000LL}}},
          {"status", status}};
}

}  // namespace

void installPipelineRoutes(Middleware& sim) {
  Middleware* simPtr = &sim;
  const RouteOptions cachedList{Auth::AccessToken, true, kListMaxAge};
  const RouteOptions cachedRecord{Auth::AccessToken, true, kRecordMaxAge};

  // Ranked content: the film catalogue's first 45 films in that order
  // (films the store sells; two full pages of 20 and a partial third), a
  // page at a time.
  sim.addEndpoint("GET", "CONTENT_INFO_STAG_URL", "", [](const Request& r) {
    const std::string order = r.param("order_type");
    if (order.empty()) return Response::badRequest("order_type is required");
    const int page = std::max(1, std::atoi(r.param("page").c_str()));
    const int size = r.hasParam("page_size") ? std::max(1, std::atoi(r.param("page_size").c_str())) : 10;
    const auto ranked = FilmCatalogue::inOrder(order);
    // The details (description, actors, ratings) when asked for, as the
    // content infos by ids give them.
    const bool details = r.param("include_details") == "true";
    json list = json::array();
    const int end = std::min<int>(std::min(page * size, kRankedFilms), static_cast<int>(ranked.size()));
    for (int i = (page - 1) * size; i < end; ++i) {
      list.push_back(Catalogue::publicView(labelled(r, FilmCatalogue::contentInfo(*ranked[static_cast<size_t>(i)], details)), r.server));
    }
    return Response::json({{"list", list}});
  }, cachedList);

  // Single records of the film catalogue; a single content media carries
  // its media resources.
  sim.addEndpoint("GET", "CONTENT_INFO_URL", "/{infoId}", [](const Request& r) {
    const Film* film = FilmCatalogue::filmByContentInfoId(r.pathParams.at("infoId"));
    if (!film) return Response::error(404, ErrorCode::NotFound, "Not found", "No content info");
    return Response::json(Catalogue::publicView(labelled(r, FilmCatalogue::contentInfo(*film, true)), r.server));
  }, cachedRecord);

  sim.addEndpoint("GET", "CONTENT_MEDIA_URL", "/{mediaId}", [](const Request& r) {
    const FilmMedia* media = nullptr;
    const Film* film = FilmCatalogue::filmByMediaId(r.pathParams.at("mediaId"), &media);
    if (!film || !media) return Response::error(404, ErrorCode::NotFound, "Not found", "No content media");
    return Response::json(Catalogue::publicView(labelled(r, FilmCatalogue::contentMedia(*film, *media, true)), r.server));
  }, cachedRecord);

  // The on-demand products the profile may see: those sold in a public
  // subscription, or in a private one the request names.
  sim.addEndpoint("GET", "STORE_PRODUCTS_VISIBLE_URL", "", [simPtr](const Request& r) {
    if (r.pathInt("regionId").value_or(-1) != r.session->regionId) return Response::notFound("No store for this region");
    StoreCatalogue& store = storeCatalogue(*simPtr);
    const std::string order = r.param("order_type");
    if (r.hasParam("order_type") && !StoreCatalogue::isOrderWord(order)) return Response::badRequest("Unknown order_type " + order);
    if (r.hasParam("page") != r.hasParam("page_size")) return Response::badRequest("page and page_size go together");
    std::set<std::string> publicSubscriptions;
    for (const auto& subscription : store.subscriptions()) {
      if (!subscription.value("isPrivate", false)) publicSubscriptions.insert(subscription.value("id", ""));
    }
    const auto privateAllowed = splitSet(r.param("include_private_subscription_id_list"));
    const std::string type = r.param("purchase_item_type");
    json list = json::array();
    for (auto& product : store.productsInOrder(order)) {
      if (!type.empty() && product.value("type", "") != type) continue;
      if (!isOfferedTo(product, publicSubscriptions, privateAllowed)) continue;
      list.push_back(visibleView(std::move(product)));
    }
    if (!r.hasParam("page")) return Response::json(Catalogue::publicView(labelled(r, {{"list", list}, {"nextPageLink", "null"}}), r.server));
    const int page = std::max(1, std::atoi(r.param("page").c_str()));
    const int size = std::max(1, std::atoi(r.param("page_size").c_str()));
    return Response::json(Catalogue::publicView(labelled(r, pageOf(list, page, size, r.path + "?order_type=" + order)), r.server));
  }, cachedList);

  sim.addEndpoint("GET", "PURCHASED_GROUPS_MOST_PURCHASED", "", [simPtr](const Request&) {
    json ids = json::array();
    for (const auto& product : storeCatalogue(*simPtr).productsInOrder("most-purchased")) {
      if (ids.size() == 20) break;
      if (product.value("type", "") == "on-demand") ids.push_back(product.value("id", ""));
    }
    return Response::json(ids);
  }, cachedList);

  // A purchase: every parameter in the query, no body.
  sim.addEndpoint("PUT", "PURCHASED_PRODUCTS_URL", "", [simPtr](const Request& r) {
    for (const char* name : {"purchase_group_id", "price_item_id", "offer_version", "device_uid", "subscription_id", "language"}) {
      if (!r.hasParam(name)) return Response::badRequest(std::string(name) + " is required");
    }
    if (!r.body.empty()) return Response::badRequest("A purchase carries its parameters in the query only");
    if (r.pathInt("userId").value_or(-1) != r.session->profileId) {
      return Response::error(403, ErrorCode::Forbidden, "Forbidden", "Not the signed-in profile");
    }
    StoreCatalogue& store = storeCatalogue(*simPtr);
    const std::string group = r.param("purchase_group_id");
    const auto product = store.product(group);
    if (!product) return Response::notFound("No product group " + group);
    store.purchase(r.session->profileId, group, pipelineNowMs());
    return Response::json(Catalogue::publicView(labelled(r, {{"list", json::array({*product})}}), r.server));
  });

  sim.addEndpoint("POST", "PURCHASE_SUBSCRIPTION_URL", "", [simPtr](const Request& r) {
    const std::string id = r.param("subscription_id");
    if (id.empty() || !r.hasParam("offer_version") || !r.hasParam("device_uid")) {
      return Response::badRequest("subscription_id, offer_version and device_uid are required");
    }
    StoreCatalogue& store = storeCatalogue(*simPtr);
    if (!store.hasSubscription(id)) return Response::notFound("No subscription " + id);
    store.subscribe(r.session->profileId, id);
    return Response::json({{"list", json::array({activeEntry(r.session->profileId, id, "active")})}});
  });

  sim.addEndpoint("PUT", "SUBSCRIPTION_STATUS_URL", "", [simPtr](const Request& r) {
    const std::string status = r.param("status");
    if (status.empty() || !r.hasParam("device_uid")) return Response::badRequest("status and device_uid are required");
    if (!r.body.empty()) return Response::badRequest("A status change carries its parameters in the query only");
    const std::string activeId = r.pathParams.count("activeSubscriptionId") ? r.pathParams.at("activeSubscriptionId") : "";
    const auto subscription = StoreCatalogue::subscriptionOfActivation(r.session->profileId, activeId);
    StoreCatalogue& store = storeCatalogue(*simPtr);
    if (!subscription || !store.hasSubscription(*subscription)) return Response::notFound("No activation " + activeId);
    if (status == "canceled") store.unsubscribe(r.session->profileId, *subscription);
    return Response::json({{"list", json::array({activeEntry(r.session->profileId, *subscription, status.c_str())})}});
  });

  sim.addEndpoint("PUT", "USER_CHANNEL_CHANGES_URL", "", [simPtr](const Request& r) {
    if (!r.hasParam("device_uid")) return Response::badRequest("device_uid is required");
    const std::string channel = r.pathParams.count("channelId") ? r.pathParams.at("channelId") : "";
    json change = {{"id", std::atoll(channel.c_str())},
                   {"audioLanguage", r.param("audio_language")},
                   {"subtitleLanguage", r.param("subtitle_language")}};
    // Kept with the profile: its channel list answers them from now on.
    simPtr->catalogue().updateProfile(r.session->profileId, [&](json& profile) {
      profile["_channelLanguages"][channel] = {{"audioLanguage", change["audioLanguage"]},
                                               {"subtitleLanguage", change["subtitleLanguage"]}};
    });
    return Response::json(change);
  });

  sim.addEndpoint("GET", "PROMOTIONS_LIST_URL", "", [](const Request& r) {
    // Four promotions: the first and third open a web page, the others the
    // options screen of their content; each has a picture in every shape.
    struct Spec {
      const char* title;
      const char* text;
      const char* webPage;
    };
    static const Spec specs[] = {
        {"Football all season", "Every match of the league <tbreak>live</tbreak> and in HD.",
         "/pages/football"},
        {"Films of the month", "Twenty new films, <tbreak>rent</tbreak> one and get the second free.", ""},
        {"Kids' corner", "Cartoons without adverts all week.", "/pages/kids"},
        {"Premium package", "All channels of the premium package for the price of the basic one.", nullptr},
    };
    json list = json::array();
    int position = 1;
    for (const auto& spec : specs) {
      const std::string id = std::to_string(position);
      const std::string base = r.server + "/images/promotions/" + id;
      json promotion = {{"id", position},
                        {"title", spec.title},
                        {"text", spec.text},
                        {"position", position},
                        {"picture", base + "-picture.jpg"},
                        {"hiResPicture", base + "-picture-hires.jpg"},
                        {"bannerWide", base + "-banner-wide.jpg"},
                        {"bannerNarrow", base + "-banner-narrow.jpg"},
                        {"activated", true},
                        {"deactivated", false}};
      // The operator's pages lie on the middleware's own server.
      if (spec.webPage) promotion["webPage"] = *spec.webPage ? r.server + spec.webPage : std::string();
      list.push_back(promotion);
      ++position;
    }
    return Response::json({{"list", list}});
  }, cachedList);

  // The promotions' web pages, as a phone's web view asks for them
  // (unsigned): each closes the app's page screen through the function the
  // app gives the page, "closeRegistration".
  sim.addRoute("GET", "/pages/{name}", [](const Request& r) {
    struct Page {
      const char* name;
      const char* title;
      const char* body;
    };
    static const Page pages[] = {
        {"football", "Football all season",
         "<h1>Football all season</h1><p>Every match of the league live and in HD, with seven days of "
         "catch-up.</p><p>Ask for the sport package in the store.</p>"
         "<button onclick=\"closeRegistration()\">Close</button>"},
        {"kids", "Kids' corner",
         "<h1>Kids&#39; corner</h1><p>Cartoons without adverts all week.</p>"
         "<a href=\"javascript:closeRegistration()\">Back to the app</a>"},
    };
    for (const auto& page : pages) {
      const auto name = r.pathParams.find("name");
      if (name == r.pathParams.end() || name->second != page.name) continue;
      return Response::text(std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + page.title +
                                "</title><script>/* closeRegistration comes from the app */</script></head><body>" +
                                page.body + "</body></html>",
                            "text/html; charset=utf-8");
    }
    return Response::text("<html><head><title>Not found</title></head><body><p>No such page.</p></body></html>",
                          "text/html; charset=utf-8", 404);
  }, RouteOptions{Auth::None, false});

  // The region's advertising breaks: a pre-roll of the first two films
  // showing the running clip 7, a mid-roll of the first film naming clip 9
  // whose window ended, a banner of the third film, a block whose content
  // ids are numbers (an older middleware's form, read as none), and a break
  // 20 s into every film showing the skippable, signed clip 12.
  sim.addEndpoint("GET", "ADS_BLOCKS_URL", "", [](const Request&) {
    const auto& films = FilmCatalogue::films();
    const std::string first = films.at(0).media.front().id, second = films.at(1).media.front().id,
                      third = films.at(2).media.front().id;
    json everyFilm = json::array();
    for (const auto& film : films) {
      for (const auto& media : film.media) everyFilm.push_back(media.id);
    }
    json list = json::array(
        {{{"id", 1}, {"name", "Pre-roll"}, {"position", 0}, {"duration", 15.0}, {"blockContext", "VOD"},
          {"contentType", "VIDEOCLIP_FIXED"}, {"contentIds", {first, second}}, {"fixedVideoClipAdId", 7}},
         {{"id", 2}, {"name", "Mid-roll"}, {"position", 600}, {"duration", 20.0}, {"blockContext", "VOD"},
          {"contentType", "VIDEOCLIP_FIXED"}, {"contentIds", {first}}, {"fixedVideoClipAdId", 9}},
         {{"id", 3}, {"name", "Banner"}, {"position", 60}, {"duration", 10.0}, {"blockContext", "VOD"},
          {"contentType", "BANNER"}, {"contentIds", {third}}},
         {{"id", 4}, {"name", "Numbered"}, {"position", 0}, {"duration", 15.0}, {"blockContext", "VOD"},
          {"contentType", "VIDEOCLIP_FIXED"}, {"contentIds", {std::atoll(first.c_str())}}, {"fixedVideoClipAdId", 7}},
         {{"id", 5}, {"name", "Break"}, {"position", 20}, {"duration", 8.0}, {"blockContext", "VOD"},
          {"contentType", "VIDEOCLIP_FIXED"}, {"contentIds", everyFilm}, {"fixedVideoClipAdId", 12}}});
    return Response::json({{"list", list}});
  }, cachedList);

  // The clips (real streams, sim/StreamRoutes.cpp): 7 runs from 2020 to
  // 2100 and cannot be skipped, 9 ran in 2020 only, 11 has no end, 12 runs
  // to 2100, lasts 8 s, may be skipped and plays only signed.
  sim.addEndpoint("GET", "ADS_URL", "", [](const Request& r) {
    auto clip = [](int id, json from, json to, bool skippable, bool sign = false) {
      const std::string kind = sign ? "signed-ads" : "ads";
      json ad = {{"id", id},
                 {"type", "VIDEOCLIP"},
                 {"duration", sign ? 8 : 15},
                 {"skippableAd", skippable},
                 {"bannerClickable", false},
                 {"activeFrom", std::move(from)},
                 {"mediaResources",
                  json::array({{{"src", "{server}/streams/" + kind + "/" + std::to_string(id) + "/index.m3u8"},
                                {"provider", "GENERIC_PROVIDER"},
                                {"protocolStack", "hls,mp4"},
                                {"profiles", "mobile-device,tablet"},
                                {"signOauth", sign}},
                               {{"src", "http://media.invalid/ads/" + std::to_string(id) + "/stb.ts"},
                                {"protocolStack", "udp"},
                                {"profiles", "stb"}}})}};
      if (!to.is_null()) ad["activeTo"] = std::move(to);
      return ad;
    };
    constexpr long long y2020 = 1577836800000LL, y2021 = 1609459200000LL, y2100 = 4102444800000LL;
    return Response::json(Catalogue::publicView(
        {{"list", json::array({clip(7, y2020, y2100, false), clip(9, y2020, y2021, true), clip(11, y2020, nullptr, true),
                               clip(12, y2020, y2100, true, true)})}},
        r.server));
  }, cachedList);
}

}  // namespace lumidor::sim
