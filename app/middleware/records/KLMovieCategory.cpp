/*
 * Keeps the film ids loaded so far for one category and works out from their count which page to
 * ask for next. Pages are appended, the total is set beside them, and the paging methods compare
 * the two. One mutex guards the fields, so a single call is atomic, but a getter followed by a
 * setter is not; the append and remove methods edit the list under one lock instead.
 */
#include "middleware/records/KLMovieCategory.h"

#include <algorithm>

namespace lumidor {

using platform::base::Any;

std::shared_ptr<KLMovieCategory> KLMovieCategory::initSystemCategoryWithId(
    std::int64_t id, const std::string& andTitle, const std::optional<platform::base::Array>& andMovies) {
  // The fields are written without the lock, as no other thread can reach the new record before it
  // is returned.
  auto category = std::make_shared<KLMovieCategory>();
  category->id_ = Any(id);
  category->title_ = andTitle;
  category->categoryDescription_ = std::string();
  category->ageRating_ = Any(0);
  category->position_ = Any(0);
  category->parentCategoryId_ = Any(-1);
  category->isSystem_ = true;
  category->movieIds_ = andMovies.value_or(platform::base::Array{});
  category->isLeaf_ = false;
  category->totalMoviesCount_ = 0;
  return category;
}

// The getters return copies, because a reference would be read after the lock is released. The
// setters take their argument by value and move it in.
#define KL_LOCKED_PROPERTY(Type, getter, setter, member) \
  Type KLMovieCategory::getter() const {                 \
    std::lock_guard lock(mutex_);                        \
    return member;                                       \
  }                                                      \
  void KLMovieCategory::setter(Type value) {             \
    std::lock_guard lock(mutex_);                        \
    member = std::move(value);                           \
  }

KL_LOCKED_PROPERTY(Any, id, setId, id_)
KL_LOCKED_PROPERTY(std::optional<std::string>, title, setTitle, title_)
KL_LOCKED_PROPERTY(std::optional<std::string>, categoryDescription, setCategoryDescription, categoryDescription_)
KL_LOCKED_PROPERTY(Any, ageRating, setAgeRating, ageRating_)
KL_LOCKED_PROPERTY(Any, position, setPosition, position_)
KL_LOCKED_PROPERTY(Any, parentCategoryId, setParentCategoryId, parentCategoryId_)
KL_LOCKED_PROPERTY(bool, isSystem, setIsSystem, isSystem_)
KL_LOCKED_PROPERTY(platform::base::Array, movieIds, setMovieIds, movieIds_)
KL_LOCKED_PROPERTY(bool, isLeaf, setIsLeaf, isLeaf_)
KL_LOCKED_PROPERTY(std::uint64_t, totalMoviesCount, setTotalMoviesCount, totalMoviesCount_)

#undef KL_LOCKED_PROPERTY

void KLMovieCategory::appendMovieIds(const platform::base::Array& movieIds) {
  std::lock_guard lock(mutex_);
  // Duplicates are kept, and each one counts towards the loaded size that the paging methods use.
  movieIds_.insert(movieIds_.end(), movieIds.begin(), movieIds.end());
}

void KLMovieCategory::appendMovieId(Any movieId) {
  std::lock_guard lock(mutex_);
  movieIds_.push_back(std::move(movieId));
}

bool KLMovieCategory::removeMovieId(const Any& movieId) {
  std::lock_guard lock(mutex_);
  auto it = std::find(movieIds_.begin(), movieIds_.end(), movieId);
  if (it == movieIds_.end()) return false;
  // Only the first match goes: removing 5 from [5, 7, 5] leaves [7, 5].
  movieIds_.erase(it);
  return true;
}

bool KLMovieCategory::isNextPageAvailable() const {
  std::lock_guard lock(mutex_);
  return totalMoviesCount_ == 0 || movieIds_.size() < totalMoviesCount_;
}

std::uint64_t KLMovieCategory::nextPage() const {
  // This check must finish before the lock below is taken: it locks the same non-recursive mutex,
  // so calling it with the lock held would deadlock.
  if (!isNextPageAvailable()) return 1;
  std::lock_guard lock(mutex_);
  // Pages count from 1: no ids give page 1, and 40 ids of a total of 55 give 40 / 20 + 1 = 3.
  return movieIds_.size() / kMoviesPageSize + 1;
}

}  // namespace lumidor
