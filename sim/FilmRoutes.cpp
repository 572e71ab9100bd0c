// Films, content infos, content media and favourites.
//
// The film list answers one page with the total as "rowCount"; the content
// interface answers {"list": [...]}. Favourite films are kept per profile
// for the life of the middleware, so a later read shows a change.
#include "sim/FilmCatalogue.h"
#include "sim/Language.h"
#include "sim/Middleware.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumidor::sim {
namespace {

using nlohmann::json;

constexpr int kFilmPageSize = 20;
constexpr int kMaxPageSize = 3000;

bool isIdText(const std::string& text) {
  return !text.empty() && text.size() <= 12 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A positive whole number parameter; `fallback` when absent, nullopt when
// present but not one.
std::optional<int> positiveParam(const Request& r, const char* name, int fallback, int maximum) {
  if (!r.hasParam(name)) return fallback;
  const std::string text = r.param(name);
  if (!isIdText(text) || text.size() > 9) return std::nullopt;
  const int value = std::stoi(text);
  if (value < 1 || value > maximum) return std::nullopt;
  return value;
}

// The comma-separated ids of a list parameter; nullopt when one is not a
// decimal number (or the list is empty).
std::optional<std::vector<std::string>> idList(const std::string& text) {
  std::vector<std::string> ids;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    std::string id = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!isIdText(id)) return std::nullopt;
    ids.push_back(std::move(id));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return ids;
}

// One page of films as the film list answers it.
json filmPage(const std::vector<const Film*>& films, int page, int pageSize) {
  json list = json::array();
  const size_t first = static_cast<size_t>(page - 1) * static_cast<size_t>(pageSize);
  for (size_t i = first; i < films.size() && i < first + static_cast<size_t>(pageSize); ++i) {
    list.push_back(FilmCatalogue::movieInfo(*films[i]));
  }
  return {{"list", std::move(list)}, {"rowCount", films.size()}};
}

// The film list: one film, a category, an order, or everything.
Response moviesList(const Request& r) {
  if (r.hasParam("movie_id")) {
    const std::string id = r.param("movie_id");
    if (!isIdText(id)) return Response::badRequest("movie_id must be a number: \"" + id + "\"");
    const Film* film = FilmCatalogue::filmByMovieId(std::stoll(id));
    json list = json::array();
    if (film) list.push_back(FilmCatalogue::movieInfo(*film));
    const size_t count = list.size();
    return Response::json(Catalogue::publicView(labelled(r, {{"list", std::move(list)}, {"rowCount", count}}), r.server));
  }
  const auto page = positiveParam(r, "page", 1, 1000000);
  const auto pageSize = positiveParam(r, "page_size", kFilmPageSize, kMaxPageSize);
  if (!page) return Response::badRequest("page must be a positive number");
  if (!pageSize) return Response::badRequest("page_size must be a number from 1 to 3000");

  std::vector<const Film*> films;
  if (r.hasParam("category_id") && r.param("category_id") == "-5") {
    // The system category of recommended films.
    films = FilmCatalogue::inOrder("top-rated");
  } else if (r.hasParam("category_id")) {
    const std::string id = r.param("category_id");
    if (!isIdText(id)) return Response::badRequest("category_id must be a number: \"" + id + "\"");
    films = FilmCatalogue::inCategory(std::stoi(id));
  } else if (r.hasParam("order_type")) {
    static const std::set<std::string> words = {"", "latest", "top-rated", "most-watched", "most-purchased"};
    const std::string word = r.param("order_type");
    if (!words.count(word)) return Response::badRequest("Unknown order_type \"" + word + "\"");
    films = FilmCatalogue::inOrder(word);
  } else {
    films = FilmCatalogue::inOrder("");
  }
  return Response::json(Catalogue::publicView(labelled(r, filmPage(films, *page, *pageSize)), r.server));
}

// The film named by the {movieId} placeholder.
const Film* pathFilm(const Request& r) {
  const auto id = r.pathInt("movieId");
  return id ? FilmCatalogue::filmByMovieId(*id) : nullptr;
}

}  // namespace

void installFilmRoutes(Middleware& sim) {
  auto films = std::make_shared<FilmCatalogue>();
  Catalogue& catalogue = sim.catalogue();

  sim.addEndpoint("GET", "MOVIES_LIST_URL", "", moviesList);

  sim.addEndpoint("GET", "VOD_RECOMMENDATIONS_URL", "", [&catalogue](const Request& r) {
    const auto page = positiveParam(r, "page", 1, 1000000);
    if (!page) return Response::badRequest("page must be a positive number");
    const long long userId = r.pathInt("userId").value_or(0);
    const auto profile = catalogue.profile(userId);
    const int ageRating = profile && (*profile)["ageRating"].is_number() ? (*profile)["ageRating"].get<int>() : 0;
    return Response::json(Catalogue::publicView(labelled(r,
        filmPage(FilmCatalogue::recommendedFor(userId, ageRating), *page, kFilmPageSize)), r.server));
  });

  sim.addEndpoint("GET", "USER_FAVORITES_MOVIES_URL", "", [films](const Request& r) {
    const auto page = positiveParam(r, "page", 1, 1000000);
    if (!page) return Response::badRequest("page must be a positive number");
    std::vector<const Film*> list;
    for (long long id : films->favourites(r.pathInt("userId").value_or(0))) {
      if (const Film* film = FilmCatalogue::filmByMovieId(id)) list.push_back(film);
    }
    return Response::json(Catalogue::publicView(labelled(r, filmPage(list, *page, kFilmPageSize)), r.server));
  });

  // Marking and unmarking: the profile's own favourites only, from a
  // registered device; both are idempotent.
  auto favouriteChange = [films](bool add) {
    return [films, add](const Request& r) {
      if (r.pathInt("userId").value_or(0) != r.session->profileId) {
        return Response::error(403, ErrorCode::Forbidden, "Forbidden", "A profile changes only its own favourites");
      }
      if (r.param("device_uid").empty()) return Response::badRequest("device_uid is missing");
      const Film* film = pathFilm(r);
      if (!film) return Response::notFound("No film " + r.pathParams.at("movieId"));
      if (add) {
        films->addFavourite(r.session->profileId, film->movieId);
      } else {
        films->removeFavourite(r.session->profileId, film->movieId);
      }
      return Response::empty(204);
    };
  };
  sim.addEndpoint("POST", "FAVORITE_MOVIE_URL", "", favouriteChange(true));
  sim.addEndpoint("DELETE", "FAVORITE_MOVIE_URL", "", favouriteChange(false));

  // Content infos by ids (within subscriptions: every film of this
  // catalogue is sold in a public subscription, so the list filters
  // nothing; the app spreads its private subscription ids over its batches
  // of ids, so a later batch sends the list empty) or one page of an order.
  sim.addEndpoint("GET", "CONTENT_INFO_URL", "", [](const Request& r) {
    const bool details = r.param("include_details") == "true";
    json list = json::array();
    if (r.hasParam("content_info_id_list")) {
      const std::string text = r.param("content_info_id_list");
      if (!text.empty()) {
        const auto ids = idList(text);
        if (!ids) return Response::badRequest("content_info_id_list must hold numbers joined with \",\": \"" + text + "\"");
        // A filter on ids: each info once, however often its id is named.
        std::set<std::string> named;
        for (const auto& id : *ids) {
          if (!named.insert(id).second) continue;
          if (const Film* film = FilmCatalogue::filmByContentInfoId(id)) {
            list.push_back(FilmCatalogue::contentInfo(*film, details));
          }
        }
      }
      return Response::json(Catalogue::publicView(labelled(r, {{"list", std::move(list)}}), r.server));
    }
    if (!r.hasParam("order_type")) return Response::badRequest("content_info_id_list or order_type is needed");
    static const std::set<std::string> words = {"", "top-rated", "most-watched", "most-purchased"};
    const std::string word = r.param("order_type");
    if (!words.count(word)) return Response::badRequest("Unknown order_type \"" + word + "\"");
    const auto page = positiveParam(r, "page", 1, 1000000);
    const auto pageSize = positiveParam(r, "page_size", kFilmPageSize, kMaxPageSize);
    if (!page) return Response::badRequest("page must be a positive number");
    if (!pageSize) return Response::badRequest("page_size must be a number from 1 to 3000");
    const auto ordered = FilmCatalogue::inOrder(word);
    const size_t first = static_cast<size_t>(*page - 1) * static_cast<size_t>(*pageSize);
    for (size_t i = first; i < ordered.size() && i < first + static_cast<size_t>(*pageSize); ++i) {
      list.push_back(FilmCatalogue::contentInfo(*ordered[i], details));
    }
    return Response::json(Catalogue::publicView(labelled(r, {{"list", std::move(list)}}), r.server));
  });

  // The content media of a content info, or of content media ids.
  sim.addEndpoint("GET", "CONTENT_MEDIA_URL", "", [](const Request& r) {
    const bool resources = r.param("include_media_resources") == "true";
    json list = json::array();
    if (r.hasParam("content_info_id")) {
      const std::string id = r.param("content_info_id");
      if (!isIdText(id)) return Response::badRequest("content_info_id must be a number: \"" + id + "\"");
      if (const Film* film = FilmCatalogue::filmByContentInfoId(id)) {
        for (const auto& media : film->media) list.push_back(FilmCatalogue::contentMedia(*film, media, resources));
      }
    } else if (r.hasParam("content_media_id_list")) {
      const std::string text = r.param("content_media_id_list");
      const auto ids = idList(text);
      if (!ids) return Response::badRequest("content_media_id_list must hold numbers joined with \",\": \"" + text + "\"");
      for (const auto& id : *ids) {
        const FilmMedia* media = nullptr;
        if (const Film* film = FilmCatalogue::filmByMediaId(id, &media)) {
          list.push_back(FilmCatalogue::contentMedia(*film, *media, resources));
        }
      }
    } else {
      return Response::badRequest("content_info_id or content_media_id_list is needed");
    }
    return Response::json(Catalogue::publicView(labelled(r, {{"list", std::move(list)}}), r.server));
  });
}

}  // namespace lumidor::sim
