/*
 * Passes view loading and memory warnings on to the platform's view controller and adds nothing.
 */
#include "shell/KLContentWidgetLayoutViewController.h"

namespace lumidor {

void KLContentWidgetLayoutViewController::viewDidLoad() { ViewController::viewDidLoad(); }

void KLContentWidgetLayoutViewController::didReceiveMemoryWarning() { ViewController::didReceiveMemoryWarning(); }

}  // namespace lumidor
