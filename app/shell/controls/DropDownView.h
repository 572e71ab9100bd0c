#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/View.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

namespace lumidor {

class KLStoreCategory;

// A row of the store sub-category drop-down: the category's title and, for
// a category with sub-categories of its own, an arrow to the next level.
// Selection changes only its background. In right-to-left layout the row
// undoes its pager's mirror and turns its arrow round.
class CategoriesTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "CategoriesTableViewCell";

  CategoriesTableViewCell();
  CategoriesTableViewCell(platform::ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifier);

  const std::shared_ptr<platform::ui::Label>& category() const { return category_; }
  const std::shared_ptr<platform::ui::ImageView>& moreIcon() const { return moreIcon_; }

  void awakeFromNib() override;
  void layoutSubviews() override;
  void setSelected(bool selected, bool animated = false) override;
  void configure(const std::shared_ptr<KLStoreCategory>& category);

 private:
  void buildViews();
  std::shared_ptr<platform::ui::Label> category_;
  std::shared_ptr<platform::ui::ImageView> moreIcon_;
};

// The rows of one page: its store categories, one section.
class CategoriesTableViewDataSource : public platform::ui::TableViewDataSource {
 public:
  std::vector<std::shared_ptr<KLStoreCategory>> categories;

  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
};

// One page of the drop-down: a plain table fed by its data source.
class CategoriesTableViewController : public platform::ui::TableViewController {
 public:
  explicit CategoriesTableViewController(platform::ui::TableViewStyle style = platform::ui::TableViewStyle::plain);

  std::shared_ptr<CategoriesTableViewDataSource> dataSource = std::make_shared<CategoriesTableViewDataSource>();

  void viewDidLoad() override;
};

// The drop-down of store sub-categories the category menu bar opens: a
// horizontal pager of category lists. The first page lists the categories
// it was given; choosing one with sub-categories adds a page of them and
// scrolls to it, choosing a leaf reports it to the choice handler. In
// right-to-left layout the pager is mirrored, so later pages lie to the
// left. Main thread only.
class DropDownView : public platform::ui::View, public platform::ui::TableViewDelegate {
 public:
  using SelectionCallback = std::function<void(const std::shared_ptr<KLStoreCategory>&)>;

  // The fields and the pager, unstyled and not added (the plain creation).
  explicit DropDownView(platform::ui::Rect frame);
  // The drop-down as the menu bar makes it: the pager styled and added.
  static std::shared_ptr<DropDownView> initWithFrame(platform::ui::Rect frame, double selectorHeight, bool withIcon);

  const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }
  const std::vector<std::shared_ptr<CategoriesTableViewController>>& tableControllers() const {
    return tableControllers_;
  }
  std::optional<double> selectorHeight() const { return selectorHeight_; }
  std::optional<bool> withIcon() const { return withIcon_; }

  // The first page, for these categories. A drop-down that already has
  // pages drops them first: its list is replaced, not laid over.
  void setupWithAllCategories(const std::vector<std::shared_ptr<KLStoreCategory>>& categories);
  // Back to the first page with its first row selected (none on an empty
  // page); nothing is reported.
  void resetToFirstElement();
  // The choice handler, replacing the one before.
  void didSelectCategory(SelectionCallback callback) { categorySelectionCallback_ = std::move(callback); }

  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

 private:
  std::shared_ptr<CategoriesTableViewController> buildPage(const std::vector<std::shared_ptr<KLStoreCategory>>& list);
  void removePagesAfter(std::size_t index);
  void trimPages();
  double pageWidth() const;

  SelectionCallback categorySelectionCallback_;
  std::shared_ptr<platform::ui::ScrollView> scrollView_;
  std::optional<double> selectorHeight_;
  std::vector<std::shared_ptr<CategoriesTableViewController>> tableControllers_;
  std::optional<bool> withIcon_;
};

}  // namespace lumidor
