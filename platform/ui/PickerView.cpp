/*
 * Keeps a row count, a selection and the shown row views for each component, filled from the data
 * source and delegate on demand. A new source or delegate only clears loaded_; the next call that
 * needs the components reloads them, and refreshRows then brings the subviews in line with the
 * selection. Views that leave go to one pool, from which new rows are served. A finger's tap or
 * drag becomes a number of rows for spinBy, which ends in spinToRow, where the delegate is told.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Label.h"

namespace platform::ui {

PickerView::PickerView() : PickerView(Rect(0, 0, 320, 216)) {}
// The wheel shows its rows within its own bounds, as the platform's does.
PickerView::PickerView(Rect frame) : View(frame) { setClipsToBounds(true); }
PickerView::~PickerView() = default;

void PickerView::setDataSource(const std::shared_ptr<PickerViewDataSource>& dataSource) {
  dataSource_ = dataSource;
  // The components stay until the next load, so a selection outlives the change of source if its
  // row still exists.
  loaded_ = false;
}

void PickerView::setDelegate(const std::shared_ptr<PickerViewDelegate>& delegate) {
  delegate_ = delegate;
  loaded_ = false;
}

// Loading changes only what the picker shows, so answering a question may load.
void PickerView::ensureLoaded() const {
  if (!loaded_) const_cast<PickerView*>(this)->reloadAllComponents();
}

long PickerView::numberOfComponents() const {
  ensureLoaded();
  return static_cast<long>(components_.size());
}

long PickerView::numberOfRowsInComponent(long component) const {
  ensureLoaded();
  if (component < 0 || component >= static_cast<long>(components_.size())) return 0;
  return components_[component].rows;
}

void PickerView::reloadAllComponents() {
  // Set before the source is asked: a source that queries the picker from its answer would
  // otherwise start another load, without end.
  loaded_ = true;
  auto dataSource = dataSource_.lock();
  long count = dataSource ? std::max(0L, dataSource->numberOfComponentsInPickerView(*this)) : 0;
  // Views of components that go away become reusable.
  for (long c = count; c < static_cast<long>(components_.size()); ++c) {
    for (auto& [row, view] : components_[c].shown) {
      view->removeFromSuperview();
      reusable_.push_back(view);
    }
  }
  // A component added here starts with selection -1, which loadComponent raises to row 0 once it
  // has rows.
  components_.resize(count);
  for (long c = 0; c < count; ++c) loadComponent(c);
}

void PickerView::reloadComponent(long component) {
  ensureLoaded();
  if (component >= 0 && component < static_cast<long>(components_.size())) loadComponent(component);
}

void PickerView::loadComponent(long c) {
  auto dataSource = dataSource_.lock();
  Component& component = components_[c];
  component.rows = dataSource ? std::max(0L, dataSource->numberOfRowsInComponent(*this, c)) : 0;
  if (component.rows == 0) {
    component.selected = -1;
  } else {
    // A selection of 7 becomes 4 when the component shrinks to five rows.
    component.selected = std::clamp(component.selected, 0L, component.rows - 1);
  }
  // Every shown row is asked again, reusing its own view.
  for (auto& [row, view] : component.shown) {
    view->removeFromSuperview();
    reusable_.push_back(view);
  }
  // refreshRows skips rows found in this map, so it must be empty for the delegate to be asked
  // about each row again.
  component.shown.clear();
  refreshRows(c);
}

void PickerView::refreshRows(long c) {
  Component& component = components_[c];
  // Selection 5 gives rows 3 to 7. At selection 0 the range starts at -2, and the loop below cuts
  // it to rows 0 to 2.
  long first = component.selected - kVisibleRowsAround, last = component.selected + kVisibleRowsAround;
  for (auto it = component.shown.begin(); it != component.shown.end();) {
    if (component.selected < 0 || it->first < first || it->first > last || it->first >= component.rows) {
      it->second->removeFromSuperview();
      reusable_.push_back(it->second);
      it = component.shown.erase(it);
    } else {
      ++it;
    }
  }
  // Checked only after the loop above, so that a component left without rows still gives its views
  // back.
  if (component.selected < 0) return;
  auto delegate = delegate_.lock();
  for (long row = std::max(0L, first); row <= std::min(last, component.rows - 1); ++row) {
    // A row that stays on the wheel keeps its view, and the delegate is not asked about it.
    if (component.shown.count(row)) continue;
    std::shared_ptr<View> reuse;
    if (!reusable_.empty()) {
      // The pool serves all components and hands out the view put in last, so it may have shown
      // another row or component and must be filled anew.
      reuse = reusable_.back();
      reusable_.pop_back();
    }
    std::shared_ptr<View> view = delegate ? delegate->viewForRow(*this, row, c, reuse) : nullptr;
    if (!view) {
      auto label = std::dynamic_pointer_cast<Label>(reuse);
      if (!label) label = std::make_shared<Label>();
      label->setText(delegate ? delegate->titleForRow(*this, row, c) : std::nullopt);
      label->setTextAlignment(TextAlignment::center);
      view = label;
    }
    component.shown[row] = view;
    addSubview(view);
  }
  // A new selection moves the rows that kept their views too, so all frames are set again before
  // returning.
  setNeedsLayout();
  layoutIfNeeded();
}

// The unnamed last parameter, animated, has no effect: the new row is selected at once.
void PickerView::selectRow(long row, long component, bool) {
  ensureLoaded();
  if (component < 0 || component >= static_cast<long>(components_.size())) return;
  if (row < 0 || row >= components_[component].rows) return;
  components_[component].selected = row;
  refreshRows(component);
}

long PickerView::selectedRowInComponent(long component) const {
  ensureLoaded();
  if (component < 0 || component >= static_cast<long>(components_.size())) return -1;
  return components_[component].selected;
}

void PickerView::spinToRow(long row, long component) {
  ensureLoaded();
  if (component < 0 || component >= static_cast<long>(components_.size())) return;
  if (row < 0 || row >= components_[component].rows) return;
  selectRow(row, component, true);
  // Holds the picker until the delegate returns, in case the delegate lets go of the last
  // reference to it.
  auto keep = weak_from_this().lock();
  if (auto delegate = delegate_.lock()) delegate->didSelectRow(*this, row, component);
}

std::shared_ptr<View> PickerView::viewForRow(long row, long component) const {
  ensureLoaded();
  if (component < 0 || component >= static_cast<long>(components_.size())) return nullptr;
  auto it = components_[component].shown.find(row);
  return it == components_[component].shown.end() ? nullptr : it->second;
}

double PickerView::componentWidth(long component) const {
  if (auto delegate = delegate_.lock()) {
    if (auto width = delegate->widthForComponent(const_cast<PickerView&>(*this), component)) return *width;
  }
  // Without a width from the delegate, two components in a picker 320 wide get 160 each.
  return components_.empty() ? 0 : bounds().width() / static_cast<double>(components_.size());
}

double PickerView::componentX(long component) const {
  double x = 0;
  for (long c = 0; c < component; ++c) x += componentWidth(c);
  return x;
}

long PickerView::componentAtPoint(Point point) const {
  ensureLoaded();
  if (!bounds().containsPoint(point)) return -1;
  double x = 0;
  for (long c = 0; c < static_cast<long>(components_.size()); ++c) {
    const double width = componentWidth(c);
    // The right edge is excluded, so with two components of 160 a point at x = 160 belongs to the
    // second.
    if (point.x >= x && point.x < x + width) return c;
    x += width;
  }
  return -1;
}

void PickerView::spinBy(long rows, long component) {
  ensureLoaded();
  if (component < 0 || component >= static_cast<long>(components_.size()) || rows == 0) return;
  const auto& wheel = components_[component];
  if (wheel.rows <= 0) return;
  // From row 3 of five, a turn by 4 stops at row 4. A wheel already at its end stays put, and the
  // delegate hears nothing.
  const long row = std::clamp(wheel.selected + rows, 0L, wheel.rows - 1);
  if (row != wheel.selected) spinToRow(row, component);
}

void PickerView::touchesBegan(const Touches& touches, const Event* event) {
  // One finger is followed at a time; others are ignored until it lifts or is cancelled.
  if (touch_ || touches.empty()) return;
  touch_ = touches.front().get();
  touchStart_ = touches.front()->locationInView(this);
  // Fixed where the finger lands, so a drag that strays over a neighbour still turns the first
  // wheel.
  touchComponent_ = componentAtPoint(touchStart_);
}

// The wheel does not follow the finger; it turns once, when the finger lifts.
void PickerView::touchesMoved(const Touches&, const Event*) {}

void PickerView::touchesEnded(const Touches& touches, const Event* event) {
  auto it = std::find_if(touches.begin(), touches.end(), [&](const TouchPtr& t) { return t.get() == touch_; });
  if (it == touches.end()) return;
  // Cleared before the returns below, or a touch outside the components would block those that
  // follow.
  touch_ = nullptr;
  const long component = touchComponent_;
  if (component < 0) return;
  const Point end = (*it)->locationInView(this);
  const double rowHeight = rowSizeForComponent(component).height;
  if (rowHeight <= 0) return;
  // A tap names the row under the finger; a drag moves the wheel with it.
  constexpr double kTapSlop = 8;
  const bool tapped = std::abs(end.y - touchStart_.y) < kTapSlop && std::abs(end.x - touchStart_.x) < kTapSlop;
  // With the middle at y = 108 and rows of 32, a tap at 140 gives 1, the next row. A drag from 150
  // up to 90 gives 1.875, rounded to 2 rows forward.
  const double rows = tapped ? (end.y - bounds().midY()) / rowHeight : (touchStart_.y - end.y) / rowHeight;
  spinBy(std::lround(rows), component);
}

void PickerView::touchesCancelled(const Touches& touches, const Event*) {
  for (auto& t : touches) {
    if (t.get() == touch_) touch_ = nullptr;
  }
}

Size PickerView::rowSizeForComponent(long component) const {
  ensureLoaded();
  double height = kDefaultRowHeight;
  if (auto delegate = delegate_.lock()) {
    if (auto h = delegate->rowHeightForComponent(const_cast<PickerView&>(*this), component)) height = *h;
  }
  return {componentWidth(component), height};
}

void PickerView::layoutSubviews() {
  for (long c = 0; c < static_cast<long>(components_.size()); ++c) {
    Size row = rowSizeForComponent(c);
    double x = componentX(c);
    for (auto& [index, view] : components_[c].shown) {
      // Centres the selected row: with the middle at 108 and rows of 32 it starts at 92, the row
      // before at 60 and the row after at 124.
      double y = bounds().midY() - row.height / 2 + (index - components_[c].selected) * row.height;
      view->setFrame(Rect(x, y, row.width, row.height));
    }
  }
}

void PickerView::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  // Two components, the second without rows, read "selected [2,-1]" when row 2 is chosen in the
  // first. Nothing is loaded for this.
  std::string selection = "selected [";
  for (std::size_t c = 0; c < components_.size(); ++c) {
    if (c > 0) selection += ",";
    selection += std::to_string(components_[c].selected);
  }
  fields.push_back(selection + "]");
}

}  // namespace platform::ui
