#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

// A film category of the film manager: the middleware's categories and the
// system lists the manager builds itself (negative ids). It owns the ids
// of the films loaded so far and knows which page to load next.
//
// Cached and changed in place by the film manager (pages appended, the
// favourites edited) while screens read it, so every field is guarded by
// the record's lock.
class KLMovieCategory {
 public:
  using Any = platform::base::Any;

  // The film page size, the same "20" the films request sends.
  static constexpr std::uint64_t kMoviesPageSize = 20;

  // init: an empty movieIds list, every other field at its initial value.
  KLMovieCategory() = default;
  // A system category: the id and title given, description "", age rating
  // 0, position 0, parent -1, isSystem, a copy of the film ids (an empty
  // list when none), not a leaf, total 0.
  static std::shared_ptr<KLMovieCategory> initSystemCategoryWithId(
      std::int64_t id, const std::string& andTitle, const std::optional<platform::base::Array>& andMovies);
  KLMovieCategory(const KLMovieCategory&) = delete;
  KLMovieCategory& operator=(const KLMovieCategory&) = delete;

  Any id() const;
  void setId(Any id);
  std::optional<std::string> title() const;
  void setTitle(std::optional<std::string> title);
  std::optional<std::string> categoryDescription() const;
  void setCategoryDescription(std::optional<std::string> categoryDescription);
  Any ageRating() const;
  void setAgeRating(Any ageRating);
  Any position() const;
  void setPosition(Any position);
  Any parentCategoryId() const;
  void setParentCategoryId(Any parentCategoryId);
  bool isSystem() const;
  void setIsSystem(bool isSystem);
  // The ids of the films loaded so far, in server order.
  platform::base::Array movieIds() const;
  void setMovieIds(platform::base::Array movieIds);
  void appendMovieIds(const platform::base::Array& movieIds);
  void appendMovieId(Any movieId);
  // Removes the first id equal to the given one; false when there was none.
  bool removeMovieId(const Any& movieId);
  bool isLeaf() const;
  void setIsLeaf(bool isLeaf);
  // The server's total of the category; 0 until it has reported one.
  std::uint64_t totalMoviesCount() const;
  void setTotalMoviesCount(std::uint64_t totalMoviesCount);

  // True while no total was reported, else while fewer ids than the total
  // are loaded.
  bool isNextPageAvailable() const;
  // 1 when no next page is available, else loaded ids / 20 + 1.
  std::uint64_t nextPage() const;

 private:
  mutable std::mutex mutex_;
  Any id_;
  std::optional<std::string> title_;
  std::optional<std::string> categoryDescription_;
  Any ageRating_;
  Any position_;
  Any parentCategoryId_;
  bool isSystem_ = false;
  platform::base::Array movieIds_;
  bool isLeaf_ = false;
  std::uint64_t totalMoviesCount_ = 0;
};

using KLMovieCategoryPtr = std::shared_ptr<KLMovieCategory>;

}  // namespace lumidor
