#include "shell/home/KLContentWidgetLayoutViewController.h"

#include "pavkit/UIView+Pavkit.h"
#include "platform/ui/ScrollView.h"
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

ui::Point KLContentWidgetLayoutViewController::positionForNewWidget(const KLWidget& widget) const {
  double x = 0, y = 0, free = 1.0;
  const double share = widgetShareOf(widget.widgetWidth());
  for (const auto& placed : widgets_) {
    const double placedShare = widgetShareOf(placed->widgetWidth());
    free -= placedShare;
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

void KLContentWidgetLayoutViewController::addWidgetToCanvas(const std::shared_ptr<KLWidget>& widget) {
  if (!widget) return;
  const ui::Point position = positionForNewWidget(*widget);
  const double width = pavkit::view::width(*view());
  double widgetWidth = 0;
  switch (widget->widgetWidth()) {
    case 1: widgetWidth = width; break;
    case 2: widgetWidth = width * 0.5; break;
    case 4: widgetWidth = width * 0.25; break;
    default: break;
  }
  ui::Rect frame;
  if (widgetWidth > 0) frame = {position.x * width, position.y, widgetWidth, static_cast<double>(widget->widgetHeight())};
  widget->setFrame(frame);
  if (contentScrollable_ && scrollView_) {
    scrollView_->addSubview(widget);
    scrollView_->setContentSize({scrollView_->frame().size.width, frame.origin.y + frame.size.height});
  } else {
    view()->addSubview(widget);
  }
  auto widgets = widgets_;
  widgets.push_back(widget);
  widgets_ = std::move(widgets);
  widget->setStructure();
}

}  // namespace lumidor
