#pragma once
#include "platform/ui/ViewController.h"

namespace lumidor {

// The base of the main screens shown in the shell's content area. So far
// only what its subclasses rely on: they call viewDidLoad and
// didReceiveMemoryWarning first and then add their own views to this
// screen's view. The widget canvas comes with the shell.
class KLContentWidgetLayoutViewController : public platform::ui::ViewController {
 public:
  KLContentWidgetLayoutViewController() = default;

  void viewDidLoad() override;
  void didReceiveMemoryWarning() override;
};

}  // namespace lumidor
