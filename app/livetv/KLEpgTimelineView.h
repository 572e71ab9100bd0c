#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/Date.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/View.h"

namespace platform::components {
class WeakTargetTimer;
}
namespace platform::ui {
class Button;
class Label;
class ScrollView;
}  // namespace platform::ui

namespace lumidor {

// What the day selector tells the guide screen.
class KLEpgTimelineViewDelegate {
 public:
  virtual ~KLEpgTimelineViewDelegate() = default;
  virtual void didChangeTimelineToDate(platform::base::Date date) = 0;
};

// The guide's day selector: the guide days in a paging strip three labels
// wide, the chosen one in the middle ("TODAY", "YESTERDAY", "TOMORROW",
// else a short date), with an arrow either side. Settling on another day
// tells the delegate. The day list is rebuilt when midnight passes, so
// "today" stays today; the day shown stays chosen. Main thread only.
class KLEpgTimelineView : public platform::ui::View, public platform::ui::ScrollViewDelegate {
 public:
  using Date = platform::base::Date;

  explicit KLEpgTimelineView(platform::ui::Rect frame);
  // initWithFrame: builds the view and the day list.
  static std::shared_ptr<KLEpgTimelineView> initWithFrame(platform::ui::Rect frame);
  ~KLEpgTimelineView() override;

  std::shared_ptr<KLEpgTimelineViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLEpgTimelineViewDelegate>& delegate) { delegate_ = delegate; }
  const std::shared_ptr<platform::ui::ScrollView>& swipeView() const { return swipeView_; }
  const std::shared_ptr<platform::ui::Button>& leftButton() const { return leftButton_; }
  const std::shared_ptr<platform::ui::Button>& rightButton() const { return rightButton_; }
  const std::vector<Date>& timelineDateArray() const { return timelineDateArray_; }
  const Date& selectedDate() const { return selectedDate_; }
  long currentItemIndex() const { return currentItemIndex_; }
  // The label of each day, in order.
  const std::vector<std::shared_ptr<platform::ui::Label>>& itemViews() const { return itemViews_; }

  std::optional<Date> getSelectedDate() const;
  void scrollToNextDay();
  void selectItemAtIndex(long index, bool animated);
  void didSelectDateAtIndex(long index);
  void animateSelectedItem(const std::shared_ptr<platform::ui::Label>& view);
  void leftButtonEvent();
  void rightButtonEvent();
  // The label text of a day: today, yesterday or tomorrow upper-cased, any
  // other day its short date.
  static std::string textForDate(Date date);
  // Rebuilds the day list for the new day (run at midnight).
  void refreshDays();

  // The row pages a day at a time: a drag comes to rest at most one day
  // from where it began.
  void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;
  void scrollViewWillEndDragging(platform::ui::ScrollView& scrollView, platform::ui::Point velocity,
                                 platform::ui::Point* targetContentOffset) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDragging(platform::ui::ScrollView& scrollView, bool willDecelerate) override;
  void scrollViewDidEndScrollingAnimation(platform::ui::ScrollView& scrollView) override;
  void layoutSubviews() override;

 private:
  void build();
  void initTimeline(std::optional<Date> keep);
  void layoutItems();
  double itemWidth() const;
  void settle();
  void scheduleMidnightRefresh();

  std::weak_ptr<KLEpgTimelineViewDelegate> delegate_;
  std::shared_ptr<platform::ui::ScrollView> swipeView_;
  std::shared_ptr<platform::ui::Button> leftButton_, rightButton_;
  std::vector<Date> timelineDateArray_;
  std::vector<std::shared_ptr<platform::ui::Label>> itemViews_;
  platform::ui::Color deselectedColor_, selectedColor_;
  Date selectedDate_;
  long currentItemIndex_ = 0;
  long dragStartIndex_ = 0;
  bool scrollingToItem_ = false;
  std::shared_ptr<platform::components::WeakTargetTimer> midnightTimer_;
};

}  // namespace lumidor
