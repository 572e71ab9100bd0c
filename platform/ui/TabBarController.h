#pragma once
#include <climits>
#include <memory>
#include <vector>

#include "platform/ui/TabBar.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class TabBarController;

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  // Asked before a tap selects a tab (not for a selection in code).
  virtual bool shouldSelectViewController(TabBarController& tabBarController,
                                          const std::shared_ptr<ViewController>& viewController) {
    return true;
  }
  // After a tap selected a tab (also when it was selected already).
  virtual void didSelectViewController(TabBarController& tabBarController,
                                       const std::shared_ptr<ViewController>& viewController) {}
};

// Tabs of pages (the controller's children), the selected one shown above a
// tab bar. While the controller is visible, switching gives the old page
// will/did disappear and the new one will/did appear (see ViewController for
// the order). A tap on the selected tab of a navigation controller pops it
// to its root, as the platform does. The "More" page is not modelled.
// Main thread only.
class TabBarController : public ViewController, public TabBarDelegate {
 public:
  static constexpr long NotFound = LONG_MAX;

  TabBarController();

  std::vector<std::shared_ptr<ViewController>> viewControllers() const { return childViewControllers(); }
  // Keeps the selected index when it is still in range, else selects the first.
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);

  // NotFound when there are no pages.
  long selectedIndex() const;
  // An index out of range is ignored.
  void setSelectedIndex(long index);
  std::shared_ptr<ViewController> selectedViewController() const;
  void setSelectedViewController(const std::shared_ptr<ViewController>& controller);

  std::shared_ptr<TabBar> tabBar();

  std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<TabBarControllerDelegate>& delegate) { delegate_ = delegate; }

  void loadView() override;
  void viewDidLayoutSubviews() override;

  // The tab bar's tap (TabBarDelegate): the delegate's shouldSelect, the
  // switch, then its didSelect.
  void didSelectItem(TabBar& tabBar, const TabBarItemPtr& item) override;

 private:
  void select(long index);
  void layoutPage();
  void updateBar();

  std::shared_ptr<TabBar> bar_;
  long selected_ = NotFound;
  std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace platform::ui
