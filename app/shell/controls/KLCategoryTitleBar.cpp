/*
 * Builds and drives a scrolling bar of title buttons without keeping state of its own: the
 * selection lives in the buttons, which are found again among the bar's subviews when needed. A
 * screen calls fill to measure, place and add the buttons, and showPage later to move the
 * selection and the pager together. A button's index is its title's position and also the pager's
 * page number, so titles and pages must share one order.
 */
#include "shell/controls/KLCategoryTitleBar.h"

#include <algorithm>
#include <cmath>

#include "core/KLThemeManager.h"
#include "pavkit/NSString+Pavkit.h"
#include "pavkit/Pavkit.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ScrollView.h"
#include "shell/controls/KLCategoryMenuScrollView.h"

namespace lumidor {

namespace ui = platform::ui;

double KLCategoryTitleBar::buttonWidth(const std::string& text, const ui::Font& font, double barHeight) {
  // Text measured 80 wide gives a button of 120, and text at the limit of 200 gives 240.
  return std::min(200.0, pavkit::string::textSizeWithFont(text, &font, {200, barHeight}).width) + 40;
}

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
  // Widths 100 and 60 with no inset in a bar of 320 give content 320 wide and buttons at 220 and
  // 160. In a bar of 120 the content grows to 160 and they go to 60 and 0.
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
    // The rectangle is as wide as the view and centred on the button: a button at 300, 100 wide,
    // in a view of 320 gives 300 - 110 = 190.
    float x = static_cast<float>(frame.origin.x) -
              (static_cast<float>(viewWidth) - static_cast<float>(frame.size.width)) / 2.0f;
    if (x < 0) x = 0;
    bar.scrollRectToVisible({x, 0, viewWidth, frame.size.height}, animated);
  }
}

void KLCategoryTitleBar::fill(ui::ScrollView& bar, const std::vector<std::string>& titles, double viewWidth,
                              std::weak_ptr<void> owner, std::function<void(KLCategoryMenuButton&)> tapped) {
  auto font = KLThemeManager::sharedInstance().fontWithFontSize(1, 1);
  const double height = bar.frame().size.height;
  std::vector<double> widths;
  for (const auto& title : titles) {
    widths.push_back(font ? buttonWidth(platform::foundation::uppercase(title), *font, height) : 40);
  }
  const auto placement = place(widths, bar.frame().size.width, 0, pavkit::Pavkit::isRTL());
  for (std::size_t i = 0; i < titles.size(); ++i) {
    auto button = KLCategoryMenuButton::initWithFrame({placement.x[i], 0, widths[i], height}, titles[i], false);
    button->setIndex(static_cast<long>(i));
    button->addTarget(owner, tapped);
    bar.addSubview(button);
  }
  bar.setContentSize({placement.contentWidth, height});
  selectIndex(bar, 0, viewWidth, false);
}

void KLCategoryTitleBar::showPage(ui::ScrollView& bar, ui::CollectionView* pager, long index, double viewWidth) {
  for (const auto& button : buttons(bar)) button->setSelected(false);
  selectIndex(bar, index, viewWidth, true);
  if (!pager) return;
  const double x = std::trunc(pager->frame().size.width * static_cast<double>(index));
  pager->setContentOffset({x, 0}, !pavkit::Pavkit::isRTL());
}

}  // namespace lumidor
