/*
 * Sizes, places and selects the buttons of a scrolling title bar, holding no state of its own.
 * Widths from the measuring step feed the placement step, which returns left edges in input order.
 * Selection finds the buttons again among the bar's subviews and matches them by their own index.
 */
#include "livetv/KLCategoryTitleBar.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMetrics.h"
#include "shell/KLCategoryMenuScrollView.h"

namespace lumidor {

namespace ui = platform::ui;

double KLCategoryTitleBar::buttonWidth(const std::string& text, const ui::Font& font, double barHeight) {
  const ui::Rect box = ui::TextMetrics::boundingRectWithSize(text, {200, barHeight}, font);
  return std::min(200.0, std::ceil(box.size.width)) + 40;
}

// With widths 100 and 80, bar 300 and inset 10, left to right gives x 10 and 110 and content 190;
// right to left gives content 310 and x 210 and 130.
KLCategoryTitleBar::Placement KLCategoryTitleBar::place(const std::vector<double>& widths, double barWidth,
                                                        double leadingInset, bool rightToLeft) {
  Placement placement;
  double total = 0;
  for (double w : widths) total += w;
  if (!rightToLeft) {
    double p = leadingInset;
    for (double w : widths) {
      placement.x.push_back(p);
      p += w;
    }
    placement.contentWidth = p;
    return placement;
  }
  placement.contentWidth = std::max(barWidth + leadingInset, total);
  double p = placement.contentWidth;
  for (double w : widths) {
    p -= w;
    placement.x.push_back(p);
  }
  return placement;
}

std::vector<std::shared_ptr<KLCategoryMenuButton>> KLCategoryTitleBar::buttons(const ui::ScrollView& bar) {
  std::vector<std::shared_ptr<KLCategoryMenuButton>> found;
  for (const auto& view : bar.subviews()) {
    if (auto button = std::dynamic_pointer_cast<KLCategoryMenuButton>(view)) found.push_back(button);
  }
  return found;
}

void KLCategoryTitleBar::selectIndex(ui::ScrollView& bar, long index, double viewWidth, bool animated) {
  for (const auto& button : buttons(bar)) {
    if (button->index() != index) {
      button->setSelected(false);
      continue;
    }
    button->setSelected(true);
    const ui::Rect frame = button->frame();
    // Centres the button: at x 200, width 100, in a view of 320, the scroll starts at 90.
    float x = static_cast<float>(frame.origin.x) -
              (static_cast<float>(viewWidth) - static_cast<float>(frame.size.width)) / 2.0f;
    if (x < 0) x = 0;
    bar.scrollRectToVisible({x, 0, viewWidth, frame.size.height}, animated);
  }
}

}  // namespace lumidor
