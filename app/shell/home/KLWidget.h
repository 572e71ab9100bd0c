#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/components/SwipeView.h"
#include "platform/ui/View.h"

namespace platform::components {
class WeakTargetTimer;
}
namespace platform::ui {
class ActivityIndicatorView;
class ImageView;
class Label;
}  // namespace platform::ui

namespace lumidor {

class KLProductProtocol;
class KLWidget;

// What a dashboard widget tells its owner. Every operation is required; a
// widget asks respondsTo before it calls, as its owner may be any object.
class KLWidgetDelegate {
 public:
  using Any = platform::base::Any;
  enum class Operation { widgetDidRequestDataUpdate, didSelectWidgetWithContentId, didSelectWidgetWithProduct,
                         didLongPressedWidget };
  virtual ~KLWidgetDelegate() = default;
  virtual bool respondsTo(Operation) const { return true; }
  // The widget's data is outdated.
  virtual void widgetDidRequestDataUpdate(KLWidget& widget) = 0;
  // An item of a channel or promotion widget was tapped: the content id
  // (a channel id) or Null, and the object (a promotion) or Null.
  virtual void didSelectWidget(KLWidget& widget, const Any& withContentId, const Any& andObject) = 0;
  // An item of the films widget was tapped.
  virtual void didSelectWidget(KLWidget& widget, const std::shared_ptr<KLProductProtocol>& withProduct,
                               const Any& andObject) = 0;
  // An item of a channel widget was long-pressed.
  virtual void didLongPressedWidget(KLWidget& widget, const Any& withContentId) = 0;
};

// The base of the dashboard's widgets: where the canvas places it (type,
// width share, height), its data, and either a sideways scrolling row of
// item views (scrollable widgets) or the subclass's own layout (fixed
// widgets); a loading indicator for the first load and a no-content
// message. Main thread only.
class KLWidget : public platform::ui::View,
                 public platform::components::SwipeViewDataSource,
                 public platform::components::SwipeViewDelegate {
 public:
  using Any = platform::base::Any;
  KLWidget();
  ~KLWidget() override;

  std::shared_ptr<KLWidgetDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLWidgetDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::string& widgetTitle() const { return widgetTitle_; }
  void setWidgetTitle(std::string title) { widgetTitle_ = std::move(title); }
  // The number of widgets of this width that fill a row: 1, 2 or 4.
  std::uint64_t widgetWidth() const { return widgetWidth_; }
  void setWidgetWidth(std::uint64_t width) { widgetWidth_ = width; }
  std::uint64_t widgetHeight() const { return widgetHeight_; }
  void setWidgetHeight(std::uint64_t height) { widgetHeight_ = height; }
  std::uint64_t widgetType() const { return widgetType_; }
  void setWidgetType(std::uint64_t type) { widgetType_ = type; }
  // The channel category an item is played in; Null until known.
  const Any& widgetCategoryId() const { return widgetCategoryId_; }
  void setWidgetCategoryId(Any categoryId) { widgetCategoryId_ = std::move(categoryId); }
  bool scrollable() const { return scrollable_; }
  void setScrollable(bool scrollable) { scrollable_ = scrollable; }
  double contentPadding() const { return contentPadding_; }
  void setContentPadding(double padding) { contentPadding_ = padding; }
  double itemsPadding() const { return itemsPadding_; }
  void setItemsPadding(double padding) { itemsPadding_ = padding; }

  // The items' records: an array of objects, in display order.
  const Any& widgetData() const { return widgetData_; }
  // Stores the data; a non-empty array drops the no-content message and
  // fills the row (scrollable) or runs reloadContent (fixed), then the
  // loading indicator goes. Anything else rebuilds the fixed parts and
  // runs noDataAvailable.
  virtual void setWidgetData(Any data);
  // Its data could not be had: the loading indicator stops (a widget that
  // says so, says so).
  virtual void loadFailed();
  // The records of the data (empty when it is not an array).
  std::size_t recordCount() const;
  template <class T>
  std::shared_ptr<T> recordAt(std::size_t index) const {
    const auto* list = widgetData_.getArray();
    if (!list || index >= list->size()) return nullptr;
    return (*list)[index].getObject<T>();
  }

  // Builds the fixed parts; the base shows the loading indicator.
  virtual void setStructure();
  // Lays out the data of a fixed widget; the base does nothing.
  virtual void reloadContent() {}
  // The data is empty; the base hides the loading indicator.
  virtual void noDataAvailable();
  // The canvas gave the widget a new frame (the window took a new size): its
  // parts follow. The base sizes the row, the loading indicator and the
  // no-content message; fixed widgets lay out their data again.
  virtual void widgetDidResize();
  // Once in the widget's life: a later call finds the indicator made.
  void showActivityIndicator();
  void hideLoader();
  void showNoContentMessage(const std::string& message);
  void hideNoContentMessage();
  // The class name, as the dashboard's log lines name the widget.
  std::string description() const { return className(); }

  const std::shared_ptr<platform::components::SwipeView>& swipeView() const { return swipeView_; }
  const std::shared_ptr<platform::ui::Label>& noContentLabel() const { return noContentLabel_; }
  const std::shared_ptr<platform::ui::ActivityIndicatorView>& contentLoaderView() const { return contentLoaderView_; }
  const std::shared_ptr<platform::components::WeakTargetTimer>& refreshTimer() const { return refreshTimer_; }
  void setRefreshTimer(std::shared_ptr<platform::components::WeakTargetTimer> timer);

  // Swipe view data source and delegate.
  long numberOfItemsInSwipeView(platform::components::SwipeView& swipeView) override;
  std::shared_ptr<platform::ui::View> viewForItemAtIndex(platform::components::SwipeView& swipeView, long index,
                                                         std::shared_ptr<platform::ui::View> reusingView) override;
  std::optional<platform::ui::Size> swipeViewItemSize(platform::components::SwipeView& swipeView) override;

 protected:
  std::shared_ptr<KLWidget> selfWidget() { return std::static_pointer_cast<KLWidget>(shared_from_this()); }
  // The delegate when it answers the operation.
  std::shared_ptr<KLWidgetDelegate> delegateAnswering(KLWidgetDelegate::Operation operation) const;
  // The row's frame in the widget's bounds.
  platform::ui::Rect swipeViewFrame() const;
  platform::ui::Rect noContentLabelFrame() const;

 private:
  std::weak_ptr<KLWidgetDelegate> delegate_;
  std::string widgetTitle_;
  std::uint64_t widgetWidth_ = 1;
  std::uint64_t widgetHeight_ = 0;
  std::uint64_t widgetType_ = 0;
  Any widgetCategoryId_;
  bool scrollable_ = false;
  Any widgetData_;
  std::shared_ptr<platform::components::SwipeView> swipeView_;
  double contentPadding_ = 0;
  double itemsPadding_ = 0;
  std::shared_ptr<platform::components::WeakTargetTimer> refreshTimer_;
  std::shared_ptr<platform::ui::Label> noContentLabel_;
  std::shared_ptr<platform::ui::ActivityIndicatorView> contentLoaderView_;
};

// A touchable card of a widget's row: a tap runs onSelect, a touch held
// 0.5 s runs onLongPress instead. A touch that moves more than 10 points
// from where it began (both coordinates above 0) never long-presses.
class KLWidgetItem : public platform::ui::View {
 public:
  KLWidgetItem();
  explicit KLWidgetItem(platform::ui::Rect frame);
  ~KLWidgetItem() override;

  void setOnSelect(std::function<void(bool)> onSelect) { onSelect_ = std::move(onSelect); }
  void setOnLongPress(std::function<void()> onLongPress) { onLongPress_ = std::move(onLongPress); }
  bool longPressed() const { return longPressed_; }
  bool isTouchPressedToLong() const { return isTouchPressedToLong_; }
  platform::ui::Point longPressTouchPoint() const { return longPressTouchPoint_; }
  const std::shared_ptr<platform::components::WeakTargetTimer>& longPressTimer() const { return longPressTimer_; }

  void touchesBegan(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  void touchesMoved(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  void touchesEnded(const platform::ui::Touches& touches, const platform::ui::Event* event) override;
  void touchesCancelled(const platform::ui::Touches& touches, const platform::ui::Event* event) override;

  void initLongPressTimer();
  void invalidateLongPressTimer();
  void longPressAction();

 private:
  std::function<void(bool)> onSelect_;
  std::function<void()> onLongPress_;
  std::shared_ptr<platform::components::WeakTargetTimer> longPressTimer_;
  platform::ui::Point longPressTouchPoint_;
  bool longPressed_ = false;
  bool isTouchPressedToLong_ = false;
};

}  // namespace lumidor
