/*
 * Shows a row of item views over an inner scroll view and counts positions in items, not points.
 * Layout and settings changes go through updateLayout, which sizes the scroll view, puts the
 * offset back and lets loadUnloadViews fill the slots in sight from the data source or the reuse
 * pool. Scroll call-backs arrive through Forwarder and end in didScroll, which loads views and
 * tells the delegate. Timed scrolls move the same content offset from a repeating timer. The item
 * count and size must be known before an offset means anything, so the scroll calls first make
 * sure a reload has happened.
 */
#include "platform/components/SwipeView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/base/Clock.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace platform::components {

using ui::Point;
using ui::Rect;
using ui::Size;
using ui::View;
using ViewPtr = std::shared_ptr<View>;

namespace {

// Only sets how often the offset is refreshed. Progress is worked out from the clock, so a late
// tick makes a bigger step and doesn't lengthen the scroll.
constexpr double kAnimationStep = 1.0 / 60;
// Slack, in items, for rounding in loadUnloadViews: an edge at 2.9999999999 counts as 3, so an
// item that touches the edge only by a rounding error isn't loaded.
constexpr double kEpsilon = 1e-9;

// The slot an item view sits in. It notes whether a touch that began on the
// item came through to it, i.e. whether the item view let the touch pass up
// the responder chain instead of handling it itself.
class SwipeViewSlot : public View {
 public:
  using View::View;
  // Set by touchesBegan, cleared for every slot by touchWillBegin and read by didTap, so it must
  // be cleared at the start of each touch.
  bool touchReached = false;
  void touchesBegan(const ui::Touches& touches, const ui::Event* event) override {
    touchReached = true;
    View::touchesBegan(touches, event);
  }
};

double easeInOut(double t) { return t < 0.5 ? 2 * t * t : -1 + (4 - 2 * t) * t; }

}  // namespace

// Hears the inner scroll view and the tap recogniser for the swipe view.
struct SwipeView::Forwarder : ui::ScrollViewDelegate, ui::GestureRecognizerDelegate {
  // The owner is a plain pointer. The swipe view holds the forwarder, and others should hold it
  // weakly so that it doesn't outlive its owner.
  explicit Forwarder(SwipeView* owner) : owner(owner) {}
  SwipeView* owner;

  void scrollViewDidScroll(ui::ScrollView&) override { owner->didScroll(); }
  void scrollViewWillBeginDragging(ui::ScrollView&) override {
    // The finger takes over from a timed scroll. Otherwise the next tick would pull the row away
    // from the drag.
    owner->stopAnimation();
    if (auto d = owner->delegate()) d->swipeViewWillBeginDragging(*owner);
  }
  void scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) override {
    // Without deceleration the row rests here, so views held back by deferred loading are loaded
    // now, before the delegate hears of the end.
    if (!willDecelerate) owner->loadUnloadViews();
    if (auto d = owner->delegate()) d->swipeViewDidEndDragging(*owner, willDecelerate);
  }
  void scrollViewWillBeginDecelerating(ui::ScrollView&) override {
    if (auto d = owner->delegate()) d->swipeViewWillBeginDecelerating(*owner);
  }
  void scrollViewDidEndDecelerating(ui::ScrollView&) override {
    owner->loadUnloadViews();
    if (auto d = owner->delegate()) d->swipeViewDidEndDecelerating(*owner);
  }
  // Used as a hook for the start of a touch: it clears the slots' marks and turns no touch down.
  bool shouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch&) override {
    owner->touchWillBegin();
    return true;
  }
};

// A timed scroll under way. from and to are offsets in items, duration is in seconds.
struct SwipeView::Animation {
  double from;
  double to;
  base::Date start;
  double duration;
};

SwipeView::SwipeView() { build(); }

SwipeView::SwipeView(Rect frame) : View(frame) { build(); }

SwipeView::~SwipeView() {
  if (timer_) timer_->invalidate();
}

void SwipeView::build() {
  setClipsToBounds(true);
  forwarder_ = std::make_shared<Forwarder>(this);
  scrollView_ = std::make_shared<ui::ScrollView>(bounds());
  // This view clips and the scroll view doesn't, so neighbours of a page-sized scroll view stay
  // visible up to this view's edges.
  scrollView_->setClipsToBounds(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setScrollsToTop(false);
  scrollView_->setDecelerationRate(ui::ScrollView::decelerationRateFast);
  scrollView_->setDelegate(forwarder_);
  std::weak_ptr<Forwarder> weak = forwarder_;
  auto tap = std::make_shared<ui::TapGestureRecognizer>(this, [weak](ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureRecognizerState::recognized) return;
    if (auto forwarder = weak.lock()) forwarder->owner->didTap(recognizer);
  });
  // Item views that handle their own touches still get them whole.
  tap->setCancelsTouchesInView(false);
  tap->setDelegate(forwarder_);
  scrollView_->addGestureRecognizer(tap);
  addSubview(scrollView_);
}

// ---- settings

void SwipeView::setDataSource(std::weak_ptr<SwipeViewDataSource> dataSource) {
  dataSource_ = std::move(dataSource);
  reloaded_ = false;  // asked on the next layout or on first use
  setNeedsLayout();
}

void SwipeView::setDelegate(std::weak_ptr<SwipeViewDelegate> delegate) {
  delegate_ = std::move(delegate);
  setNeedsLayout();
}

void SwipeView::setAlignment(SwipeViewAlignment alignment) {
  alignment_ = alignment;
  if (reloaded_) updateLayout(scrollOffset());
}

void SwipeView::setPagingEnabled(bool enabled) {
  pagingEnabled_ = enabled;
  if (reloaded_) updateLayout(scrollOffset());
}

// Needs no new layout: wrapping changes only how scrollToOffset picks its target and how
// currentItemIndex reads the offset.
void SwipeView::setWrapEnabled(bool enabled) { wrapEnabled_ = enabled; }

void SwipeView::setItemsPerPage(long items) {
  // At least 1, because the page calculations divide by it.
  itemsPerPage_ = std::max(1L, items);
  if (reloaded_) updateLayout(scrollOffset());
}

void SwipeView::setTruncateFinalPage(bool truncate) {
  truncateFinalPage_ = truncate;
  if (reloaded_) updateLayout(scrollOffset());
}

void SwipeView::setVertical(bool vertical) {
  if (vertical_ == vertical) return;
  // Read before the switch, since scrollOffset picks the x or y offset by vertical_.
  double offset = scrollOffset();
  vertical_ = vertical;
  if (reloaded_) {
    // Walks a copy, because unloadViewAtIndex erases from itemViews_.
    for (auto& [index, view] : std::map<long, ViewPtr>(itemViews_)) unloadViewAtIndex(index);
    updateLayout(offset);
  }
}

double SwipeView::decelerationRate() const { return scrollView_->decelerationRate(); }
void SwipeView::setDecelerationRate(double rate) { scrollView_->setDecelerationRate(rate); }
bool SwipeView::delaysContentTouches() const { return scrollView_->delaysContentTouches(); }
void SwipeView::setDelaysContentTouches(bool delays) { scrollView_->setDelaysContentTouches(delays); }
bool SwipeView::bounces() const { return scrollView_->bounces(); }
void SwipeView::setBounces(bool bounces) { scrollView_->setBounces(bounces); }
bool SwipeView::isScrollEnabled() const { return scrollView_->isScrollEnabled(); }
void SwipeView::setScrollEnabled(bool enabled) { scrollView_->setScrollEnabled(enabled); }
bool SwipeView::isDragging() const { return scrollView_->isDragging(); }
bool SwipeView::isDecelerating() const { return scrollView_->isDecelerating(); }

// ---- geometry

double SwipeView::itemLength() const { return vertical_ ? itemSize_.height : itemSize_.width; }

Rect SwipeView::slotFrame(long index) const {
  Rect box = scrollView_->bounds();
  double len = itemLength();
  if (vertical_) return Rect((box.width() - itemSize_.width) / 2, index * len, itemSize_.width, itemSize_.height);
  return Rect(index * len, (box.height() - itemSize_.height) / 2, itemSize_.width, itemSize_.height);
}

// The furthest offset in items. Ten items of 100 in a scroll view 250 long give (1000 - 250) / 100
// = 7.5; content shorter than the view gives 0.
double SwipeView::maxScrollOffset() const {
  double len = itemLength();
  if (len <= 0) return 0;
  Size content = scrollView_->contentSize();
  Size visible = scrollView_->bounds().size;
  double extra = vertical_ ? content.height - visible.height : content.width - visible.width;
  return std::max(0.0, extra / len);
}

double SwipeView::clampOffset(double offset) const {
  // std::clamp would let a NaN through into the content offset.
  if (std::isnan(offset)) return 0;
  return std::clamp(offset, 0.0, maxScrollOffset());
}

long SwipeView::wrapIndex(long index) const {
  if (numberOfItems_ <= 0) return 0;
  // The remainder keeps the sign of the index: with 5 items, -1 gives -1 and is moved up to 4.
  long wrapped = index % numberOfItems_;
  return wrapped < 0 ? wrapped + numberOfItems_ : wrapped;
}

// The delegate's size wins and is asked for on every layout. Failing that, a size already found is
// kept until reloadData clears it, and only then is the view of item 0 measured.
void SwipeView::updateItemSize() {
  auto d = delegate();
  std::optional<Size> size = d ? d->swipeViewItemSize(*this) : std::nullopt;
  if (size) {
    itemSize_ = *size;
    return;
  }
  if ((itemSize_.width > 0 && itemSize_.height > 0) || numberOfItems_ <= 0) return;
  // No size given: the first item view's.
  auto ds = dataSource();
  if (!ds) return;
  ViewPtr reuse = reusePool_.empty() ? nullptr : reusePool_.back();
  ViewPtr view = ds->viewForItemAtIndex(*this, 0, reuse);
  // Taken out of the pool only if the data source really used it. The measured view is then put at
  // the back, where loadViewAtIndex offers it first.
  if (reuse && view == reuse) reusePool_.pop_back();
  if (!view) return;
  itemSize_ = view->frame().size;
  reusePool_.push_back(view);
}

void SwipeView::updateScrollViewDimensions() {
  Rect box = bounds();
  double len = itemLength();
  double pageLen = len * static_cast<double>(itemsPerPage_);
  Rect frame = box;
  // With a 300 wide view, items of 100 and two a page, the centred scroll view is 200 wide and
  // starts at 50.
  bool pageSized = (pagingEnabled_ || alignment_ == SwipeViewAlignment::center) && len > 0;
  if (pageSized) {
    if (vertical_) {
      frame.size.height = pageLen;
      frame.origin.y = alignment_ == SwipeViewAlignment::center ? box.minY() + (box.height() - pageLen) / 2 : box.minY();
    } else {
      frame.size.width = pageLen;
      frame.origin.x = alignment_ == SwipeViewAlignment::center ? box.minX() + (box.width() - pageLen) / 2 : box.minX();
    }
  }
  double n = static_cast<double>(numberOfItems_);
  double contentLen = n * len;
  if (pagingEnabled_ && itemsPerPage_ > 1 && !truncateFinalPage_) {
    // Fills the last page up: 5 items of 100, two a page, give 3 pages and a length of 600 instead
    // of 500, so the last page can also start on a page boundary.
    contentLen = std::ceil(n / static_cast<double>(itemsPerPage_)) * pageLen;
  }
  scrollView_->setFrame(frame);
  scrollView_->setContentSize(vertical_ ? Size{frame.width(), contentLen} : Size{contentLen, frame.height()});
  scrollView_->setPagingEnabled(pagingEnabled_);
}

void SwipeView::updateLayout(double offset) {
  // Mutes didScroll while size, content and offset are being changed one after another, as it
  // would otherwise work with half-updated geometry. The item size comes first, then the
  // dimensions, because clampOffset needs the new content size.
  adjusting_ = true;
  updateItemSize();
  updateScrollViewDimensions();
  double len = itemLength();
  double along = clampOffset(offset) * len;
  Point current = scrollView_->contentOffset();
  // Only the scrolling axis is ours; the other keeps what the screen set.
  scrollView_->setContentOffset(vertical_ ? Point{current.x, along} : Point{along, current.y});
  for (auto& [index, slot] : slots_) slot->setFrame(slotFrame(index));
  adjusting_ = false;
  loadUnloadViews();
}

void SwipeView::layoutSubviews() {
  if (!reloaded_) {
    reloadData();
    return;
  }
  updateLayout(scrollOffset());
}

// ---- loading

void SwipeView::ensureLoaded() {
  if (!reloaded_) reloadData();
}

void SwipeView::reloadData() {
  // Set before the data source is called, so that a scroll call made from within it doesn't start
  // a second reload through ensureLoaded.
  reloaded_ = true;
  // Must be read before itemSize_ is cleared, because scrollOffset answers 0 without an item
  // length. The old position, clamped to the new content, survives the reload.
  double offset = scrollOffset();
  for (auto& [index, view] : std::map<long, ViewPtr>(itemViews_)) unloadViewAtIndex(index);
  auto ds = dataSource();
  numberOfItems_ = ds ? std::max(0L, ds->numberOfItemsInSwipeView(*this)) : 0;
  itemSize_ = {};
  updateLayout(offset);
  // Brings the remembered index up to date without a delegate call, so the next scroll reports
  // only changes made after the reload.
  lastCurrentIndex_ = currentItemIndex();
}

void SwipeView::reloadItemAtIndex(long index) {
  // An item that isn't loaded needs nothing, as it will be asked for when it comes into sight.
  if (!itemViews_.count(index)) return;
  unloadViewAtIndex(index);
  loadViewAtIndex(index);
}

ViewPtr SwipeView::loadViewAtIndex(long index) {
  auto ds = dataSource();
  ViewPtr reuse = reusePool_.empty() ? nullptr : reusePool_.back();
  ViewPtr view = ds ? ds->viewForItemAtIndex(*this, index, reuse) : nullptr;
  if (reuse && view == reuse) reusePool_.pop_back();
  // A data source that answers nothing gets an empty slot instead of a crash.
  if (!view) view = std::make_shared<View>(Rect(Point{}, itemSize_));
  // A view the data source answered for another item moves here.
  for (auto it = itemViews_.begin(); it != itemViews_.end(); ++it) {
    if (it->second == view && it->first != index) {
      slots_[it->first]->removeFromSuperview();
      slots_.erase(it->first);
      itemViews_.erase(it);
      break;
    }
  }
  auto slot = std::make_shared<SwipeViewSlot>(slotFrame(index));
  slot->addSubview(view);
  scrollView_->addSubview(slot);
  itemViews_[index] = view;
  slots_[index] = slot;
  return view;
}

void SwipeView::unloadViewAtIndex(long index) {
  auto view = itemViews_.find(index);
  auto slot = slots_.find(index);
  if (view != itemViews_.end()) {
    view->second->removeFromSuperview();
    reusePool_.push_back(view->second);
    itemViews_.erase(view);
  }
  if (slot != slots_.end()) {
    slot->second->removeFromSuperview();
    slots_.erase(slot);
  }
}

// Loads the items that meet this view's bounds, not just the scroll view's. With items of 100, a
// centred page of 100 in a 300 wide view and offset 2, the bounds cover 100 to 400 in the content,
// so items 1 to 3 are loaded.
void SwipeView::loadUnloadViews() {
  double len = itemLength();
  if (len <= 0 || numberOfItems_ <= 0) {
    for (auto& [index, view] : std::map<long, ViewPtr>(itemViews_)) unloadViewAtIndex(index);
    return;
  }
  Rect visible = scrollView_->convertRectFromView(bounds(), this);
  double lo = vertical_ ? visible.minY() : visible.minX();
  double hi = vertical_ ? visible.maxY() : visible.maxX();
  long first = std::max(0L, static_cast<long>(std::floor(lo / len + kEpsilon)));
  long last = std::min(numberOfItems_ - 1, static_cast<long>(std::ceil(hi / len - kEpsilon)) - 1);
  // Unloading comes first, so the views that leave are in the pool when the new items ask for one.
  for (auto& [index, view] : std::map<long, ViewPtr>(itemViews_)) {
    if (index < first || index > last) unloadViewAtIndex(index);
  }
  for (long index = first; index <= last; ++index) {
    if (!itemViews_.count(index)) loadViewAtIndex(index);
  }
}

// ---- position

double SwipeView::scrollOffset() const {
  double len = itemLength();
  if (len <= 0) return 0;
  Point offset = scrollView_->contentOffset();
  return (vertical_ ? offset.y : offset.x) / len;
}

// Unlike updateLayout, this leaves adjusting_ alone, so didScroll handles the move like any other
// scroll.
void SwipeView::applyScrollOffset(double offset) {
  Point current = scrollView_->contentOffset();
  double along = offset * itemLength();
  scrollView_->setContentOffset(vertical_ ? Point{current.x, along} : Point{along, current.y});
}

void SwipeView::setScrollOffset(double offset) { scrollToOffset(offset, 0); }

void SwipeView::scrollByOffset(double offset, double duration) {
  // Needed before scrollOffset is read for the sum, not only inside scrollToOffset.
  ensureLoaded();
  scrollToOffset(scrollOffset() + offset, duration);
}

void SwipeView::scrollToOffset(double offset, double duration) {
  ensureLoaded();
  stopAnimation();
  // Wraps the target, fractions included: with 5 items, 6 becomes 1 and -1 becomes 4. A timed
  // scroll from the last item to the next therefore runs back across the row to the first. The
  // result is still clamped to the content.
  if (wrapEnabled_ && numberOfItems_ > 0) {
    double n = static_cast<double>(numberOfItems_);
    offset = std::fmod(offset, n);
    if (offset < 0) offset += n;
  }
  double target = clampOffset(offset);
  if (duration <= 0) {
    applyScrollOffset(target);
    return;
  }
  animation_ = std::make_unique<Animation>(Animation{scrollOffset(), target, base::Clock::currentDate(), duration});
  // The timer holds the view weakly so that a running scroll doesn't keep it alive. The view must
  // be owned by a shared_ptr, or the first tick ends the timer without moving anything.
  std::weak_ptr<View> weak = weak_from_this();
  timer_ = dispatch::Timer::scheduled(kAnimationStep, true, [weak](dispatch::Timer& timer) {
    auto self = std::static_pointer_cast<SwipeView>(weak.lock());
    if (!self) {
      timer.invalidate();
      return;
    }
    self->stepAnimation();
  });
}

void SwipeView::scrollByNumberOfItems(long itemCount, double duration) {
  scrollByOffset(static_cast<double>(itemCount), duration);
}

void SwipeView::scrollToItemAtIndex(long index, double duration) {
  scrollToOffset(static_cast<double>(index), duration);
}

void SwipeView::scrollToPage(long page, double duration) {
  scrollToOffset(static_cast<double>(page * itemsPerPage_), duration);
}

void SwipeView::stepAnimation() {
  if (!animation_) return;
  double elapsed = base::Clock::currentDate().timeIntervalSinceDate(animation_->start);
  // Scrolling from 0 to 2 in 0.4 s, after 0.1 s t is 0.25, eased to 0.125, which puts the offset
  // at 0.25.
  double t = std::clamp(elapsed / animation_->duration, 0.0, 1.0);
  double from = animation_->from, to = animation_->to;
  applyScrollOffset(from + (to - from) * easeInOut(t));
  if (t < 1) return;
  // Ended before the delegate is told, so it sees isScrolling() false and may start another
  // scroll. The load after it catches up on views that didScroll held back while animation_ was
  // set.
  stopAnimation();
  loadUnloadViews();
  if (auto d = delegate()) d->swipeViewDidEndScrollingAnimation(*this);
}

// Harmless when nothing runs. A scroll cut short here sends no swipeViewDidEndScrollingAnimation.
void SwipeView::stopAnimation() {
  animation_.reset();
  if (timer_) timer_->invalidate();
  timer_.reset();
}

long SwipeView::currentItemIndex() const {
  if (numberOfItems_ <= 0) return 0;
  // The nearest item, halves going up: 2.5 gives 3. Past the end of 5 items, 4.6 rounds to 5,
  // which is item 0 with wrapping and item 4 without.
  long index = std::lround(scrollOffset());
  if (wrapEnabled_) return wrapIndex(index);
  return std::clamp(index, 0L, numberOfItems_ - 1);
}

long SwipeView::numberOfPages() const {
  // Rounds up: 5 items at two a page give 6 / 2 = 3 pages, and no items give 0.
  return (numberOfItems_ + itemsPerPage_ - 1) / itemsPerPage_;
}

long SwipeView::currentPage() const {
  long pages = numberOfPages();
  if (pages <= 0) return 0;
  long page = std::lround(scrollOffset() / static_cast<double>(itemsPerPage_));
  return std::clamp(page, 0L, pages - 1);
}

void SwipeView::didScroll() {
  if (adjusting_) return;
  bool moving = scrollView_->isDragging() || scrollView_->isDecelerating() || animation_;
  // Views are loaded before the delegate hears of the scroll, so it can find them, unless loading
  // is deferred and the row still moves.
  if (!deferContentViewLoading_ || !moving) loadUnloadViews();
  if (auto d = delegate()) d->swipeViewDidScroll(*this);
  long index = currentItemIndex();
  if (index != lastCurrentIndex_) {
    // Stored before the call, so a scroll made by the delegate is compared with the new index.
    lastCurrentIndex_ = index;
    if (auto d = delegate()) d->swipeViewCurrentItemIndexDidChange(*this);
  }
}

// ---- item views

std::vector<ViewPtr> SwipeView::visibleItemViews() const {
  std::vector<ViewPtr> views;
  for (const auto& [index, view] : itemViews_) views.push_back(view);
  return views;
}

std::vector<long> SwipeView::indexesForVisibleItems() const {
  std::vector<long> indexes;
  for (const auto& [index, view] : itemViews_) indexes.push_back(index);
  return indexes;
}

ViewPtr SwipeView::itemViewAtIndex(long index) const {
  auto it = itemViews_.find(index);
  return it == itemViews_.end() ? nullptr : it->second;
}

long SwipeView::indexOfItemView(const View* view) const {
  for (const auto& [index, itemView] : itemViews_) {
    if (itemView.get() == view) return index;
  }
  return NotFound;
}

long SwipeView::indexOfItemViewOrSubview(const View* view) const {
  // Climbs the superviews until an item view matches, and stops at this view or at the top of the
  // tree.
  for (const View* v = view; v && v != this; v = v->superviewPointer()) {
    long index = indexOfItemView(v);
    if (index != NotFound) return index;
  }
  return NotFound;
}

// ---- touches

ViewPtr SwipeView::hitTest(Point point, const ui::Event* event) {
  ViewPtr hit = View::hitTest(point, event);
  if (hit.get() != this) return hit;
  // Inside this view but outside the (page-sized) scroll view: the items
  // shown there and the scroll view still take the touch.
  if (scrollView_->isHidden() || !scrollView_->isUserInteractionEnabled()) return hit;
  Point inScroll = scrollView_->convertPointFromView(point, this);
  const auto& subviews = scrollView_->subviews();
  // Backwards, so that the slot added last, which lies on top, is tried first.
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    const auto& slot = *it;
    if (!slot->frame().containsPoint(inScroll)) continue;
    if (auto inner = slot->hitTest(slot->convertPointFromView(inScroll, scrollView_.get()), event)) return inner;
  }
  // No item there: the scroll view takes the touch, so a drag can also start beside the page.
  return scrollView_;
}

void SwipeView::touchWillBegin() {
  for (auto& [index, slot] : slots_) static_cast<SwipeViewSlot&>(*slot).touchReached = false;
}

void SwipeView::didTap(ui::GestureRecognizer& recognizer) {
  // In the scroll view's coordinates, the same ones the slot frames use.
  Point point = recognizer.locationInView(scrollView_.get());
  for (auto& [index, slot] : slots_) {
    if (!slot->frame().containsPoint(point)) continue;
    // The item view handled the touch itself (a button, an item with its own touch handling).
    if (!static_cast<SwipeViewSlot&>(*slot).touchReached) return;
    // Copied because the delegate may reload, which would destroy the map entry that index refers
    // to. For the same reason the loop ends after the calls.
    long selected = index;
    auto d = delegate();
    if (d && d->shouldSelectItemAtIndex(*this, selected)) d->didSelectItemAtIndex(*this, selected);
    return;
  }
}

void SwipeView::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  fields.push_back("items " + std::to_string(numberOfItems_));
  if (numberOfItems_ > 0) fields.push_back("current " + std::to_string(currentItemIndex()));
}

}  // namespace platform::components
