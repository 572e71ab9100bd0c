/*
 * Shows a list of categories that folds and unfolds, with the current level on the right page of a
 * horizontal pager and the level above on the left page. The owner builds it with initWithFrame,
 * then supplies both lists through updateWithData; the table callbacks pick a list by which table
 * is asking. A tap records the id and passes the entry to the delegate, while reaching the left
 * page asks the delegate for a still higher level and moves the lists down by one. With a selector
 * button, folding hides only the pager; without one, it hides the whole view.
 */
#include "shell/controls/KLCategorySelectionDropdown.h"

#include "channeldata/KLUserChannelCategory.h"
#include "core/KLThemeManager.h"
#include "middleware/records/KLMovieCategory.h"
#include "middleware/records/KLSeriesRecordings.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Any;
using pavkit::Pavkit;

// ---- entries ----

std::optional<std::string> KLDropdownEntries::text(const KLDropdownEntry& entry) {
  // The outer test finds the entry's kind and the inner one catches a null record of that kind, so
  // an unknown kind and a null pointer both end as no text.
  if (const auto* film = std::get_if<std::shared_ptr<KLMovieCategory>>(&entry)) {
    return *film ? (*film)->title() : std::nullopt;
  }
  if (const auto* channel = std::get_if<std::shared_ptr<KLUserChannelCategory>>(&entry)) {
    return *channel ? (*channel)->name() : std::nullopt;
  }
  if (const auto* series = std::get_if<std::shared_ptr<KLSeriesRecordings>>(&entry)) {
    return *series ? (*series)->seriesTitle() : std::nullopt;
  }
  return std::nullopt;
}

std::optional<Any> KLDropdownEntries::matchId(const KLDropdownEntry& entry) {
  if (const auto* film = std::get_if<std::shared_ptr<KLMovieCategory>>(&entry)) {
    return *film ? std::optional<Any>((*film)->id()) : std::nullopt;
  }
  if (const auto* channel = std::get_if<std::shared_ptr<KLUserChannelCategory>>(&entry)) {
    return *channel ? std::optional<Any>((*channel)->id()) : std::nullopt;
  }
  // A series is told apart by its uid (one id for all of them marked every row).
  if (const auto* series = std::get_if<std::shared_ptr<KLSeriesRecordings>>(&entry)) {
    const auto uid = *series ? (*series)->seriesUid() : std::nullopt;
    // A null record and a series without a uid both give no id, and selectRowMatching passes over
    // rows without one.
    return uid ? std::optional<Any>(Any(*uid)) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<Any> KLDropdownEntries::parentId(const KLDropdownEntry& entry) {
  if (const auto* film = std::get_if<std::shared_ptr<KLMovieCategory>>(&entry)) {
    return *film ? std::optional<Any>((*film)->parentCategoryId()) : std::nullopt;
  }
  if (const auto* channel = std::get_if<std::shared_ptr<KLUserChannelCategory>>(&entry)) {
    return *channel ? std::optional<Any>(Any((*channel)->parentId())) : std::nullopt;
  }
  // scrollViewDidScroll takes nothing here as the end of the way up and makes no fetch.
  return std::nullopt;
}

namespace {

// A film or channel category's id, the ones that become the current id.
std::optional<Any> categoryId(const KLDropdownEntry& entry) {
  // Series are left out so that tapping one keeps currentCategoryId_ at its earlier value,
  // although matchId can still find its row.
  if (std::holds_alternative<std::shared_ptr<KLSeriesRecordings>>(entry)) return std::nullopt;
  return KLDropdownEntries::matchId(entry);
}

}  // namespace

// ---- row ----

KLCategorySelectionDropdownTableViewCell::KLCategorySelectionDropdownTableViewCell()
    : TableViewCell(ui::TableViewCellStyle::defaultStyle, kReuseIdentifier) {
  auto& theme = KLThemeManager::sharedInstance();
  setBackgroundColor(ui::Color::clearColor());
  setSeparatorInset({});
  mainLabel = std::make_shared<ui::Label>();
  mainLabel->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  mainLabel->setTextColor(theme.colorText());
  mainLabel->setFont(theme.fontWithFontSize(2, 1));
  mainLabel->setTextAlignment(ui::TextAlignment::natural);
  addSubview(mainLabel);
  // The chosen row stands out from the list's own background.
  auto selected = std::make_shared<ui::View>();
  selected->setBackgroundColor(theme.colorEpgTimeframeBackground());
  setSelectedBackgroundView(selected);
}

void KLCategorySelectionDropdownTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const ui::Size size = bounds().size;
  // 5 points in from the leading edge, centred on the row.
  mainLabel->setFrame({Pavkit::isRTL() ? 0.0 : 5.0, 0, std::max(0.0, size.width - 5), size.height});
}

// ---- drop-down ----

KLCategorySelectionDropdown::KLCategorySelectionDropdown(ui::Rect frame, bool withIcon)
    : View(frame), originalFrame_(frame), withIcon_(withIcon) {}

// The control is made first and furnished afterwards, because the pager and the tables are handed
// shared pointers to it as their delegate, which a constructor could not supply. The frame given
// is the unfolded one and stays in originalFrame_, even when a selector then shrinks the view to
// the button's height.
std::shared_ptr<KLCategorySelectionDropdown> KLCategorySelectionDropdown::initWithFrame(
    ui::Rect frame, double selectorHeight, bool withIcon, std::weak_ptr<KLCategorySelectionDropdownDelegate> delegate) {
  auto control = std::make_shared<KLCategorySelectionDropdown>(frame, withIcon);
  auto& theme = KLThemeManager::sharedInstance();
  control->delegate_ = std::move(delegate);
  control->setBackgroundColor(ui::Color::clearColor());
  control->setHidden(true);
  // Folding animates only the control's own frame, so clipping is what makes the list disappear
  // with it; without it the pager would stay drawn below the edge.
  control->setClipsToBounds(true);
  control->titleFont_ = theme.fontWithFontSize(2, 1);

  const double width = frame.size.width;
  // The pager gets what the selector leaves: a frame 400 high with a selector of 44 puts it at y
  // 44 with a height of 356.
  const double height = std::max(0.0, frame.size.height - selectorHeight);
  auto pager = std::make_shared<ui::ScrollView>(ui::Rect{0, selectorHeight, width, height});
  pager->setBounces(false);
  pager->setAlwaysBounceHorizontal(false);
  pager->setAlwaysBounceVertical(false);
  pager->setPagingEnabled(true);
  pager->setShowsHorizontalScrollIndicator(false);
  pager->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(
      std::static_pointer_cast<ui::TableViewDelegate>(control)));
  pager->setBackgroundColor(theme.colorPlayer());
  control->contentScrollView_ = pager;
  control->addSubview(pager);

  // Each table starts 15 points into its page and is 20 narrower than it, leaving 5 on the right.
  // With a width of 300 the parent table spans 15 to 295 and the current one 315 to 595.
  control->parentTableView_ = std::make_shared<ui::TableView>(ui::Rect{15, 0, width - 20, height});
  control->tableView_ = std::make_shared<ui::TableView>(ui::Rect{width + 15, 0, width - 20, height});
  for (const auto& table : {control->parentTableView_, control->tableView_}) {
    control->styleTable(*table);
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(control));
    table->setDelegate(std::static_pointer_cast<ui::ScrollViewDelegate>(
        std::static_pointer_cast<ui::TableViewDelegate>(control)));
    pager->addSubview(table);
  }
  pager->setContentSize({2 * width, height});
  // Start on the right page, where the current level is; offset 0 is the parent page and is what
  // scrollViewDidScroll reacts to.
  pager->setContentOffset({width, 0}, false);

  if (selectorHeight > 0) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::custom);
    const bool rtl = Pavkit::isRTL();
    if (withIcon) {
      button->setFrame({0, 0, selectorHeight, selectorHeight});
      button->setImage(KLImageHelper::getImageForKey("categorySelectionIcon"), ui::ControlStateNormal);
      button->setContentHorizontalAlignment(rtl ? ui::ControlContentHorizontalAlignment::right
                                                : ui::ControlContentHorizontalAlignment::left);
    } else {
      button->setFrame({0, 0, width, selectorHeight});
      auto image = KLImageHelper::getImageForKey("dropdownButtonIcon");
      const double imageWidth = image ? image->size().width : 0;
      button->setImage(image, ui::ControlStateNormal);
      button->titleLabel()->setFont(control->titleFont_);
      button->setTitleColor(theme.colorText(), ui::ControlStateNormal);
      // The indicator at the trailing edge, the title at the leading edge.
      if (rtl) {
        // Mirrored: the image after the title, as the platform lays a
        // button out right to left; the indicator pushed to the left edge,
        // the title to the right.
        button->setSemanticContentAttribute(ui::SemanticContentAttribute::forceRightToLeft);
        button->setImageEdgeInsets({0, 0, 0, width - imageWidth - 20});
        button->setTitleEdgeInsets({0, -(width + imageWidth) + 20, 0, 0});
        button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::right);
      } else {
        // With a width of 300 and an image 20 wide the left inset is 270, so the image ends 10
        // points short of the right edge.
        button->setImageEdgeInsets({0, width - imageWidth - 10, 0, 0});
        button->setTitleEdgeInsets({0, 0, 0, -(width + imageWidth)});
        button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::left);
      }
      button->setBackgroundColor(theme.colorDeselected());
    }
    // The control owns the button, so its action holds the control weakly; a strong capture would
    // make the two keep each other alive.
    std::weak_ptr<KLCategorySelectionDropdown> weak = control;
    button->addTarget(control.get(), [weak](ui::Control&, const ui::Event*) {
      if (auto self = weak.lock()) self->toggle();
    }, ui::ControlEventTouchUpInside);
    control->dropdownButton_ = button;
    control->addSubview(button);
    // A control with a selector starts folded but visible: its frame is just the button's strip,
    // and the pager's hidden flag is what toggle and isDropdownHidden read as folded.
    control->setFrame({frame.origin.x, frame.origin.y, width, selectorHeight});
    control->setHidden(false);
    pager->setHidden(true);
  }
  return control;
}

void KLCategorySelectionDropdown::styleTable(ui::TableView& table) {
  table.registerClassForCellReuseIdentifier(
      [] { return std::make_shared<KLCategorySelectionDropdownTableViewCell>(); },
      KLCategorySelectionDropdownTableViewCell::kReuseIdentifier);
  table.setBackgroundColor(ui::Color::clearColor());
  table.setSeparatorInset({});
  table.setSeparatorColor(ui::Color(0.5, 0.5, 0.5, 1));
  table.setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  // As in UIKit, an empty footer view keeps a short table from drawing separators for rows that do
  // not exist.
  auto footer = std::make_shared<ui::View>();
  footer->setBackgroundColor(ui::Color::clearColor());
  table.setTableFooterView(footer);
}

double KLCategorySelectionDropdown::selectorHeight() const {
  // Without a selector this is 0, so showAnimated and hideAnimated grow from and shrink to nothing
  // without a case of their own.
  return dropdownButton_ ? dropdownButton_->frame().size.height : 0;
}

const KLCategorySelectionDropdown::Entries& KLCategorySelectionDropdown::entriesOf(const ui::TableView& table) const {
  // The row count, the cells and the taps all come through here, which lets one control be the
  // data source of both tables. A table that is not the parent one reads the current level.
  return &table == parentTableView_.get() ? tableParentData_ : tableData_;
}

// Replaces both levels together. The lists are stored before the reloads because the tables read
// them back through the data source, and the row is selected last because a reload drops the
// selection. Absent parent data counts as an empty list.
void KLCategorySelectionDropdown::updateWithData(Entries data, const Any& selectedCategoryId,
                                                 std::optional<Entries> parentData) {
  tableData_ = std::move(data);
  tableParentData_ = parentData.value_or(Entries{});
  currentCategoryId_ = selectedCategoryId;
  tableView_->reloadData();
  parentTableView_->reloadData();
  contentScrollView_->setContentOffset({contentScrollView_->bounds().size.width, 0}, false);
  // With no parent level the pager is locked, so the empty left page cannot be dragged into view.
  contentScrollView_->setScrollEnabled(!tableParentData_.empty());
  selectRowMatching(selectedCategoryId);
}

// Selects the first row with this id and leaves the selection alone if there is none. It compares
// by matchId, so a series can be selected by its uid, and it changes neither currentCategoryId_
// nor the selector's title.
void KLCategorySelectionDropdown::selectRowMatching(const Any& id) {
  for (std::size_t row = 0; row < tableData_.size(); ++row) {
    const auto entryId = KLDropdownEntries::matchId(tableData_[row]);
    if (entryId && *entryId == id) {
      tableView_->selectRowAtIndexPath(ui::IndexPath::indexPathForRow(static_cast<long>(row), 0), false,
                                       ui::TableViewScrollPosition::middle);
      return;
    }
  }
}

// Makes a film or channel category current from code: the first match is selected, recorded and
// shown as the title, without telling the delegate. A null id or one missing from the current
// level changes nothing, and the parent level is not searched.
void KLCategorySelectionDropdown::setSelectedCategoryById(const Any& id) {
  if (id.isNull()) return;
  for (std::size_t row = 0; row < tableData_.size(); ++row) {
    const auto entryId = categoryId(tableData_[row]);
    if (!entryId || !(*entryId == id)) continue;
    currentCategoryId_ = *entryId;
    tableView_->selectRowAtIndexPath(ui::IndexPath::indexPathForRow(static_cast<long>(row), 0), false,
                                     ui::TableViewScrollPosition::middle);
    setDropdownSelectorTitle(platform::foundation::uppercase(KLDropdownEntries::text(tableData_[row]).value_or("")));
    return;
  }
}

void KLCategorySelectionDropdown::setDropdownSelectorTitle(const std::string& title) {
  if (dropdownButton_) dropdownButton_->setTitle(title, ui::ControlStateNormal);
}

void KLCategorySelectionDropdown::showAnimated(Completion completion) {
  const ui::Rect open = originalFrame_;
  // The starting frame is set outside the animation block, so the view unfolds from the selector's
  // height whatever its frame was before.
  setFrame({open.origin.x, open.origin.y, open.size.width, selectorHeight()});
  setHidden(false);
  // Folding with a selector hid the pager, so it has to be shown again before the frame grows, or
  // the view would unfold with no list in it.
  contentScrollView_->setHidden(false);
  tableView_->setContentOffset({0, 0}, false);
  std::weak_ptr<KLCategorySelectionDropdown> weak =
      std::static_pointer_cast<KLCategorySelectionDropdown>(shared_from_this());
  ui::View::animateWithDurationSpring(0.3, 0, 1.0, 0.8, 0, [weak, open] {
    if (auto self = weak.lock()) self->setFrame(open);
  }, [weak, completion = std::move(completion)](bool) {
    if (auto self = weak.lock()) self->tableView_->flashScrollIndicators();
    // The caller's completion runs even if the control is gone by now; only the step on the
    // control itself is skipped.
    if (completion) completion();
  });
}

void KLCategorySelectionDropdown::hideAnimated(Completion completion) {
  const ui::Rect open = originalFrame_;
  // The fold starts from the full frame, so its course does not depend on the frame the control
  // had before.
  setFrame(open);
  setHidden(false);
  contentScrollView_->setHidden(false);
  std::weak_ptr<KLCategorySelectionDropdown> weak =
      std::static_pointer_cast<KLCategorySelectionDropdown>(shared_from_this());
  const ui::Rect folded{open.origin.x, open.origin.y, open.size.width, selectorHeight()};
  ui::View::animateWithDurationSpring(0.15, 0, 1.0, 0.5, 0, [weak, folded] {
    if (auto self = weak.lock()) self->setFrame(folded);
  }, [weak, completion = std::move(completion)](bool) {
    // Hiding waits for the end of the animation, or the list would vanish at once instead of
    // folding. It also comes before the caller's completion, which can therefore rely on
    // isDropdownHidden.
    if (auto self = weak.lock()) self->setFolded(true);
    if (completion) completion();
  });
}

void KLCategorySelectionDropdown::setFolded(bool) {
  // With a selector the view itself must stay visible, since its button is what the user taps to
  // unfold the list again.
  if (dropdownButton_) {
    contentScrollView_->setHidden(true);
    toggleDropdownIndicator(false);
  } else {
    setHidden(true);
  }
}

void KLCategorySelectionDropdown::toggle() {
  std::weak_ptr<KLCategorySelectionDropdown> weak =
      std::static_pointer_cast<KLCategorySelectionDropdown>(shared_from_this());
  // Only a control with a selector can be unfolded from here. Without one this test fails whatever
  // the state and toggle folds, so unfolding takes a call to showAnimated.
  if (dropdownButton_ && contentScrollView_->isHidden()) {
    showAnimated([weak] {
      if (auto self = weak.lock()) self->toggleDropdownIndicator(true);
    });
    return;
  }
  hideAnimated([weak] {
    if (auto self = weak.lock()) self->toggleDropdownIndicator(false);
  });
}

void KLCategorySelectionDropdown::toggleDropdownIndicator(bool open) {
  // A button made with withIcon_ keeps its one icon whether the list is open or folded.
  if (withIcon_ || !dropdownButton_) return;
  dropdownButton_->setImage(KLImageHelper::getImageForKey(open ? "dropdownButtonCloseIcon" : "dropdownButtonIcon"),
                            ui::ControlStateNormal);
}

bool KLCategorySelectionDropdown::isDropdownHidden() const {
  // The two cases match the two ways setFolded hides things; a change to one needs the same change
  // in the other.
  return dropdownButton_ ? contentScrollView_->isHidden() : isHidden();
}

long KLCategorySelectionDropdown::numberOfRowsInSection(ui::TableView& table, long) {
  return static_cast<long>(entriesOf(table).size());
}

std::shared_ptr<ui::TableViewCell> KLCategorySelectionDropdown::cellForRowAtIndexPath(ui::TableView& table,
                                                                                      const ui::IndexPath& indexPath) {
  // A missing cell and a cell of another type both come out of the cast as null, and a new cell is
  // made for either.
  auto cell = std::dynamic_pointer_cast<KLCategorySelectionDropdownTableViewCell>(
      table.dequeueReusableCellWithIdentifier(KLCategorySelectionDropdownTableViewCell::kReuseIdentifier));
  if (!cell) cell = std::make_shared<KLCategorySelectionDropdownTableViewCell>();
  const auto& entries = entriesOf(table);
  const long row = indexPath.row();
  // An entry of no known kind shows an empty row, not a reused row's text.
  cell->mainLabel->setText(row >= 0 && row < static_cast<long>(entries.size())
                               ? KLDropdownEntries::text(entries[static_cast<std::size_t>(row)]).value_or("")
                               : "");
  return cell;
}

std::optional<double> KLCategorySelectionDropdown::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
  return Pavkit::isPhone() ? 34 : 44;
}

void KLCategorySelectionDropdown::willDisplayCell(ui::TableView& table, const std::shared_ptr<ui::TableViewCell>& cell,
                                                  const ui::IndexPath&) {
  // The zero margins go with the zero separator insets set on the table and the cell, so that the
  // separators can run the full width of the row.
  table.setLayoutMargins({});
  if (cell) cell->setLayoutMargins({});
}

void KLCategorySelectionDropdown::didSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  const auto& entries = entriesOf(table);
  const long row = indexPath.row();
  if (row < 0 || row >= static_cast<long>(entries.size())) return;
  // The entry is copied because the delegate may call updateWithData from its callback, which
  // would replace the list a reference points into.
  const KLDropdownEntry entry = entries[static_cast<std::size_t>(row)];
  const auto text = KLDropdownEntries::text(entry);
  // Without a selector the list is left open here, and folding it is up to the owner. With a
  // titled selector, an entry that has no text neither changes the title nor folds the list.
  if (dropdownButton_) {
    if (withIcon_) {
      hideAnimated(nullptr);
    } else if (text) {
      setDropdownSelectorTitle(platform::foundation::uppercase(*text));
      std::weak_ptr<KLCategorySelectionDropdown> weak =
          std::static_pointer_cast<KLCategorySelectionDropdown>(shared_from_this());
      hideAnimated([weak] {
        if (auto self = weak.lock()) self->toggleDropdownIndicator(false);
      });
    }
  }
  // The id is stored before the delegate is told, so a delegate that asks for currentCategoryId
  // during the callback gets the new one.
  if (auto id = categoryId(entry)) currentCategoryId_ = *id;
  if (auto target = delegate()) target->didSelectCategoryFromDropdown(entry);
}

void KLCategorySelectionDropdown::scrollViewDidScroll(ui::ScrollView& scrollView) {
  // The tables report their scrolling to this same method, so anything but the pager is turned
  // away first. An x of exactly 0 means the parent page has been fully reached.
  if (&scrollView != contentScrollView_.get() || scrollView.contentOffset().x != 0) return;
  if (tableParentData_.empty() || fetchingParent_) return;
  auto target = delegate();
  if (!target || !target->answersFetchParentData()) return;
  // The first entry stands for the whole parent list, whose entries are taken to share one parent.
  const auto parentId = KLDropdownEntries::parentId(tableParentData_.front());
  if (!parentId) return;
  // Set before the delegate is called, because it may answer at once and shift clears the flag;
  // set afterwards, the flag would stay true and block later fetches.
  fetchingParent_ = true;
  std::weak_ptr<KLCategorySelectionDropdown> weak =
      std::static_pointer_cast<KLCategorySelectionDropdown>(shared_from_this());
  auto shift = [weak](Entries above) {
    auto self = weak.lock();
    if (!self) return;
    self->fetchingParent_ = false;
    // With C current and B as its parent, fetching A leaves B current and A as the parent. B has
    // to be moved down before A takes its place.
    self->tableData_ = std::move(self->tableParentData_);
    self->tableParentData_ = std::move(above);
    self->tableView_->reloadData();
    self->parentTableView_->reloadData();
    // B now stands on the right page, so jumping there without animation keeps the same list in
    // front of the user. An empty answer means the top is reached, and the next line then locks
    // the pager.
    self->contentScrollView_->setContentOffset({self->contentScrollView_->bounds().size.width, 0}, false);
    self->contentScrollView_->setScrollEnabled(!self->tableParentData_.empty());
  };
  target->fetchParentData(*parentId, [shift](Entries above) {
    // The lists are the main thread's: a completion from elsewhere hops there.
    if (platform::dispatch::isMainThread()) return shift(std::move(above));
    platform::dispatch::main()->async([shift, above = std::move(above)]() mutable { shift(std::move(above)); });
  });
}

}  // namespace lumidor
