/*
 * Keeps an ordered list of segments and the index of the selected one, and turns touches into
 * selections. Edits to the list adjust that index so it stays with its segment, or drops to none
 * when the segment goes. Positions are worked out afresh from the bounds by rectForSegmentAtIndex;
 * segmentIndexAtPoint searches those rectangles, and endTrackingWithTouch uses the answer to
 * select and send valueChanged. Indexes from callers are checked or clamped before they reach the
 * vector.
 */
#include "platform/ui/SegmentedControl.h"

#include <algorithm>

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Touch.h"

namespace platform::ui {

namespace {
constexpr double kHeight = 32;
constexpr double kTitleFontSize = 13;
constexpr double kSegmentPadding = 20;
}  // namespace

SegmentedControl::SegmentedControl() : SegmentedControl(Rect()) {}
SegmentedControl::SegmentedControl(Rect frame) : Control(frame) {}

SegmentedControl::SegmentedControl(const std::vector<std::string>& items) : Control(Rect()) {
  for (const auto& item : items) segments_.push_back({item});
  // The segments must be in place first, since sizeThatFits measures them.
  setFrame(Rect(Point{}, sizeThatFits({})));
}

void SegmentedControl::insert(Segment segment, long index) {
  noteContentChanged(*this);
  index = std::clamp(index, 0L, numberOfSegments());
  segments_.insert(segments_.begin() + index, std::move(segment));
  // An insertion at or before the selected segment pushes it right: with 1 selected, inserting at
  // 1 makes it 2. No selection (-1) stays as it is, because the clamped index is never negative.
  if (selected_ >= index) ++selected_;
  setNeedsLayout();
}

void SegmentedControl::insertSegmentWithTitle(std::optional<std::string> title, long index, bool) {
  insert({std::move(title)}, index);
}

void SegmentedControl::insertSegmentWithImage(std::shared_ptr<Image> image, long index, bool) {
  Segment segment;
  segment.image = std::move(image);
  insert(std::move(segment), index);
}

void SegmentedControl::removeSegmentAtIndex(long index, bool) {
  noteContentChanged(*this);
  if (!valid(index)) return;
  segments_.erase(segments_.begin() + index);
  // With 2 selected, removing 2 clears the selection, while removing 0 makes it 1 so the same
  // segment stays selected.
  if (selected_ == index) {
    selected_ = kNoSegment;
  } else if (selected_ > index) {
    --selected_;
  }
  setNeedsLayout();
}

void SegmentedControl::removeAllSegments() {
  noteContentChanged(*this);
  segments_.clear();
  selected_ = kNoSegment;
  setNeedsLayout();
}

void SegmentedControl::setTitle(std::optional<std::string> title, long segment) {
  noteContentChanged(*this);
  if (!valid(segment)) return;
  segments_[segment].title = std::move(title);
  // A segment holds a title or an image, not both; passing no title still drops the image.
  segments_[segment].image.reset();
}

std::optional<std::string> SegmentedControl::titleForSegmentAtIndex(long segment) const {
  return valid(segment) ? segments_[segment].title : std::nullopt;
}

void SegmentedControl::setImage(std::shared_ptr<Image> image, long segment) {
  noteContentChanged(*this);
  if (!valid(segment)) return;
  segments_[segment].image = std::move(image);
  segments_[segment].title.reset();
}

std::shared_ptr<Image> SegmentedControl::imageForSegmentAtIndex(long segment) const {
  return valid(segment) ? segments_[segment].image : nullptr;
}

void SegmentedControl::setEnabled(bool enabled, long segment) {
  noteContentChanged(*this);
  if (valid(segment)) segments_[segment].enabled = enabled;
}

bool SegmentedControl::isEnabledForSegmentAtIndex(long segment) const {
  return valid(segment) && segments_[segment].enabled;
}

void SegmentedControl::setWidth(double width, long segment) {
  noteContentChanged(*this);
  if (valid(segment)) segments_[segment].width = std::max(0.0, width);
  setNeedsLayout();
}

double SegmentedControl::widthForSegmentAtIndex(long segment) const {
  return valid(segment) ? segments_[segment].width : 0;
}

void SegmentedControl::setSelectedSegmentIndex(long index) {
  selected_ = valid(index) ? index : kNoSegment;
  setNeedsDisplay();
}

// Segments with their own width take it first and the rest divide what remains: in 300 points,
// widths 100, 0 and 0 give a share of 100, so segment 2 starts at x 200. The share is 0 when fixed
// widths fill or exceed the bounds.
Rect SegmentedControl::rectForSegmentAtIndex(long segment) const {
  if (!valid(segment)) return Rect();
  double fixed = 0;
  long flexible = 0;
  for (const auto& s : segments_) s.width > 0 ? fixed += s.width : ++flexible;
  double share = flexible > 0 ? std::max(0.0, bounds().width() - fixed) / flexible : 0;
  double x = 0;
  for (long i = 0; i < segment; ++i) x += segments_[i].width > 0 ? segments_[i].width : share;
  double width = segments_[segment].width > 0 ? segments_[segment].width : share;
  return Rect(x, 0, width, bounds().height());
}

long SegmentedControl::segmentIndexAtPoint(Point point) const {
  for (long i = 0; i < numberOfSegments(); ++i) {
    Rect r = rectForSegmentAtIndex(i);
    // The right and bottom edges are excluded, so a point on the border of two segments belongs to
    // the right one alone.
    if (point.x >= r.minX() && point.x < r.maxX() && point.y >= r.minY() && point.y < r.maxY()) return i;
  }
  return kNoSegment;
}

// The widest segment sets the width for all: titles measuring 40 and 60 give 80 with padding,
// hence 160 by 32 for two. A segment's own width replaces its measured content and gets no
// padding.
Size SegmentedControl::sizeThatFits(Size) const {
  double widest = 0;
  for (const auto& s : segments_) {
    double content = s.image ? s.image->size().width
                             : TextMetrics::sizeWithFont(s.title.value_or(""), *Font::systemFontOfSize(kTitleFontSize)).width;
    widest = std::max(widest, s.width > 0 ? s.width : content + kSegmentPadding);
  }
  return {TextMetrics::ceil({widest * static_cast<double>(segments_.size()), 0}).width, kHeight};
}

void SegmentedControl::endTrackingWithTouch(const Touch* touch, const Event* event) {
  if (!touch) return;
  long index = segmentIndexAtPoint(touch->locationInView(this));
  if (!valid(index) || !segments_[index].enabled) return;
  if (index == selected_ && !momentary_) return;
  // Stored before the actions go out, so a handler reading selectedSegmentIndex sees the tapped
  // segment.
  selected_ = index;
  setNeedsDisplay();
  sendActions(ControlEventValueChanged, event);
}

void SegmentedControl::outlineContentFields(std::vector<std::string>& fields) const {
  std::string list = "[";
  for (long i = 0; i < numberOfSegments(); ++i) {
    if (i > 0) list += "|";
    const auto& s = segments_[i];
    std::string name = s.title ? *s.title : (s.image ? "image" : "");
    list += i == selected_ ? "*" + name : name;
  }
  fields.push_back(list + "]");
}

void SegmentedControl::setTitleTextAttributes(const TextAttributes& attributes, ControlState state) {
  // A state that includes the selected bit uses the selected colour, whatever else is set; other
  // states share the normal one.
  auto& slot = (state & ControlStateSelected) ? selectedTitleColor_ : normalTitleColor_;
  if (slot == attributes.foregroundColor) return;
  slot = attributes.foregroundColor;
  noteContentChanged(*this);
}

std::optional<Color> SegmentedControl::titleColorForState(ControlState state) const {
  if ((state & ControlStateSelected) && selectedTitleColor_) return selectedTitleColor_;
  return normalTitleColor_;
}

}  // namespace platform::ui
