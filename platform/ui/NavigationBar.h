#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace platform::ui {

// The bar at the top of a navigation controller: a stack of navigation
// items (the pages' items), the top one shown with a back button when
// there is an item under it. 44 points high.
class NavigationBar : public View {
 public:
  static constexpr double height = 44;

  using View::View;

  const std::vector<NavigationItemPtr>& items() const { return items_; }
  void setItems(std::vector<NavigationItemPtr> items, bool animated = false) { items_ = std::move(items); }
  NavigationItemPtr topItem() const { return items_.empty() ? nullptr : items_.back(); }
  NavigationItemPtr backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }

  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent) { translucent_ = translucent; }
  const std::optional<Color>& barTintColor() const { return barTintColor_; }
  void setBarTintColor(std::optional<Color> color) { barTintColor_ = color; }

 protected:
  // The top item's title and "back" when there is a page to go back to.
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  std::vector<NavigationItemPtr> items_;
  bool translucent_ = true;
  std::optional<Color> barTintColor_;
};

}  // namespace platform::ui
