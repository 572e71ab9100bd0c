#pragma once
#include <memory>

#include "shell/home/KLContentWidgetLayoutViewController.h"

namespace lumidor {

class DebugTableViewController;

// The debug screen: a main screen hosting the debug table, which lists,
// shares and deletes the app's log files. Only the table screen's table view
// is put into this screen's view; the table screen is owned here but is not
// a child screen.
class KOLDebugViewController : public KLContentWidgetLayoutViewController {
 public:
  KOLDebugViewController() = default;
  // Makes the screen by its class name, as the menu's Debug item asks.
  static void registerScreen();

  // Height left free above the table: 50 on a tablet, 30 on a phone; set
  // when the view loads.
  long topBarHeight() const { return topBarHeight_; }
  const std::shared_ptr<DebugTableViewController>& debugTableViewController() const { return debugTableViewController_; }

  void viewDidLoad() override;
  void didReceiveMemoryWarning() override;

 private:
  // Makes the table screen from its storyboard and fades its table in
  // below the top bar, one point short of the bottom.
  void addTable();

  long topBarHeight_ = 0;
  std::shared_ptr<DebugTableViewController> debugTableViewController_;
};

}  // namespace lumidor
