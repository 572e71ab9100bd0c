#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace platform::ui {
class ImageView;
class Label;
class TapGestureRecognizer;
}  // namespace platform::ui

namespace lumidor {

class DropDownView;
class KLStoreCategory;

// A tab or category button: an upper-cased title, optionally a drop-down
// indicator on the trailing side. A tap sends the button to its target's
// action. Selection is only its background colour. Main thread only.
class KLCategoryMenuButton : public platform::ui::View {
 public:
  using Action = std::function<void(KLCategoryMenuButton& button)>;

  KLCategoryMenuButton(platform::ui::Rect frame, const std::string& title, bool isDropdown);
  // The tap recogniser needs the button's own reference: use this.
  static std::shared_ptr<KLCategoryMenuButton> initWithFrame(platform::ui::Rect frame, const std::string& title,
                                                             bool isDropdown);

  bool isDropdown() const { return isDropdown_; }
  const std::optional<std::string>& categoryId() const { return categoryId_; }
  void setCategoryId(std::optional<std::string> categoryId) { categoryId_ = std::move(categoryId); }
  long index() const { return index_; }
  void setIndex(long index) { index_ = index; }
  double padding() const { return padding_; }
  const std::shared_ptr<platform::ui::Label>& textLabel() const { return textLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& dropdownImageView() const { return dropdownImageView_; }

  void setTitle(const std::string& title);
  // Lays the title (and the drop-down's arrow) out again for a new width.
  void setWidth(double width);
  // The tap's receiver; the action runs only while the target lives.
  void addTarget(std::weak_ptr<void> target, Action action);
  void setSelected(bool selected);
  void setDropdownIndicatorOpen(bool open);
  void onTouchEvent();

 private:
  bool isDropdown_;
  std::optional<std::string> categoryId_;
  long index_ = 0;
  double padding_ = 10;
  std::shared_ptr<platform::ui::Label> textLabel_;
  std::shared_ptr<platform::ui::ImageView> dropdownImageView_;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tap_;
  std::weak_ptr<void> target_;
  bool hasTarget_ = false;
  Action selector_;
};

class KLCategoryMenuDelegate {
 public:
  virtual ~KLCategoryMenuDelegate() = default;
  virtual void didSelectCategory(const std::shared_ptr<KLStoreCategory>& category, std::size_t index) = 0;
};

// The film browse screen's bar of top store categories: one button per
// top category (tag 100 × i + 100), a drop-down indicator on those with
// sub-categories, whose tap opens the drop-down of its sub-categories
// (tag 12) in the screen's container view. The first button also holds the
// chosen sub-category. Right to left, the first category's button sits at
// the right end and the bar starts scrolled to it. Main thread only.
class KLCategoryMenuScrollView : public platform::ui::ScrollView {
 public:
  using Categories = std::vector<std::shared_ptr<KLStoreCategory>>;
  static constexpr long kDropDownTag = 12;
  static constexpr long kFirstButtonTag = 100;

  KLCategoryMenuScrollView(platform::ui::Rect frame, std::shared_ptr<platform::ui::View> containerView);

  std::shared_ptr<KLCategoryMenuDelegate> menuDelegate() const { return menuDelegate_.lock(); }
  void setMenuDelegate(std::weak_ptr<KLCategoryMenuDelegate> delegate) { menuDelegate_ = std::move(delegate); }
  const Categories& categories() const { return categories_; }
  const Categories& categoriesTree() const { return categoriesTree_; }
  // Held weakly: the container holds the menu.
  std::shared_ptr<platform::ui::View> containerView() const { return containerView_.lock(); }
  const std::shared_ptr<KLStoreCategory>& selectedCategory() const { return selectedCategory_; }
  // Kept for the owner; the menu never reads them.
  std::vector<std::string> taggedCategories;
  std::vector<std::string> visibleProductIds;

  void setCategories(const Categories& categories, const Categories& categoriesTree);
  void updateMenu();
  // Takes a new width (a resized window): the bar's background reaches it,
  // and right to left the buttons stay at the bar's right end.
  void setMenuWidth(double width);
  void setCurrentItem(long index);
  void didSelectCategoryButton(KLCategoryMenuButton& button);
  void didSelectCategoryFromDropdown(const std::shared_ptr<KLStoreCategory>& category);
  void selectSubCategoryAtIndex(long index);
  void resetDropDown();
  // Every button as wide as its title, as the menu made them: the first one
  // takes the title of the subcategory picked in it.
  void fitButtonsToTitles();
  std::size_t numberOfTopCategories() const { return categoriesTree_.size(); }
  std::shared_ptr<DropDownView> dropDownView();
  bool isDropDownHidden();
  void hideDropDown();
  std::vector<std::shared_ptr<KLCategoryMenuButton>> menuButtons() const;
  std::shared_ptr<KLCategoryMenuButton> firstButton() const;

 private:
  std::shared_ptr<KLStoreCategory> categoryWithId(const std::optional<std::string>& id) const;
  void setupDropDownWithCategory(const std::shared_ptr<KLStoreCategory>& category);
  void showDropDown();

  std::weak_ptr<KLCategoryMenuDelegate> menuDelegate_;
  Categories categories_;
  Categories categoriesTree_;
  std::weak_ptr<platform::ui::View> containerView_;
  std::shared_ptr<DropDownView> dropDownView_;
  std::shared_ptr<KLStoreCategory> selectedCategory_;
  // The list the drop-down shows.
  Categories dropDownList_;
};

}  // namespace lumidor
