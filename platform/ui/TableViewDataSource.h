#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/IndexPath.h"

namespace platform::ui {

class TableView;
class TableViewCell;

// What a table asks of its data. The rows and the cells are required; the
// rest answer as the platform does when a data source leaves them out.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;

  virtual long numberOfSectionsInTableView(TableView& tableView) { return 1; }
  virtual long numberOfRowsInSection(TableView& tableView, long section) = 0;
  // A nullptr answer shows an empty cell (the platform would raise).
  virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) = 0;
  virtual std::optional<std::string> titleForHeaderInSection(TableView& tableView, long section) {
    return std::nullopt;
  }
  virtual std::optional<std::string> titleForFooterInSection(TableView& tableView, long section) {
    return std::nullopt;
  }
  virtual bool canEditRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return true; }
  // Rows move only where the data source says so and takes the move.
  virtual bool canMoveRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return false; }
  virtual void moveRowAtIndexPath(TableView& tableView, const IndexPath& from, const IndexPath& to) {}
};

}  // namespace platform::ui
