#include "platform/ui/TransitionCoordinator.h"

#include <utility>

namespace platform::ui {

void TransitionCoordinator::animateAlongsideTransition(Block alongside, Block completion) {
  if (alongside) alongside_.push_back(std::move(alongside));
  if (completion) completions_.push_back(std::move(completion));
}

void TransitionCoordinator::finish() {
  // A block may give further blocks (a screen laid out alongside lays out
  // what it holds): they run in this pass too.
  for (std::size_t i = 0; i < alongside_.size(); ++i) {
    Block block = alongside_[i];
    block();
  }
  for (std::size_t i = 0; i < completions_.size(); ++i) {
    Block block = completions_[i];
    block();
  }
  alongside_.clear();
  completions_.clear();
}

}  // namespace platform::ui
