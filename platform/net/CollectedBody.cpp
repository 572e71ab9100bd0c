#include "platform/net/CollectedBody.h"

#include <algorithm>
#include <atomic>

#include "platform/base/FreedMemory.h"
#include "platform/base/HugePages.h"

namespace platform::net {

namespace {

std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> heldPeak{0};

// A dropped room of this size or more is handed back to the system at once.
constexpr std::size_t kReturnedRoom = std::size_t{8} << 20;

void count(std::int64_t change) {
  const std::int64_t now = held.fetch_add(change, std::memory_order_relaxed) + change;
  std::int64_t peak = heldPeak.load(std::memory_order_relaxed);
  while (now > peak && !heldPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}

}  // namespace

std::int64_t CollectedBody::heldBodyBytes() { return held.load(std::memory_order_relaxed); }
std::int64_t CollectedBody::takePeakHeldBodyBytes() {
  return heldPeak.exchange(held.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

CollectedBody::~CollectedBody() { drop(); }

void CollectedBody::recount() {
  const auto room = static_cast<std::int64_t>(data_.capacity());
  if (room != counted_) count(room - counted_);
  counted_ = room;
}

void CollectedBody::reserve(std::size_t bytes) {
  platform::base::reserveInHugePages(data_, bytes);
  recount();
}

void CollectedBody::grow(std::size_t needed) {
  if (needed <= data_.capacity()) return;
  // Doubling, as a vector grows, but never past the limit: a body taken up
  // to its limit then holds the limit's room and not nearly twice as much.
  std::size_t room = std::max(needed, data_.capacity() * 2);
  if (limit_ > 0) room = std::max(needed, std::min(room, static_cast<std::size_t>(limit_)));
  const std::size_t left = data_.capacity();
  data_.reserve(room);
  // The allocator keeps a freed room's touched pages for a while: a body of
  // no announced length grown to the limit by doubling then held the rooms
  // it left (half the limit, a quarter, ...) beside the limit's own. A large
  // one goes back at once.
  if (left >= kReturnedRoom) platform::base::returnFreedMemory();
}

void CollectedBody::append(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return;
  grow(data_.size() + size);
  data_.insert(data_.end(), bytes, bytes + size);
  recount();
}

void CollectedBody::append(Data&& block) {
  if (block.empty()) return;
  if (data_.empty() && data_.capacity() <= block.capacity()) {
    data_ = std::move(block);
    recount();
    return;
  }
  append(block.data(), block.size());
  block = Data();
}

Data CollectedBody::take() {
  Data out = std::move(data_);
  data_ = Data();
  recount();
  return out;
}

void CollectedBody::drop() {
  const std::size_t room = data_.capacity();
  if (room == 0) return;
  data_ = Data();
  recount();
  if (room >= kReturnedRoom) platform::base::returnFreedMemory();
}

}  // namespace platform::net
