/*
 * Shows a category tree as a row of table pages in a horizontal pager, one page for each level
 * opened. tableControllers_ holds the pages from left to right, and the pager's content width
 * grows and shrinks by one page width along with it, so the two must change together. Tapping a
 * row first drops the pages beyond the visible one, then either appends a page with the
 * sub-categories and scrolls to it, or hands the category to the selection callback.
 * setupWithAllCategories replaces the whole stack with a single first page.
 */
#include "shell/controls/DropDownView.h"

#include <cmath>
#include <numbers>

#include "core/KLThemeManager.h"
#include "middleware/records/KLStoreCategory.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

namespace {
constexpr double kRowHeight = 44;
constexpr double kIconSide = 16;
}  // namespace

// ---- CategoriesTableViewCell ----

CategoriesTableViewCell::CategoriesTableViewCell()
    : CategoriesTableViewCell(ui::TableViewCellStyle::defaultStyle, kReuseIdentifier) {}

CategoriesTableViewCell::CategoriesTableViewCell(ui::TableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
  // No nib is loaded, so awakeFromNib is called by hand, and only after the views it styles exist.
  buildViews();
  awakeFromNib();
}

void CategoriesTableViewCell::buildViews() {
  // The row's layout (its nib's role): the title on the leading side, the
  // arrow at the trailing end.
  category_ = std::make_shared<ui::Label>();
  contentView()->addSubview(category_);
  moreIcon_ = std::make_shared<ui::ImageView>(KLImageHelper::getImageForKey("categoryMoreIcon"));
  moreIcon_->setContentMode(ui::ContentMode::scaleAspectFit);
  contentView()->addSubview(moreIcon_);
}

void CategoriesTableViewCell::awakeFromNib() {
  TableViewCell::awakeFromNib();
  auto& theme = KLThemeManager::sharedInstance();
  category_->setFont(theme.fontWithFontSize(2, 1));
  category_->setTextColor(theme.colorText());
  category_->setTextAlignment(ui::TextAlignment::natural);
  setSelectionStyle(ui::TableViewCellSelectionStyle::none);
  setBackgroundColor(theme.colorPlayer());
  if (Pavkit::isRTL()) {
    // The pager is mirrored so that later pages lie to the left; the row
    // mirrors back so its text reads normally, its arrow pointing left.
    contentView()->setTransform(ui::AffineTransform::makeScale(-1, 1));
    moreIcon_->setTransform(ui::AffineTransform::makeRotation(std::numbers::pi));
  }
}

void CategoriesTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const ui::Size size = contentView()->bounds().size;
  const double margin = 15;
  const bool rtl = Pavkit::isRTL();
  // For a row 300 wide, the arrow sits at x 269 and the title runs from 15 to 254. Right to left,
  // the arrow sits at 15 and the title runs from 46 to 285. Both leave a gap of 15 between them.
  const double iconX = rtl ? margin : size.width - margin - kIconSide;
  moreIcon_->setFrame({iconX, (size.height - kIconSide) / 2, kIconSide, kIconSide});
  // Held at zero so that a row narrower than its margins and arrow doesn't get a negative width.
  const double labelWidth = std::max(0.0, size.width - 3 * margin - kIconSide);
  category_->setFrame({rtl ? 2 * margin + kIconSide : margin, 0, labelWidth, size.height});
}

void CategoriesTableViewCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  auto& theme = KLThemeManager::sharedInstance();
  // The selection style is none, so this colour is what marks the chosen row.
  setBackgroundColor(selected ? theme.colorEpgTimeframeBackground() : theme.colorPlayer());
}

void CategoriesTableViewCell::configure(const std::shared_ptr<KLStoreCategory>& category) {
  // Title and arrow are both set on each call, also for a null category, so a reused cell keeps
  // nothing of its former row. The arrow shows only for a category that can be opened further.
  category_->setText(category ? category->title().value_or("") : "");
  moreIcon_->setHidden(!category || category->isLeaf());
}

// ---- CategoriesTableViewDataSource ----

long CategoriesTableViewDataSource::numberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(categories.size());
}

std::shared_ptr<ui::TableViewCell> CategoriesTableViewDataSource::cellForRowAtIndexPath(
    ui::TableView& tableView, const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<CategoriesTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(CategoriesTableViewCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<CategoriesTableViewCell>();
  const long row = indexPath.row();
  // A row outside the list gives a blank cell rather than reading past the end.
  cell->configure(row >= 0 && row < static_cast<long>(categories.size()) ? categories[static_cast<std::size_t>(row)]
                                                                         : nullptr);
  return cell;
}

// ---- CategoriesTableViewController ----

CategoriesTableViewController::CategoriesTableViewController(ui::TableViewStyle style) : TableViewController(style) {}

void CategoriesTableViewController::viewDidLoad() {
  TableViewController::viewDidLoad();
  // Runs when the table is first asked for, so dataSource has to be assigned before that;
  // buildPage keeps this order.
  tableView()->setDataSource(dataSource);
}

// ---- DropDownView ----

DropDownView::DropDownView(ui::Rect frame) : View(frame) {
  scrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, frame.size.width, frame.size.height});
}

std::shared_ptr<DropDownView> DropDownView::initWithFrame(ui::Rect frame, double selectorHeight, bool withIcon) {
  // The delegate below needs a shared pointer to the view, which doesn't exist yet inside the
  // constructor. A view made by the constructor alone has a pager that is neither configured nor
  // added as a subview.
  auto view = std::make_shared<DropDownView>(frame);
  view->selectorHeight_ = selectorHeight;
  view->withIcon_ = withIcon;
  auto& pager = *view->scrollView_;
  pager.setBounces(false);
  pager.setAlwaysBounceHorizontal(false);
  pager.setAlwaysBounceVertical(false);
  pager.setPagingEnabled(true);
  pager.setShowsHorizontalScrollIndicator(false);
  pager.setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(
      std::static_pointer_cast<ui::TableViewDelegate>(view)));
  pager.setBackgroundColor(KLThemeManager::sharedInstance().colorPlayer());
  // Mirroring the whole pager lets the page arithmetic stay the same in both directions: the first
  // page is at offset 0 and later ones at growing x.
  if (Pavkit::isRTL()) pager.setTransform(ui::AffineTransform::makeScale(-1, 1));
  view->addSubview(view->scrollView_);
  return view;
}

double DropDownView::pageWidth() const { return scrollView_->bounds().size.width; }

std::shared_ptr<CategoriesTableViewController> DropDownView::buildPage(
    const std::vector<std::shared_ptr<KLStoreCategory>>& list) {
  auto source = std::make_shared<CategoriesTableViewDataSource>();
  // The page works on its own copy of the list, so the caller's vector may change or go away.
  source->categories = list;
  auto controller = std::make_shared<CategoriesTableViewController>(ui::TableViewStyle::plain);
  controller->dataSource = source;
  auto table = controller->tableView();  // loads the page: its data source is set
  table->registerClassForCellReuseIdentifier(
      [] { return std::make_shared<CategoriesTableViewCell>(); }, CategoriesTableViewCell::kReuseIdentifier);
  auto self = std::static_pointer_cast<DropDownView>(shared_from_this());
  // The view is the delegate of each page's table as well as of the pager, so taps from all levels
  // arrive in the same didSelectRowAtIndexPath.
  table->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(std::static_pointer_cast<ui::TableViewDelegate>(self)));
  table->setBackgroundColor(KLThemeManager::sharedInstance().colorPlayer());
  table->setSeparatorInset({});
  table->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  table->setRowHeight(kRowHeight);
  table->setTableFooterView(std::make_shared<ui::View>());
  return controller;
}

void DropDownView::setupWithAllCategories(const std::vector<std::shared_ptr<KLStoreCategory>>& categories) {
  // A second list replaces the first instead of lying over it, so a second
  // top category shows its own sub-categories.
  removePagesAfter(0);
  // removePagesAfter keeps at least the first page, so that one is taken out here. The content
  // size is then set afresh to one page instead of being reduced.
  if (!tableControllers_.empty()) {
    tableControllers_.front()->tableView()->removeFromSuperview();
    tableControllers_.clear();
  }
  scrollView_->setContentOffset({0, scrollView_->contentOffset().y}, false);
  auto page = buildPage(categories);
  auto table = page->tableView();
  table->setFrame({{0, 0}, scrollView_->bounds().size});
  scrollView_->setContentSize(scrollView_->bounds().size);
  scrollView_->addSubview(table);
  table->reloadData();
  tableControllers_.push_back(page);
}

void DropDownView::removePagesAfter(std::size_t index) {
  // Keeps pages 0 to index. With three pages of 300 and index 0, the content width goes from 900
  // to 600 to 300 as the last page is removed each time.
  while (tableControllers_.size() > index + 1) {
    tableControllers_.back()->tableView()->removeFromSuperview();
    tableControllers_.pop_back();
    const ui::Size content = scrollView_->contentSize();
    scrollView_->setContentSize({std::max(0.0, content.width - pageWidth()), content.height});
  }
}

void DropDownView::trimPages() {
  const double width = pageWidth();
  // Before the view has a width there is no page to work out, and the division below would be by
  // zero.
  if (width <= 0) return;
  // The page at the left edge counts as the current one: with a width of 300, an offset of 600
  // gives page 2 and an offset of 450, halfway through a scroll, gives page 1.
  const auto index = static_cast<std::size_t>(std::max(0.0, std::trunc(scrollView_->contentOffset().x / width)));
  if (tableControllers_.size() >= index + 1) removePagesAfter(index);
}

void DropDownView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
  std::shared_ptr<CategoriesTableViewDataSource> source;
  for (const auto& page : tableControllers_) {
    // The tapped table is matched by address to find its list; a table that belongs to none of the
    // pages leaves source empty and the tap is ignored.
    if (page->tableView().get() == &tableView) source = page->dataSource;
  }
  const long row = indexPath.row();
  if (!source || row < 0 || row >= static_cast<long>(source->categories.size())) return;
  const auto category = source->categories[static_cast<std::size_t>(row)];
  // Must come before the content is widened, because the new page goes at the content's end. On
  // page 0 with an old page 1 still there and a width of 300, the content shrinks from 600 to 300,
  // grows back to 600, and the new page takes x 300 in the old one's place.
  trimPages();
  const auto subCategories = category ? category->subCategories() : std::nullopt;
  // A category that isn't a leaf but has no sub-category list falls through to the callback like a
  // leaf. A list that is present but empty still opens a page, without rows.
  if (category && !category->isLeaf() && subCategories) {
    const double width = pageWidth();
    const ui::Size content = scrollView_->contentSize();
    scrollView_->setContentSize({content.width + width, content.height});
    auto page = buildPage(*subCategories);
    auto table = page->tableView();
    table->setFrame({scrollView_->contentSize().width - width, 0, width, scrollView_->bounds().size.height});
    scrollView_->addSubview(table);
    table->reloadData();
    tableControllers_.push_back(page);
    scrollView_->setContentOffset({scrollView_->contentSize().width - width, 0}, true);
    return;
  }
  if (categorySelectionCallback_) categorySelectionCallback_(category);
}

void DropDownView::resetToFirstElement() {
  // Moved without animation so that trimPages reads offset 0 at once and drops every page but the
  // first. During an animated scroll it could still see a later page.
  scrollView_->setContentOffset({0, scrollView_->contentOffset().y}, false);
  trimPages();
  if (tableControllers_.empty()) return;
  auto table = tableControllers_.front()->tableView();
  if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, false);
  // An empty first page has no row to select.
  if (table->numberOfRowsInSection(0) == 0) return;
  table->selectRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0), false, ui::TableViewScrollPosition::top);
}

}  // namespace lumidor
