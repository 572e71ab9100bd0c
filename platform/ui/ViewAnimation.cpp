// The view animations: nothing moves over time here. The animations block
// runs at once, so the end state is there when the call returns (a delay
// does not hold it back); the completion runs with true on the next turn of
// the main run loop, or earlier from flushAnimations(). Every request is
// kept in the AnimationLog for tests.
#include "platform/ui/Animation.h"
#include "platform/ui/View.h"

namespace platform::ui {

namespace {

bool animationsEnabled = true;

void perform(AnimationRequest request, const std::function<void()>& animations,
             std::function<void(bool)> completion) {
  request.hasCompletion = static_cast<bool>(completion);
  request.animated = animationsEnabled && request.duration > 0;
  AnimationLog::shared().record(request);
  if (animations) animations();
  if (completion) {
    enqueueAnimationCompletion([completion = std::move(completion)] { completion(true); });
  }
}

}  // namespace

void View::animateWithDuration(double duration, const std::function<void()>& animations,
                               std::function<void(bool finished)> completion) {
  animateWithDuration(duration, 0, AnimationOptionNone, animations, std::move(completion));
}

void View::animateWithDuration(double duration, double delay, std::uint64_t options,
                               const std::function<void()>& animations,
                               std::function<void(bool finished)> completion) {
  AnimationRequest request;
  request.duration = duration;
  request.delay = delay;
  request.options = options;
  perform(request, animations, std::move(completion));
}

void View::animateWithDurationSpring(double duration, double delay, double dampingRatio, double velocity,
                                     std::uint64_t options, const std::function<void()>& animations,
                                     std::function<void(bool finished)> completion) {
  AnimationRequest request;
  request.kind = AnimationRequest::Kind::spring;
  request.duration = duration;
  request.delay = delay;
  request.options = options;
  request.dampingRatio = dampingRatio;
  request.velocity = velocity;
  perform(request, animations, std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& actions) {
  // Restored on the way out, also when the actions throw.
  struct Restore {
    bool was = animationsEnabled;
    ~Restore() { animationsEnabled = was; }
  } restore;
  animationsEnabled = false;
  if (actions) actions();
}

bool View::areAnimationsEnabled() { return animationsEnabled; }

void View::setAnimationsEnabled(bool enabled) { animationsEnabled = enabled; }

}  // namespace platform::ui
