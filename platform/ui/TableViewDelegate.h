/*
 * Defines the questions and notices a table sends to its delegate. None of the methods is pure, so
 * a subclass overrides just the ones it cares about. Notices do nothing by default, and questions
 * answer with a neutral value such as nullopt, nullptr, true or the same row.
 */
#pragma once
#include <memory>
#include <optional>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollViewDelegate.h"

namespace platform::ui {

// Forward declarations are enough while these types appear only as references and shared pointers.
// A default body that used their members would need the full headers.
class TableView;
class TableViewCell;
class View;
// The underlying type must match the full definition in TableViewCell.h. It lets the enum be
// returned by value here, but its enumerators are not visible, so editingStyleForRowAtIndexPath
// has no inline body.
enum class TableViewCellEditingStyle : long;

// What a table tells and asks its delegate, besides the scroll calls. The
// heights answer nullopt to leave the table's own (rowHeight,
// sectionHeaderHeight...); willSelect/willDeselect may redirect to another
// row or refuse with nullopt.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  // An answer of 0 is a height in its own right and differs from nullopt, which gives no height at
  // all.
  virtual std::optional<double> heightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    return std::nullopt;
  }
  virtual std::optional<double> heightForHeaderInSection(TableView& tableView, long section) { return std::nullopt; }
  virtual std::optional<double> heightForFooterInSection(TableView& tableView, long section) { return std::nullopt; }
  // Kept for the platform's sake: heights here are always exact.
  virtual std::optional<double> estimatedHeightForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    return std::nullopt;
  }
  // nullptr means the delegate offers no view of its own for the section.
  virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tableView, long section) { return nullptr; }
  virtual std::shared_ptr<View> viewForFooterInSection(TableView& tableView, long section) { return nullptr; }

  // The cell arrives as a shared pointer by const reference; an override that needs it after the
  // call must copy the pointer.
  virtual void willDisplayCell(TableView& tableView, const std::shared_ptr<TableViewCell>& cell,
                               const IndexPath& indexPath) {}
  virtual void didEndDisplayingCell(TableView& tableView, const std::shared_ptr<TableViewCell>& cell,
                                    const IndexPath& indexPath) {}
  virtual void willDisplayHeaderView(TableView& tableView, const std::shared_ptr<View>& view, long section) {}
  virtual void willDisplayFooterView(TableView& tableView, const std::shared_ptr<View>& view, long section) {}

  virtual bool shouldHighlightRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) { return true; }
  virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // Handing back the path it was asked about accepts the selection unchanged.
    return indexPath;
  }
  virtual void didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
  virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    return indexPath;
  }
  virtual void didDeselectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {}
  virtual void accessoryButtonTappedForRowWithIndexPath(TableView& tableView, const IndexPath& indexPath) {}

  // Delete, as on the platform.
  virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath);
  // The default agrees with the cell's own shouldIndentWhileEditing, which also starts as true.
  virtual bool shouldIndentWhileEditingRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    return true;
  }
};

}  // namespace platform::ui
