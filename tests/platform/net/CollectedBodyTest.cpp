// A collected body hands on exactly the bytes appended, in order, however
// they came (copied in chunks, handed over as blocks, into announced room),
// and lets go of the room it counted once taken or dropped.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/CollectedBody.h"

namespace {

using platform::net::CollectedBody;
using platform::net::Data;

// `size` bytes of a pattern that shows a byte out of place, from `offset` on.
Data pattern(std::size_t offset, std::size_t size) {
  Data d(size);
  for (std::size_t i = 0; i < size; ++i) d[i] = static_cast<std::uint8_t>((offset + i) % 251);
  return d;
}

struct Piece {
  std::size_t size;
  bool asBlock;  // handed over whole rather than copied
};

struct BodyCase {
  const char* name;
  std::size_t announced;  // reserved first, 0: none
  std::int64_t limit;
  std::vector<Piece> pieces;
};

TEST(CollectedBodyTest, HandsOnTheBytesInOrderAndLetsGoOfTheirRoom) {
  constexpr std::size_t kMB = std::size_t{1} << 20;
  const std::vector<BodyCase> cases = {
      {"one small chunk", 0, 0, {{100, false}}},
      {"chunks of no announced length past several blocks", 0, 0,
       {{16384, false}, {16384, false}, {3 * kMB, false}, {5 * kMB + 7, false}, {1, false}, {9 * kMB, false}}},
      {"chunks under a limit", 0, static_cast<std::int64_t>(6 * kMB), {{4 * kMB, false}, {2 * kMB - 5, false}}},
      {"blocks handed over", 0, 0, {{2 * kMB, true}, {2 * kMB + 3, true}, {10, true}}},
      {"blocks and chunks mixed", 0, 0, {{10, false}, {3 * kMB, true}, {17, false}, {kMB, true}}},
      {"an announced body in chunks", 9 * kMB, 0, {{kMB, false}, {4 * kMB, false}, {4 * kMB, false}}},
      {"an announced body in blocks", 5 * kMB, 0, {{2 * kMB, true}, {2 * kMB, true}, {kMB, true}}},
      {"more than announced", 1000, 0, {{600, true}, {600, true}, {600, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool dropped : {false, true}) {
      const auto before = CollectedBody::heldBodyBytes();
      CollectedBody body;
      body.setLimit(c.limit);
      if (c.announced) body.reserve(c.announced);
      std::size_t total = 0;
      for (const auto& piece : c.pieces) {
        Data d = pattern(total, piece.size);
        if (piece.asBlock)
          body.append(std::move(d));
        else
          body.append(d.data(), d.size());
        total += piece.size;
      }
      EXPECT_EQ(body.size(), total);
      EXPECT_GE(CollectedBody::heldBodyBytes() - before, static_cast<std::int64_t>(total));
      if (c.limit > 0) {
        EXPECT_LE(CollectedBody::heldBodyBytes() - before, c.limit);
      }
      if (dropped) {
        body.drop();
      } else {
        const Data taken = body.take();
        EXPECT_TRUE(taken == pattern(0, total)) << "the bytes came out changed";
      }
      EXPECT_TRUE(body.empty());
      EXPECT_EQ(CollectedBody::heldBodyBytes(), before);
    }
  }
}

}  // namespace
