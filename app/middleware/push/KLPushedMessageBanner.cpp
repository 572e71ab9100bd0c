/*
 * Queues messages and hands them one at a time to Util::showInfoStatus when nothing else is in
 * front. show adds to the shared Waiting state and calls showNext at once, unless a delayed look
 * is already pending. showNext shows at most one message, then schedules itself again on the main
 * queue while others remain. The state has no lock, so calls must stay on the main thread with
 * those callbacks.
 */
#include "middleware/push/KLPushedMessageBanner.h"

#include <deque>
#include <functional>
#include <memory>

#include "core/Util.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {

// The track chooser's label: the one panel of the player a person reads
// while the picture plays on.
constexpr const char* kTrackChooserLabel = "subtitles and audio";

struct Waiting {
  std::deque<std::optional<std::string>> messages;
  // True while a delayed showNext is pending, which keeps show from starting a second chain of
  // looks.
  bool looking = false;
  // Raised by reset, so that a callback scheduled under an older number does nothing.
  unsigned generation = 0;
};

Waiting& waiting() {
  static Waiting* state = new Waiting();
  return *state;
}

// Depth-first search; a hidden view rules out its whole subtree, so a chooser inside a hidden
// parent does not count.
bool chooserShown(const ui::View& view) {
  if (view.isHidden()) return false;
  if (view.accessibilityLabel() == std::optional<std::string>(kTrackChooserLabel)) return true;
  for (const auto& subview : view.subviews()) {
    if (chooserShown(*subview)) return true;
  }
  return false;
}

void showNext() {
  Waiting& state = waiting();
  state.looking = false;
  if (state.messages.empty()) return;
  if (!KLPushedMessageBanner::somethingInFront()) {
    auto content = std::move(state.messages.front());
    state.messages.pop_front();
    Util::showInfoStatus(content);
  }
  if (state.messages.empty()) return;
  // The banner just shown counts as in front too: the next one waits for it.
  state.looking = true;
  const unsigned generation = state.generation;
  platform::dispatch::after(KLPushedMessageBanner::kLookAgain, platform::dispatch::main(), [generation] {
    if (generation == waiting().generation) showNext();
  });
}

}  // namespace

bool KLPushedMessageBanner::somethingInFront() {
  if (platform::components::ProgressOverlay::isVisible()) return true;
  auto window = ui::Application::sharedApplication().keyWindow();
  if (!window) return false;
  if (std::dynamic_pointer_cast<ui::AlertController>(window->topViewController())) return true;
  return chooserShown(*window);
}

void KLPushedMessageBanner::show(std::optional<std::string> content) {
  Waiting& state = waiting();
  // With 100 waiting, the front goes before the new one is added, so the count stays at 100.
  if (state.messages.size() >= kMaxWaiting) state.messages.pop_front();
  state.messages.push_back(std::move(content));
  if (!state.looking) showNext();
}

std::size_t KLPushedMessageBanner::waitingCount() { return waiting().messages.size(); }

void KLPushedMessageBanner::reset() {
  Waiting& state = waiting();
  state.messages.clear();
  state.looking = false;
  ++state.generation;
}

}  // namespace lumidor
