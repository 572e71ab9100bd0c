// Backing a buffer's pages ahead of its first write is only advice: what the
// buffer holds stays as it was, whatever its size and alignment.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/HugePages.h"

namespace platform::base {
namespace {

TEST(PopulatePages, WhatABufferHoldsStaysAsItWas) {
  struct Case {
    const char* what;
    std::size_t bytes;
    std::size_t skip;  // from the start of the allocation: an unaligned start
  };
  const std::vector<Case> cases = {
      {"a few bytes", 17, 0},
      {"under a page, unaligned", 3000, 5},
      {"several pages, unaligned at both ends", 5 * 4096 + 123, 77},
      {"a picture's worth", 1700 * 1024, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto memory = std::make_unique<std::uint8_t[]>(c.bytes + c.skip);
    std::uint8_t* data = memory.get() + c.skip;
    // Every other page written: some pages present, some not yet.
    for (std::size_t i = 0; i < c.bytes; i += 8192) data[i] = static_cast<std::uint8_t>(i / 8192 + 1);
    populatePages(data, c.bytes);
    for (std::size_t i = 0; i < c.bytes; ++i) {
      const std::uint8_t expected = i % 8192 == 0 ? static_cast<std::uint8_t>(i / 8192 + 1) : 0;
      ASSERT_EQ(data[i], expected) << "at byte " << i;
    }
    // And the buffer is still written as before.
    data[c.bytes - 1] = 0xAB;
    EXPECT_EQ(data[c.bytes - 1], 0xAB);
  }
  populatePages(nullptr, 4096);  // nothing to back: no harm
}

}  // namespace
}  // namespace platform::base
