/*
 * Shows one shared status box over the key window or a chosen container, with a spinner or a
 * result mark, and takes it away again. The static calls go to the instance from sharedView, where
 * showState takes up the default style and mask, attaches the overlay, fills it and fades it in.
 * Result states start a timer that ends in dismissNow, while the spinner stays until a dismissal
 * is asked for. Shows and dismissals both raise generation_, so the end of a fade-out can tell
 * whether a later call has taken over.
 */
#include "platform/components/ProgressOverlay.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace platform::components {

using ui::Color;
using ui::Rect;
using ui::Size;

namespace {

constexpr double kMinimumHudSide = 100;
constexpr double kHudMargin = 12;
constexpr double kMarkSide = 28;  // the spinner and the state mark
// Limits the text, not the box: with a margin on both sides the box is at most 200 + 2 * 12 = 224
// wide.
constexpr double kMaxStatusWidth = 200;

const char* stateName(ProgressOverlayState state) {
  // Without a default case a compiler can warn when an enumerator is added but not named here; the
  // return below covers values outside the list.
  switch (state) {
    case ProgressOverlayState::hidden: return "hidden";
    case ProgressOverlayState::spinner: return "spinner";
    case ProgressOverlayState::success: return "success";
    case ProgressOverlayState::error: return "error";
    case ProgressOverlayState::info: return "info";
  }
  return "";
}

const char* maskName(ProgressOverlayMaskType mask) {
  switch (mask) {
    case ProgressOverlayMaskType::none: return "mask none";
    case ProgressOverlayMaskType::clear: return "mask clear";
    case ProgressOverlayMaskType::black: return "mask black";
    case ProgressOverlayMaskType::gradient: return "mask gradient";
    case ProgressOverlayMaskType::custom: return "mask custom";
  }
  return "";
}

// The mark of a success, error or information state: a check, a cross, an
// "i" in a ring, drawn once as template images the box tints with its
// foreground colour (the platform's component ships them as pictures).
std::shared_ptr<ui::Image> stateMark(ProgressOverlayState state) {
  static std::map<ProgressOverlayState, std::shared_ptr<ui::Image>> marks;  // main thread only
  // showState relies on this null: it clears the previous mark from the image view and keeps the
  // view hidden.
  if (state == ProgressOverlayState::hidden || state == ProgressOverlayState::spinner) return nullptr;
  if (auto it = marks.find(state); it != marks.end()) return it->second;
  // The check and the cross are given as fractions of the side, so they scale with kMarkSide: at
  // 28 the check starts at (5.6, 14.56).
  const double s = kMarkSide;
  ui::ImageContext context(Size(s, s), false, 2);
  context.setLineWidth(2.5);
  ui::BezierPath path;
  switch (state) {
    case ProgressOverlayState::success:
      path.moveToPoint({s * 0.2, s * 0.52});
      path.addLineToPoint({s * 0.41, s * 0.72});
      path.addLineToPoint({s * 0.8, s * 0.3});
      context.strokePath(path);
      break;
    case ProgressOverlayState::error:
      path.moveToPoint({s * 0.25, s * 0.25});
      path.addLineToPoint({s * 0.75, s * 0.75});
      path.moveToPoint({s * 0.75, s * 0.25});
      path.addLineToPoint({s * 0.25, s * 0.75});
      context.strokePath(path);
      break;
    default: {
      // The ring is inset by 1, half its line width, so the stroke's outer edge just meets the
      // image's edge and isn't cut off. At a side of 28 the dot is centred at y 7.28 and the stem
      // runs from 11.2 to 21.28.
      context.setLineWidth(2);
      context.strokePath(ui::BezierPath::bezierPathWithOvalInRect(Rect(1, 1, s - 2, s - 2)));
      context.fillPath(ui::BezierPath::bezierPathWithOvalInRect(Rect(s / 2 - 1.75, s * 0.26 - 1.75, 3.5, 3.5)));
      context.fillRect(Rect(s / 2 - 1.25, s * 0.4, 2.5, s * 0.36));
      break;
    }
  }
  auto mark = context.makeImage()->imageWithRenderingMode(ui::Image::RenderingMode::alwaysTemplate);
  marks[state] = mark;
  return mark;
}

// Characters as the platform's strings count them (UTF-16 units).
std::size_t utf16Length(const std::string& text) {
  // Expects valid UTF-8 and takes each sequence's length from its lead byte. Four-byte sequences
  // encode code points above U+FFFF, which need a surrogate pair: a two-byte "é" counts 1, a
  // four-byte emoji 2.
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

}  // namespace

std::shared_ptr<ProgressOverlay> ProgressOverlay::sharedView() {
  // The pointer is on the heap and is not deleted, so the overlay isn't destroyed with the other
  // statics at exit, when things its destructor uses may already be gone.
  static auto* shared = new std::shared_ptr<ProgressOverlay>(std::make_shared<ProgressOverlay>());
  return *shared;
}

ProgressOverlay::ProgressOverlay() {
  setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  setBackgroundColor(Color::clearColor());
  // Starts transparent, which isVisible reads as not shown; the first showState fades it in.
  setAlpha(0);
  setAccessibilityIdentifier("progress overlay");

  backgroundView_ = std::make_shared<ui::View>();
  backgroundView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  backgroundView_->setUserInteractionEnabled(false);  // the overlay itself takes the touches
  addSubview(backgroundView_);

  hudView_ = std::make_shared<ui::View>(Rect(0, 0, kMinimumHudSide, kMinimumHudSide));
  hudView_->layer()->setCornerRadius(14);
  hudView_->setUserInteractionEnabled(false);
  addSubview(hudView_);

  spinner_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::whiteLarge);
  hudView_->addSubview(spinner_);
  imageView_ = std::make_shared<ui::ImageView>(Rect(0, 0, kMarkSide, kMarkSide));
  imageView_->setHidden(true);
  hudView_->addSubview(imageView_);
  statusLabel_ = std::make_shared<ui::Label>();
  statusLabel_->setTextAlignment(ui::TextAlignment::center);
  statusLabel_->setNumberOfLines(0);
  statusLabel_->setHidden(true);
  hudView_->addSubview(statusLabel_);
  // Has to come last, as it colours the child views created above.
  applyLook();
}

ProgressOverlay::~ProgressOverlay() {
  // The timer's block holds only a weak reference, so the overlay can be destroyed while a
  // dismissal is still scheduled.
  if (dismissTimer_) dismissTimer_->invalidate();
}

// ---- class operations

void ProgressOverlay::show() { sharedView()->showState(ProgressOverlayState::spinner, std::nullopt); }

void ProgressOverlay::showWithStatus(std::optional<std::string> status) {
  sharedView()->showState(ProgressOverlayState::spinner, std::move(status));
}

void ProgressOverlay::showSuccessWithStatus(std::optional<std::string> status) {
  sharedView()->showState(ProgressOverlayState::success, std::move(status));
}

void ProgressOverlay::showErrorWithStatus(std::optional<std::string> status) {
  sharedView()->showState(ProgressOverlayState::error, std::move(status));
}

void ProgressOverlay::showInfoWithStatus(std::optional<std::string> status) {
  sharedView()->showState(ProgressOverlayState::info, std::move(status));
}

void ProgressOverlay::setStatus(std::optional<std::string> status) { sharedView()->updateStatus(std::move(status)); }

void ProgressOverlay::dismiss() { sharedView()->dismissAfter(0, nullptr); }

void ProgressOverlay::dismissWithCompletion(std::function<void()> completion) {
  sharedView()->dismissAfter(0, std::move(completion));
}

void ProgressOverlay::dismissWithDelay(double delay, std::function<void()> completion) {
  sharedView()->dismissAfter(delay, std::move(completion));
}

// Goes by opacity alone, which showState raises and dismissNow lowers; state_ plays no part.
bool ProgressOverlay::isVisible() { return sharedView()->alpha() > 0; }

ProgressOverlayStyle ProgressOverlay::defaultStyle() { return sharedView()->defaultStyle_; }

// Takes effect at the next show, when showState copies the default into style_; a box already up
// keeps its look. The default mask works the same way.
void ProgressOverlay::setDefaultStyle(ProgressOverlayStyle style) { sharedView()->defaultStyle_ = style; }

ProgressOverlayMaskType ProgressOverlay::defaultMaskType() { return sharedView()->defaultMaskType_; }

void ProgressOverlay::setDefaultMaskType(ProgressOverlayMaskType maskType) {
  sharedView()->defaultMaskType_ = maskType;
}

double ProgressOverlay::minimumDismissTimeInterval() { return sharedView()->minimumDismiss_; }

void ProgressOverlay::setMinimumDismissTimeInterval(double interval) { sharedView()->minimumDismiss_ = interval; }

double ProgressOverlay::maximumDismissTimeInterval() { return sharedView()->maximumDismiss_; }

void ProgressOverlay::setMaximumDismissTimeInterval(double interval) { sharedView()->maximumDismiss_ = interval; }

void ProgressOverlay::setDefaultForegroundColor(Color color) { sharedView()->foregroundColor_ = color; }

void ProgressOverlay::setDefaultBackgroundColor(Color color) { sharedView()->backgroundColor_ = color; }

void ProgressOverlay::setDefaultBackgroundLayerColor(Color color) { sharedView()->backgroundLayerColor_ = color; }

void ProgressOverlay::setContainerView(const std::shared_ptr<ui::View>& view) { sharedView()->containerView_ = view; }

double ProgressOverlay::displayDurationForString(const std::optional<std::string>& status) {
  auto overlay = sharedView();
  // Reading time grows with the text: no text gives 0.5 s, 20 units give 20 * 0.06 + 0.5 = 1.7 s.
  // The maximum is applied after the minimum, so it wins if the two conflict, and a negative
  // maximum means no upper limit.
  double duration = static_cast<double>(status ? utf16Length(*status) : 0) * 0.06 + 0.5;
  duration = std::max(duration, overlay->minimumDismiss_);
  if (overlay->maximumDismiss_ >= 0) duration = std::min(duration, overlay->maximumDismiss_);
  return duration;
}

// ---- the overlay

Color ProgressOverlay::hudBackgroundColor() const {
  switch (style_) {
    case ProgressOverlayStyle::light: return Color::whiteColor();
    case ProgressOverlayStyle::dark: return Color::blackColor();
    case ProgressOverlayStyle::custom: return backgroundColor_;
  }
  return backgroundColor_;
}

Color ProgressOverlay::hudForegroundColor() const {
  switch (style_) {
    case ProgressOverlayStyle::light: return Color::blackColor();
    case ProgressOverlayStyle::dark: return Color::whiteColor();
    case ProgressOverlayStyle::custom: return foregroundColor_;
  }
  return foregroundColor_;
}

bool ProgressOverlay::hasPendingDismissal() const { return dismissTimer_ && dismissTimer_->isValid(); }

std::shared_ptr<ui::View> ProgressOverlay::host() const {
  // The container is held weakly, so its owner must keep it alive; once it is gone, the overlay
  // falls back to the key window.
  if (auto container = containerView_.lock()) return container;
  return ui::Application::sharedApplication().keyWindow();
}

void ProgressOverlay::attachToHost() {
  auto target = host();
  if (!target) return;  // no window yet: the state is kept, nothing is on screen
  // Moves the overlay only when the host has changed. Under the same host it is raised instead, to
  // cover views added since the last show.
  if (superviewPointer() != target.get()) {
    removeFromSuperview();
    target->addSubview(shared_from_this());
  } else {
    target->bringSubviewToFront(shared_from_this());
  }
  setFrame(target->bounds());
}

// Reads style_ and maskType_, so both must be set before the call.
void ProgressOverlay::applyLook() {
  Color foreground = hudForegroundColor();
  hudView_->setBackgroundColor(hudBackgroundColor());
  spinner_->setColor(foreground);
  statusLabel_->setTextColor(foreground);
  imageView_->setTintColor(foreground);
  switch (maskType_) {
    case ProgressOverlayMaskType::black: backgroundView_->setBackgroundColor(Color::colorWithWhite(0, 0.4)); break;
    case ProgressOverlayMaskType::custom: backgroundView_->setBackgroundColor(backgroundLayerColor_); break;
    case ProgressOverlayMaskType::gradient:  // a radial dimming towards the edges; no pixels here
    case ProgressOverlayMaskType::clear:
    // clear and none look alike; they differ only in the touch handling below.
    case ProgressOverlayMaskType::none: backgroundView_->setBackgroundColor(Color::clearColor()); break;
  }
  // Without a mask touches go through the whole overlay to the screen below.
  setUserInteractionEnabled(maskType_ != ProgressOverlayMaskType::none);
}

// The order matters. The old timer is cancelled first so it can't dismiss the new state, style and
// mask are set before applyLook reads them, and state_ is set before updateStatus, which ignores
// calls while the overlay is hidden.
void ProgressOverlay::showState(ProgressOverlayState state, std::optional<std::string> status) {
  cancelDismissal();
  // Makes a fade-out still under way skip its teardown, which would otherwise remove the overlay
  // just shown.
  ++generation_;
  style_ = defaultStyle_;
  maskType_ = defaultMaskType_;
  state_ = state;
  applyLook();
  attachToHost();

  bool spinning = state == ProgressOverlayState::spinner;
  if (spinning) {
    spinner_->startAnimating();
  } else {
    spinner_->stopAnimating();
  }
  imageView_->setImage(stateMark(state));
  imageView_->setHidden(spinning || !imageView_->image());
  imageView_->setAccessibilityIdentifier(spinning ? std::nullopt : std::optional<std::string>(stateName(state)));
  // Comes after the spinner and image are switched, because updateStatus lays out at once and
  // layoutSubviews reads their hidden flags to decide on room for a mark.
  updateStatus(std::move(status));

  // A box that is already opaque changes its content without a new fade. One caught while fading
  // out rises again from its current opacity.
  if (alpha() < 1) {
    auto self = std::static_pointer_cast<ProgressOverlay>(shared_from_this());
    View::animateWithDuration(kFadeInAnimationDuration, 0, ui::AnimationOptionBeginFromCurrentState,
                              [self] { self->setAlpha(1); });
  }
  if (!spinning) {
    std::weak_ptr<ProgressOverlay> weak = std::static_pointer_cast<ProgressOverlay>(shared_from_this());
    // The duration is taken from status_, since the parameter was moved away above. The weak
    // reference keeps a waiting timer from holding the overlay alive.
    dismissTimer_ = dispatch::Timer::scheduled(displayDurationForString(status_), false, [weak](dispatch::Timer&) {
      if (auto self = weak.lock()) self->dismissNow(nullptr);
    });
  }
}

void ProgressOverlay::updateStatus(std::optional<std::string> status) {
  // Once a dismissal has begun, new text is ignored, so the box fades out with the text it had.
  if (state_ == ProgressOverlayState::hidden) return;
  status_ = std::move(status);
  bool hasText = status_ && !status_->empty();
  // What a screen reader says of the box, and what a script waits for: its
  // text, or that something is loading.
  hudView_->setAccessibilityLabel(hasText                                  ? status_
                                  : state_ == ProgressOverlayState::spinner ? std::optional<std::string>("Loading")
                                                                            : std::nullopt);
  statusLabel_->setText(status_);
  statusLabel_->setHidden(!hasText);
  // Laid out immediately so that the box has its new size before showState starts the fade-in.
  setNeedsLayout();
  layoutIfNeeded();
}

// Sizes the box around its content and centres it in the overlay. A mark with text 60 wide and 20
// high gives markSpace 40 and height max(100, 40 + 20 + 36) = 100, so the mark is at y 20 and the
// text at y 60. The same text without a mark gives height 56 and the text at y 18.
void ProgressOverlay::layoutSubviews() {
  backgroundView_->setFrame(bounds());
  bool hasText = !statusLabel_->isHidden();
  // A box with text only keeps no room for a mark.
  const bool hasMark = !spinner_->isHidden() || !imageView_->isHidden();
  // The huge height leaves the text free to wrap to as many lines as it needs; the width is
  // clamped afterwards in case the label asks for more than the limit.
  Size text = hasText ? statusLabel_->sizeThatFits({kMaxStatusWidth, 1e6}) : Size{};
  text.width = std::min(text.width, kMaxStatusWidth);
  const double markSpace = hasMark ? kMarkSide + kHudMargin : 0;
  double width = std::max(kMinimumHudSide, text.width + 2 * kHudMargin);
  double height = kMinimumHudSide;
  if (hasText) height = std::max(hasMark ? kMinimumHudSide : 0.0, markSpace + text.height + 3 * kHudMargin);
  Rect box = bounds();
  hudView_->setFrame(Rect(box.midX() - width / 2, box.midY() - height / 2, width, height));
  // Mark and text are centred as one group. A mark alone is centred by its own side, as markSpace
  // includes the gap to the text: (100 - 28) / 2 = 36.
  double markY = hasText ? (height - markSpace - text.height) / 2 : (height - kMarkSide) / 2;
  Rect mark((width - kMarkSide) / 2, markY, kMarkSide, kMarkSide);
  spinner_->setFrame(mark);
  imageView_->setFrame(mark);
  statusLabel_->setFrame(Rect((width - text.width) / 2, markY + markSpace, text.width, text.height));
}

void ProgressOverlay::cancelDismissal() {
  if (dismissTimer_) dismissTimer_->invalidate();
  // Dropping the timer as well makes hasPendingDismissal answer false from here on.
  dismissTimer_.reset();
}

// Replaces a dismissal that is still waiting. A later show or dismissal does the same to this one,
// and a completion waiting with a cancelled timer is not run.
void ProgressOverlay::dismissAfter(double delay, std::function<void()> completion) {
  cancelDismissal();
  if (delay <= 0) {
    dismissNow(std::move(completion));
    return;
  }
  std::weak_ptr<ProgressOverlay> weak = std::static_pointer_cast<ProgressOverlay>(shared_from_this());
  dismissTimer_ = dispatch::Timer::scheduled(delay, false, [weak, completion](dispatch::Timer&) {
    if (auto self = weak.lock()) self->dismissNow(completion);
  });
}

void ProgressOverlay::dismissNow(std::function<void()> completion) {
  cancelDismissal();
  // Remembers which dismissal this fade belongs to. If it is number 5 and a show raises the
  // counter to 6, the completion finds 5 != 6 and leaves the overlay alone. With a second
  // dismissal, the later fade does the teardown.
  unsigned long generation = ++generation_;
  state_ = ProgressOverlayState::hidden;
  // The animation blocks hold this strong reference, so the overlay lives until the fade has
  // ended.
  auto self = std::static_pointer_cast<ProgressOverlay>(shared_from_this());
  View::animateWithDuration(
      kFadeOutAnimationDuration, 0, ui::AnimationOptionBeginFromCurrentState, [self] { self->setAlpha(0); },
      [self, generation, completion = std::move(completion)](bool) {
        // A show since the dismissal keeps the overlay up.
        if (self->generation_ == generation) {
          // The content is cleared only now so that the spinner and text stay in the box while it
          // fades.
          self->spinner_->stopAnimating();
          self->status_.reset();
          self->statusLabel_->setText(std::nullopt);
          self->statusLabel_->setHidden(true);
          self->removeFromSuperview();
        }
        // Outside the generation check: the caller is told that the fade has ended even when a
        // newer show kept the overlay up.
        if (completion) completion();
      });
}

void ProgressOverlay::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  fields.push_back(stateName(state_));
  // status_ lasts until the fade-out ends, so the text can still be listed beside "hidden" during
  // the fade.
  if (status_) fields.push_back("\"" + *status_ + "\"");
  if (state_ != ProgressOverlayState::hidden) fields.push_back(maskName(maskType_));
}

}  // namespace platform::components
