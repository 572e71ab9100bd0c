/*
 * Page arithmetic on unsigned 64-bit values: a check for a full page, and the start and length
 * from which objectsForPage copies its range.
 */
#include "shell/controls/NSArray+Paging.h"

#include <algorithm>

#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"

namespace lumidor::NSArrayPaging {

bool enoughObjectsForPageInCount(std::size_t count, const platform::base::Any& page,
                                 const platform::base::Any& pageSize) {
  const auto pageNumber = static_cast<std::uint64_t>(page.intValue());
  const auto size = static_cast<std::uint64_t>(pageSize.intValue());
  // Page 3 of size 20 needs 2 × 20 + 20 = 60, so 59 elements fail and 60 pass. Page 0 wraps round
  // to a requirement of 0, which every count meets.
  const std::uint64_t required = (pageNumber - 1) * size + size;
  platform::base::SystemLog::write(platform::base::format("[%s] %lu <= %lu", "enoughObjectsForPage:withPageSize:",
                                                          static_cast<unsigned long>(required),
                                                          static_cast<unsigned long>(count)));
  return required <= count;
}

std::size_t startOfPage(std::uint64_t page, std::uint64_t pageSize) {
  return static_cast<std::size_t>(page * pageSize - pageSize);
}

std::size_t lengthOfPage(std::size_t count, std::uint64_t page, std::uint64_t pageSize) {
  const std::size_t start = startOfPage(page, pageSize);
  // Must come before the subtraction below, which would wrap otherwise. With 45 elements, page 3
  // of 20 starts at 40 and holds 5.
  if (start >= count) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(pageSize, count - start));
}

}  // namespace lumidor::NSArrayPaging
