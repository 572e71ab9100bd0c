/*
 * Builds a scrolling row of category buttons from the category tree and runs the drop-down under
 * it. setCategories only stores its lists; updateMenu must follow to make the buttons. A tap goes
 * from the button to didSelectCategoryButton, which finds the category by id, fills and toggles
 * the drop-down, then tells the delegate. A choice in the drop-down comes back through
 * didSelectCategoryFromDropdown, which writes it into the first button. Buttons are found again by
 * tag, and both layout directions share the same width rule.
 */
#include "shell/controls/KLCategoryMenuScrollView.h"

#include <algorithm>

#include "core/KLThemeManager.h"
#include "middleware/records/KLStoreCategory.h"
#include "pavkit/Pavkit.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextMetrics.h"
#include "shell/controls/DropDownView.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

// ---- KLCategoryMenuButton ----

KLCategoryMenuButton::KLCategoryMenuButton(ui::Rect frame, const std::string& title, bool isDropdown)
    : View(frame), isDropdown_(isDropdown) {
  setAccessibilityLabel(title);
  tap_ = std::make_shared<ui::TapGestureRecognizer>(this, [this](ui::GestureRecognizer&) { onTouchEvent(); });
  tap_->setNumberOfTapsRequired(1);
  tap_->setNumberOfTouchesRequired(1);
  addGestureRecognizer(tap_);
  auto& theme = KLThemeManager::sharedInstance();
  textLabel_ = std::make_shared<ui::Label>(ui::Rect{padding_, 0, frame.size.width - 2 * padding_, frame.size.height});
  textLabel_->setFont(theme.fontWithFontSize(1, 1));
  textLabel_->setTextColor(theme.colorText());
  textLabel_->setTextAlignment(ui::TextAlignment::center);
  textLabel_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  addSubview(textLabel_);
  setTitle(title);
  // A plain button is finished here, with its title centred over the whole padded width.
  if (!isDropdown_) return;
  auto image = KLImageHelper::getImageForKey("dropdownButtonIcon");
  const double imageWidth = image ? image->size().width : 0;
  dropdownImageView_ = std::make_shared<ui::ImageView>(image);
  dropdownImageView_->setContentMode(ui::ContentMode::scaleAspectFit);
  // Three paddings: outer edge, gap between title and arrow, other outer edge. With width 150 and
  // an arrow of 12 the title gets 150 - 30 - 12 = 108: left to right it spans 10 to 118 and the
  // arrow 128 to 140.
  const double labelWidth = frame.size.width - 3 * padding_ - imageWidth;
  if (Pavkit::isRTL()) {
    dropdownImageView_->setFrame({padding_, 0, imageWidth, frame.size.height});
    textLabel_->setFrame({2 * padding_ + imageWidth, 0, labelWidth, frame.size.height});
    textLabel_->setTextAlignment(ui::TextAlignment::right);
  } else {
    dropdownImageView_->setFrame({frame.size.width - padding_ - imageWidth, 0, imageWidth, frame.size.height});
    textLabel_->setFrame({padding_, 0, labelWidth, frame.size.height});
    textLabel_->setTextAlignment(ui::TextAlignment::left);
  }
  addSubview(dropdownImageView_);
}

std::shared_ptr<KLCategoryMenuButton> KLCategoryMenuButton::initWithFrame(ui::Rect frame, const std::string& title,
                                                                          bool isDropdown) {
  return std::make_shared<KLCategoryMenuButton>(frame, title, isDropdown);
}

// The label holds the upper-cased text, so widths must be measured on that form.
// fitButtonsToTitles relies on this and measures the label's text as it is.
void KLCategoryMenuButton::setTitle(const std::string& title) {
  textLabel_->setText(platform::foundation::uppercase(title));
}

// Changes the width only, keeping origin and height; a caller that resizes a row must place the
// buttons itself afterwards.
void KLCategoryMenuButton::setWidth(double width) {
  ui::Rect bounds = frame();
  bounds.size.width = width;
  setFrame(bounds);
  const double height = bounds.size.height;
  if (!dropdownImageView_) {
    textLabel_->setFrame({padding_, 0, width - 2 * padding_, height});
    return;
  }
  // The arrow keeps the width it was given at creation, whichever indicator image it shows now.
  const double imageWidth = dropdownImageView_->frame().size.width;
  const double labelWidth = width - 3 * padding_ - imageWidth;
  if (Pavkit::isRTL()) {
    dropdownImageView_->setFrame({padding_, 0, imageWidth, height});
    textLabel_->setFrame({2 * padding_ + imageWidth, 0, labelWidth, height});
  } else {
    dropdownImageView_->setFrame({width - padding_ - imageWidth, 0, imageWidth, height});
    textLabel_->setFrame({padding_, 0, labelWidth, height});
  }
}

void KLCategoryMenuButton::addTarget(std::weak_ptr<void> target, Action action) {
  target_ = std::move(target);
  hasTarget_ = true;
  selector_ = std::move(action);
}

void KLCategoryMenuButton::setSelected(bool selected) {
  auto& theme = KLThemeManager::sharedInstance();
  setBackgroundColor(selected ? theme.colorFocusBackground() : theme.colorDeselected());
}

void KLCategoryMenuButton::setDropdownIndicatorOpen(bool open) {
  if (!isDropdown_ || !dropdownImageView_) return;
  dropdownImageView_->setImage(KLImageHelper::getImageForKey(open ? "dropdownButtonCloseIcon" : "dropdownButtonIcon"));
}

void KLCategoryMenuButton::onTouchEvent() {
  if (!hasTarget_ || !selector_) return;
  // The locked reference keeps the target alive until the action returns; once the target is gone
  // the tap does nothing.
  auto target = target_.lock();
  if (!target) return;
  selector_(*this);
}

// ---- KLCategoryMenuScrollView ----

KLCategoryMenuScrollView::KLCategoryMenuScrollView(ui::Rect frame, std::shared_ptr<ui::View> containerView)
    : ScrollView(frame), containerView_(std::move(containerView)) {
  setBackgroundColor(KLThemeManager::sharedInstance().colorDeselected());
  setBounces(true);
  setAlwaysBounceHorizontal(true);
  setShowsHorizontalScrollIndicator(false);
}

void KLCategoryMenuScrollView::setCategories(const Categories& categories, const Categories& categoriesTree) {
  categories_ = categories;
  categoriesTree_ = categoriesTree;
}

// Returns the buttons in subview order, which callers that lay them out must not take for category
// order. The tag test passes over subviews tagged below 100.
std::vector<std::shared_ptr<KLCategoryMenuButton>> KLCategoryMenuScrollView::menuButtons() const {
  std::vector<std::shared_ptr<KLCategoryMenuButton>> buttons;
  for (const auto& view : subviews()) {
    if (view->tag() <= 99) continue;
    if (auto button = std::dynamic_pointer_cast<KLCategoryMenuButton>(view)) buttons.push_back(button);
  }
  return buttons;
}

std::shared_ptr<KLCategoryMenuButton> KLCategoryMenuScrollView::firstButton() const {
  for (const auto& view : subviews()) {
    if (view->tag() == kFirstButtonTag) return std::dynamic_pointer_cast<KLCategoryMenuButton>(view);
  }
  return nullptr;
}

// Looks only at the entries of categories_ themselves and does not descend into their
// sub-categories, so a sub-category is found only if it is listed there too. The first match wins.
std::shared_ptr<KLStoreCategory> KLCategoryMenuScrollView::categoryWithId(const std::optional<std::string>& id) const {
  for (const auto& category : categories_) {
    if (category && category->storeCategoryId() == id) return category;
  }
  return nullptr;
}

void KLCategoryMenuScrollView::updateMenu() {
  // Walks a copy, because removing a view changes the list of subviews being iterated.
  for (const auto& view : std::vector<std::shared_ptr<ui::View>>(subviews())) view->removeFromSuperview();
  const bool rtl = Pavkit::isRTL();
  const double height = frame().size.height;
  auto font = KLThemeManager::sharedInstance().fontWithFontSize(1, 1);
  // Widths first: right to left, the buttons run leftwards from the right
  // end of content at least as wide as the bar, and the bar starts scrolled
  // to that end, so every button can be reached.
  std::vector<double> widths;
  double total = 0;
  for (const auto& category : categoriesTree_) {
    const std::string title = category ? category->title().value_or("") : "";
    // The extra 50 covers paddings and arrow: a title 80 wide makes a button of 130. With an
    // arrow, 30 goes to paddings and 20 is left for the image and slack. fitButtonsToTitles must
    // use the same figure, or buttons would change size without a change of title.
    const double width =
        (font ? ui::TextMetrics::sizeWithFont(platform::foundation::uppercase(title), *font).width : 0) + 50;
    widths.push_back(width);
    total += width;
  }
  const double contentWidth = rtl ? std::max(total, frame().size.width) : total;
  // x is the next button's left edge, or right to left its right edge. Widths 100 and 120 in a bar
  // of 320 put the buttons at 0 and 100, or right to left at 220 and 100.
  double x = rtl ? contentWidth : 0;
  const long count = static_cast<long>(categoriesTree_.size());
  std::weak_ptr<KLCategoryMenuScrollView> weak = std::static_pointer_cast<KLCategoryMenuScrollView>(shared_from_this());
  for (long i = 0; i < count; ++i) {
    const auto& category = categoriesTree_[static_cast<std::size_t>(i)];
    const double width = widths[static_cast<std::size_t>(i)];
    const auto subCategories = category ? category->subCategories() : std::nullopt;
    const bool isDropdown = subCategories && !subCategories->empty();
    auto button = KLCategoryMenuButton::initWithFrame({rtl ? x - width : x, 0, width, height},
                                                      category ? category->title().value_or("") : "", isDropdown);
    button->setCategoryId(category ? category->storeCategoryId() : std::nullopt);
    // Tags follow category order in both directions: 100, 200, 300. setCurrentItem and firstButton
    // depend on this numbering.
    button->setTag(100 * i + 100);
    // Right to left the index counts from the left end: three categories get 2, 1, 0. This is the
    // number the delegate receives, so it differs there from the position in categoriesTree_.
    button->setIndex(rtl ? count - 1 - i : i);
    button->setSelected(false);
    // The menu owns its buttons as subviews, so a strong reference back from the action would keep
    // both alive for good.
    button->addTarget(weak, [weak](KLCategoryMenuButton& tapped) {
      if (auto menu = weak.lock()) menu->didSelectCategoryButton(tapped);
    });
    addSubview(button);
    x += rtl ? -width : width;
  }
  setContentSize({rtl ? contentWidth : x, height});
  setContentOffset({rtl ? std::max(0.0, contentWidth - frame().size.width) : 0, 0});
}

void KLCategoryMenuScrollView::setMenuWidth(double width) {
  ui::Rect bar = frame();
  if (bar.size.width == width) return;
  // The right end the buttons were laid out from; it must be read before the frame changes.
  const double before = std::max(contentSize().width, bar.size.width);
  bar.size.width = width;
  setFrame(bar);
  if (!Pavkit::isRTL()) return;
  // The buttons run leftwards from the right end of content at least as
  // wide as the bar: that end moves with the width.
  double total = 0;
  for (const auto& button : menuButtons()) total += button->frame().size.width;
  // Buttons totalling 300 in a bar going from 320 to 500 move the end from 320 to 500, so each
  // shifts right by 180. Shrinking from 500 to 250 gives an end of 300: each shifts left by 200
  // and the offset becomes 50.
  const double after = std::max(total, width);
  for (const auto& button : menuButtons()) {
    ui::Rect moved = button->frame();
    moved.origin.x += after - before;
    button->setFrame(moved);
  }
  setContentSize({after, contentSize().height});
  setContentOffset({std::max(0.0, after - width), 0});
}

void KLCategoryMenuScrollView::fitButtonsToTitles() {
  auto font = KLThemeManager::sharedInstance().fontWithFontSize(1, 1);
  auto buttons = menuButtons();
  // Positions are handed out in category order, so the buttons are sorted by tag first.
  std::sort(buttons.begin(), buttons.end(), [](const auto& a, const auto& b) { return a->tag() < b->tag(); });
  std::vector<double> widths;
  double total = 0;
  for (const auto& button : buttons) {
    const double width =
        (font ? ui::TextMetrics::sizeWithFont(button->textLabel()->text().value_or(""), *font).width : 0) + 50;
    widths.push_back(width);
    total += width;
  }
  const bool rtl = Pavkit::isRTL();
  const double contentWidth = rtl ? std::max(total, frame().size.width) : total;
  // Taken before setContentSize replaces it, as the scroll correction below needs the old width.
  const double before = contentSize().width;
  double x = rtl ? contentWidth : 0;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const double width = widths[i];
    buttons[i]->setWidth(width);
    ui::Rect placed = buttons[i]->frame();
    placed.origin.x = rtl ? x - width : x;
    buttons[i]->setFrame(placed);
    x += rtl ? -width : width;
  }
  setContentSize({contentWidth, contentSize().height});
  // Right to left the bar keeps its place from its right end.
  const double maxOffset = std::max(0.0, contentWidth - frame().size.width);
  // If content grows from 500 to 560 in a bar of 320, an offset of 180 becomes 240 and the right
  // end stays in view. Left to right the offset is kept, then clamped to the new content.
  double offset = contentOffset().x + (rtl ? contentWidth - before : 0);
  setContentOffset({std::clamp(offset, 0.0, maxOffset), 0});
}

// Behaves like a tap on that button, so it may also toggle the drop-down and does notify the
// delegate. An index without a button just clears the highlight.
void KLCategoryMenuScrollView::setCurrentItem(long index) {
  for (const auto& button : menuButtons()) {
    if (button->tag() == 100 * index + 100) return didSelectCategoryButton(*button);
  }
  for (const auto& button : menuButtons()) button->setSelected(false);
}

void KLCategoryMenuScrollView::didSelectCategoryButton(KLCategoryMenuButton& button) {
  // A tap on the first button leaves the highlights as they are; choosing a sub-category is what
  // moves the highlight to it.
  if (button.tag() != kFirstButtonTag) {
    for (const auto& other : menuButtons()) other->setSelected(false);
    button.setSelected(true);
  }
  // The first button may carry the id of a chosen sub-category, so this can be a child rather than
  // a top category.
  auto category = categoryWithId(button.categoryId());
  if (!category) return;
  const auto subCategories = category->subCategories();
  if (subCategories) setupDropDownWithCategory(category);
  // A chosen child without sub-categories still toggles the drop-down, which keeps the list it
  // already has. A top category without any closes it.
  if (subCategories || category->parentCategoryId()) {
    isDropDownHidden() ? showDropDown() : hideDropDown();
  } else {
    hideDropDown();
  }
  if (auto delegate = menuDelegate()) delegate->didSelectCategory(category, static_cast<std::size_t>(button.index()));
}

void KLCategoryMenuScrollView::setupDropDownWithCategory(const std::shared_ptr<KLStoreCategory>& category) {
  std::optional<Categories> list = category->subCategories();
  // A leaf has no list of its own, so its parent's is used, which shows the leaf among its
  // siblings. selectSubCategoryAtIndex relies on this.
  if (!list) {
    if (auto parent = category->parentCategoryId() ? categoryWithId(category->parentCategoryId()) : nullptr) {
      list = parent->subCategories();
    }
  }
  if (!list) return;
  auto dropDown = dropDownView();
  auto container = containerView();
  if (!container) return;
  // The view is added and its handler set on the first use only; later calls go on to compare
  // lists.
  if (!container->viewWithTag(kDropDownTag)) {
    container->addSubview(dropDown);
    std::weak_ptr<KLCategoryMenuScrollView> weak =
        std::static_pointer_cast<KLCategoryMenuScrollView>(shared_from_this());
    dropDown->didSelectCategory([weak](const std::shared_ptr<KLStoreCategory>& chosen) {
      if (auto menu = weak.lock()) menu->didSelectCategoryFromDropdown(chosen);
    });
  } else if (dropDownList_ == *list) {
    return;
  }
  // Another top category shows its own sub-categories: the list is replaced.
  dropDownList_ = *list;
  dropDown->setupWithAllCategories(*list);
}

// Created on first use and then reused, with its frame taken from the container's size at that
// moment.
std::shared_ptr<DropDownView> KLCategoryMenuScrollView::dropDownView() {
  if (dropDownView_) return dropDownView_;
  const bool phone = Pavkit::isPhone();
  const double width = phone ? 152 : 220;
  auto holder = containerView();
  const ui::Size container = holder ? holder->bounds().size : ui::Size{};
  double x = Pavkit::isRTL() ? container.width - width : 0;
  if (auto parent = superview()) x += parent->safeAreaInsets().left;
  // A phone container 600 high gives 570; otherwise one 800 high gives 800 / 2 - 50 = 350. Without
  // a container the result is negative, hence the clamp to 0 below.
  const double height = (phone ? container.height : container.height / 2) - (phone ? 30 : 50);
  dropDownView_ = DropDownView::initWithFrame({x, frame().size.height, width, std::max(0.0, height)}, 0, false);
  // Created folded: transparent and hidden, so the first toggle shows it.
  dropDownView_->setAlpha(0);
  dropDownView_->setHidden(true);
  // setupDropDownWithCategory looks for this tag to tell whether the view is already in the
  // container.
  dropDownView_->setTag(kDropDownTag);
  return dropDownView_;
}

bool KLCategoryMenuScrollView::isDropDownHidden() { return dropDownView()->isHidden(); }

void KLCategoryMenuScrollView::showDropDown() {
  auto view = dropDownView();
  view->setHidden(false);  // visible while it fades in
  ui::View::animateWithDuration(0.2, [view] { view->setAlpha(1); }, [view](bool) {
    // A hide begun during the fade has already set alpha to 0, and the view is then left to it.
    if (view->alpha() > 0) view->setHidden(false);
  });
}

// The view is marked hidden only when the fade has ended, as hiding it at once would cut the
// animation off.
void KLCategoryMenuScrollView::hideDropDown() {
  auto view = dropDownView();
  ui::View::animateWithDuration(0.3, [view] { view->setAlpha(0); }, [view](bool) {
    // A show that came meanwhile keeps it.
    if (view->alpha() == 0) view->setHidden(true);
  });
}

void KLCategoryMenuScrollView::didSelectCategoryFromDropdown(const std::shared_ptr<KLStoreCategory>& category) {
  selectedCategory_ = category;
  if (!category) return;
  auto first = firstButton();
  // A category without a parent leaves the first button unchanged, but the delegate is still told
  // and the drop-down closed.
  if (category->parentCategoryId() && first) {
    for (const auto& button : menuButtons()) button->setSelected(false);
    first->setTitle(category->title().value_or(""));
    first->setCategoryId(category->storeCategoryId());
    first->setSelected(true);
    // The new title changes the first button's width, so all the buttons after it have to move.
    fitButtonsToTitles();
  }
  if (auto delegate = menuDelegate()) delegate->didSelectCategory(category, 0);
  hideDropDown();
}

// The index counts within the first top category's sub-categories; one out of range changes
// nothing. Unlike a choice in the drop-down, this neither tells the delegate nor sets
// selectedCategory_.
void KLCategoryMenuScrollView::selectSubCategoryAtIndex(long index) {
  auto first = firstButton();
  if (categoriesTree_.empty() || !categoriesTree_.front()) return;
  const auto subCategories = categoriesTree_.front()->subCategories();
  if (!subCategories || index < 0 || index >= static_cast<long>(subCategories->size())) return;
  const auto& sub = (*subCategories)[static_cast<std::size_t>(index)];
  if (!sub || !first) return;
  for (const auto& button : menuButtons()) button->setSelected(false);
  first->setTitle(sub->title().value_or(""));
  first->setCategoryId(sub->storeCategoryId());
  first->setSelected(true);
  fitButtonsToTitles();
  setupDropDownWithCategory(sub);
  // Needed because the setup returns early when the list is already shown, which would leave the
  // pager on a deeper page.
  dropDownView()->resetToFirstElement();
}

// Puts the first top category's own title and id back in the first button. Highlights,
// selectedCategory_ and the drop-down's pages stay as they are.
void KLCategoryMenuScrollView::resetDropDown() {
  auto first = firstButton();
  if (!first || categoriesTree_.empty() || !categoriesTree_.front()) return;
  first->setTitle(categoriesTree_.front()->title().value_or(""));
  first->setCategoryId(categoriesTree_.front()->storeCategoryId());
  fitButtonsToTitles();
}

}  // namespace lumidor
