#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/Any.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/View.h"

namespace platform::ui {
class Button;
class Font;
class Label;
class ScrollView;
class TableView;
}  // namespace platform::ui

namespace lumidor {

class KLMovieCategory;
class KLSeriesRecordings;
class KLUserChannelCategory;

// An entry of the category drop-down: a film category, a channel category,
// a series of recordings, or something of no kind it knows (monostate),
// which shows no text and has no id.
using KLDropdownEntry = std::variant<std::monostate, std::shared_ptr<KLMovieCategory>,
                                     std::shared_ptr<KLUserChannelCategory>, std::shared_ptr<KLSeriesRecordings>>;

// What the drop-down reads of an entry, by its kind.
struct KLDropdownEntries {
  // A film category's title, a channel category's name, a series' title;
  // nothing for an entry of another kind.
  static std::optional<std::string> text(const KLDropdownEntry& entry);
  // The id matched and reported: a film or channel category's id; a series
  // counts as 1; nothing for another kind.
  static std::optional<platform::base::Any> matchId(const KLDropdownEntry& entry);
  // The id of the level above, from each kind's own parent field (a film
  // category's parentCategoryId, a channel category's parentId); nothing
  // for a series or another kind.
  static std::optional<platform::base::Any> parentId(const KLDropdownEntry& entry);
};

class KLCategorySelectionDropdownDelegate {
 public:
  using ParentDataCompletion = std::function<void(std::vector<KLDropdownEntry> parentData)>;
  virtual ~KLCategorySelectionDropdownDelegate() = default;
  virtual void didSelectCategoryFromDropdown(const KLDropdownEntry& entry) = 0;
  // Whether fetchParentData is answered (an optional operation).
  virtual bool answersFetchParentData() const { return false; }
  // The level above the parent list's first entry; the completion takes it
  // (on the main thread).
  virtual void fetchParentData(const platform::base::Any& parentCategoryId, ParentDataCompletion success) {}
};

// The row of the category drop-down: the entry's text as it is.
class KLCategorySelectionDropdownTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLCategorySelectionDropdownTableViewCell";
  KLCategorySelectionDropdownTableViewCell();
  std::shared_ptr<platform::ui::Label> mainLabel;
  void layoutSubviews() override;
};

// A list of categories unfolding under a screen's category button: the
// current level on the right page of a two-page pager, the parent level on
// the left page (reached by scrolling when there is one). With a selector
// height above 0 it carries its own selector button (an icon, or a title
// with an indicator) that folds and unfolds it; without, its owner drives
// it and it is hidden while folded. Main thread only.
class KLCategorySelectionDropdown : public platform::ui::View,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate {
 public:
  using Entries = std::vector<KLDropdownEntry>;
  using Completion = std::function<void()>;

  KLCategorySelectionDropdown(platform::ui::Rect frame, bool withIcon);
  static std::shared_ptr<KLCategorySelectionDropdown> initWithFrame(
      platform::ui::Rect frame, double selectorHeight, bool withIcon,
      std::weak_ptr<KLCategorySelectionDropdownDelegate> delegate);

  platform::ui::Rect originalFrame() const { return originalFrame_; }
  const Entries& tableData() const { return tableData_; }
  const Entries& tableParentData() const { return tableParentData_; }
  const std::shared_ptr<platform::ui::Button>& dropdownButton() const { return dropdownButton_; }
  bool withIcon() const { return withIcon_; }
  const platform::base::Any& currentCategoryId() const { return currentCategoryId_; }
  void setCurrentCategoryId(platform::base::Any id) { currentCategoryId_ = std::move(id); }
  std::shared_ptr<KLCategorySelectionDropdownDelegate> delegate() const { return delegate_.lock(); }
  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::ui::TableView>& parentTableView() const { return parentTableView_; }
  const std::shared_ptr<platform::ui::ScrollView>& contentScrollView() const { return contentScrollView_; }

  void updateWithData(Entries data, const platform::base::Any& selectedCategoryId, std::optional<Entries> parentData);
  void setSelectedCategoryById(const platform::base::Any& categoryId);
  void setDropdownSelectorTitle(const std::string& title);
  void showAnimated(Completion completion);
  void hideAnimated(Completion completion);
  void toggle();
  void toggleDropdownIndicator(bool open);
  bool isDropdownHidden() const;

  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                                const platform::ui::IndexPath& indexPath) override;
  void willDisplayCell(platform::ui::TableView& tableView, const std::shared_ptr<platform::ui::TableViewCell>& cell,
                       const platform::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

 private:
  const Entries& entriesOf(const platform::ui::TableView& tableView) const;
  void styleTable(platform::ui::TableView& table);
  void selectRowMatching(const platform::base::Any& id);
  double selectorHeight() const;
  void setFolded(bool folded);

  platform::ui::Rect originalFrame_;
  Entries tableData_;
  Entries tableParentData_;
  std::shared_ptr<platform::ui::Button> dropdownButton_;
  bool withIcon_;
  platform::base::Any currentCategoryId_;
  std::weak_ptr<KLCategorySelectionDropdownDelegate> delegate_;
  std::shared_ptr<platform::ui::Font> titleFont_;
  std::shared_ptr<platform::ui::TableView> tableView_;
  std::shared_ptr<platform::ui::TableView> parentTableView_;
  std::shared_ptr<platform::ui::ScrollView> contentScrollView_;
  // Set while the delegate fetches the level above, so resting on the
  // parent page asks once, not on every scroll step.
  bool fetchingParent_ = false;
};

}  // namespace lumidor
