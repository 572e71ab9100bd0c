#pragma once
#include <functional>
#include <vector>

namespace platform::ui {

// What a controller told of a new size (viewWillTransitionToSize) does once
// the size is taken: the platform's transition coordinator. When the
// alongside blocks run, the window and the views that follow it have the new
// size; they run in the order they were given, so a container that gives its
// block before it passes the call on to its children (the base
// viewWillTransitionToSize) sizes the screens it holds before they lay
// themselves out. The completions run after every alongside block. The change
// is not animated: both run at once. Main thread only.
class TransitionCoordinator {
 public:
  using Block = std::function<void()>;

  void animateAlongsideTransition(Block alongside, Block completion = {});

  // Run by who changed the size, once its views took it.
  void finish();

 private:
  std::vector<Block> alongside_;
  std::vector<Block> completions_;
};

}  // namespace platform::ui
