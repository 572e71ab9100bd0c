#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/Any.h"

namespace lumidor {

// Cutting a list into pages, numbered from 1, for the paged product and
// film lists.
namespace NSArrayPaging {

// True when `count` elements fill page `page` of `pageSize`: the count
// reaches (page − 1) × size + size, computed and compared unsigned. Writes
// "[enoughObjectsForPage] <required> <= <count>" to the system log.
bool enoughObjectsForPageInCount(std::size_t count, const platform::base::Any& page,
                                 const platform::base::Any& pageSize);

// The start of page `page` (page × size − size, unsigned) and how many of
// `count` elements it holds; 0 when the start is not below the count (page
// 0 wraps to a start past any list, so it is empty).
std::size_t startOfPage(std::uint64_t page, std::uint64_t pageSize);
std::size_t lengthOfPage(std::size_t count, std::uint64_t page, std::uint64_t pageSize);

// Page and size as number objects.
template <class T>
bool enoughObjectsForPage(const std::vector<T>& array, const platform::base::Any& page,
                          const platform::base::Any& pageSize) {
  return enoughObjectsForPageInCount(array.size(), page, pageSize);
}

// The elements of the page: `pageSize` of them from its start, fewer when
// the list ends sooner, none when the start is past the end.
template <class T>
std::vector<T> objectsForPage(const std::vector<T>& array, std::uint64_t page, std::uint64_t pageSize) {
  const std::size_t length = lengthOfPage(array.size(), page, pageSize);
  if (length == 0) return {};
  const auto first = array.begin() + static_cast<std::ptrdiff_t>(startOfPage(page, pageSize));
  return std::vector<T>(first, first + static_cast<std::ptrdiff_t>(length));
}

}  // namespace NSArrayPaging
}  // namespace lumidor
