// Channels, channel settings, categories, mosaics, most watched, time-shift
// limits. The data comes from the generated channel catalogue; a profile's
// saved category orders are kept for the life of the Middleware.
#include "sim/ChannelCatalogue.h"
#include "sim/Language.h"
#include "sim/Middleware.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace lumidor::sim {
namespace {

using nlohmann::json;

constexpr int kChannelPageSize = 100;

// Nine digits at most, so the largest accepted text, 999999999, still fits std::stoi's int. The
// empty text needs its own test because all_of is true for an empty range; signs and spaces fail
// the digit test.
bool isIntText(const std::string& text) {
  return !text.empty() && text.size() < 10 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A positive page number or size from the query; `fallback` when absent,
// nullopt when present but not a positive number.
std::optional<int> positiveParam(const Request& r, const char* name, int fallback) {
  if (!r.hasParam(name)) return fallback;
  const std::string text = r.param(name);
  // The digit test must come first, because std::stoi throws on text it cannot read. "0" passes it
  // and is refused by the < 1 check.
  if (!isIntText(text) || std::stoi(text) < 1) return std::nullopt;
  return std::stoi(text);
}

Response paged(const Request& r, const json& items, const Catalogue& catalogue) {
  (void)catalogue;
  const auto page = positiveParam(r, "page", 1);
  const auto size = positiveParam(r, "page_size", kChannelPageSize);
  if (!page || !size) return Response::badRequest("page and page_size must be positive numbers");
  return Response::json(Catalogue::publicView(pageOf(items, *page, *size, r.path), r.server));
}

// The user categories each profile saved, over the catalogue's defaults.
struct SavedCategories {
  std::mutex mutex;
  std::map<long long, std::map<long long, json>> byProfile;  // profile → category id → saved channel ids
};

}  // namespace

// Both user-category handlers share `saved`: the POST stores orders and the GET lays them over the
// defaults. Each captures the shared_ptr, so the map outlives this function; the catalogue is
// captured by reference and must outlive the handlers.
void installChannelRoutes(Middleware& sim) {
  Catalogue& catalogue = sim.catalogue();
  auto saved = std::make_shared<SavedCategories>();

  sim.addEndpoint("GET", "CHANNELS_LIST_URL", "", [&catalogue](const Request& r) {
    if (r.hasParam("channel_type") && r.param("channel_type") != "all") {
      return Response::badRequest("channel_type must be all");
    }
    return paged(r, ChannelCatalogue::shared().channels(), catalogue);
  });

  sim.addEndpoint("GET", "USER_CHANNELS_LIST_URL", "", [&catalogue](const Request& r) {
    const auto profile = catalogue.profile(r.session->profileId);
    const long long age = profile ? profile->value("ageRating", 0LL) : 0;
    // This list belongs to the request, so the languages merged in below do not reach the shared
    // catalogue. Without a profile record the age is 0, which hides no channel.
    json channels = ChannelCatalogue::shared().userChannels(r.session->profileId, age);
    // The languages the profile chose for a channel replace the channel's own.
    if (profile && profile->contains("_channelLanguages")) {
      const json& chosen = (*profile)["_channelLanguages"];
      for (auto& channel : channels) {
        const std::string id = std::to_string(channel.value("id", 0LL));
        // The contains test is required: `chosen` is const, and operator[] on a const json must
        // not be given a missing key. update overwrites the fields named there and leaves the
        // channel's other fields.
        if (chosen.contains(id)) channel.update(chosen[id]);
      }
    }
    return paged(r, channels, catalogue);
  });

  sim.addEndpoint("GET", "CATEGORIES_LIST_URL", "", [](const Request& r) {
    json categories = ChannelCatalogue::shared().categories();
    translateEach(categories, {"name", "description"}, languageOf(r));
    return Response::json(Catalogue::publicView(categories, r.server));
  });

  sim.addEndpoint("GET", "USER_CATEGORIES_LIST_URL", "", [saved](const Request& r) {
    json categories = ChannelCatalogue::shared().defaultUserCategories(r.session->profileId);
    // The lock lasts to the end of the handler because `mine` refers into the map. Even this read
    // needs it, as operator[] adds an empty entry for a profile that has saved nothing.
    std::lock_guard lock(saved->mutex);
    const auto& mine = saved->byProfile[r.session->profileId];
    for (auto& category : categories) {
      if (auto it = mine.find(category["id"].get<long long>()); it != mine.end()) category["channelIds"] = it->second;
    }
    // Saved categories missing from the defaults go at the end. With defaults 1 and 2 and saved
    // orders for 2 and 7, category 2 got its channelIds above and 7 is appended here with a null
    // name.
    for (const auto& [id, ids] : mine) {
      const bool listed = std::any_of(categories.begin(), categories.end(),
                                      [id = id](const json& c) { return c["id"].get<long long>() == id; });
      if (!listed) categories.push_back({{"id", id}, {"name", nullptr}, {"channelIds", ids}});
    }
    translateEach(categories, {"name"}, languageOf(r));
    return Response::json(categories);
  });

  // Saves a category's channel order: form fields device_uid and list ("5,12,3").
  sim.addEndpoint("POST", "USER_CATEGORIES_LIST_URL", "/{categoryId}", [saved](const Request& r) {
    const auto categoryId = r.pathInt("categoryId");
    const auto& categories = ChannelCatalogue::shared().categories();
    const bool known = categoryId && std::any_of(categories.begin(), categories.end(), [&](const json& c) {
                         return c["id"].get<long long>() == *categoryId;
                       });
    if (!known) return Response::error(404, ErrorCode::NotFound, "Category not found", "No category");
    if (!r.hasParam("device_uid") || r.param("device_uid").empty()) return Response::badRequest("device_uid is required");
    if (!r.hasParam("list")) return Response::badRequest("list is required");
    json ids = json::array();
    const std::string list = r.param("list");
    std::size_t start = 0;
    // "5,12,3" gives items starting at 0, 2 and 5, and finding no further comma ends the loop.
    // After a trailing comma, as in "5,", start equals the size, so one empty item is still read
    // and refused. An empty list skips the loop and saves an empty order.
    while (!list.empty() && start <= list.size()) {
      const std::size_t comma = list.find(',', start);
      const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!isIntText(item) || !ChannelCatalogue::shared().hasChannel(std::stoll(item))) {
        return Response::badRequest("Unknown channel \"" + item + "\" in list");
      }
      ids.push_back(std::stoll(item));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // Reached only once each item has passed, so a refused list leaves the earlier order as it
    // was; an accepted one replaces it whole.
    std::lock_guard lock(saved->mutex);
    saved->byProfile[r.session->profileId][*categoryId] = ids;
    return Response::json({{"id", *categoryId}, {"channelIds", ids}});
  });

  sim.addEndpoint("GET", "CHANNEL_MOSAICS_URL", "", [](const Request& r) {
    // nextPageLink is the text "null", not a JSON null.
    return Response::json(Catalogue::publicView(
        json{{"list", ChannelCatalogue::shared().mosaics()}, {"nextPageLink", "null"}}, r.server));
  });

  sim.addEndpoint("GET", "TOP_PLAYED_CHANNELS_URL", "",
                  [](const Request&) { return Response::json(ChannelCatalogue::shared().topWatchedUids()); });

  sim.addEndpoint("GET", "TIMESHIFT_RECORDINGS_URL", "", [&catalogue](const Request& r) {
    return paged(r, ChannelCatalogue::shared().timeshiftLimits(), catalogue);
  });
}

}  // namespace lumidor::sim
