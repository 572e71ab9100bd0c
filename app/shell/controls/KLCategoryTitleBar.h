#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class CollectionView;
class Font;
class ScrollView;
}  // namespace platform::ui

namespace lumidor {

class KLCategoryMenuButton;

// The bar of category titles of the channels, What's On and subscriptions
// screens: the title buttons' widths, where they go, and which one is
// selected; and the bar over a pager of one page per title.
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

  // Fills the bar with one button per title (measured upper-cased in the
  // theme's bar font), placed for the layout direction, each calling
  // `tapped` (held by `owner` weakly, as the buttons' target); selects the
  // first.
  static void fill(platform::ui::ScrollView& bar, const std::vector<std::string>& titles, double viewWidth,
                   std::weak_ptr<void> owner, std::function<void(KLCategoryMenuButton&)> tapped);
  // A tapped title: selects it and moves the pager to its page (at once in
  // right-to-left, where the pages run the other way).
  static void showPage(platform::ui::ScrollView& bar, platform::ui::CollectionView* pager, long index, double viewWidth);
};

}  // namespace lumidor
