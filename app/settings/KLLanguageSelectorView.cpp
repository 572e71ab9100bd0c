/*
 * Shows the languages in a table over a translucent backdrop and reports the one tapped. The view
 * is its own data source and delegate: setLanguages fills the rows, a tap stores the row and
 * reloads the table so that the tick moves, and the delegate is told last. setup must run before
 * setLanguages or flashScrollView, since both use the table it creates.
 */
#include "settings/KLLanguageSelectorView.h"

#include "core/KLThemeManager.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "settings/KLSignInSupport.h"

namespace lumidor {

namespace ui = platform::ui;

KLLanguageSelectorView::KLLanguageSelectorView(ui::Rect frame) : View(frame) {}

void KLLanguageSelectorView::setup() {
  selectedIndex_ = -1;
  setBackgroundColor(ui::Color::clearColor());
  auto backdrop = std::make_shared<ui::View>(bounds());
  backdrop->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  backdrop->setBackgroundColor(KLThemeManager::sharedInstance().colorBackgroundTransparentLight());
  addSubview(backdrop);

  tableView_ = std::make_shared<ui::TableView>(bounds(), ui::TableViewStyle::plain);
  tableView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  tableView_->setBackgroundColor(ui::Color::clearColor());
  tableView_->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  // An empty footer stops a plain table from drawing separators for empty rows below the last
  // language.
  tableView_->setTableFooterView(std::make_shared<ui::View>());
  tableView_->registerClassForCellReuseIdentifier(
      [] { return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::defaultStyle, kCellIdentifier); },
      kCellIdentifier);
  // Needs a shared_ptr that already owns the view, so this work cannot be done in the constructor.
  auto self = std::dynamic_pointer_cast<KLLanguageSelectorView>(shared_from_this());
  tableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
  tableView_->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(
      std::static_pointer_cast<ui::TableViewDelegate>(self)));
  addSubview(tableView_);
}

void KLLanguageSelectorView::setLanguages(std::vector<std::shared_ptr<KLLanguage>> languages) {
  languages_ = std::move(languages);
  tableView_->reloadData();
}

void KLLanguageSelectorView::flashScrollView() { tableView_->flashScrollIndicators(); }

long KLLanguageSelectorView::numberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(languages_.size());
}

std::shared_ptr<ui::TableViewCell> KLLanguageSelectorView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                 const ui::IndexPath& indexPath) {
  auto cell = tableView.dequeueReusableCellWithIdentifier(kCellIdentifier);
  auto& theme = KLThemeManager::sharedInstance();
  // Cells are recycled, so the look and the tick are set each time and nothing from an earlier row
  // remains.
  cell->setBackgroundColor(ui::Color::clearColor());
  cell->textLabel()->setTextColor(theme.colorText());
  cell->textLabel()->setFont(theme.fontWithFontSize(2, 2));
  cell->textLabel()->setTextAlignment(leadingAlignment());
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
  const long row = indexPath.row();
  if (row >= 0 && row < static_cast<long>(languages_.size())) {
    cell->textLabel()->setText(languages_[static_cast<std::size_t>(row)]->name());
  }
  // With selectedIndex_ at 2 only row 2 is ticked; at -1 no row is.
  cell->setAccessoryType(selectedIndex_ >= 0 && selectedIndex_ == row ? ui::TableViewCellAccessoryType::checkmark
                                                                      : ui::TableViewCellAccessoryType::none);
  return cell;
}

void KLLanguageSelectorView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  const long row = indexPath.row();
  if (row < 0 || row >= static_cast<long>(languages_.size())) return;
  // Stored before the reload, because cellForRowAtIndexPath reads it to place the tick.
  selectedIndex_ = row;
  tableView.reloadData();
  // Tapping the row already ticked reports it again; without a living delegate only the tick
  // changes.
  if (auto target = delegate()) target->didSelectLanguage(languages_[static_cast<std::size_t>(row)]);
}

}  // namespace lumidor
