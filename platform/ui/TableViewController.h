#pragma once
#include <memory>

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

// A controller whose view is a table view, with itself as the table's data
// source and delegate (the app's subclasses answer the rows). The table is
// read the first time it is about to appear; selected rows are cleared
// each time it is about to appear unless clearsSelectionOnViewWillAppear is
// off. Main thread only.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  // initWithStyle.
  explicit TableViewController(TableViewStyle style = TableViewStyle::plain);

  // The view, as a table view.
  std::shared_ptr<TableView> tableView();
  // Replaces the table (and the view); it gets this controller as data source and delegate.
  void setTableView(const std::shared_ptr<TableView>& tableView);
  TableViewStyle style() const { return style_; }

  bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
  void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelection_ = clears; }

  // An empty table unless a subclass answers.
  long numberOfRowsInSection(TableView& tableView, long section) override { return 0; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) override {
    return nullptr;
  }

  void loadView() override;
  void viewWillAppear(bool animated) override;

 private:
  TableViewStyle style_;
  bool clearsSelection_ = true;
  bool loadedData_ = false;
};

}  // namespace platform::ui
