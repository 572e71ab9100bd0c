#include "platform/ui/Animation.h"

#include <cmath>
#include <deque>

#include "platform/dispatch/Dispatch.h"

namespace platform::ui {

std::optional<double> Animation::activeDuration() const {
  // The platform's "for ever" is FLT_MAX; anything near it never ends.
  if (!std::isfinite(repeatCount_) || repeatCount_ >= 1e30) return std::nullopt;
  const double one = duration_ > 0 ? duration_ : kDefaultDuration;
  const double repeats = repeatCount_ > 0 ? repeatCount_ : 1;
  const double speed = speed_ > 0 ? speed_ : 1;
  return one * repeats * (autoreverses_ ? 2 : 1) / speed;
}

AnimationLog& AnimationLog::shared() {
  static auto* log = new AnimationLog();
  return *log;
}

std::optional<AnimationRequest> AnimationLog::last() const {
  if (requests_.empty()) return std::nullopt;
  return requests_.back();
}

void AnimationLog::record(const AnimationRequest& request) {
  requests_.push_back(request);
  if (requests_.size() > kCapacity) requests_.erase(requests_.begin());
}

namespace {

// Completions waiting for their main-loop turn, in the order queued. Each
// queued block also posts one main-queue block that runs the oldest entry
// still waiting, so a flush that ran them leaves those posts with nothing
// to do (a later entry is never run early by an older post: each post runs
// its own entry, found by number).
struct Pending {
  std::uint64_t number;
  std::function<void()> block;
};

std::deque<Pending>& pending() {
  static auto* queue = new std::deque<Pending>();
  return *queue;
}

std::uint64_t nextNumber = 1;

// Takes the entry out before running it, so a block that queues more or
// flushes again sees a consistent queue.
bool runEntry(std::uint64_t number) {
  auto& queue = pending();
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (it->number != number) continue;
    auto block = std::move(it->block);
    queue.erase(it);
    if (block) block();
    return true;
  }
  return false;
}

}  // namespace

void enqueueAnimationCompletion(std::function<void()> block) {
  const std::uint64_t number = nextNumber++;
  pending().push_back({number, std::move(block)});
  dispatch::main()->async([number] { runEntry(number); });
}

int flushAnimations() {
  int ran = 0;
  while (!pending().empty()) {
    if (runEntry(pending().front().number)) ++ran;
  }
  return ran;
}

int pendingAnimationCompletions() { return static_cast<int>(pending().size()); }

}  // namespace platform::ui
