// The simulated middleware's film catalogue: a few hundred films generated
// deterministically (the same films, ids, prices and orders on every run),
// their content infos and content media, and each profile's favourite
// films, which change while the middleware runs.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumidor::sim {

// One playable variant of a film (a content media).
struct FilmMedia {
  std::string id;       // content media id, decimal text ("10001")
  std::string quality;  // "hd" or "sd"
  bool threeD = false;
  std::vector<std::string> audios;
  std::vector<std::string> subtitles;
};

struct Film {
  long long movieId = 0;      // "idContents" of the film list: the id of its first content media
  std::string contentInfoId;  // decimal text ("5000")
  std::string title;
  std::string description;    // some hold HTML tags
  std::string director;
  std::string cast;           // names joined with ", "
  std::string country;
  std::vector<std::string> genres;
  std::vector<int> categoryIds;  // film categories, one per genre
  int ageRating = 0;             // 0, 6, 12, 15 or 18
  int year = 0;
  int durationSeconds = 0;
  int trailerSeconds = 0;
  double userRating = 0;  // one decimal, 1.0 to 9.9
  long long watchCount = 0;
  long long purchaseCount = 0;
  double price = 0;  // EUR; 0 for a free film
  std::vector<FilmMedia> media;

  bool isFree() const { return price == 0; }
  bool hd() const;
};

struct FilmCategory {
  int id = 0;
  std::string title;
};

class FilmCatalogue {
 public:
  // The same list on every call and every run, ordered by movie id.
  static const std::vector<Film>& films();
  static const std::vector<FilmCategory>& categories();

  static const Film* filmByMovieId(long long movieId);
  static const Film* filmByContentInfoId(const std::string& contentInfoId);
  // The film holding a content media id, and that media.
  static const Film* filmByMediaId(const std::string& mediaId, const FilmMedia** media = nullptr);

  // The films in an order: "latest" (newest year first), "top-rated"
  // (user rating), "most-watched", "most-purchased"; "" (or any other
  // word) the catalogue's own order. Ties keep catalogue order.
  static std::vector<const Film*> inOrder(const std::string& orderWord);
  // The films of a film category, in catalogue order.
  static std::vector<const Film*> inCategory(int categoryId);
  // A profile's recommendations: films its age rating allows, a slice
  // that depends on the profile.
  static std::vector<const Film*> recommendedFor(long long profileId, int profileAgeRating);

  // The records as the middleware answers them ("{server}" in addresses).
  static nlohmann::json movieInfo(const Film& film);
  static nlohmann::json contentInfo(const Film& film, bool includeDetails);
  static nlohmann::json contentMedia(const Film& film, const FilmMedia& media, bool includeResources);

  // ---- favourite films, per profile (this middleware's own state) ----
  // False when the film was already a favourite.
  bool addFavourite(long long profileId, long long movieId);
  // False when it was not one.
  bool removeFavourite(long long profileId, long long movieId);
  // In the order they were added.
  std::vector<long long> favourites(long long profileId) const;

 private:
  mutable std::mutex mutex_;
  std::map<long long, std::vector<long long>> favourites_;
};

}  // namespace lumidor::sim
