#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class View;
class Animation;

// Names of the timing functions, fill modes and transition types, as the
// platform spells them.
inline constexpr const char* kMediaTimingFunctionLinear = "linear";
inline constexpr const char* kMediaTimingFunctionEaseIn = "easeIn";
inline constexpr const char* kMediaTimingFunctionEaseOut = "easeOut";
inline constexpr const char* kMediaTimingFunctionEaseInEaseOut = "easeInEaseOut";
inline constexpr const char* kMediaTimingFunctionDefault = "default";
inline constexpr const char* kFillModeRemoved = "removed";
inline constexpr const char* kFillModeForwards = "forwards";
inline constexpr const char* kFillModeBackwards = "backwards";
inline constexpr const char* kFillModeBoth = "both";

// Told when a layer animation starts and stops. `finished` is false when
// the animation was removed (or replaced under its key) before its end.
class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  virtual void animationDidStart(const Animation& animation) {}
  virtual void animationDidStop(const Animation& animation, bool finished) {}
};

// A layer animation kept as a record: nothing is interpolated, the record is
// what tests read. Layer::addAnimation keeps a copy (as the platform does);
// the layer's timing follows base::Clock: the animation ends after its
// duration (0 means the platform's default 0.25 s) × repeat count (×2 when
// it autoreverses); a repeat count of 1e30 or more (the platform's "for
// ever", FLT_MAX) never ends.
class Animation {
 public:
  static constexpr double kDefaultDuration = 0.25;

  virtual ~Animation() = default;
  // A copy of the same kind, as the layer keeps it.
  virtual std::shared_ptr<Animation> copy() const { return std::make_shared<Animation>(*this); }
  // "BasicAnimation", "KeyframeAnimation", "Transition".
  virtual std::string kind() const { return "Animation"; }

  double duration() const { return duration_; }
  void setDuration(double duration) { duration_ = duration; }
  double beginTime() const { return beginTime_; }
  void setBeginTime(double time) { beginTime_ = time; }
  double repeatCount() const { return repeatCount_; }
  void setRepeatCount(double count) { repeatCount_ = count; }
  bool autoreverses() const { return autoreverses_; }
  void setAutoreverses(bool value) { autoreverses_ = value; }
  bool isRemovedOnCompletion() const { return removedOnCompletion_; }
  void setRemovedOnCompletion(bool value) { removedOnCompletion_ = value; }
  const std::string& fillMode() const { return fillMode_; }
  void setFillMode(std::string mode) { fillMode_ = std::move(mode); }
  // A timing function's name (kMediaTimingFunction...); nullopt is linear pacing.
  const std::optional<std::string>& timingFunction() const { return timingFunction_; }
  void setTimingFunction(std::optional<std::string> name) { timingFunction_ = std::move(name); }
  double speed() const { return speed_; }
  void setSpeed(double speed) { speed_ = speed; }

  // Weak: the delegate is usually the screen that owns the layer.
  std::shared_ptr<AnimationDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<AnimationDelegate>& delegate) { delegate_ = delegate; }
  // Our block form of the delegate's stop, run after it.
  const std::function<void(bool finished)>& completion() const { return completion_; }
  void setCompletion(std::function<void(bool finished)> completion) { completion_ = std::move(completion); }

  // Seconds from the start to the end, or nullopt when it runs for ever.
  std::optional<double> activeDuration() const;

 private:
  double duration_ = 0;
  double beginTime_ = 0;
  double repeatCount_ = 0;
  bool autoreverses_ = false;
  bool removedOnCompletion_ = true;
  std::string fillMode_ = kFillModeRemoved;
  std::optional<std::string> timingFunction_;
  double speed_ = 1;
  std::weak_ptr<AnimationDelegate> delegate_;
  std::function<void(bool)> completion_;
};
using AnimationPtr = std::shared_ptr<Animation>;

// One request of the view animations (View::animateWithDuration and its
// spring form), as tests read them back.
struct AnimationRequest {
  enum class Kind { plain, spring };
  Kind kind = Kind::plain;
  double duration = 0;
  double delay = 0;
  std::uint64_t options = 0;
  double dampingRatio = 0;  // spring only
  double velocity = 0;      // spring only
  bool hasCompletion = false;
  // False when animations were off (performWithoutAnimation, setAnimationsEnabled).
  bool animated = true;
};

// The last view-animation requests, oldest first (the log keeps the last
// 100). Main thread only.
class AnimationLog {
 public:
  static constexpr std::size_t kCapacity = 100;
  static AnimationLog& shared();
  const std::vector<AnimationRequest>& requests() const { return requests_; }
  std::optional<AnimationRequest> last() const;
  void clear() { requests_.clear(); }
  void record(const AnimationRequest& request);

 private:
  std::vector<AnimationRequest> requests_;
};

// Runs at once, in request order, every animation completion still waiting
// for its main-loop turn (view animations, transaction completions; each
// runs once only, including those the completions queue in turn), for tests
// that do not run the main loop. Layer animations wait for the Clock, not
// for a turn, and are not run by this. Answers how many ran.
int flushAnimations();
// How many completions wait for their turn.
int pendingAnimationCompletions();
// For the platform's animation code (views, layers, transactions): runs
// `block` on the next main-loop turn, or earlier from flushAnimations().
void enqueueAnimationCompletion(std::function<void()> block);

}  // namespace platform::ui
