/*
 * Carries a dashboard widget from data to layout, and turns touches on its cards into taps or long
 * presses. setWidgetData is the centre: empty data rebuilds the fixed parts and reports that there
 * is none, while records go to a swipe view made on demand or to the subclass's reloadContent. The
 * loading indicator and message label are kept as members, and whether each pointer is set decides
 * if a view is built again. In a card, the touch handlers and the timer share the start point and
 * the longPressed_ flag, which settles whether lifting the finger counts as a tap.
 */
#include "shell/home/KLWidget.h"

#include <cmath>

#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "pavkit/Pavkit.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Touch.h"

namespace lumidor {

namespace ui = platform::ui;
namespace components = platform::components;
using pavkit::Pavkit;

// ---- KLWidget ----

KLWidget::KLWidget() { setClipsToBounds(true); }

KLWidget::~KLWidget() {
  // refreshTimer() hands out shared pointers, so dropping this one might not end the timer; it is
  // stopped explicitly.
  if (refreshTimer_) refreshTimer_->invalidate();
}

void KLWidget::setRefreshTimer(std::shared_ptr<components::WeakTargetTimer> timer) {
  // The comparison lets the current timer be set again without being stopped.
  if (refreshTimer_ && refreshTimer_ != timer) refreshTimer_->invalidate();
  refreshTimer_ = std::move(timer);
}

std::shared_ptr<KLWidgetDelegate> KLWidget::delegateAnswering(KLWidgetDelegate::Operation operation) const {
  auto delegate = delegate_.lock();
  return delegate && delegate->respondsTo(operation) ? delegate : nullptr;
}

std::size_t KLWidget::recordCount() const {
  const auto* list = widgetData_.getArray();
  return list ? list->size() : 0;
}

void KLWidget::setWidgetData(Any data) {
  // Stored first, because recordCount and the layout calls below read widgetData_.
  widgetData_ = std::move(data);
  const std::size_t count = recordCount();
  if (count == 0) {
    // setStructure may put up the loading indicator, so noDataAvailable has to follow it to take
    // the indicator down again.
    setStructure();
    if (swipeView_) swipeView_->reloadData();
    noDataAvailable();
    return;
  }
  hideNoContentMessage();
  if (scrollable_) {
    if (!swipeView_) {
      swipeView_ = std::make_shared<components::SwipeView>(swipeViewFrame());
      swipeView_->setAlignment(components::SwipeViewAlignment::edge);
      swipeView_->setPagingEnabled(false);
      // A flung row glides on as any list does, not with the row's quick stop.
      swipeView_->setDecelerationRate(ui::ScrollView::decelerationRateNormal);
      swipeView_->setDeferContentViewLoading(false);
      swipeView_->setDelaysContentTouches(true);
      // selfWidget relies on shared_from_this, so a shared_ptr must already own the widget when
      // data arrives; this setup could not run in the constructor.
      swipeView_->setDelegate(std::static_pointer_cast<components::SwipeViewDelegate>(selfWidget()));
      swipeView_->setDataSource(std::static_pointer_cast<components::SwipeViewDataSource>(selfWidget()));
      addSubview(swipeView_);
      // Right to left the row starts from its end.
      if (Pavkit::isRTL()) swipeView_->scrollByOffset(static_cast<double>(count) - 2.2, 0);
    }
    swipeView_->reloadData();
    // Applied only while the row is at its start, so a reload does not pull back a row the user
    // has scrolled. A left safe area of 44 gives an offset of -44, which moves the first item
    // clear of it.
    if (Util::isPhoneX() && swipeView_->currentItemIndex() <= 0) {
      if (const auto& inner = swipeView_->scrollView()) inner->setContentOffset({-safeAreaInsets().left, 0});
    }
  } else {
    reloadContent();
  }
  hideLoader();
}

ui::Rect KLWidget::swipeViewFrame() const {
  const ui::Size size = bounds().size;
  // On a notched phone the row starts at the corner and runs 10 points past the edge.
  if (Util::isPhoneX()) return {0, 0, size.width + 10, size.height - 2 * contentPadding_};
  return {contentPadding_, contentPadding_, size.width - 2 * contentPadding_, size.height - 2 * contentPadding_};
}

ui::Rect KLWidget::noContentLabelFrame() const {
  const ui::Size size = bounds().size;
  // A 40-point band around the middle: in a widget 200 high it spans 80 to 120.
  return {10, size.height / 2 - 20, size.width - 20, 40};
}

void KLWidget::setStructure() { showActivityIndicator(); }

void KLWidget::widgetDidResize() {
  if (swipeView_) swipeView_->setFrame(swipeViewFrame());
  if (contentLoaderView_) contentLoaderView_->setCenter({bounds().size.width / 2, bounds().size.height / 2});
  if (noContentLabel_) noContentLabel_->setFrame(noContentLabelFrame());
  // A scrollable row just needs its new frame, but fixed cards have sizes worked out from the old
  // bounds and must be rebuilt.
  if (!scrollable_ && recordCount() > 0) reloadContent();
}

void KLWidget::noDataAvailable() { hideLoader(); }

void KLWidget::loadFailed() { hideLoader(); }

void KLWidget::showActivityIndicator() {
  if (contentLoaderView_) return;
  contentLoaderView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::whiteLarge);
  contentLoaderView_->setFrame({0, 0, 50, 50});
  contentLoaderView_->setCenter({bounds().size.width / 2, bounds().size.height / 2});
  addSubview(contentLoaderView_);
  contentLoaderView_->startAnimating();
}

void KLWidget::hideLoader() {
  if (!contentLoaderView_) return;
  contentLoaderView_->stopAnimating();
  // The pointer stays set after removal, so whether the indicator is showing is told by its
  // superview, as KLTitledRowWidget does.
  contentLoaderView_->removeFromSuperview();
}

void KLWidget::showNoContentMessage(const std::string& message) {
  if (!noContentLabel_) {
    auto& theme = KLThemeManager::sharedInstance();
    noContentLabel_ = std::make_shared<ui::Label>(noContentLabelFrame());
    noContentLabel_->setFont(theme.fontWithFontSize(4, 0));
    noContentLabel_->setTextColor(theme.colorText());
    noContentLabel_->setTextAlignment(ui::TextAlignment::center);
    addSubview(noContentLabel_);
  }
  noContentLabel_->setText(message);
}

void KLWidget::hideNoContentMessage() {
  if (!noContentLabel_) return;
  noContentLabel_->removeFromSuperview();
  // Cleared so that the next message creates a label and adds it to the widget; with the old
  // pointer kept, its text would change off screen.
  noContentLabel_ = nullptr;
}

long KLWidget::numberOfItemsInSwipeView(components::SwipeView&) { return static_cast<long>(recordCount()); }

std::shared_ptr<ui::View> KLWidget::viewForItemAtIndex(components::SwipeView&, long,
                                                       std::shared_ptr<ui::View> reusingView) {
  // The base builds no item view: it returns the one offered for reuse, which may be null.
  return reusingView;
}

std::optional<ui::Size> KLWidget::swipeViewItemSize(components::SwipeView&) {
  // The height comes from the configured widget height, not the current bounds: 200 with padding
  // 10 gives items 180 high.
  return ui::Size{Pavkit::isPad() ? 450.0 : 260.0, static_cast<double>(widgetHeight_) - 2 * contentPadding_};
}

// ---- KLWidgetItem ----

// A card is drawn once and its picture kept: the dashboard's frames while
// its canvas or a row of cards scrolls only move the pictures.
KLWidgetItem::KLWidgetItem() { layer()->setShouldRasterize(true); }

KLWidgetItem::KLWidgetItem(ui::Rect frame) : View(frame) { layer()->setShouldRasterize(true); }

KLWidgetItem::~KLWidgetItem() { invalidateLongPressTimer(); }

void KLWidgetItem::touchesBegan(const ui::Touches& touches, const ui::Event*) {
  // The flags are reset when a touch begins, not when it ends, so the outcome of the last touch
  // can still be read afterwards.
  longPressed_ = false;
  isTouchPressedToLong_ = false;
  // Another finger landing while the timer runs changes neither the start point nor the half
  // second already counting.
  if (longPressTimer_ && longPressTimer_->isValid()) return;
  if (!touches.empty()) longPressTouchPoint_ = touches.front()->locationInView(this);
  initLongPressTimer();
}

void KLWidgetItem::touchesMoved(const ui::Touches& touches, const ui::Event*) {
  // A start point of (0, 0) means nothing is being tracked, which is also how a touch that has
  // moved too far is marked below.
  if (touches.empty() || !(longPressTouchPoint_.x > 0 && longPressTouchPoint_.y > 0)) return;
  const ui::Point now = touches.front()->locationInView(this);
  // Each axis is checked by itself and exactly 10 is still allowed: from (50, 50), a move to (60,
  // 60) keeps the timer and (61, 50) stops it. That ends just the long press; a touch that then
  // ends normally still runs onSelect.
  if (std::fabs(now.x - longPressTouchPoint_.x) > 10 || std::fabs(now.y - longPressTouchPoint_.y) > 10) {
    invalidateLongPressTimer();
    longPressTouchPoint_ = {0, 0};
  }
}

void KLWidgetItem::touchesEnded(const ui::Touches&, const ui::Event*) {
  if (!longPressed_ && onSelect_) {
    auto onSelect = onSelect_;  // the block may replace itself
    onSelect(true);
  }
  invalidateLongPressTimer();
  longPressTouchPoint_ = {0, 0};
}

void KLWidgetItem::touchesCancelled(const ui::Touches&, const ui::Event*) {
  // Neither block runs for a cancelled touch, and stopping the timer keeps a long press from
  // firing after it.
  invalidateLongPressTimer();
  longPressTouchPoint_ = {0, 0};
}

void KLWidgetItem::initLongPressTimer() {
  // A card must be owned by a shared_ptr before it can take touches, as shared_from_this requires.
  auto self = std::static_pointer_cast<KLWidgetItem>(shared_from_this());
  // No user info: a value made here, not a braced temporary (GCC 12 wrongly
  // takes the temporary's move for a read of uninitialised storage).
  const platform::base::Any noUserInfo;
  longPressTimer_ = components::WeakTargetTimer::scheduledTimerWithTimeInterval<KLWidgetItem>(
      0.5, self, [](KLWidgetItem& item, components::WeakTargetTimer&) { item.longPressAction(); }, noUserInfo, false);
}

void KLWidgetItem::invalidateLongPressTimer() {
  if (!longPressTimer_) return;
  longPressTimer_->invalidate();
  longPressTimer_ = nullptr;
}

void KLWidgetItem::longPressAction() {
  isTouchPressedToLong_ = true;
  // Set even when no long-press block exists, so holding such a card for half a second and letting
  // go does not count as a tap.
  longPressed_ = true;
  if (onLongPress_) {
    auto onLongPress = onLongPress_;
    onLongPress();
  }
}

}  // namespace lumidor
