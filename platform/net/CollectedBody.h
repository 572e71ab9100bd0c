#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/net/URLRequest.h"

namespace platform::net {

// A response body being collected by a load (a task, a protocol, a
// delegate): appended to, then either handed on whole or dropped. While it
// holds bytes their room counts in heldBodyBytes(); handed on, they are the
// receiver's. Not thread-safe: its owner's lock guards it.
//
// A body of no announced length is kept as a list of blocks, joined once
// when it is handed on: grown in one buffer it would hold its old room and
// the new one at once (half the limit and the limit at the last step), and
// a body refused at the limit is never joined at all.
class CollectedBody {
 public:
  // The body bytes every CollectedBody holds together now, and the most they
  // came to since the last call (tests).
  static std::int64_t heldBodyBytes();
  static std::int64_t takePeakHeldBodyBytes();

  CollectedBody() = default;
  ~CollectedBody();
  CollectedBody(const CollectedBody&) = delete;
  CollectedBody& operator=(const CollectedBody&) = delete;

  // The room never grows past this (0 or less: no limit); a body that
  // outgrows it is refused by its load before it is appended.
  void setLimit(std::int64_t limit) { limit_ = limit; }
  // Room for a body announced in full, asked of the system in huge pages.
  void reserve(std::size_t bytes);
  void append(const std::uint8_t* bytes, std::size_t size);
  // A block handed over: kept as it is (no copy) unless the room before it
  // holds it.
  void append(Data&& block);

  // The bytes in one buffer, handed on; the body is empty after. Blocks are
  // let go of as they are joined, so the join holds the body once more at
  // most.
  Data take();
  // The bytes and their room go at once (a failed or cancelled load); a
  // large room goes back to the system too.
  void drop();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::size_t room() const;
  void recount();

  std::vector<Data> blocks_;  // the last one is appended to while it has room
  std::size_t size_ = 0;
  std::int64_t counted_ = 0;
  std::int64_t limit_ = 0;
};

}  // namespace platform::net
