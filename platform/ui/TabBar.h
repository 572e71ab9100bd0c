#pragma once
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/TabBarItem.h"
#include "platform/ui/View.h"

namespace platform::ui {

class TabBar;

class TabBarDelegate {
 public:
  virtual ~TabBarDelegate() = default;
  virtual void didSelectItem(TabBar& tabBar, const TabBarItemPtr& item) {}
};

// The bar of tabs at the bottom of a tab bar controller: its items and the
// selected one. 49 points high, plus the bottom safe area on a phone with a
// home indicator. tapItemAtIndex plays a user's tap.
class TabBar : public View {
 public:
  static constexpr double height = 49;

  using View::View;

  const std::vector<TabBarItemPtr>& items() const { return items_; }
  void setItems(std::vector<TabBarItemPtr> items, bool animated = false);
  TabBarItemPtr selectedItem() const { return selectedItem_; }
  void setSelectedItem(TabBarItemPtr item) { selectedItem_ = std::move(item); }

  std::shared_ptr<TabBarDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<TabBarDelegate>& delegate) { delegate_ = delegate; }

  const std::optional<Color>& barTintColor() const { return barTintColor_; }
  void setBarTintColor(std::optional<Color> color) { barTintColor_ = color; }
  const std::optional<Color>& unselectedItemTintColor() const { return unselectedTint_; }
  void setUnselectedItemTintColor(std::optional<Color> color) { unselectedTint_ = color; }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool translucent) { translucent_ = translucent; }

  // A user's tap on an item: ignored for a disabled item or an index out of
  // range; otherwise the delegate hears it. Answers whether it did.
  bool tapItemAtIndex(long index);

 protected:
  // The items' titles, the selected one marked with '*'.
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  std::vector<TabBarItemPtr> items_;
  TabBarItemPtr selectedItem_;
  std::weak_ptr<TabBarDelegate> delegate_;
  std::optional<Color> barTintColor_;
  std::optional<Color> unselectedTint_;
  bool translucent_ = true;
};

}  // namespace platform::ui
