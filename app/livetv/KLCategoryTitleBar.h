#pragma once
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Font;
class ScrollView;
}  // namespace platform::ui

namespace lumidor {

class KLCategoryMenuButton;

// The bar of category titles of the channels and What's On screens: the
// title buttons' widths, where they go, and which one is selected.
class KLCategoryTitleBar {
 public:
  // A title's button width: its text measured with the font in a field of
  // 200 by the bar's height (wrapped, whole points, at most 200), plus 40.
  static double buttonWidth(const std::string& text, const platform::ui::Font& font, double barHeight);
  // The left edge of each button, laid from the left, or in right-to-left
  // from the right end of content at least as wide as the bar (so titles
  // wider than the bar can all be scrolled to); and that content width.
  struct Placement {
    std::vector<double> x;
    double contentWidth = 0;
  };
  static Placement place(const std::vector<double>& widths, double barWidth, double leadingInset, bool rightToLeft);
  // The category buttons of the bar, in subview order.
  static std::vector<std::shared_ptr<KLCategoryMenuButton>> buttons(const platform::ui::ScrollView& bar);
  // Selects the button of that index, deselects the others, and scrolls the
  // bar so that the selected one comes to the middle of the view where the
  // bar allows.
  static void selectIndex(platform::ui::ScrollView& bar, long index, double viewWidth, bool animated);
};

}  // namespace lumidor
