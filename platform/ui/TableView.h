#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ListUpdates.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {

class TableViewCell;
class TableViewHeaderFooterView;
class TableViewDataSource;
class TableViewDelegate;
enum class TableViewCellEditingStyle : long;

enum class TableViewStyle : long { plain = 0, grouped = 1 };
enum class TableViewScrollPosition : long { none = 0, top = 1, middle = 2, bottom = 3 };
enum class TableViewRowAnimation : long {
  fade = 0,
  right = 1,
  left = 2,
  top = 3,
  bottom = 4,
  none = 5,
  middle = 6,
  automatic = 100,
};
enum class TableViewCellSeparatorStyle : long { none = 0, singleLine = 1, singleLineEtched = 2 };

// The platform's table: sections of rows placed one under the other by
// their heights, with real cell reuse. Only the rows inside the bounds have
// cells; a cell that leaves them goes to the reuse queue of its identifier
// (prepareForReuse when handed out again) and a row that enters is asked of
// the data source. The data is read on first need and again on reloadData
// and the row and section updates; cells follow the offset at once.
//
// The delegate is the scroll view's delegate seen as a TableViewDelegate.
// A tap on a row (touches through the window) selects it with the
// delegate's calls; a tap on a detail accessory reports the accessory.
// Plain-style section headers scroll with their rows (none of our screens
// needs them pinned to the top).
class TableView : public ScrollView {
 public:
  using CellFactory = std::function<std::shared_ptr<TableViewCell>()>;
  using HeaderFooterFactory = std::function<std::shared_ptr<TableViewHeaderFooterView>()>;
  // Heights that follow the content: the platform's defaults are used.
  static constexpr double automaticDimension = -1;

  TableView();
  explicit TableView(Rect frame, TableViewStyle style = TableViewStyle::plain);
  ~TableView() override;

  TableViewStyle style() const { return style_; }
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
  std::shared_ptr<TableViewDelegate> tableDelegate() const;

  // Heights.
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height);
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double height);
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double height);
  double estimatedRowHeight() const { return estimatedRowHeight_; }
  void setEstimatedRowHeight(double height) { estimatedRowHeight_ = height; }
  double estimatedSectionHeaderHeight() const { return estimatedSectionHeaderHeight_; }
  void setEstimatedSectionHeaderHeight(double height) { estimatedSectionHeaderHeight_ = height; }
  double estimatedSectionFooterHeight() const { return estimatedSectionFooterHeight_; }
  void setEstimatedSectionFooterHeight(double height) { estimatedSectionFooterHeight_ = height; }

  // Decoration.
  const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(std::shared_ptr<View> view);
  const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> view);
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle style) {
    if (separatorStyle_ == style) return;
    separatorStyle_ = style;
    separatorsChanged();
  }
  const std::optional<Color>& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(std::optional<Color> color) {
    if (separatorColor_ == color) return;
    separatorColor_ = color;
    separatorsChanged();
  }
  EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(EdgeInsets inset) { separatorInset_ = inset; }

  // Selection and editing.
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool allows);
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows);
  bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
  void setAllowsSelectionDuringEditing(bool allows) { allowsSelectionDuringEditing_ = allows; }
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated = false);

  // Reuse.
  void registerClassForCellReuseIdentifier(CellFactory factory, const std::string& identifier);
  template <class Cell>
  void registerClassForCellReuseIdentifier(const std::string& identifier) {
    registerClassForCellReuseIdentifier([] { return std::make_shared<Cell>(); }, identifier);
  }
  // A nib is a factory too (the nib registry hands one over).
  void registerNibForCellReuseIdentifier(CellFactory factory, const std::string& identifier);
  // A free cell of that identifier (prepareForReuse called), a new one from
  // its registration, or nullptr.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // As above, sized for the row; without a registration this raises
  // platform::base::Exception, as the platform does.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                   const IndexPath& indexPath);
  void registerClassForHeaderFooterViewReuseIdentifier(HeaderFooterFactory factory, const std::string& identifier);
  std::shared_ptr<TableViewHeaderFooterView> dequeueReusableHeaderFooterViewWithIdentifier(
      const std::string& identifier);

  // Reloading. The animations are recorded only (lastRowAnimation).
  void reloadData();
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
  void reloadSections(const std::set<long>& sections, TableViewRowAnimation animation);
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
  void insertSections(const std::set<long>& sections, TableViewRowAnimation animation);
  void deleteSections(const std::set<long>& sections, TableViewRowAnimation animation);
  // Updates between these apply together at the outermost endUpdates;
  // heights are asked again even with no update (how screens resize rows).
  void beginUpdates();
  void endUpdates();
  std::optional<TableViewRowAnimation> lastRowAnimation() const { return lastRowAnimation_; }

  // Selection by code: no delegate calls, as on the platform. A nullopt
  // index path clears the selection; rows outside the data are ignored.
  void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                            TableViewScrollPosition scrollPosition);
  void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
  std::optional<IndexPath> indexPathForSelectedRow() const;
  std::vector<IndexPath> indexPathsForSelectedRows() const;
  void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition scrollPosition, bool animated);

  // Geometry and queries (content coordinates). Out-of-range rows answer an
  // empty rectangle.
  long numberOfSections();
  long numberOfRowsInSection(long section);
  Rect rectForRowAtIndexPath(const IndexPath& indexPath);
  Rect rectForSection(long section);
  Rect rectForHeaderInSection(long section);
  Rect rectForFooterInSection(long section);
  std::optional<IndexPath> indexPathForRowAtPoint(Point point);
  std::vector<IndexPath> indexPathsForRowsInRect(Rect rect);
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
  std::optional<IndexPath> indexPathForCell(const std::shared_ptr<TableViewCell>& cell) {
    return indexPathForCell(cell.get());
  }
  // Visible rows only.
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
  std::vector<std::shared_ptr<TableViewCell>> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleRows();
  std::shared_ptr<View> headerViewForSection(long section);
  std::shared_ptr<View> footerViewForSection(long section);

  void layoutSubviews() override;

 protected:
  void contentTouchBegan(Point point) override;
  void contentTouchCancelled() override;
  void contentTapped(Point point) override;
  void boundsDidChange(Rect oldBounds) override;
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  // Each cell draws its own separator from the table's style and colour.
  void separatorsChanged();
  struct Section {
    double top = 0;
    double headerHeight = 0;
    double footerHeight = 0;
    std::vector<double> rowTops;  // absolute
    std::vector<double> rowHeights;
    double bottom = 0;
    std::optional<std::string> headerTitle;
    std::optional<std::string> footerTitle;
  };
  void ensureData();
  // Asks the data source for counts, titles and heights, and places them.
  void loadData();
  double supplementaryHeight(long section, bool header, const std::optional<std::string>& title);
  void placeSections();
  bool validIndexPath(const IndexPath& indexPath) const;
  void tile();
  void recycleCell(const IndexPath& indexPath, const std::shared_ptr<TableViewCell>& cell);
  void recycleSupplementary(const std::shared_ptr<View>& view);
  void recycleAll();
  std::shared_ptr<View> makeSupplementary(long section, bool header);
  void placeDecoration();
  void addUpdate(const std::function<void(ListUpdates&)>& change, TableViewRowAnimation animation);
  void applyUpdates();
  void userSelect(const IndexPath& indexPath);
  void userDeselect(const IndexPath& indexPath);
  void setCellSelected(const IndexPath& indexPath, bool selected, bool animated);
  void unhighlight();

  TableViewStyle style_ = TableViewStyle::plain;
  std::weak_ptr<TableViewDataSource> dataSource_;
  double rowHeight_ = 44;
  double sectionHeaderHeight_ = automaticDimension;
  double sectionFooterHeight_ = automaticDimension;
  double estimatedRowHeight_ = 0;
  double estimatedSectionHeaderHeight_ = 0;
  double estimatedSectionFooterHeight_ = 0;
  std::shared_ptr<View> tableHeaderView_;
  std::shared_ptr<View> tableFooterView_;
  std::shared_ptr<View> backgroundView_;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::singleLine;
  std::optional<Color> separatorColor_;
  EdgeInsets separatorInset_{0, 15, 0, 0};
  bool allowsSelection_ = true;
  bool allowsMultipleSelection_ = false;
  bool allowsSelectionDuringEditing_ = false;
  bool editing_ = false;

  std::unordered_map<std::string, CellFactory> cellFactories_;
  std::unordered_map<std::string, HeaderFooterFactory> headerFooterFactories_;
  std::unordered_map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reusableCells_;
  std::unordered_map<std::string, std::vector<std::shared_ptr<TableViewHeaderFooterView>>> reusableHeaderFooters_;

  bool dataLoaded_ = false;
  bool tiling_ = false;
  std::vector<Section> sections_;
  // Header views probed for their height, shown when their section shows.
  std::map<long, std::shared_ptr<View>> probedHeaders_;
  std::map<long, std::shared_ptr<View>> probedFooters_;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visibleCells_;
  std::map<long, std::shared_ptr<View>> visibleHeaders_;
  std::map<long, std::shared_ptr<View>> visibleFooters_;
  std::set<IndexPath> selected_;
  std::optional<IndexPath> highlighted_;
  int updateDepth_ = 0;
  ListUpdates pending_;
  std::optional<TableViewRowAnimation> lastRowAnimation_;
};
using TableViewPtr = std::shared_ptr<TableView>;

}  // namespace platform::ui
