// The page book a store category carries: what was loaded so far, at which
// page size, and whether more may be asked for.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumidor {

class KLProductProtocol;

// The screens read and append on the main queue while a store answer may
// arrive on another thread, and the record is shared by every reader of
// the store's cached category list: so it has its own lock.
class KOLResourcePagination {
 public:
  using Resource = std::shared_ptr<KLProductProtocol>;
  using Resources = std::vector<Resource>;

  explicit KOLResourcePagination(std::uint64_t pageSize, std::optional<std::uint64_t> maxPages = std::nullopt);
  static std::shared_ptr<KOLResourcePagination> initWithPageSize(std::uint64_t pageSize,
                                                                 std::optional<std::uint64_t> maxPages = std::nullopt);

  std::uint64_t pageSize() const { return pageSize_; }
  std::optional<std::uint64_t> maxPages() const { return maxPages_; }
  bool hasMoreRecords() const;
  void setHasMoreRecords(bool hasMoreRecords);

  // The last page that is held whole, counting a page started but not
  // filled as the one before it: 1 while nothing (or up to two pages) is
  // held. So 45 held of 20 is page 2, and the next page asked for is 3,
  // which holds the last 5 of 45.
  std::uint64_t currentPage() const;
  std::uint64_t nextPage() const { return currentPage() + 1; }
  // Settable; no reader uses it.
  void setCurrentPage(std::uint64_t page);

  // What is held (nothing before the first append).
  std::optional<Resources> resources() const;
  // What is held, made empty on first use.
  Resources localResources();
  std::size_t count() const;
  // What is held from `index` on (nothing past the end).
  Resources resourcesFrom(std::size_t index) const;
  // Appends a non-empty list; nil or empty is only logged.
  void appendResources(const std::optional<Resources>& resources);
  void resetResources();
  // Whether another page may be asked for: never once the source said it
  // has no more; always without a page limit; else while the current page
  // is below the limit.
  bool canLoadMore() const;

  std::string description() const;

 private:
  mutable std::mutex mutex_;
  const std::uint64_t pageSize_;
  const std::optional<std::uint64_t> maxPages_;
  bool hasMoreRecords_ = true;
  std::uint64_t settableCurrentPage_ = 0;
  std::optional<Resources> resources_;
};

using KOLResourcePaginationPtr = std::shared_ptr<KOLResourcePagination>;

}  // namespace lumidor
