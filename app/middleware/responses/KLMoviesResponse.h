#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "middleware/records/KLMovieInfo.h"
#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// One page of films of a film category: a middleware category (positive
// id), the whole list (0) or one of the film manager's system lists
// (negative ids: -1 most watched, -2 latest, -3 top rated, -5 the user's
// recommendations, -6 most purchased, -7 the user's favourites).
class KLMoviesResponse : public KLServerResponse {
 public:
  // The films page size, as sent.
  static constexpr const char* kMoviesPageSize = "20";

  std::string requestUrl() const override;

  // Fills movies (the elements that map; the others are logged and left
  // out) and totalMoviesCount ("rowCount", 0 when absent). An invalid
  // answer is logged and leaves both as they were; an answer without
  // "list" leaves movies at nothing. Answers Null.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  Any movieCategoryId() const { return movieCategoryId_; }
  void setMovieCategoryId(Any movieCategoryId) { movieCategoryId_ = std::move(movieCategoryId); }
  std::int64_t pageNumber() const { return pageNumber_; }
  void setPageNumber(std::int64_t pageNumber) { pageNumber_ = pageNumber; }
  const std::optional<std::vector<KLMovieInfoPtr>>& movies() const { return movies_; }
  std::uint64_t totalMoviesCount() const { return totalMoviesCount_; }

  // The order word of a negative category: "most-purchased" (-6),
  // "top-rated" (-3), "latest" (-2), "most-watched" (-1), "" otherwise.
  static std::string orderWordForCategory(std::int64_t categoryId);

 private:
  Any movieCategoryId_;
  std::int64_t pageNumber_ = 1;
  std::optional<std::vector<KLMovieInfoPtr>> movies_;
  std::uint64_t totalMoviesCount_ = 0;
};

}  // namespace lumidor
