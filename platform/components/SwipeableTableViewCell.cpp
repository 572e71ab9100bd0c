/*
 * Lets a table row follow a sideways pan and run an action chosen by how far it was moved. onPan
 * turns the gesture's translation into offset_, and placeRow and layoutSubviews derive the state
 * reached, the strip's colour and the row's place from it. When the finger lifts, endSwipe
 * animates the row away or back and then runs the state's completion. A counter, generation_, ties
 * the animations together: a newer swipe, return or reuse makes an older completion do nothing.
 */
#include "platform/components/SwipeableTableViewCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"

namespace platform::components {

using ui::Rect;

namespace {

// Turns a single-bit state into an index of states_. None or several bits combined give -1, which
// callers must test before indexing.
int slot(SwipeCellState state) {
  switch (state) {
    case SwipeCellState1: return 0;
    case SwipeCellState2: return 1;
    case SwipeCellState3: return 2;
    case SwipeCellState4: return 3;
    default: return -1;
  }
}

}  // namespace

// Lets the row's pan begin only for a sideways move, so an up-and-down drag
// still scrolls the table.
struct PanGate : ui::GestureRecognizerDelegate {
  explicit PanGate(SwipeableTableViewCell* cell) : cell(cell) {}
  SwipeableTableViewCell* cell;
  bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override {
    if (!cell->shouldDrag()) return false;
    auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
    ui::Point v = pan.velocityInView(cell);
    // A recogniser that reports no speed yet is judged by the distance covered instead. The
    // comparison below is strict, so an exact diagonal such as (10, 10) does not begin a swipe.
    if (v.x == 0 && v.y == 0) v = pan.translationInView(cell);
    return std::abs(v.x) > std::abs(v.y);
  }
};

SwipeableTableViewCell::~SwipeableTableViewCell() = default;

void SwipeableTableViewCell::setSwipeGestureWithView(std::shared_ptr<ui::View> view, ui::Color color,
                                                     SwipeCellMode mode, SwipeCellState state,
                                                     CompletionBlock completionBlock) {
  int i = slot(state);
  if (i < 0) return;
  // Replaces the whole entry, so setting a state twice keeps the later view, colour, mode and
  // completion.
  states_[i] = StateConfig{std::move(view), color, mode, std::move(completionBlock), true};
  ensureViews();
}

const SwipeableTableViewCell::StateConfig* SwipeableTableViewCell::config(SwipeCellState state) const {
  int i = slot(state);
  return i >= 0 && states_[i].set ? &states_[i] : nullptr;
}

double SwipeableTableViewCell::percentage() const {
  double width = bounds().width();
  // A row not laid out yet has no width; 0 avoids the division and reads as not swiped.
  return width > 0 ? offset_ / width : 0;
}

SwipeCellState SwipeableTableViewCell::stateForPercentage(double p) const {
  bool right = p >= 0;
  SwipeCellState first = right ? SwipeCellState1 : SwipeCellState3;
  SwipeCellState second = right ? SwipeCellState2 : SwipeCellState4;
  double distance = std::abs(p);
  // The farther state is tested first, since its distance normally passes the first trigger too.
  // With triggers 0.25 and 0.75, a share of 0.8 gives state 2, or state 1 when state 2 is not set;
  // -0.3 gives state 3 if that is set.
  if (config(second) && distance >= secondTrigger_) return second;
  if (config(first) && distance >= firstTrigger_) return first;
  return SwipeCellStateNone;
}

void SwipeableTableViewCell::ensureViews() {
  if (!colorIndicator_) {
    colorIndicator_ = std::make_shared<ui::View>(bounds());
    colorIndicator_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    colorIndicator_->setUserInteractionEnabled(false);
    colorIndicator_->setHidden(true);
    // Below the content view, so the strip shows just where the row has moved aside.
    insertSubviewBelowSubview(colorIndicator_, contentView());
  }
  if (!pan_) {
    // The recogniser belongs to this cell and goes with it.
    pan_ = std::make_shared<ui::PanGestureRecognizer>(this, [this](ui::GestureRecognizer& g) { onPan(g); });
    panGate_ = std::make_shared<PanGate>(this);
    pan_->setDelegate(panGate_);
    addGestureRecognizer(pan_);
  }
}

std::shared_ptr<ui::View> SwipeableTableViewCell::revealedView() const { return revealed_; }

void SwipeableTableViewCell::beginSwipe() {
  dragging_ = true;
  // Outdates an animation still running from an earlier swipe, whose completion then finds another
  // number and is dropped.
  ++generation_;
  if (auto d = delegate()) d->swipeTableViewCellDidStartSwiping(*this);
}

void SwipeableTableViewCell::moveTo(double offset) {
  double width = bounds().width();
  bool rightAllowed = config(SwipeCellState1) || config(SwipeCellState2);
  bool leftAllowed = config(SwipeCellState3) || config(SwipeCellState4);
  if (offset > 0 && !rightAllowed) offset = 0;
  if (offset < 0 && !leftAllowed) offset = 0;
  // The row can move at most its own width, which keeps the percentage between -1 and 1.
  offset_ = std::clamp(offset, -width, width);
  placeRow();
  if (auto d = delegate()) d->didSwipeWithPercentage(*this, percentage());
}

void SwipeableTableViewCell::placeRow() {
  ensureViews();
  double p = percentage();
  SwipeCellState state = stateForPercentage(p);
  const StateConfig* reached = config(state);
  colorIndicator_->setHidden(offset_ == 0);
  colorIndicator_->setBackgroundColor(reached ? reached->color : defaultColor_);

  // The view of the state reached, else the first one of the side swiped to,
  // fading in on the way to the first trigger.
  const StateConfig* shown = reached;
  if (!shown && offset_ != 0) {
    shown = offset_ > 0 ? config(SwipeCellState1) : config(SwipeCellState3);
    if (!shown) shown = offset_ > 0 ? config(SwipeCellState2) : config(SwipeCellState4);
  }
  std::shared_ptr<ui::View> view = shown ? shown->view : nullptr;
  if (revealed_ != view) {
    // Taken out only while it still sits in this strip; a view that has since been added elsewhere
    // stays there.
    if (revealed_ && revealed_->superviewPointer() == colorIndicator_.get()) revealed_->removeFromSuperview();
    revealed_ = view;
    if (revealed_) colorIndicator_->addSubview(revealed_);
  }
  if (revealed_) {
    double width = bounds().width();
    // Centres the view in the uncovered part. At width 320, an offset of 40 uncovers 0 to 40,
    // middle 20; an offset of -40 uncovers 280 to 320, middle 320 - 20 = 300.
    double stripMid = offset_ >= 0 ? offset_ / 2 : width + offset_ / 2;
    revealed_->setCenter({stripMid, bounds().height() / 2});
    // With a first trigger of 0.25, a share of 0.125 gives alpha 0.5. A trigger of 0 or less means
    // full alpha, which also avoids dividing by zero.
    revealed_->setAlpha(reached || firstTrigger_ <= 0 ? 1 : std::min(1.0, std::abs(p) / firstTrigger_));
  }
  setNeedsLayout();
  // Forces layoutSubviews to run now, so that inside an animation block the row's new frame is set
  // within that block.
  layoutIfNeeded();
}

void SwipeableTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  if (colorIndicator_) colorIndicator_->setFrame(bounds());
  if (offset_ != 0) {
    Rect frame = contentView()->frame();
    // Added to the frame the base layout leaves, so this relies on the base having placed the
    // content view afresh; otherwise the offset would add up with each pass.
    frame.origin.x += offset_;
    contentView()->setFrame(frame);
  }
}

void SwipeableTableViewCell::endSwipe() {
  dragging_ = false;
  SwipeCellState state = stateForPercentage(percentage());
  const StateConfig* reached = config(state);
  if (auto d = delegate()) d->swipeTableViewCellDidEndSwiping(*this);
  if (!reached || reached->mode == SwipeCellMode::none) {
    // Below the first trigger, or with mode none, the row returns and the state's completion is
    // not run.
    swipeToOriginWithCompletion(nullptr);
    return;
  }
  // Copied because the animation ends later, when reuse may already have cleared states_.
  SwipeCellMode mode = reached->mode;
  CompletionBlock completion = reached->completion;
  // Exit leaves on the side swiped to: at width 320 an offset of -100 ends at -320. Switching back
  // ends at 0.
  double target = mode == SwipeCellMode::exit ? (offset_ < 0 ? -bounds().width() : bounds().width()) : 0;
  unsigned long generation = ++generation_;
  // The blocks hold the cell until the animation is over. The cell must itself be owned by a
  // shared_ptr for this to work.
  auto self = std::static_pointer_cast<SwipeableTableViewCell>(shared_from_this());
  View::animateWithDuration(
      animationDuration_, 0, ui::AnimationOptionCurveEaseOut,
      [self, target] {
        self->offset_ = target;
        self->placeRow();
      },
      [self, generation, state, mode, completion](bool) {
        if (self->generation_ != generation) return;  // swiped again meanwhile
        if (completion) completion(*self, state, mode);
      });
}

void SwipeableTableViewCell::swipeToOriginWithCompletion(std::function<void()> completion) {
  // Also outdates a pending state completion, so calling this during an exit animation cancels
  // that state's action.
  unsigned long generation = ++generation_;
  auto self = std::static_pointer_cast<SwipeableTableViewCell>(shared_from_this());
  View::animateWithDuration(
      animationDuration_, 0, ui::AnimationOptionCurveEaseOut,
      [self] {
        self->offset_ = 0;
        self->placeRow();
      },
      [self, generation, completion = std::move(completion)](bool) {
        if (self->generation_ == generation && completion) completion();
      });
}

void SwipeableTableViewCell::onPan(ui::GestureRecognizer& recognizer) {
  auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
  switch (pan.state()) {
    case ui::GestureRecognizerState::began:
      beginSwipe();
      moveTo(pan.translationInView(this).x);
      break;
    case ui::GestureRecognizerState::changed: moveTo(pan.translationInView(this).x); break;
    case ui::GestureRecognizerState::ended:
    case ui::GestureRecognizerState::cancelled:
      // Reuse clears dragging_, so a pan that ends after it triggers nothing. A cancelled pan is
      // settled like a lifted finger.
      if (dragging_) endSwipe();
      break;
    default: break;
  }
}

void SwipeableTableViewCell::setSelected(bool selected, bool animated) {
  // A swipe under way is no selection.
  if (dragging_ && selected) return;
  TableViewCell::setSelected(selected, animated);
}

void SwipeableTableViewCell::prepareForReuse() {
  TableViewCell::prepareForReuse();
  // A reused row starts without states, where it belongs.
  for (auto& state : states_) state = StateConfig{};
  // Keeps a completion pending for the old row from running on the reused one.
  ++generation_;
  dragging_ = false;
  offset_ = 0;
  if (revealed_) revealed_->removeFromSuperview();
  revealed_.reset();
  if (colorIndicator_) colorIndicator_->setHidden(true);
  setNeedsLayout();
}

void SwipeableTableViewCell::outlineFields(std::vector<std::string>& fields) const {
  TableViewCell::outlineFields(fields);
  if (offset_ != 0) {
    char text[40];
    std::snprintf(text, sizeof text, "swiped %.0f", offset_);
    fields.emplace_back(text);
  }
}

}  // namespace platform::components
