/*
 * Shows the guide's days as a strip of labels, three visible at a time with the chosen one in the
 * middle, between two arrow buttons. Taps, arrows and drags all change the current index and end
 * in one method that tells the delegate and updates the arrows. Dates and labels are parallel
 * lists, rebuilt together, so one index serves both. A rebuild selects its day silently, without
 * going through that method. A timer rebuilds the strip after each midnight.
 */
#include "livetv/KLEpgTimelineView.h"

#include <algorithm>
#include <cmath>

#include "channeldata/KLEpgManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "platform/base/Clock.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Date;
using platform::foundation::Calendar;

namespace {

std::string upperLocalized(const std::string& key) {
  return platform::foundation::uppercase(KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt));
}

}  // namespace

KLEpgTimelineView::KLEpgTimelineView(ui::Rect frame) : View(frame) {}

// The building step calls shared_from_this, which needs a shared_ptr that already owns the view,
// so it cannot run in the constructor. Create the view through this method.
std::shared_ptr<KLEpgTimelineView> KLEpgTimelineView::initWithFrame(ui::Rect frame) {
  auto view = std::make_shared<KLEpgTimelineView>(frame);
  view->build();
  return view;
}

KLEpgTimelineView::~KLEpgTimelineView() {
  // Stops the pending midnight refresh together with the view.
  if (midnightTimer_) midnightTimer_->invalidate();
}

void KLEpgTimelineView::build() {
  auto& theme = KLThemeManager::sharedInstance();
  const double W = bounds().size.width, H = bounds().size.height;
  deselectedColor_ = theme.colorSeparator().value_or(ui::Color::grayColor());
  selectedColor_ = theme.colorText().value_or(ui::Color::whiteColor());
  auto makeArrow = [&](ui::Rect frame, const std::string& image, std::function<void()> action) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::custom, frame.insetBy(10, 10));
    button->setImage(KLImageHelper::getImageForKey(image), ui::ControlStateNormal);
    if (button->imageView()) button->imageView()->setContentMode(ui::ContentMode::scaleAspectFit);
    button->addTarget(this, [action](ui::Control&, const ui::Event*) { action(); }, ui::ControlEventTouchUpInside);
    addSubview(button);
    return button;
  };
  leftButton_ = makeArrow({0, 0, 30, H}, "backwardArrowLarger", [this] { leftButtonEvent(); });
  leftButton_->setAccessibilityLabel("previous day");
  rightButton_ = makeArrow({W - 30, 0, 30, H}, "forwardArrowLarger", [this] { rightButtonEvent(); });
  rightButton_->setAccessibilityLabel("next day");
  rightButton_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
  // Leaves 30 points on each side for the arrows. The maximum keeps the width from going negative
  // in a view narrower than 60.
  swipeView_ = std::make_shared<ui::ScrollView>(ui::Rect{30, 0, std::max(0.0, W - 60), H});
  swipeView_->setDelegate(std::static_pointer_cast<KLEpgTimelineView>(shared_from_this()));
  swipeView_->setShowsHorizontalScrollIndicator(false);
  swipeView_->setShowsVerticalScrollIndicator(false);
  swipeView_->setClipsToBounds(true);
  swipeView_->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin);
  swipeView_->setAccessibilityLabel("swipe timeline");
  addSubview(swipeView_);
  // Runs after the swipe view has been created, because the labels are added to it and sized from
  // it.
  initTimeline(std::nullopt);
  selectedDate_ = platform::base::Clock::currentDate();
  scheduleMidnightRefresh();
}

// One third of the strip: a view 360 wide has a strip of 300 and labels of 100. Zero before the
// strip exists.
double KLEpgTimelineView::itemWidth() const { return swipeView_ ? swipeView_->bounds().size.width / 3 : 0; }

// Rebuilds the days and labels and picks the starting day: the kept day if it is still listed,
// else today, else the middle of the list, such as index 3 of 7.
void KLEpgTimelineView::initTimeline(std::optional<Date> keep) {
  timelineDateArray_ = KLEpgManager::getAvailableEPGDays();
  const Calendar calendar = Calendar::current();
  long start = static_cast<long>(timelineDateArray_.size()) / 2;
  for (std::size_t i = 0; i < timelineDateArray_.size(); ++i) {
    if (calendar.isDateInToday(timelineDateArray_[i])) {
      start = static_cast<long>(i);
      break;
    }
  }
  if (keep) {
    // The day shown stays chosen while it is still a guide day.
    for (std::size_t i = 0; i < timelineDateArray_.size(); ++i)
      if (calendar.isDate(timelineDateArray_[i], *keep)) start = static_cast<long>(i);
  }
  // The labels must leave the strip before the list is cleared, since the strip would go on
  // showing the old ones.
  for (const auto& label : itemViews_) label->removeFromSuperview();
  itemViews_.clear();
  auto& theme = KLThemeManager::sharedInstance();
  for (std::size_t i = 0; i < timelineDateArray_.size(); ++i) {
    auto label = std::make_shared<ui::Label>();
    label->setTextAlignment(ui::TextAlignment::center);
    label->setFont(theme.fontWithFontSize(2, 1));
    label->setTextColor(deselectedColor_);
    label->setText(textForDate(timelineDateArray_[i]));
    label->setUserInteractionEnabled(true);
    // The label keeps this handler and the view keeps the label, so a strong capture would keep
    // the view alive for good.
    std::weak_ptr<KLEpgTimelineView> weak = std::static_pointer_cast<KLEpgTimelineView>(shared_from_this());
    const long index = static_cast<long>(i);
    label->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(label.get(), [weak, index](ui::GestureRecognizer&) {
      if (auto self = weak.lock()) self->selectItemAtIndex(index, true);
    }));
    swipeView_->addSubview(label);
    itemViews_.push_back(label);
  }
  // Content size and insets are set before the selection moves the offset, which for the first day
  // is negative.
  layoutItems();
  selectItemAtIndex(start, false);
}

void KLEpgTimelineView::layoutItems() {
  const double w = itemWidth(), h = swipeView_->bounds().size.height;
  for (std::size_t i = 0; i < itemViews_.size(); ++i) itemViews_[i]->setFrame({w * static_cast<double>(i), 0, w, h});
  swipeView_->setContentSize({w * static_cast<double>(itemViews_.size()), h});
  // The chosen day sits in the middle of the three, the first and last too.
  swipeView_->setContentInset({0, w, 0, w});
}

void KLEpgTimelineView::layoutSubviews() {
  View::layoutSubviews();
  layoutItems();
  // A new width changes the label width, so the old offset would show other days. It is worked out
  // again from the index: with labels of 100, index 0 gives -100, which the left inset allows.
  swipeView_->setContentOffset({itemWidth() * static_cast<double>(currentItemIndex_ - 1), 0});
}

std::string KLEpgTimelineView::textForDate(Date date) {
  const Calendar calendar = Calendar::current();
  if (calendar.isDateInToday(date)) return upperLocalized("RAZIV_CHANNEL_LIST_PROGRAM_TODAY");
  if (calendar.isDateInYesterday(date)) return upperLocalized("RAZIV_CHANNEL_LIST_PROGRAM_YESTERDAY");
  if (calendar.isDateInTomorrow(date)) return upperLocalized("RAZIV_CHANNEL_LIST_PROGRAM_TOMORROW");
  return Util::sharedUtil().localizedShortDate(date);
}

// Empty when the index does not fit the list, as when there are no guide days.
std::optional<Date> KLEpgTimelineView::getSelectedDate() const {
  if (currentItemIndex_ < 0 || currentItemIndex_ >= static_cast<long>(timelineDateArray_.size())) return std::nullopt;
  return timelineDateArray_[static_cast<std::size_t>(currentItemIndex_)];
}

// An index past either end is clamped, and an empty list is left alone. Without animation only the
// colours and the offset change; the delegate is not told, which the rebuild relies on.
void KLEpgTimelineView::selectItemAtIndex(long index, bool animated) {
  if (timelineDateArray_.empty()) return;
  index = std::clamp(index, 0L, static_cast<long>(timelineDateArray_.size()) - 1);
  currentItemIndex_ = index;
  for (const auto& label : itemViews_) label->setTextColor(deselectedColor_);
  itemViews_[static_cast<std::size_t>(index)]->setTextColor(selectedColor_);
  // One label less than the index puts the day in the middle: index 4 with labels of 100 gives
  // offset 300, showing days 3, 4 and 5.
  const ui::Point target{itemWidth() * static_cast<double>(index - 1), 0};
  if (animated) {
    // Set before the scroll starts, because the end callback may arrive during the call. That
    // callback clears the flag, and the check below then does not report the day a second time.
    scrollingToItem_ = true;
    swipeView_->setContentOffset(target, true);
    // The scroll ends within the frame; headless it has ended already.
    if (scrollingToItem_ && !swipeView_->isDecelerating()) {
      scrollingToItem_ = false;
      didSelectDateAtIndex(currentItemIndex_);
    }
  } else {
    swipeView_->setContentOffset(target);
  }
}

void KLEpgTimelineView::scrollViewDidEndScrollingAnimation(ui::ScrollView&) {
  // Only a scroll started by selectItemAtIndex and not yet reported counts here.
  if (!scrollingToItem_) return;
  scrollingToItem_ = false;
  didSelectDateAtIndex(currentItemIndex_);
}

void KLEpgTimelineView::leftButtonEvent() { selectItemAtIndex(std::max(currentItemIndex_ - 1, 0L), true); }

void KLEpgTimelineView::rightButtonEvent() {
  const long last = static_cast<long>(timelineDateArray_.size()) - 1;
  // With no days the last index is -1, and selectItemAtIndex returns before using it.
  selectItemAtIndex(std::min(currentItemIndex_ + 1, last), true);
}

void KLEpgTimelineView::scrollToNextDay() { rightButtonEvent(); }

// Ends a drag: reads the day from where the strip stopped, snaps the offset to it and reports it.
// Offset 310 with labels of 100 rounds to 3, plus 1 gives index 4, and the strip moves to 300.
void KLEpgTimelineView::settle() {
  const double w = itemWidth();
  if (w <= 0 || timelineDateArray_.empty()) return;
  // The label in the middle of the three is the day settled on.
  const long index = std::clamp(static_cast<long>(std::lround(swipeView_->contentOffset().x / w)) + 1, 0L,
                                static_cast<long>(timelineDateArray_.size()) - 1);
  currentItemIndex_ = index;
  swipeView_->setContentOffset({w * static_cast<double>(index - 1), 0});
  for (const auto& label : itemViews_) label->setTextColor(deselectedColor_);
  animateSelectedItem(itemViews_[static_cast<std::size_t>(index)]);
  didSelectDateAtIndex(index);
}

// Remembered so that one drag can move by one day at most, however far or fast it goes.
void KLEpgTimelineView::scrollViewWillBeginDragging(ui::ScrollView&) { dragStartIndex_ = currentItemIndex_; }

void KLEpgTimelineView::scrollViewWillEndDragging(ui::ScrollView& scrollView, ui::Point velocity,
                                                  ui::Point* targetContentOffset) {
  const double w = itemWidth();
  if (!targetContentOffset || w <= 0 || timelineDateArray_.empty()) return;
  // The day in the middle, in days: on to the next one the way the finger
  // went, the nearest one when it stopped, never past a day from the start.
  const double position = scrollView.contentOffset().x / w + 1;
  // From day 4, dragged to offset 340 with labels of 100, the position is 4.4: moving on gives 5,
  // moving back gives 4, and a finger at rest rounds to 4.
  double day = velocity.x > 0 ? std::floor(position) + 1 : velocity.x < 0 ? std::ceil(position) - 1 : std::round(position);
  day = std::clamp(day, static_cast<double>(dragStartIndex_ - 1), static_cast<double>(dragStartIndex_ + 1));
  // The second clamp is needed at the ends of the list, where a day either side of the start may
  // not exist.
  day = std::clamp(day, 0.0, static_cast<double>(timelineDateArray_.size()) - 1);
  targetContentOffset->x = w * (day - 1);
}

void KLEpgTimelineView::scrollViewDidEndDecelerating(ui::ScrollView&) { settle(); }

// When the strip still glides, settling waits for scrollViewDidEndDecelerating, so it does not
// snap in mid-motion.
void KLEpgTimelineView::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
  if (!willDecelerate) settle();
}

void KLEpgTimelineView::didSelectDateAtIndex(long index) {
  if (index < 0 || index >= static_cast<long>(timelineDateArray_.size())) return;
  const Date day = timelineDateArray_[static_cast<std::size_t>(index)];
  // The delegate hears only of a changed day. The new date is stored before the call, so a
  // selection of the same day made from within the callback is not reported again. With no
  // delegate the stored date stays as it was.
  if (auto delegate = this->delegate(); delegate && day != selectedDate_) {
    selectedDate_ = day;
    delegate->didChangeTimelineToDate(day);
    animateSelectedItem(itemViews_[static_cast<std::size_t>(index)]);
  }
  // Runs even when the day is unchanged, so the arrows match the index: none points past the first
  // or last day.
  leftButton_->setHidden(index == 0);
  rightButton_->setHidden(index == static_cast<long>(timelineDateArray_.size()) - 1);
}

void KLEpgTimelineView::animateSelectedItem(const std::shared_ptr<ui::Label>& view) {
  view->setTextColor(selectedColor_);
  auto pulse = ui::BasicAnimation::animationWithKeyPath("transform.scale");
  // The label grows to 1.3 times its size and, autoreversed, shrinks back, so no scale has to be
  // reset afterwards.
  pulse->setFromValue(1.0);
  pulse->setToValue(1.3);
  pulse->setDuration(0.2);
  pulse->setRepeatCount(1);
  pulse->setAutoreverses(true);
  view->layer()->addAnimation(pulse, "scale");
}

void KLEpgTimelineView::refreshDays() {
  // Read before the rebuild, which replaces the list that the index refers to.
  const auto shown = getSelectedDate();
  initTimeline(shown);
  if (shown) selectedDate_ = timelineDateArray_[static_cast<std::size_t>(currentItemIndex_)];
  // The rebuild selects without reporting, so the arrows have to be updated here.
  leftButton_->setHidden(currentItemIndex_ == 0);
  rightButton_->setHidden(currentItemIndex_ == static_cast<long>(timelineDateArray_.size()) - 1);
  scheduleMidnightRefresh();
}

void KLEpgTimelineView::scheduleMidnightRefresh() {
  // Drops an earlier timer, so that one refresh at most is pending.
  if (midnightTimer_) midnightTimer_->invalidate();
  const Calendar calendar = Calendar::current();
  const Date now = platform::base::Clock::currentDate();
  // Taken from the calendar rather than by adding 24 hours, as a day with a clock change is
  // shorter or longer.
  const Date midnight = calendar.dateByAddingDays(1, calendar.startOfDay(now));
  midnightTimer_ = platform::components::WeakTargetTimer::scheduledTimerWithTimeInterval<KLEpgTimelineView>(
      std::max(1.0, midnight.timeIntervalSinceDate(now) + 1), std::static_pointer_cast<KLEpgTimelineView>(shared_from_this()),
      [](KLEpgTimelineView& view, auto&) { view.refreshDays(); }, platform::base::Any(), false);
}

}  // namespace lumidor
