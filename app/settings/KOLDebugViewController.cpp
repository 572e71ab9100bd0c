/*
 * Builds the screen once its view loads: it picks the top gap for the device, then instantiates
 * the table screen from its storyboard and fades that screen's table in underneath.
 */
#include "settings/KOLDebugViewController.h"

#include "settings/DebugTableViewController.h"
#include "pavkit/Pavkit.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {
constexpr double kFadeInDuration = 0.2;
}  // namespace

void KOLDebugViewController::registerScreen() {
  KLBaseViewController::registerScreen<KOLDebugViewController>({"KOLDebugViewController"});
}

void KOLDebugViewController::viewDidLoad() {
  KLContentWidgetLayoutViewController::viewDidLoad();
  // Set before addTable, which reads it for the table's frame; otherwise the table would start at
  // 0.
  topBarHeight_ = pavkit::Pavkit::isPad() ? 50 : 30;
  addTable();
}

void KOLDebugViewController::didReceiveMemoryWarning() {
  KLContentWidgetLayoutViewController::didReceiveMemoryWarning();
}

void KOLDebugViewController::addTable() {
  DebugTableViewController::registerStoryboard();
  auto storyboard =
      ui::Storyboard::storyboardWithName(DebugTableViewController::kStoryboardName, &platform::foundation::Bundle::main());
  debugTableViewController_ = std::dynamic_pointer_cast<DebugTableViewController>(
      storyboard->instantiateViewControllerWithIdentifier(DebugTableViewController::kIdentifier));
  // The cast gives null for any other controller type; the screen then stays up without a table.
  if (!debugTableViewController_) return;

  auto root = view();
  auto table = debugTableViewController_->tableView();
  const ui::Rect bounds = root->bounds();
  // With bounds 800 points high on a phone, the table starts at 30 and is 769 high, ending at 799.
  table->setFrame(ui::Rect(0, static_cast<double>(topBarHeight_), bounds.size.width,
                           bounds.size.height - static_cast<double>(topBarHeight_) - 1));
  table->setAlpha(0);
  root->addSubview(table);
  ui::View::animateWithDuration(kFadeInDuration, [table] { table->setAlpha(1); });
}

}  // namespace lumidor
