/*
 * Implements the view tree: geometry, stacking order, layout, drawing, touch lookup and the text
 * outline. A view stores bounds, centre and transform, and its frame is worked out from these.
 * Superviews own their subviews through shared pointers, while the links back up are raw pointers
 * that attachSubview, detachSubview and the destructor keep in step. Changes to size or content
 * set flags on the view and schedule one pass per window on the main queue, which walks down from
 * the window doing layout first and drawing second. Visible changes also stamp a version on the
 * view and its ancestors, so that a kept picture can be recognised as out of date.
 */
#include "platform/ui/View.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

namespace {

// Shares `delta` among the flexible parts of one axis in proportion to their
// current lengths (evenly when they are all zero), as autoresizing does.
void share(double delta, double& margin1, bool flex1, double& length, bool flexLength, double& margin2,
           bool flex2) {
  // With delta 100, a flexible margin of 20 and a flexible length of 60, the total is 80: the
  // margin gains 25 and the length 75. With no flexible part nothing changes, so the view stays at
  // its distance from the left or top edge.
  int count = int(flex1) + int(flexLength) + int(flex2);
  if (count == 0 || delta == 0) return;
  double total = (flex1 ? margin1 : 0) + (flexLength ? length : 0) + (flex2 ? margin2 : 0);
  // The test on total also avoids a division by zero when every flexible part has length zero.
  auto part = [&](double value) { return total > 0 ? delta * value / total : delta / count; };
  double d1 = flex1 ? part(margin1) : 0, dl = flexLength ? part(length) : 0, d2 = flex2 ? part(margin2) : 0;
  margin1 += d1;
  length += dl;
  margin2 += d2;
}

}  // namespace

// Whole numbers print without decimals (12), others with two (0.50), which keeps outlines short
// and stable to compare.
std::string outlineNumber(double value) {
  char buffer[32];
  if (value == static_cast<long long>(value)) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
  }
  return buffer;
}

std::string demangledClassName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  // __cxa_demangle allocates its result with malloc, so it is released here after the copy into
  // name; free accepts the null of a failed call.
  std::free(demangled);
  // Drop namespaces, but not inside template arguments.
  std::size_t angle = name.find('<');
  // The search runs backwards from the first angle bracket, so "a::Box<b::Item>" becomes
  // "Box<b::Item>" and not "Item>".
  std::size_t cut = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
  return cut == std::string::npos ? name : name.substr(cut + 2);
}

View::View() : View(Rect()) {}

// Bounds start at origin zero with the frame's size; the frame's position survives only in the
// centre.
View::View(Rect frame) : bounds_(Point{}, frame.size), center_(frame.mid()) {}

// Subviews, recognisers and the layer may be held elsewhere and outlive this view, so their raw
// pointers back to it are cleared.
View::~View() {
  for (auto& subview : subviews_) subview->superview_ = nullptr;
  for (auto& recognizer : recognizers_) recognizer->view_ = nullptr;
  if (layer_) layer_->setDelegateView(nullptr);
  forgetIfFirstResponder();
}

// Geometry.

AffineTransform View::toSuperview() const {
  // The order matters: the middle of the bounds goes to the origin, the transform turns or scales
  // about that point, then the result moves to the centre. A bounds origin other than zero
  // therefore shifts the subviews: with bounds (0,50,100,100) and centre (50,50), the inner point
  // (0,50) lands at (0,0) in the superview.
  Point boundsMid = bounds_.mid();
  return AffineTransform::makeTranslation(-boundsMid.x, -boundsMid.y)
      .concat(transform_)
      .concat(AffineTransform::makeTranslation(center_.x, center_.y));
}

Rect View::frame() const {
  if (transform_.isIdentity()) {
    return Rect(center_.x - bounds_.size.width / 2, center_.y - bounds_.size.height / 2, bounds_.size.width,
                bounds_.size.height);
  }
  // With a transform the frame is the box around the transformed bounds: a 100 by 40 view turned a
  // quarter has a frame of 40 by 100 about the same centre.
  Rect local(-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width, bounds_.size.height);
  return transform_.concat(AffineTransform::makeTranslation(center_.x, center_.y)).apply(local);
}

void View::setFrame(Rect frame) {
  Size size = frame.size;
  const AffineTransform& t = transform_;
  if (!t.isIdentity()) {
    // Keep the transform: find the bounds whose transformed box is the frame.
    if (t.b == 0 && t.c == 0 && t.a != 0 && t.d != 0) {
      // Pure scaling: a frame 200 wide under a scale of 2 needs bounds 100 wide. The test for zero
      // factors above keeps the division valid.
      size = {frame.size.width / std::abs(t.a), frame.size.height / std::abs(t.d)};
    } else if (t.a == 0 && t.d == 0 && t.b != 0 && t.c != 0) {
      // A quarter turn swaps the axes, so the bounds' width comes from the frame's height and the
      // height from its width.
      size = {frame.size.height / std::abs(t.b), frame.size.width / std::abs(t.c)};
    } else {
      // For other angles the bounds are not worked out from the box; the size stays and only the
      // centre moves.
      size = bounds_.size;
    }
  }
  // Moving a view leaves its own content as it was but changes how the superview looks, so the
  // superview is stamped. setBounds stamps this view itself if its size changes.
  if (superview_ && frame.mid() != center_) noteContentChanged(*superview_);
  center_ = frame.mid();
  setBounds(Rect(bounds_.origin, size));
}

void View::setBounds(Rect bounds) {
  Size oldSize = bounds_.size;
  if (bounds != bounds_) noteContentChanged(*this);
  bounds_ = bounds;
  // Changing only the origin, as scrolling does, needs no layout. On a new size the subviews are
  // autoresized first, from the old size to the bounds just stored, so layoutSubviews later starts
  // from adjusted frames.
  if (oldSize != bounds.size) {
    resizeSubviews(oldSize);
    setNeedsLayout();
  }
}

void View::setCenter(Point center) {
  if (superview_ && center != center_) noteContentChanged(*superview_);
  center_ = center;
}

void View::setTransform(const AffineTransform& transform) {
  // Bounds and centre stay as they are, so the frame changes by itself the next time it is read.
  if (superview_) noteContentChanged(*superview_);
  transform_ = transform;
}

void View::resizeSubviews(Size oldSize) {
  if (!autoresizesSubviews_) return;
  // A copy, so the loop holds if resizing a subview changes the list.
  auto subviews = subviews_;
  for (auto& subview : subviews) subview->applyAutoresizing(oldSize, bounds_.size);
}

void View::applyAutoresizing(Size oldSuperSize, Size newSuperSize) {
  std::uint32_t m = autoresizingMask_;
  if (m == AutoresizingNone) return;
  Rect f = frame();
  // The two margins and the length add up to the old superview's length. For example, at x 20 and
  // width 100 in a superview 200 wide, the right margin is 80; if that grows to 300 with only the
  // width flexible, the width becomes 200. The right and bottom margins take their share but are
  // not stored, as the frame implies them.
  double left = f.minX(), width = f.width(), right = oldSuperSize.width - f.maxX();
  double top = f.minY(), height = f.height(), bottom = oldSuperSize.height - f.maxY();
  share(newSuperSize.width - oldSuperSize.width, left, m & AutoresizingFlexibleLeftMargin, width,
        m & AutoresizingFlexibleWidth, right, m & AutoresizingFlexibleRightMargin);
  share(newSuperSize.height - oldSuperSize.height, top, m & AutoresizingFlexibleTopMargin, height,
        m & AutoresizingFlexibleHeight, bottom, m & AutoresizingFlexibleBottomMargin);
  setFrame(Rect(left, top, width, height));
}

// Look.

void View::setHidden(bool hidden) {
  if (hidden != hidden_) noteContentChanged(*this);
  hidden_ = hidden;
}

void View::setAlpha(double alpha) {
  if (alpha != alpha_) noteContentChanged(*this);
  alpha_ = alpha;
}

void View::setBackgroundColor(std::optional<Color> color) {
  noteContentChanged(*this);
  backgroundColor_ = color;
}

void noteContentChanged(const View& view) {
  // One counter for every view: a version never comes back to a value a
  // kept picture was drawn at.
  static std::uint64_t changes = 0;
  const std::uint64_t version = ++changes;
  // Ancestors get the same version because their pictures include this view; siblings keep theirs
  // and need no redrawing.
  for (const View* v = &view; v; v = v->superview_) v->contentVersion_ = version;
}

std::uint64_t contentVersion(const View& view) { return view.contentVersion_; }

// The nearest colour set on the way up wins, starting with the view's own; when none is set the
// result is a standard blue.
Color View::tintColor() const {
  for (const View* v = this; v; v = v->superview_) {
    if (v->tintColor_) return *v->tintColor_;
  }
  return Color::colorWithRed(0, 122.0 / 255.0, 1, 1);
}

void View::setTintColor(std::optional<Color> color) {
  noteContentChanged(*this);
  tintColor_ = color;
}

std::shared_ptr<Layer> View::layer() const {
  // Made on first use, since many views may never be asked for one. The layer's pointer back is
  // raw, and the destructor clears it.
  if (!layer_) {
    layer_ = std::make_shared<Layer>();
    layer_->setDelegateView(const_cast<View*>(this));
  }
  return layer_;
}

// Identity.

std::shared_ptr<View> View::viewWithTag(long tag) {
  if (tag_ == tag) return shared_from_this();
  for (auto& subview : subviews_) {
    if (auto found = subview->viewWithTag(tag)) return found;
  }
  return nullptr;
}

// Layout.

void View::setSafeAreaInsets(EdgeInsets insets) {
  if (insets == safeAreaInsets_) return;
  // Stored before the hook runs, so an override reads the new insets. The check above keeps an
  // unchanged value from causing another layout.
  safeAreaInsets_ = insets;
  safeAreaInsetsDidChange();
  setNeedsLayout();
}

void View::setLayoutMargins(EdgeInsets margins) {
  if (margins == layoutMargins_) return;
  layoutMargins_ = margins;
  layoutMarginsDidChange();
  setNeedsLayout();
}

void View::addConstraint(std::shared_ptr<LayoutConstraint> constraint) {
  if (!constraint) return;
  // A constraint is held once however often it is added, but even a repeated add asks for an
  // update.
  if (std::find(constraints_.begin(), constraints_.end(), constraint) == constraints_.end()) {
    constraints_.push_back(std::move(constraint));
  }
  setNeedsUpdateConstraints();
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (auto& constraint : constraints) addConstraint(constraint);
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
  std::erase(constraints_, constraint);
  setNeedsUpdateConstraints();
}

void View::removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  // A copy: screens pass the view's own list (remove all of them).
  for (auto& constraint : std::vector(constraints)) removeConstraint(constraint);
}

void View::updateConstraintsIfNeeded() {
  // Subviews update before their superview, the reverse of the order in layoutIfNeeded. The copy
  // allows updateConstraints to change the tree.
  for (auto& subview : std::vector(subviews_)) subview->updateConstraintsIfNeeded();
  if (needsUpdateConstraints_) updateConstraints();
  needsUpdateConstraints_ = false;
}

void View::setNeedsLayout() {
  needsLayout_ = true;
  scheduleLayoutPass();
}

void View::setNeedsDisplay() {
  needsDisplay_ = true;
  noteContentChanged(*this);
  scheduleLayoutPass();
}

void View::scheduleLayoutPass() {
  Window* window = windowPointer();
  // Without a window only the flags remain, and attachSubview schedules a pass once there is one.
  // While a pass is waiting, further requests join it.
  if (!window || window->layoutPassScheduled_) return;
  std::weak_ptr<View> weak = window->weak_from_this();
  // Empty while no shared pointer owns the window yet, as during its construction; the flag must
  // then stay unset, or no later request would schedule a pass.
  if (weak.expired()) return;
  window->layoutPassScheduled_ = true;
  dispatch::main()->async([weak] {
    if (auto root = weak.lock()) {
      // Cleared before the work, so a change made during layout or drawing can schedule another
      // pass. The weak pointer lets the window go away while the block waits.
      root->layoutPassScheduled_ = false;
      root->layoutIfNeeded();
      root->displayIfNeeded();
    }
  });
}

void View::layoutIfNeeded() {
  if (needsLayout_) {
    // Cleared first, so that a setNeedsLayout made inside layoutSubviews survives for a later
    // pass. Superviews go before subviews, so a subview resized here is laid out in the same walk.
    needsLayout_ = false;
    // A controller's root view: its controller hears the layout around it.
    auto* controller = dynamic_cast<ViewController*>(controller_);
    if (controller) controller->rootViewWillLayout();
    layoutSubviews();
    if (controller) controller->rootViewDidLayout();
  }
  // A copy: layout may add or remove subviews.
  for (auto& subview : std::vector(subviews_)) subview->layoutIfNeeded();
}

void View::displayIfNeeded() {
  // A view outside a window keeps its flag and draws once it has one.
  if (needsDisplay_ && windowPointer()) {
    needsDisplay_ = false;
    ++drawCount_;
    graphicsBeginImageContextWithOptions(bounds_.size, opaque_, 0);
    ImageContextPtr context = graphicsGetCurrentContext();
    drawRect(bounds_);
    // Contexts drawRect began and left open go with its own.
    while (auto current = graphicsGetCurrentContext()) {
      graphicsEndImageContext();
      if (current == context) break;
    }
    // A drawRect that draws nothing leaves no drawing, which also drops one kept from an earlier
    // pass.
    if (context->operations().empty()) {
      drawing_.reset();
    } else {
      drawing_ = std::make_shared<const Drawing>(context->drawing());
    }
    // The new drawing may differ from what setNeedsDisplay stamped earlier, so the version moves
    // on again.
    noteContentChanged(*this);
  }
  for (auto& subview : std::vector(subviews_)) subview->displayIfNeeded();
}

void View::sizeToFit() {
  // The frame's top left corner stays in place while the size changes.
  Size size = sizeThatFits(bounds_.size);
  setFrame(Rect(frame().origin, size));
}

// The tree.

std::shared_ptr<View> View::superview() const {
  // Null also when the superview is not held by a shared pointer or is already being destroyed.
  return superview_ ? superview_->weak_from_this().lock() : nullptr;
}

// Walks to the outermost view and asks whether it is a window; a window therefore finds itself,
// and a detached tree gives null.
Window* View::windowPointer() const {
  const View* root = this;
  while (root->superview_) root = root->superview_;
  return dynamic_cast<Window*>(const_cast<View*>(root));
}

std::shared_ptr<Window> View::window() const {
  Window* window = windowPointer();
  if (!window) return nullptr;
  return std::static_pointer_cast<Window>(window->weak_from_this().lock());
}

// A view counts as its own descendant; attachSubview relies on this to refuse adding a view to
// itself.
bool View::isDescendantOfView(const View* view) const {
  for (const View* v = this; v; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

// Runs twice for each move. Before it, the controller hears first, then the view and its subviews;
// after it, the view and its subviews hear first and the controller last.
void View::notifyMoveToWindow(Window* oldWindow, Window* newWindow, bool after) {
  // A controller's root view: a child controller appears or disappears with it.
  auto* controller = dynamic_cast<ViewController*>(controller_);
  if (after) {
    didMoveToWindow();
  } else {
    if (controller) controller->rootViewWillMoveToWindow(newWindow);
    willMoveToWindow(newWindow);
  }
  for (auto& subview : std::vector(subviews_)) subview->notifyMoveToWindow(oldWindow, newWindow, after);
  if (after && controller) controller->rootViewDidMoveToWindow(newWindow);
}

void View::attachSubview(const std::shared_ptr<View>& view, std::size_t index) {
  // A view cannot hold itself or one of its ancestors.
  if (!view || isDescendantOfView(view.get())) return;
  // The old superview's list may hold the last other reference, so this one keeps the view alive
  // between the lists.
  std::shared_ptr<View> keep = view;
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    std::size_t old = std::size_t(it - subviews_.begin());
    subviews_.erase(it);
    // Erasing shifts later views down by one. In [A,B,C], putting A below C asks for index 2; it
    // becomes 1 and gives [B,A,C]. This path only reorders, so no move hooks run.
    if (index > old) --index;
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    noteContentChanged(*this);
    setNeedsLayout();
    return;
  }
  // Both windows are read before any link changes, since a detached view no longer leads to its
  // old one. A move within one window sends no window messages and leaves editing alone.
  Window* oldWindow = view->windowPointer();
  Window* newWindow = windowPointer();
  view->willMoveToSuperview(this);
  if (oldWindow != newWindow) view->notifyMoveToWindow(oldWindow, newWindow, false);
  if (view->superview_) {
    // Editing ends while the view is still linked to its old superview, so a field resigns with
    // its responder chain whole.
    if (oldWindow != newWindow && Responder::currentFirstResponder()) view->endEditing(true);
    view->superview_->detachSubview(view.get());
  }
  subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
  view->superview_ = this;
  view->didMoveToSuperview();
  if (oldWindow != newWindow) view->notifyMoveToWindow(oldWindow, newWindow, true);
  didAddSubview(view.get());
  noteContentChanged(*this);
  setNeedsLayout();
  // Layout or drawing asked for while the view had no window scheduled nothing; this makes sure a
  // pass picks it up, and does nothing if one is already waiting.
  if (newWindow) view->scheduleLayoutPass();
}

// The caller must hold a reference to the view, because erasing it from the list may drop the last
// one and the view is still written to afterwards. The hook runs while the view is still in the
// list.
void View::detachSubview(View* view) {
  willRemoveSubview(view);
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [view](auto& s) { return s.get() == view; });
  if (it != subviews_.end()) subviews_.erase(it);
  view->superview_ = nullptr;
  noteContentChanged(*this);
}

void View::addSubview(const std::shared_ptr<View>& view) { attachSubview(view, subviews_.size()); }

void View::insertSubviewAtIndex(const std::shared_ptr<View>& view, long index) {
  // A negative index means the back; one past the end is limited to the front by attachSubview.
  attachSubview(view, std::size_t(std::max(0L, index)));
}

void View::insertSubviewBelowSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  // A sibling that is not ours: the view goes on top, as addSubview would.
  attachSubview(view, it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()));
}

void View::insertSubviewAboveSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  // The list runs back to front, so above means one place later: adding N above A in [A,B] gives
  // [A,N,B].
  attachSubview(view, it == subviews_.end() ? subviews_.size() : std::size_t(it - subviews_.begin()) + 1);
}

void View::exchangeSubviewAtIndex(long index1, long index2) {
  long count = long(subviews_.size());
  // An index out of range on either side leaves the order alone.
  if (index1 < 0 || index2 < 0 || index1 >= count || index2 >= count) return;
  std::swap(subviews_[std::size_t(index1)], subviews_[std::size_t(index2)]);
  noteContentChanged(*this);
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
  // A view that belongs to another superview is ignored, not moved here.
  if (view && view->superview_ == this) attachSubview(view, subviews_.size());
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
  if (view && view->superview_ == this) attachSubview(view, 0);
}

void View::removeFromSuperview() {
  if (!superview_) return;
  // Keeps the view alive through the hooks below, after the superview's list has let go of it.
  auto keep = weak_from_this().lock();
  Window* oldWindow = windowPointer();
  willMoveToSuperview(nullptr);
  if (oldWindow) {
    notifyMoveToWindow(oldWindow, nullptr, false);
    // Forced, so a field that refuses to resign cannot stay first responder outside the window. It
    // comes before the detach, while the responder chain is still whole.
    endEditing(true);
  }
  superview_->detachSubview(this);
  didMoveToSuperview();
  if (oldWindow) notifyMoveToWindow(oldWindow, nullptr, true);
}

// Coordinates.

namespace {
AffineTransform toRoot(const View* view) {
  // The outermost view's own transform is left out, so the result is in that view's coordinates:
  // the window's, when there is one.
  AffineTransform t;
  for (const View* v = view; v->superviewPointer(); v = v->superviewPointer()) {
    t = t.concat(v->toSuperviewTransform());
  }
  return t;
}
}  // namespace

AffineTransform View::toSuperviewTransform() const { return toSuperview(); }

Point View::convertPointToView(Point point, const View* view) const {
  // Conversion goes up to the root and down again, so both views must share a root for the result
  // to mean anything. A null view stands for the root's coordinates.
  Point inRoot = toRoot(this).apply(point);
  return view ? toRoot(view).inverted().apply(inRoot) : inRoot;
}

Point View::convertPointFromView(Point point, const View* view) const {
  Point inRoot = view ? toRoot(view).apply(point) : point;
  return toRoot(this).inverted().apply(inRoot);
}

Rect View::convertRectToView(Rect rect, const View* view) const {
  Rect inRoot = toRoot(this).apply(rect);
  return view ? toRoot(view).inverted().apply(inRoot) : inRoot;
}

Rect View::convertRectFromView(Rect rect, const View* view) const {
  Rect inRoot = view ? toRoot(view).apply(rect) : rect;
  return toRoot(this).inverted().apply(inRoot);
}

// Hit testing and responders.

bool View::pointInside(Point point, const Event*) const { return bounds_.containsPoint(point); }

std::shared_ptr<View> View::hitTest(Point point, const Event* event) {
  // A view that is hidden, nearly transparent or not interactive takes its whole subtree out of
  // the search.
  if (hidden_ || alpha_ <= 0.01 || !userInteractionEnabled_) return nullptr;
  // Checked before the subviews, so the part of a subview that sticks out of its superview gets no
  // touches unless pointInside is overridden.
  if (!pointInside(point, event)) return nullptr;
  // Backwards, since the last subview is drawn on top and must win where siblings overlap. If none
  // takes the point, this view does.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    const auto& subview = *it;
    Point local = subview->toSuperview().inverted().apply(point);
    if (auto hit = subview->hitTest(local, event)) return hit;
  }
  return shared_from_this();
}

Responder* View::nextResponder() const {
  // A controller's root view hands on to its controller before anything reaches the superview.
  if (controller_) return controller_;
  return superview_;
}

bool View::endEditing(bool force) {
  Responder* first = Responder::currentFirstResponder();
  auto* firstView = dynamic_cast<View*>(first);
  // Nothing is being edited in this subtree, which counts as success.
  if (!firstView || !firstView->isDescendantOfView(this)) return true;
  bool resigned = firstView->resignFirstResponder();
  if (!resigned && force) {
    // The field refused, so it is dropped as first responder without its consent, and the answer
    // is true.
    firstView->forgetIfFirstResponder();
    return true;
  }
  return resigned;
}

// Gestures.

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!recognizer) return;
  if (recognizer->view_ == this) return;
  if (recognizer->view_) {
    // A recogniser belongs to one view at a time, so it leaves its former view before it joins
    // this one.
    if (auto other = recognizer->view_->weak_from_this().lock()) other->removeGestureRecognizer(recognizer);
  }
  recognizers_.push_back(recognizer);
  recognizer->view_ = this;
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!recognizer || recognizer->view_ != this) return;
  std::erase(recognizers_, recognizer);
  recognizer->view_ = nullptr;
}

// Outline.

std::string View::className() const { return demangledClassName(typeid(*this)); }

// Lists only what departs from the usual state, so a plain view adds nothing to its line.
void View::outlineFields(std::vector<std::string>& fields) const {
  if (hidden_) fields.push_back("hidden");
  if (alpha_ != 1) fields.push_back("alpha=" + outlineNumber(alpha_));
  if (tag_ != 0) fields.push_back("tag=" + std::to_string(tag_));
  if (accessibilityIdentifier_) fields.push_back("id=" + *accessibilityIdentifier_);
  if (accessibilityLabel_) fields.push_back("label=\"" + *accessibilityLabel_ + "\"");
  if (!userInteractionEnabled_) fields.push_back("no-touch");
}

void View::outlineInto(std::string& out, int depth, bool skipHidden) const {
  // Skipping a hidden view skips its subviews too, even those not hidden themselves.
  if (skipHidden && hidden_) return;
  Rect f = frame();
  // Two spaces per level; a view at depth 1 reads "  View (0,0,320,44) tag=3".
  out.append(std::size_t(depth) * 2, ' ');
  out += className() + " (" + outlineNumber(f.origin.x) + "," + outlineNumber(f.origin.y) + "," +
         outlineNumber(f.size.width) + "," + outlineNumber(f.size.height) + ")";
  std::vector<std::string> fields;
  outlineFields(fields);
  for (auto& field : fields) out += " " + field;
  out += "\n";
  for (auto& subview : subviews_) subview->outlineInto(out, depth + 1, skipHidden);
}

std::string View::outline(bool skipHidden) const {
  std::string out;
  outlineInto(out, 0, skipHidden);
  return out;
}

}  // namespace platform::ui
