#include "platform/ui/Transaction.h"

#include <vector>

#include "platform/ui/Animation.h"

namespace platform::ui {

namespace {

// What a transaction's completion waits for: the transaction itself until
// it commits, each animation added while it was open, and each nested
// transaction. The last one to let go queues the completion.
struct Group {
  std::function<void()> completion;
  std::shared_ptr<Group> parent;
  ~Group() {
    if (completion) enqueueAnimationCompletion(std::move(completion));
  }
};

struct Frame {
  std::shared_ptr<Group> group;
  bool disableActions = false;
  double duration = 0.25;
  bool implicit = false;
};

std::vector<Frame>& frames() {
  static auto* stack = new std::vector<Frame>();
  return *stack;
}

Frame& push(bool implicit) {
  auto group = std::make_shared<Group>();
  Frame frame;
  if (!frames().empty()) {
    group->parent = frames().back().group;
    frame.disableActions = frames().back().disableActions;
    frame.duration = frames().back().duration;
  }
  frame.group = std::move(group);
  frame.implicit = implicit;
  frames().push_back(std::move(frame));
  return frames().back();
}

// The innermost transaction; an implicit one, committed on the next
// main-loop turn, when none is open.
Frame& current() {
  if (!frames().empty()) return frames().back();
  Frame& frame = push(true);
  enqueueAnimationCompletion([] {
    auto& stack = frames();
    for (auto it = stack.begin(); it != stack.end(); ++it) {
      if (it->implicit) {
        stack.erase(it);
        break;
      }
    }
  });
  return frame;
}

}  // namespace

void Transaction::begin() { push(false); }

void Transaction::commit() {
  auto& stack = frames();
  if (stack.empty() || stack.back().implicit) return;
  // Moved out first: the group's release may queue its completion.
  Frame frame = std::move(stack.back());
  stack.pop_back();
}

void Transaction::setCompletionBlock(std::function<void()> block) { current().group->completion = std::move(block); }

bool Transaction::disableActions() { return !frames().empty() && frames().back().disableActions; }

void Transaction::setDisableActions(bool disable) { current().disableActions = disable; }

double Transaction::animationDuration() { return frames().empty() ? 0.25 : frames().back().duration; }

void Transaction::setAnimationDuration(double duration) { current().duration = duration; }

std::shared_ptr<void> Transaction::retainCurrent() {
  if (frames().empty()) return nullptr;
  return frames().back().group;
}

int Transaction::depth() { return static_cast<int>(frames().size()); }

}  // namespace platform::ui
