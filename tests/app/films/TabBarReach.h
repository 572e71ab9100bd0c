#pragma once
// What a person sees of a bar of tabs: each tab read whole somewhere between
// the bar's two ends. The bar is dragged to each end, as a finger would, and
// the tabs lying wholly inside what shows of it there (the bar within the
// window, less a view that covers it) are noted.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "shell/controls/KLCategoryMenuScrollView.h"

namespace lumidor::testing {

struct TabBarReach {
  // Each tab's title, in the bar's order from left to right.
  std::vector<std::string> tabs;
  // The titles read whole with the bar at its left end, and at its right end.
  std::set<std::string> wholeAtLeft, wholeAtRight;
  // The titles shown in part at either end (a tab cut at an edge).
  std::set<std::string> cutAtLeft, cutAtRight;

  bool readsWhole(const std::string& tab) const { return wholeAtLeft.count(tab) || wholeAtRight.count(tab); }
};

inline std::string tabTitle(const KLCategoryMenuButton& tab) { return tab.textLabel()->text().value_or(""); }

// The bar's tabs as the window shows them with the bar at rest where it is.
inline void noteTabs(const platform::ui::ScrollView& bar, const std::shared_ptr<platform::ui::View>& cover,
                     std::set<std::string>& whole, std::set<std::string>& cut) {
  namespace ui = platform::ui;
  ui::Rect shown = bar.convertRectToView(bar.bounds(), nullptr);
  const double windowWidth = bar.window() ? bar.window()->bounds().size.width : shown.maxX();
  double left = std::max(0.0, shown.minX()), right = std::min(windowWidth, shown.maxX());
  if (cover && !cover->isHidden()) {
    const ui::Rect over = cover->convertRectToView(cover->bounds(), nullptr);
    if (over.minX() > (left + right) / 2) right = std::min(right, over.minX());
    else left = std::max(left, over.maxX());
  }
  for (const auto& view : bar.subviews()) {
    auto tab = std::dynamic_pointer_cast<KLCategoryMenuButton>(view);
    if (!tab) continue;
    const ui::Rect at = tab->convertRectToView(tab->bounds(), nullptr);
    if (at.minX() >= left - 0.5 && at.maxX() <= right + 0.5) whole.insert(tabTitle(*tab));
    else if (at.maxX() > left + 0.5 && at.minX() < right - 0.5) cut.insert(tabTitle(*tab));
  }
}

inline TabBarReach reachOfTabs(platform::ui::UIDriver& driver, const std::shared_ptr<platform::ui::ScrollView>& bar,
                               const std::shared_ptr<platform::ui::View>& cover = nullptr) {
  namespace ui = platform::ui;
  TabBarReach reach;
  std::vector<std::shared_ptr<KLCategoryMenuButton>> tabs;
  for (const auto& view : bar->subviews()) {
    if (auto tab = std::dynamic_pointer_cast<KLCategoryMenuButton>(view)) tabs.push_back(tab);
  }
  std::sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) { return a->frame().minX() < b->frame().minX(); });
  for (const auto& tab : tabs) reach.tabs.push_back(tabTitle(*tab));
  const ui::Point start = bar->contentOffset();
  // A drag well past each end; the bar bounces back to it and comes to rest.
  const double far = bar->contentSize().width + bar->bounds().size.width;
  driver.dragScrollView(bar, {-far, start.y});
  driver.advanceBy(10);
  noteTabs(*bar, cover, reach.wholeAtLeft, reach.cutAtLeft);
  driver.dragScrollView(bar, {far, start.y});
  driver.advanceBy(10);
  noteTabs(*bar, cover, reach.wholeAtRight, reach.cutAtRight);
  return reach;
}

inline std::string describe(const TabBarReach& reach) {
  auto list = [](const std::set<std::string>& titles) {
    std::string text;
    for (const auto& title : titles) text += (text.empty() ? "" : ", ") + title;
    return "{" + text + "}";
  };
  std::string text = "tabs:";
  for (const auto& tab : reach.tabs) text += " " + tab;
  return text + "; whole at the left end " + list(reach.wholeAtLeft) + ", cut " + list(reach.cutAtLeft) +
         "; whole at the right end " + list(reach.wholeAtRight) + ", cut " + list(reach.cutAtRight);
}

}  // namespace lumidor::testing
