/*
 * Places widgets in rows on a screen and places them again when its size changes. No row is
 * stored: a widget's position is worked out by replaying the widgets before it, so the order of
 * the list decides the layout. Adding a widget and laying out again share this calculation and so
 * agree on the frames.
 */
#include "shell/home/KLContentWidgetLayoutViewController.h"

#include <algorithm>

#include "pavkit/UIView+Pavkit.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TransitionCoordinator.h"
#include "shell/home/KLWidget.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {

// A widget's share of a row: computed in single precision as the canvas
// always did, so halves and quarters sum exactly. A width of 0 takes no
// share rather than dividing by zero.
double widgetShareOf(std::uint64_t widgetWidth) {
  if (widgetWidth == 0) return 0;
  return static_cast<double>(1.0f / static_cast<float>(widgetWidth));
}

}  // namespace

KLContentWidgetLayoutViewController::KLContentWidgetLayoutViewController() { setWithBackgroundImage(true); }

void KLContentWidgetLayoutViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  // The scroll view is made only here, so turning scrolling on after the view has loaded creates
  // none. The later tests for scrollView_ cover that case.
  if (!contentScrollable_) return;
  auto root = view();
  scrollView_ = std::make_shared<ui::ScrollView>(root->bounds());
  scrollView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  scrollView_->setBounces(true);
  scrollView_->setAlwaysBounceVertical(true);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  root->addSubview(scrollView_);
  // A slight tilt parallax, ±20 points on each axis.
  scrollView_->addMotionEffect("center.x tilt -20..20");
  scrollView_->addMotionEffect("center.y tilt -20..20");
}

void KLContentWidgetLayoutViewController::didReceiveMemoryWarning() { KLBaseViewController::didReceiveMemoryWarning(); }

namespace {

// x as a share of the width, y in points, after the widgets placed before.
ui::Point positionAfter(const std::vector<std::shared_ptr<KLWidget>>& placedWidgets, const KLWidget& widget) {
  double x = 0, y = 0, free = 1.0;
  const double share = widgetShareOf(widget.widgetWidth());
  for (const auto& placed : placedWidgets) {
    const double placedShare = widgetShareOf(placed->widgetWidth());
    free -= placedShare;
    // After one half, another half leaves exactly 0, which is not below 0, so it goes beside the
    // first at x 0.5. A whole widget would leave -0.5, so it starts a new row at x 0, lower by the
    // placed widget's height. After two halves nothing is free, and the row closes for any widget.
    if (free == 0 || free - share < 0) {
      y += static_cast<double>(placed->widgetHeight());
      x = 0;
      free = 1.0;
    } else {
      x += placedShare;
    }
  }
  return {x, y};
}

}  // namespace

ui::Point KLContentWidgetLayoutViewController::positionForNewWidget(const KLWidget& widget) const {
  return positionAfter(widgets_, widget);
}

ui::Rect KLContentWidgetLayoutViewController::frameForWidget(const KLWidget& widget,
                                                            const std::vector<std::shared_ptr<KLWidget>>& before) const {
  const ui::Point position = positionAfter(before, widget);
  const auto root = viewIfLoaded();
  const double width = root ? pavkit::view::width(*root) : 0;
  double widgetWidth = 0;
  switch (widget.widgetWidth()) {
    case 1: widgetWidth = width; break;
    case 2: widgetWidth = width * 0.5; break;
    case 4: widgetWidth = width * 0.25; break;
    default: break;
  }
  // Widths other than 1, 2 and 4, or a view not loaded yet, give an empty frame.
  if (widgetWidth <= 0) return {};
  return {position.x * width, position.y, widgetWidth, static_cast<double>(widget.widgetHeight())};
}

void KLContentWidgetLayoutViewController::addWidgetToCanvas(const std::shared_ptr<KLWidget>& widget) {
  if (!widget) return;
  // The view must be loaded before the frame is computed: the shares are taken of its width, and
  // the scroll view is created in viewDidLoad.
  loadViewIfNeeded();
  const ui::Rect frame = frameForWidget(*widget, widgets_);
  widget->setFrame(frame);
  if (contentScrollable_ && scrollView_) {
    scrollView_->addSubview(widget);
    // The content is no wider than the scroll view, so it scrolls only up and down.
    scrollView_->setContentSize({scrollView_->frame().size.width, frame.origin.y + frame.size.height});
  } else {
    view()->addSubview(widget);
  }
  auto widgets = widgets_;
  // Listed only after its frame is known, as a widget already in the list would count as placed
  // before itself.
  widgets.push_back(widget);
  widgets_ = std::move(widgets);
  // Comes last, so the widget builds itself with its frame set and its parent in place.
  widget->setStructure();
}

void KLContentWidgetLayoutViewController::viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) {
  std::weak_ptr<KLContentWidgetLayoutViewController> weak =
      std::static_pointer_cast<KLContentWidgetLayoutViewController>(shared_from_this());
  coordinator.animateAlongsideTransition([weak] {
    if (auto self = weak.lock()) self->layoutWidgetsAgain();
  });
  KLBaseViewController::viewWillTransitionToSize(size, coordinator);
}

// Replays the adding of the widgets at the current width, with `placed` growing so that each one
// sees only those before it.
void KLContentWidgetLayoutViewController::layoutWidgetsAgain() {
  if (!isViewLoaded() || widgets_.empty()) return;
  std::vector<std::shared_ptr<KLWidget>> placed;
  double bottom = 0;
  for (const auto& widget : widgets_) {
    const ui::Rect frame = frameForWidget(*widget, placed);
    placed.push_back(widget);
    // The last widget need not reach lowest: halves 300 and 200 points tall side by side need 300.
    bottom = std::max(bottom, frame.maxY());
    // A widget whose frame comes out the same is not told to lay itself out again.
    if (widget->frame() == frame) continue;
    widget->setFrame(frame);
    widget->widgetDidResize();
  }
  if (contentScrollable_ && scrollView_) scrollView_->setContentSize({scrollView_->frame().size.width, bottom});
}

}  // namespace lumidor
