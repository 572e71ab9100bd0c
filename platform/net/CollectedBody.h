#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/net/URLRequest.h"

namespace platform::net {

// A response body being collected by a load (a task, a protocol, a
// delegate): appended to, then either handed on whole or dropped. While it
// holds bytes their room counts in heldBodyBytes(); handed on, they are the
// receiver's. Not thread-safe: its owner's lock guards it.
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
  // A block handed over: kept as it is when nothing came before it.
  void append(Data&& block);

  // The bytes, handed on; the body is empty after.
  Data take();
  // The bytes and their room go at once (a failed or cancelled load); a
  // large room goes back to the system too.
  void drop();

  std::size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  const Data& bytes() const { return data_; }

 private:
  void grow(std::size_t needed);
  void recount();

  Data data_;
  std::int64_t counted_ = 0;
  std::int64_t limit_ = 0;
};

}  // namespace platform::net
