/*
 * Keeps the items loaded so far for a paged list and derives the page position from how many are
 * held. Callers append each answer, record whether the source has more, and ask canLoadMore before
 * requesting nextPage. The mutex is not recursive, so methods that combine several values call the
 * locking getters without holding it themselves.
 */
#include "middleware/records/KOLResourcePagination.h"

#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"

namespace lumidor {

// Page size and limit are const members, which is why they are read elsewhere without the lock.
KOLResourcePagination::KOLResourcePagination(std::uint64_t pageSize, std::optional<std::uint64_t> maxPages)
    : pageSize_(pageSize), maxPages_(maxPages) {}

std::shared_ptr<KOLResourcePagination> KOLResourcePagination::initWithPageSize(std::uint64_t pageSize,
                                                                               std::optional<std::uint64_t> maxPages) {
  return std::make_shared<KOLResourcePagination>(pageSize, maxPages);
}

bool KOLResourcePagination::hasMoreRecords() const {
  std::lock_guard lock(mutex_);
  return hasMoreRecords_;
}

void KOLResourcePagination::setHasMoreRecords(bool hasMoreRecords) {
  std::lock_guard lock(mutex_);
  hasMoreRecords_ = hasMoreRecords;
}

std::uint64_t KOLResourcePagination::currentPage() const {
  std::lock_guard lock(mutex_);
  // The zero check also protects the division below.
  if (!resources_ || resources_->empty() || pageSize_ == 0) return 1;
  // Integer division drops a partly filled page: with a page size of 20, 39 items give 1 and 40
  // give 2. Fewer than 20 give 0, which is raised to 1 below.
  const std::uint64_t whole = resources_->size() / pageSize_;
  return whole <= 1 ? 1 : whole;
}

void KOLResourcePagination::setCurrentPage(std::uint64_t page) {
  std::lock_guard lock(mutex_);
  settableCurrentPage_ = page;
}

std::optional<KOLResourcePagination::Resources> KOLResourcePagination::resources() const {
  std::lock_guard lock(mutex_);
  return resources_;
}

// Not const, since it creates the list when there is none. The caller gets a copy, so changes to
// it do not reach the record; use appendResources for that.
KOLResourcePagination::Resources KOLResourcePagination::localResources() {
  std::lock_guard lock(mutex_);
  if (!resources_) resources_.emplace();
  return *resources_;
}

std::size_t KOLResourcePagination::count() const {
  std::lock_guard lock(mutex_);
  return resources_ ? resources_->size() : 0;
}

KOLResourcePagination::Resources KOLResourcePagination::resourcesFrom(std::size_t index) const {
  std::lock_guard lock(mutex_);
  if (!resources_ || index >= resources_->size()) return {};
  // The check above keeps index below the size, so the start iterator is valid. With 45 held,
  // index 40 returns the last five and index 45 returns nothing.
  return Resources(resources_->begin() + static_cast<std::ptrdiff_t>(index), resources_->end());
}

void KOLResourcePagination::appendResources(const std::optional<Resources>& resources) {
  if (!resources || resources->empty()) {
    platform::base::SystemLog::write("Given resources are nil or empty.");
    return;
  }
  std::lock_guard lock(mutex_);
  if (!resources_) resources_.emplace();
  // Added at the end in the given order, without looking for duplicates, so appending the same
  // page twice also moves currentPage on.
  resources_->insert(resources_->end(), resources->begin(), resources->end());
}

void KOLResourcePagination::resetResources() {
  std::lock_guard lock(mutex_);
  // Empties the list but leaves it present, so resources() then returns an empty list rather than
  // nullopt. hasMoreRecords_ keeps its value and has to be set separately.
  if (resources_) resources_->clear();
}

bool KOLResourcePagination::canLoadMore() const {
  if (!hasMoreRecords()) return false;
  if (!maxPages_) return true;
  // With a limit of 3 and pages of 20, 45 items are page 2 and allow another request, while 60 are
  // page 3 and do not.
  return currentPage() < *maxPages_;
}

std::string KOLResourcePagination::description() const {
  // currentPage and count lock one after the other, so an append in between can make the two
  // numbers disagree.
  return platform::base::format("[KOLResourcePagination] CurrentPage: %lu | PageSize: %lu | Number of resources: %lu",
                                static_cast<unsigned long>(currentPage()), static_cast<unsigned long>(pageSize_),
                                static_cast<unsigned long>(count()));
}

}  // namespace lumidor
