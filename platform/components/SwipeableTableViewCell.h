#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/TableViewCell.h"

namespace platform::ui {
class GestureRecognizer;
class GestureRecognizerDelegate;
class PanGestureRecognizer;
}  // namespace platform::ui

namespace platform::components {

// What a swipe that reached a state does when the finger lifts: nothing,
// slide the row out of sight (exit), or bring it back (the component's
// switch mode). Either way the state's completion runs afterwards.
enum class SwipeCellMode { none = 0, exit = 1, switchBack = 2 };

// The four states: 1 and 2 swiping to the right (past the first and the
// second trigger), 3 and 4 swiping to the left.
enum SwipeCellState : std::uint32_t {
  SwipeCellStateNone = 0,
  SwipeCellState1 = 1 << 0,
  SwipeCellState2 = 1 << 1,
  SwipeCellState3 = 1 << 2,
  SwipeCellState4 = 1 << 3,
};

class SwipeableTableViewCell;

class SwipeableTableViewCellDelegate {
 public:
  virtual ~SwipeableTableViewCellDelegate() = default;
  virtual void swipeTableViewCellDidStartSwiping(SwipeableTableViewCell& cell) {}
  virtual void swipeTableViewCellDidEndSwiping(SwipeableTableViewCell& cell) {}
  // The row's offset as a share of its width (negative to the left).
  virtual void didSwipeWithPercentage(SwipeableTableViewCell& cell, double percentage) {}
};

// A table row that the user swipes sideways to trigger an action: the
// reminder rows are swiped away. Each state gets a view revealed behind the
// row, a colour and a mode; swiping towards a side with no state set does
// not move the row. The state reached is the second one of that side when it
// is set and the row moved past secondTrigger (a share of the width), else
// the first one when it is set and the row moved past firstTrigger. Below
// the first trigger the row slides back and nothing runs.
//
// The row follows a horizontal pan of the finger. The row's move is an animation whose end state
// applies at once; the state's completion runs with the animation's
// completion, on a later main-loop turn. Main thread only.
class SwipeableTableViewCell : public ui::TableViewCell {
 public:
  using CompletionBlock = std::function<void(SwipeableTableViewCell& cell, SwipeCellState state, SwipeCellMode mode)>;

  using TableViewCell::TableViewCell;
  ~SwipeableTableViewCell() override;

  void setSwipeGestureWithView(std::shared_ptr<ui::View> view, ui::Color color, SwipeCellMode mode,
                               SwipeCellState state, CompletionBlock completionBlock);

  // The colour behind the row while no state is reached.
  ui::Color defaultColor() const { return defaultColor_; }
  void setDefaultColor(ui::Color color) { defaultColor_ = color; }
  double firstTrigger() const { return firstTrigger_; }
  void setFirstTrigger(double trigger) { firstTrigger_ = trigger; }
  double secondTrigger() const { return secondTrigger_; }
  void setSecondTrigger(double trigger) { secondTrigger_ = trigger; }
  // Swiping is off while false.
  bool shouldDrag() const { return shouldDrag_; }
  void setShouldDrag(bool value) { shouldDrag_ = value; }
  double animationDuration() const { return animationDuration_; }
  void setAnimationDuration(double duration) { animationDuration_ = duration; }

  std::shared_ptr<SwipeableTableViewCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SwipeableTableViewCellDelegate> delegate) { delegate_ = std::move(delegate); }

  // The state the row's offset reaches now, and the offset itself.
  SwipeCellState currentState() const { return stateForPercentage(percentage()); }
  double swipeOffset() const { return offset_; }
  bool isDragging() const { return dragging_; }
  // The coloured view behind the row and the state view it shows.
  const std::shared_ptr<ui::View>& colorIndicatorView() const { return colorIndicator_; }
  std::shared_ptr<ui::View> revealedView() const;

  // Brings the row back; the completion runs once it is there.
  void swipeToOriginWithCompletion(std::function<void()> completion);

  void setSelected(bool selected, bool animated = false) override;
  void prepareForReuse() override;
  void layoutSubviews() override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  struct StateConfig {
    std::shared_ptr<ui::View> view;
    ui::Color color;
    SwipeCellMode mode = SwipeCellMode::none;
    CompletionBlock completion;
    bool set = false;
  };
  const StateConfig* config(SwipeCellState state) const;
  SwipeCellState stateForPercentage(double percentage) const;
  double percentage() const;
  void ensureViews();
  void beginSwipe();
  void moveTo(double offset);
  void endSwipe();
  void placeRow();
  void onPan(ui::GestureRecognizer& recognizer);

  ui::Color defaultColor_ = ui::Color::whiteColor();
  double firstTrigger_ = 0.25;
  double secondTrigger_ = 0.75;
  bool shouldDrag_ = true;
  double animationDuration_ = 0.4;
  std::weak_ptr<SwipeableTableViewCellDelegate> delegate_;
  StateConfig states_[4];
  double offset_ = 0;
  bool dragging_ = false;
  unsigned long generation_ = 0;  // a newer swipe drops an older one's pending completion
  std::shared_ptr<ui::View> colorIndicator_;
  std::shared_ptr<ui::View> revealed_;
  std::shared_ptr<ui::PanGestureRecognizer> pan_;
  std::shared_ptr<ui::GestureRecognizerDelegate> panGate_;
};
using SwipeableTableViewCellPtr = std::shared_ptr<SwipeableTableViewCell>;

}  // namespace platform::components
