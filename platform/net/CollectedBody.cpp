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

// The largest block a body of no announced length is kept in.
constexpr std::size_t kLargestBlock = std::size_t{4} << 20;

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

std::size_t CollectedBody::room() const {
  std::size_t total = 0;
  for (const auto& block : blocks_) total += block.capacity();
  return total;
}

void CollectedBody::recount() {
  const auto now = static_cast<std::int64_t>(room());
  if (now != counted_) count(now - counted_);
  counted_ = now;
}

void CollectedBody::reserve(std::size_t bytes) {
  if (bytes <= size_) return;
  Data whole;
  platform::base::reserveInHugePages(whole, bytes);
  for (auto& block : blocks_) whole.insert(whole.end(), block.begin(), block.end());
  blocks_.clear();
  blocks_.push_back(std::move(whole));
  recount();
}

void CollectedBody::append(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return;
  if (!blocks_.empty()) {
    Data& last = blocks_.back();
    const std::size_t fits = std::min(size, last.capacity() - last.size());
    last.insert(last.end(), bytes, bytes + fits);
    bytes += fits;
    size -= fits;
    size_ += fits;
  }
  if (size > 0) {
    // Each new block as large as all before it, as a buffer grows by
    // doubling, but no larger than kLargestBlock nor past the limit: a
    // body taken up to its limit holds the limit's room and little more.
    std::size_t room = std::max(size, std::min(size_, kLargestBlock));
    if (limit_ > 0 && static_cast<std::int64_t>(size_) < limit_)
      room = std::max(size, std::min(room, static_cast<std::size_t>(limit_) - size_));
    Data block;
    block.reserve(room);
    block.insert(block.end(), bytes, bytes + size);
    blocks_.push_back(std::move(block));
    size_ += size;
  }
  recount();
}

void CollectedBody::append(Data&& block) {
  if (block.empty()) return;
  const std::size_t size = block.size();
  // Room set aside for an announced body takes what follows without a
  // block of its own.
  if (!blocks_.empty() && blocks_.back().capacity() - blocks_.back().size() >= size) {
    Data& last = blocks_.back();
    last.insert(last.end(), block.begin(), block.end());
    block = Data();
  } else {
    if (!blocks_.empty() && blocks_.back().empty()) blocks_.pop_back();  // room too small for it
    blocks_.push_back(std::move(block));
  }
  size_ += size;
  recount();
}

Data CollectedBody::take() {
  Data out;
  if (blocks_.size() == 1) {
    out = std::move(blocks_.front());
  } else if (!blocks_.empty()) {
    out.reserve(size_);
    count(static_cast<std::int64_t>(out.capacity()));
    for (auto& block : blocks_) {
      out.insert(out.end(), block.begin(), block.end());
      const auto freed = static_cast<std::int64_t>(block.capacity());
      block = Data();
      counted_ -= freed;
      count(-freed);
    }
    count(-static_cast<std::int64_t>(out.capacity()));
    if (size_ >= kReturnedRoom) platform::base::returnFreedMemory();
  }
  blocks_.clear();
  size_ = 0;
  recount();
  return out;
}

void CollectedBody::drop() {
  const std::size_t held = room();
  if (held == 0 && blocks_.empty()) return;
  blocks_.clear();
  blocks_.shrink_to_fit();
  size_ = 0;
  recount();
  if (held >= kReturnedRoom) platform::base::returnFreedMemory();
}

}  // namespace platform::net
