/*
 * Supplies a table as the controller's view, either from a nib or newly made to fill the main
 * screen. Both ways of loading pass through setTableView, which connects the controller as data
 * source and delegate before installing the view. The first appearance then reads the data, and
 * later ones only clear the selection if asked to.
 */
#include "platform/ui/TableViewController.h"

#include "platform/ui/Screen.h"

namespace platform::ui {

TableViewController::TableViewController(TableViewStyle style) : style_(style) {}

void TableViewController::loadView() {
  // A nib of the subclass may bring its own table.
  std::string name = nibName() ? *nibName() : className();
  if (nibName() || NibRegistry::hasNib(name)) {
    ViewController::loadView();
    // A nib whose root view is not a table keeps that view, and tableView() then answers nullptr.
    if (auto table = std::dynamic_pointer_cast<TableView>(viewIfLoaded())) setTableView(table);
    return;
  }
  setTableView(std::make_shared<TableView>(Screen::mainScreen().bounds(), style_));
}

std::shared_ptr<TableView> TableViewController::tableView() {
  return std::dynamic_pointer_cast<TableView>(view());
}

void TableViewController::setTableView(const std::shared_ptr<TableView>& tableView) {
  if (!tableView) return;
  // The controller must already be owned by a shared_ptr, so this cannot be called from a
  // constructor.
  auto self = std::static_pointer_cast<TableViewController>(shared_from_this());
  // Passed weakly, because the controller owns the table as its view and a strong link back would
  // form a cycle.
  tableView->setDataSource(std::weak_ptr<TableViewDataSource>(self));
  tableView->setDelegate(std::weak_ptr<ScrollViewDelegate>(std::static_pointer_cast<TableViewDelegate>(self)));
  setView(tableView);
}

void TableViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  auto table = std::dynamic_pointer_cast<TableView>(viewIfLoaded());
  if (!table) return;
  if (!loadedData_) {
    loadedData_ = true;
    table->reloadData();
  }
  if (clearsSelection_) {
    for (auto& indexPath : table->indexPathsForSelectedRows()) table->deselectRowAtIndexPath(indexPath, animated);
  }
}

}  // namespace platform::ui
