#pragma once
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "shell/KLBaseViewController.h"

namespace platform::ui {
class ScrollView;
class TransitionCoordinator;
}

namespace lumidor {

class KLWidget;

// The base of the main screens shown in the shell's content area: the base
// screen's background and, for screens made of widgets, a canvas on which
// widgets are placed one after another in rows, each taking a whole, a half
// or a quarter of the screen's width.
//
// A row is closed as soon as the next widget would not fit after it, and
// takes the height of the widget that closed it. Widgets are only added,
// top to bottom; the scroll view's content ends at the last one's bottom.
class KLContentWidgetLayoutViewController : public KLBaseViewController {
 public:
  KLContentWidgetLayoutViewController();

  // YES gives the canvas a vertical scroll view; set before the view loads.
  bool contentScrollable() const { return contentScrollable_; }
  void setContentScrollable(bool scrollable) { contentScrollable_ = scrollable; }
  const std::vector<std::shared_ptr<KLWidget>>& widgets() const { return widgets_; }
  const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }

  void viewDidLoad() override;
  void didReceiveMemoryWarning() override;
  // A new window size: once the view has it, the widgets are placed again by
  // their shares of the new width and lay themselves out again.
  void viewWillTransitionToSize(platform::ui::Size size, platform::ui::TransitionCoordinator& coordinator) override;

  // Places the widget beside or below the earlier ones, adds it to the
  // canvas and to `widgets`, and has it build itself (setStructure).
  void addWidgetToCanvas(const std::shared_ptr<KLWidget>& widget);
  // x as a share of the width (0 to below 1), y in points.
  platform::ui::Point positionForNewWidget(const KLWidget& widget) const;

 private:
  // Where the widget stands after those placed before it, at the view's width.
  platform::ui::Rect frameForWidget(const KLWidget& widget, const std::vector<std::shared_ptr<KLWidget>>& before) const;
  void layoutWidgetsAgain();

  bool contentScrollable_ = false;
  std::vector<std::shared_ptr<KLWidget>> widgets_;
  std::shared_ptr<platform::ui::ScrollView> scrollView_;
};

}  // namespace lumidor
