#pragma once
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/View.h"

namespace platform::dispatch {
class Timer;
}
namespace platform::ui {
class ScrollView;
class GestureRecognizer;
}  // namespace platform::ui

namespace platform::components {

class SwipeView;

// Supplies the items. viewForItemAtIndex gets a view that left the visible
// range (or nullptr) to reuse, and answers the view to show.
class SwipeViewDataSource {
 public:
  virtual ~SwipeViewDataSource() = default;
  virtual long numberOfItemsInSwipeView(SwipeView& swipeView) = 0;
  virtual std::shared_ptr<ui::View> viewForItemAtIndex(SwipeView& swipeView, long index,
                                                       std::shared_ptr<ui::View> reusingView) = 0;
};

// Told what happens; every call has an empty default.
class SwipeViewDelegate {
 public:
  virtual ~SwipeViewDelegate() = default;
  // The size of every item slot; without an answer, the size of the first
  // item view.
  virtual std::optional<ui::Size> swipeViewItemSize(SwipeView& swipeView) { return std::nullopt; }
  virtual void swipeViewDidScroll(SwipeView& swipeView) {}
  virtual void swipeViewCurrentItemIndexDidChange(SwipeView& swipeView) {}
  virtual void swipeViewWillBeginDragging(SwipeView& swipeView) {}
  virtual void swipeViewDidEndDragging(SwipeView& swipeView, bool willDecelerate) {}
  virtual void swipeViewWillBeginDecelerating(SwipeView& swipeView) {}
  virtual void swipeViewDidEndDecelerating(SwipeView& swipeView) {}
  // After scrollToItemAtIndex / scrollByNumberOfItems / scrollToOffset with a duration.
  virtual void swipeViewDidEndScrollingAnimation(SwipeView& swipeView) {}
  virtual bool shouldSelectItemAtIndex(SwipeView& swipeView, long index) { return true; }
  virtual void didSelectItemAtIndex(SwipeView& swipeView, long index) {}
};

enum class SwipeViewAlignment { edge, center };

// A row of item views that scrolls sideways (or up and down when vertical)
// over an inner ScrollView, loading the views of the items in sight and
// reusing those that leave it: the dashboard's widget rows and the guide's
// day strip.
//
// Items sit in slots of the item size, one after another; an item view keeps
// the frame it was given inside its slot. The scroll offset is counted in
// items (scrollOffset 2.5: the row moved by two and a half slots). With
// paging, the inner scroll view is one page wide (itemsPerPage slots), at the
// left edge or centred by the alignment, and settles on pages; without it,
// an edge-aligned scroll view covers the whole view. Items outside the inner
// scroll view but inside this view are shown and touched all the same.
//
// A tap on an item selects it (shouldSelectItemAtIndex, then
// didSelectItemAtIndex) unless the item view, or one of its subviews under
// the finger, handles the touch itself (overrides the touch calls without
// passing them on, as a button does). Scrolling with a duration moves by
// base::Clock time on a main-loop timer and ends with
// swipeViewDidEndScrollingAnimation. Index reads answer NotFound (as large
// as a long gets) for a view or index that is not there, so a check "below
// the count" fails safely. Main thread only.
class SwipeView : public ui::View {
 public:
  static constexpr long NotFound = LONG_MAX;

  SwipeView();
  explicit SwipeView(ui::Rect frame);
  ~SwipeView() override;

  std::shared_ptr<SwipeViewDataSource> dataSource() const { return dataSource_.lock(); }
  // Setting a new data source reloads.
  void setDataSource(std::weak_ptr<SwipeViewDataSource> dataSource);
  std::shared_ptr<SwipeViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SwipeViewDelegate> delegate);

  // Settings (the platform component's defaults: centre alignment, paging
  // on, one item a page, wrap off).
  SwipeViewAlignment alignment() const { return alignment_; }
  void setAlignment(SwipeViewAlignment alignment);
  bool isPagingEnabled() const { return pagingEnabled_; }
  void setPagingEnabled(bool enabled);
  // Scrolling past either end goes on from the other end (indexes wrap; the
  // row itself is not drawn round).
  bool isWrapEnabled() const { return wrapEnabled_; }
  void setWrapEnabled(bool enabled);
  long itemsPerPage() const { return itemsPerPage_; }
  void setItemsPerPage(long items);
  // With paging and several items a page, the last page ends at the last item.
  bool truncateFinalPage() const { return truncateFinalPage_; }
  void setTruncateFinalPage(bool truncate);
  double decelerationRate() const;
  void setDecelerationRate(double rate);
  // Loads the item views that come into sight once scrolling stops (drag
  // ended, deceleration or scroll animation over) instead of while it runs.
  bool deferContentViewLoading() const { return deferContentViewLoading_; }
  void setDeferContentViewLoading(bool defer) { deferContentViewLoading_ = defer; }
  bool delaysContentTouches() const;
  void setDelaysContentTouches(bool delays);
  bool bounces() const;
  void setBounces(bool bounces);
  bool isScrollEnabled() const;
  void setScrollEnabled(bool enabled);
  bool isVertical() const { return vertical_; }
  void setVertical(bool vertical);

  // Position.
  double scrollOffset() const;
  void setScrollOffset(double offset);
  void scrollByOffset(double offset, double duration);
  void scrollToOffset(double offset, double duration);
  void scrollByNumberOfItems(long itemCount, double duration);
  void scrollToItemAtIndex(long index, double duration);
  void scrollToPage(long page, double duration);
  long currentItemIndex() const;
  void setCurrentItemIndex(long index) { scrollToItemAtIndex(index, 0); }
  long currentPage() const;
  void setCurrentPage(long page) { scrollToPage(page, 0); }
  long numberOfItems() const { return numberOfItems_; }
  long numberOfPages() const;
  ui::Size itemSize() const { return itemSize_; }
  bool isDragging() const;
  bool isDecelerating() const;
  // A scroll with a duration is under way.
  bool isScrolling() const { return animation_ != nullptr; }

  // Item views.
  // Loaded item views in index order.
  std::vector<std::shared_ptr<ui::View>> visibleItemViews() const;
  std::vector<long> indexesForVisibleItems() const;
  std::shared_ptr<ui::View> currentItemView() const { return itemViewAtIndex(currentItemIndex()); }
  std::shared_ptr<ui::View> itemViewAtIndex(long index) const;
  long indexOfItemView(const ui::View* view) const;
  // The item whose view is `view` or holds it.
  long indexOfItemViewOrSubview(const ui::View* view) const;

  // Asks the data source again for the count and every visible item.
  void reloadData();
  void reloadItemAtIndex(long index);

  // The inner scroll view (a plain ui::ScrollView, the first of this view's subviews).
  const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }

  void layoutSubviews() override;
  std::shared_ptr<ui::View> hitTest(ui::Point point, const ui::Event* event) override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  struct Forwarder;
  struct Animation;
  friend struct Forwarder;

  void build();
  void updateItemSize();
  void updateScrollViewDimensions();
  void ensureLoaded();
  void updateLayout(double offset);
  void loadUnloadViews();
  std::shared_ptr<ui::View> loadViewAtIndex(long index);
  void unloadViewAtIndex(long index);
  ui::Rect slotFrame(long index) const;
  double itemLength() const;
  double maxScrollOffset() const;
  double clampOffset(double offset) const;
  long wrapIndex(long index) const;
  void applyScrollOffset(double offset);
  void stopAnimation();
  void stepAnimation();
  // Scroll view call-backs.
  void didScroll();
  void didTap(ui::GestureRecognizer& recognizer);
  void touchWillBegin();

  std::weak_ptr<SwipeViewDataSource> dataSource_;
  std::weak_ptr<SwipeViewDelegate> delegate_;
  SwipeViewAlignment alignment_ = SwipeViewAlignment::center;
  bool pagingEnabled_ = true;
  bool wrapEnabled_ = false;
  long itemsPerPage_ = 1;
  bool truncateFinalPage_ = false;
  bool deferContentViewLoading_ = false;
  bool vertical_ = false;
  long numberOfItems_ = 0;
  ui::Size itemSize_;
  long lastCurrentIndex_ = 0;
  bool reloaded_ = false;
  bool adjusting_ = false;  // moving the scroll view ourselves: no delegate calls
  std::shared_ptr<ui::ScrollView> scrollView_;
  std::shared_ptr<Forwarder> forwarder_;
  std::map<long, std::shared_ptr<ui::View>> itemViews_;  // index → item view
  std::map<long, std::shared_ptr<ui::View>> slots_;      // index → its slot in the scroll view
  std::vector<std::shared_ptr<ui::View>> reusePool_;
  std::unique_ptr<Animation> animation_;
  std::shared_ptr<dispatch::Timer> timer_;
};
using SwipeViewPtr = std::shared_ptr<SwipeView>;

}  // namespace platform::components
