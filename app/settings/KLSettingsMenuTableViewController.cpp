/*
 * Builds the sections and rows of the settings menu, shows them in a table and tells a delegate
 * which page to show, save or refresh. The lists are made from the user and channel managers on a
 * global queue and installed in menuItems_ on the main queue, where the table callbacks read them.
 * selectedIndexPath_ decides which section header is drawn as marked, while currentMenuSubItem_ is
 * the row whose edits are saved when the user taps another one. Before a build is installed,
 * menuItems_ is empty and the lookups give zero rows or nullptr.
 */
#include "settings/KLSettingsMenuTableViewController.h"

#include "platform/base/SystemLog.h"

#include <algorithm>
#include <set>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/Util.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "settings/KLSettingsMenuCells.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::Any;
using ui::IndexPath;

namespace {

// setType also writes the title, so a caller that wants its own title, as the profile and category
// rows do, must call setTitle after this returns.
KLSettingsMenuSubItemPtr makeSettingsMenuSubItem(std::uint64_t type) {
  auto item = std::make_shared<KLSettingsMenuSubItem>();
  item->setType(type);
  return item;
}

KLSettingsMenuItemPtr makeSettingsMenuSection(std::uint64_t type, std::vector<KLSettingsMenuSubItemPtr> items) {
  auto section = std::make_shared<KLSettingsMenuItem>();
  section->setType(type);
  section->setItems(std::move(items));
  return section;
}

std::string settingsMenuItemIdText(const KLSettingsMenuSubItemPtr& item) {
  return item->itemId().isNull() ? std::string() : item->itemId().stringValue();
}

}  // namespace

KLSettingsMenuTableViewController::KLSettingsMenuTableViewController()
    : TableViewController(ui::TableViewStyle::grouped) {}

// The listener was registered under this pointer in viewDidLoad, so it has to be removed before
// the address becomes invalid.
KLSettingsMenuTableViewController::~KLSettingsMenuTableViewController() { KLEventManager::removeListener(this); }

std::shared_ptr<KLSettingsMenuTableViewController> KLSettingsMenuTableViewController::self() {
  return std::static_pointer_cast<KLSettingsMenuTableViewController>(shared_from_this());
}

// ---- The model ----

std::vector<KLSettingsMenuSubItemPtr> KLSettingsMenuTableViewController::usersListMenuSubItems() {
  // The add-user row comes first and has no profile behind it, so the list has at least one row
  // even when the user list can't be read.
  std::vector<KLSettingsMenuSubItemPtr> rows{makeSettingsMenuSubItem(KLSettingsMenuSubItemTypeAddUser)};
  auto users = KLUserManager::sharedInstance().getUserListWithError(nullptr);
  if (!users) return rows;
  std::vector<KLUserPtr> sorted = *users;
  // Names are compared byte by byte, so "Zoe" sorts before "adam". Profiles with no name count as
  // empty and come first, and equal names keep the manager's order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const KLUserPtr& a, const KLUserPtr& b) {
    return a->name().value_or("") < b->name().value_or("");
  });
  for (const auto& user : sorted) {
    auto row = makeSettingsMenuSubItem(KLSettingsMenuSubItemTypeUser);
    row->setTitle(user->name().value_or(""));
    row->setItemId(user->id());
    row->setIsDeletable(user->type() == 2);
    rows.push_back(std::move(row));
  }
  return rows;
}

// The order of the pushes is the order on screen. The profiles section and two of the security
// rows are there only when the current user has type 1, so a section's index isn't fixed: devices
// is at 4 for such a user and at 3 for others. Look sections up by type, as updateMenuItemsForType
// does.
std::vector<KLSettingsMenuItemPtr> KLSettingsMenuTableViewController::generateMenuItemsList() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  const bool master = user && user->type() == 1;
  std::vector<KLSettingsMenuItemPtr> sections;
  // Several methods open the first row of the first section as the start page, so Personal has to
  // stay first and About me has to stay its first row.
  sections.push_back(makeSettingsMenuSection(KLSettingsMenuItemTypePersonal, {makeSettingsMenuSubItem(KLSettingsMenuSubItemTypeAboutMe),
                                                                  makeSettingsMenuSubItem(KLSettingsMenuSubItemTypeDefaults)}));

  // The leaf categories of all channels (1) and favourites (2), by type.
  auto categories = KLChannelManager::getLeafCategoriesList();
  // Null entries must go before the sort, whose comparison dereferences both sides.
  categories.erase(std::remove_if(categories.begin(), categories.end(),
                                  [](const auto& c) { return !c || (c->type() != 1 && c->type() != 2); }),
                   categories.end());
  // The stable sort puts type 1 ahead of type 2 without disturbing the order inside each type:
  // A(2), B(1), C(2), D(1) becomes B, D, A, C.
  std::stable_sort(categories.begin(), categories.end(),
                   [](const auto& a, const auto& b) { return a->type() < b->type(); });
  std::vector<KLSettingsMenuSubItemPtr> categoryRows;
  for (const auto& category : categories) {
    auto row = makeSettingsMenuSubItem(KLSettingsMenuSubItemTypeChannelCategory);
    row->setTitle(category->name().value_or(""));
    row->setItemId(category->id());
    row->setIsReorderable(category->isReorderable());
    row->setIsResizeable(category->isResizable());
    row->setCanAddChilds(category->type() == 1);
    categoryRows.push_back(std::move(row));
  }
  sections.push_back(makeSettingsMenuSection(KLSettingsMenuItemTypeChannelCategories, std::move(categoryRows)));

  std::vector<KLSettingsMenuSubItemPtr> security{makeSettingsMenuSubItem(KLSettingsMenuSubItemTypeChangePin)};
  if (master) {
    security.push_back(makeSettingsMenuSubItem(KLSettingsMenuSubItemTypeChangeParentalPin));
    security.push_back(makeSettingsMenuSubItem(KLSettingsMenuSubItemTypeAutoLogin));
  }
  security.push_back(makeSettingsMenuSubItem(KLSettingsMenuSubItemTypeMyAuthPin));
  sections.push_back(makeSettingsMenuSection(KLSettingsMenuItemTypeSecurity, std::move(security)));
  if (master) sections.push_back(makeSettingsMenuSection(KLSettingsMenuItemTypeProfiles, usersListMenuSubItems()));
  sections.push_back(makeSettingsMenuSection(KLSettingsMenuItemTypeDevices, {makeSettingsMenuSubItem(KLSettingsMenuSubItemTypeDevicesManage)}));
  sections.push_back(makeSettingsMenuSection(KLSettingsMenuItemTypeSystem, {makeSettingsMenuSubItem(KLSettingsMenuSubItemTypeSystemInfo)}));
  return sections;
}

// ---- Life cycle ----

void KLSettingsMenuTableViewController::viewDidLoad() {
  TableViewController::viewDidLoad();
  onInit_ = true;
  setClearsSelectionOnViewWillAppear(false);
  auto table = tableView();
  table->setBackgroundColor(ui::Color::clearColor());
  table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::none);
  table->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  table->setAccessibilityIdentifier("settings_menu_table_view");
  table->registerNibForCellReuseIdentifier([] { return std::make_shared<KLSettingsMenuItemTableViewCell>(); },
                                           KLSettingsMenuItemTableViewCell::kReuseIdentifier);
  table->registerClassForHeaderFooterViewReuseIdentifier([] { return std::make_shared<KLSettingsMenuHeaderView>(); },
                                                         KLSettingsMenuHeaderView::kReuseIdentifier);
  const double width = table->bounds().size.width;
  table->setTableHeaderView(std::make_shared<ui::View>(ui::Rect(0, 0, width, 10)));
  table->setTableFooterView(std::make_shared<ui::View>(ui::Rect(0, 0, width, 10)));
  selectedIndexPath_ = IndexPath::indexPathForRow(0, 0);
  // The stored listener closure holds the menu only weakly; a strong reference there could keep
  // the menu alive, and then the destructor that removes the listener would not run.
  std::weak_ptr<KLSettingsMenuTableViewController> weak = self();
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this,
                                 [weak](const platform::foundation::Notification& notification) {
                                   if (auto menu = weak.lock()) menu->onEventReceived(notification);
                                 });
}

void KLSettingsMenuTableViewController::viewDidAppear(bool animated) {
  TableViewController::viewDidAppear(animated);
  // Coming back to the screen must not rebuild the menu, as that would replace rows that may hold
  // unsaved edits and return to the first page.
  if (!onInit_) return;
  onInit_ = false;
  if (pavkit::Pavkit::isRTL()) {
    auto table = tableView();
    // In right-to-left layout the inset pushes the scroll indicator to the opposite edge: a table
    // 300 wide gets an inset of 290, which leaves a strip of 10.
    table->setScrollIndicatorInsets(ui::EdgeInsets{0, 0, 0, table->bounds().size.width - 10});
  }
  generateMenuItems();
}

void KLSettingsMenuTableViewController::generateMenuItems() {
  Util::showLoader();
  std::weak_ptr<KLSettingsMenuTableViewController> weak = self();
  dispatch::global()->async([weak] {
    // The whole list is made here and handed over complete.
    auto sections = generateMenuItemsList();
    dispatch::main()->async([weak, sections = std::move(sections)]() mutable {
      // Hidden before the check of the weak pointer, so that the loader goes away even when the
      // menu is gone by now.
      Util::hideLoader();
      auto menu = weak.lock();
      if (!menu) return;
      menu->menuItems_ = std::move(sections);
      auto table = menu->tableView();
      table->reloadData();
      table->selectRowAtIndexPath(menu->selectedIndexPath_, false, ui::TableViewScrollPosition::none);
      auto delegate = menu->delegate();
      if (delegate && !menu->menuItems_.empty() && !menu->menuItems_.front()->items().empty()) {
        menu->currentMenuSubItem_ = menu->menuItems_.front()->items().front();
        delegate->settingsMenuDidSelectMenuSubItem(menu->currentMenuSubItem_);
      }
    });
  });
}

// Does the slow read on a global queue and installs the result on the main queue. Only the
// profiles section gets new rows; for another type, or when the menu has no such section, the
// table is just reloaded and goes back to the first row. When a profile was added, its row is
// selected and its details are shown instead.
void KLSettingsMenuTableViewController::updateMenuItemsForType(std::uint64_t type) {
  std::weak_ptr<KLSettingsMenuTableViewController> weak = self();
  // The section's old rows, read here on the main thread where the list lives.
  KLSettingsMenuItemPtr section;
  long sectionIndex = -1;
  for (std::size_t i = 0; i < menuItems_.size(); ++i) {
    if (menuItems_[i]->type() == type) {
      section = menuItems_[i];
      sectionIndex = static_cast<long>(i);
      break;
    }
  }
  const auto oldRows = section ? section->items() : std::vector<KLSettingsMenuSubItemPtr>{};
  dispatch::global()->async([weak, type, section, sectionIndex, oldRows] {
    std::vector<KLSettingsMenuSubItemPtr> newRows;
    KLSettingsMenuSubItemPtr added;
    IndexPath addedPath;
    if (section && type == KLSettingsMenuItemTypeProfiles) {
      newRows = usersListMenuSubItems();
      // More rows than before means a profile was added. With old rows add, Ann, Zoe and new rows
      // add, Ann, Bob, Zoe, the first id not in the old set is Bob's at index 2, so the path is
      // row 2 of this section. The add row has an empty id in both lists and doesn't count as new.
      // After a deletion the list is shorter and added stays null.
      if (!oldRows.empty() && newRows.size() > oldRows.size()) {
        std::set<std::string> oldIds;
        for (const auto& row : oldRows) oldIds.insert(settingsMenuItemIdText(row));
        for (std::size_t i = 0; i < newRows.size(); ++i) {
          if (!oldIds.count(settingsMenuItemIdText(newRows[i]))) {
            added = newRows[i];
            addedPath = IndexPath::indexPathForRow(static_cast<long>(i), sectionIndex);
            break;
          }
        }
      }
    }
    dispatch::main()->async([weak, section, type, newRows, added, addedPath] {
      auto menu = weak.lock();
      if (!menu) return;
      // The rows are replaced here and not on the worker, because the table reads the section on
      // the main thread.
      if (section && type == KLSettingsMenuItemTypeProfiles) section->setItems(newRows);
      auto table = menu->tableView();
      table->reloadData();
      KLSettingsMenuSubItemPtr remembered = added;
      IndexPath path = addedPath;
      if (!remembered) {
        path = IndexPath::indexPathForRow(0, 0);
        if (!menu->menuItems_.empty() && !menu->menuItems_.front()->items().empty()) {
          remembered = menu->menuItems_.front()->items().front();
        }
      }
      menu->selectedIndexPath_ = path;
      if (auto delegate = menu->delegate(); delegate && remembered) {
        if (added) {
          delegate->settingsUpdateDetailsForMenuSubItem(remembered);
        } else {
          delegate->settingsMenuDidSelectMenuSubItem(remembered);
        }
      }
      // selectedIndexPath_ has changed since the first reload, so the headers are drawn again to
      // move the mark. The row is selected after that, because a reload can clear the selection.
      table->reloadData();
      table->selectRowAtIndexPath(menu->selectedIndexPath_, false, ui::TableViewScrollPosition::none);
    });
  });
}

// Leaves selectedIndexPath_ as it is, so a caller that wants the header mark on the first section
// has to set it first, as viewWillDisappear does. The work is queued even when called on the main
// thread, so nothing has changed yet on return.
void KLSettingsMenuTableViewController::resetViewToFirstItem() {
  std::weak_ptr<KLSettingsMenuTableViewController> weak = self();
  dispatch::main()->async([weak] {
    auto menu = weak.lock();
    if (!menu) return;
    auto table = menu->tableView();
    table->reloadData();
    table->selectRowAtIndexPath(IndexPath::indexPathForRow(0, 0), false, ui::TableViewScrollPosition::none);
    auto delegate = menu->delegate();
    if (delegate && !menu->menuItems_.empty() && !menu->menuItems_.front()->items().empty()) {
      menu->currentMenuSubItem_ = menu->menuItems_.front()->items().front();
      delegate->settingsMenuDidSelectMenuSubItem(menu->currentMenuSubItem_);
    }
  });
}

// Finds the row by pointer, not by id or title, so the sub-item has to come from the present
// menuItems_; a row of a replaced list isn't found and nothing changes.
void KLSettingsMenuTableViewController::selectMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) {
  if (!subItem) return;
  for (std::size_t s = 0; s < menuItems_.size(); ++s) {
    const auto& rows = menuItems_[s]->items();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows[r] == subItem) {
        // The menu's current item follows the page shown (a cancelled or
        // wrong PIN prompt brings the page before back): an edit made there
        // is saved when the user moves to another row.
        currentMenuSubItem_ = subItem;
        const auto path = IndexPath::indexPathForRow(static_cast<long>(r), static_cast<long>(s));
        // The section's mark comes back with the row, as a tap moves it.
        if (path.section() != selectedIndexPath_.section()) {
          selectedIndexPath_ = path;
          tableView()->reloadData();
        }
        tableView()->selectRowAtIndexPath(path, true, ui::TableViewScrollPosition::none);
        return;
      }
    }
  }
}

// Asks the table for its own selected row instead of using currentMenuSubItem_, and leaves the
// flag set, so clearing it is up to the caller.
KLSettingsMenuSubItemPtr KLSettingsMenuTableViewController::menuSubItemToUpdate() {
  const auto selected = tableView()->indexPathForSelectedRow();
  if (!selected) return nullptr;
  auto item = subItemAt(*selected);
  return item && item->shouldUpdate() ? item : nullptr;
}

void KLSettingsMenuTableViewController::viewWillDisappear(bool animated) {
  TableViewController::viewWillDisappear(animated);
  if (!currentMenuSubItem_) return;
  switch (currentMenuSubItem_->type()) {
    // Leaving the screen from a PIN, auto-login or profile page sends the menu back to About me,
    // so that page isn't the one found on return. Other pages stay selected.
    case KLSettingsMenuSubItemTypeChangePin:
    case KLSettingsMenuSubItemTypeChangeParentalPin:
    case KLSettingsMenuSubItemTypeAutoLogin:
    case KLSettingsMenuSubItemTypeMyAuthPin:
    case KLSettingsMenuSubItemTypeUser:
      selectedIndexPath_ = IndexPath::indexPathForRow(0, 0);
      resetViewToFirstItem();
      break;
    default:
      break;
  }
}

// ---- Table ----

KLSettingsMenuSubItemPtr KLSettingsMenuTableViewController::subItemAt(const IndexPath& indexPath) const {
  // A path can outlive the list it was made for, so both indexes are checked, with nullptr for a
  // path outside the list.
  if (indexPath.section() < 0 || indexPath.section() >= static_cast<long>(menuItems_.size())) return nullptr;
  const auto& rows = menuItems_[indexPath.section()]->items();
  if (indexPath.row() < 0 || indexPath.row() >= static_cast<long>(rows.size())) return nullptr;
  return rows[indexPath.row()];
}

long KLSettingsMenuTableViewController::numberOfSectionsInTableView(ui::TableView&) {
  return static_cast<long>(menuItems_.size());
}

long KLSettingsMenuTableViewController::numberOfRowsInSection(ui::TableView&, long section) {
  if (section < 0 || section >= static_cast<long>(menuItems_.size())) return 0;
  return static_cast<long>(menuItems_[section]->items().size());
}

std::shared_ptr<ui::TableViewCell> KLSettingsMenuTableViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                          const IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLSettingsMenuItemTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(KLSettingsMenuItemTableViewCell::kReuseIdentifier, indexPath));
  if (cell) cell->setSubItem(subItemAt(indexPath));
  return cell;
}

std::optional<double> KLSettingsMenuTableViewController::heightForRowAtIndexPath(ui::TableView&, const IndexPath&) {
  return pavkit::Pavkit::isPad() ? 30 : 24;
}

std::optional<double> KLSettingsMenuTableViewController::heightForHeaderInSection(ui::TableView&, long) {
  return pavkit::Pavkit::isPad() ? 44 : 30;
}

std::optional<double> KLSettingsMenuTableViewController::heightForFooterInSection(ui::TableView&, long) { return 0.01; }

std::shared_ptr<ui::View> KLSettingsMenuTableViewController::viewForHeaderInSection(ui::TableView& tableView,
                                                                                   long section) {
  auto header = std::dynamic_pointer_cast<KLSettingsMenuHeaderView>(
      tableView.dequeueReusableHeaderFooterViewWithIdentifier(KLSettingsMenuHeaderView::kReuseIdentifier));
  if (header && section >= 0 && section < static_cast<long>(menuItems_.size())) {
    // The mark is worked out only when the header is made, which is why code that moves
    // selectedIndexPath_ to another section also reloads the table.
    header->setMenuItem(menuItems_[section], section == selectedIndexPath_.section());
  }
  return header;
}

void KLSettingsMenuTableViewController::willDisplayCell(ui::TableView&, const std::shared_ptr<ui::TableViewCell>& cell,
                                                        const IndexPath&) {
  cell->setBackgroundColor(ui::Color::clearColor());
}

void KLSettingsMenuTableViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const IndexPath& indexPath) {
  // A tap inside the same section leaves the header marks as they are, so the reload is needed
  // only when the section changes; the row is then selected again.
  if (indexPath.section() != selectedIndexPath_.section()) {
    selectedIndexPath_ = indexPath;
    tableView.reloadData();
    tableView.selectRowAtIndexPath(indexPath, false, ui::TableViewScrollPosition::none);
  }
  auto tapped = subItemAt(indexPath);
  auto delegate = this->delegate();
  if (!tapped || !delegate) return;
  delegate->settingsMenuDidSelectMenuSubItem(tapped);
  // The new page first, then the edits of the page left behind.
  if (auto previous = currentMenuSubItem_; previous && previous->shouldUpdate()) {
    // Cleared before the delegate is called, so that a flag set again during the save isn't lost.
    // Tapping the current row again saves too, as previous is then the tapped row itself.
    previous->setShouldUpdate(false);
    delegate->settingsUpdateDataForMenuSubItem(previous);
  }
  currentMenuSubItem_ = tapped;
}

// Handles changes of the user info and of the channel categories and drops other events, including
// a message whose body isn't of the expected kind.
void KLSettingsMenuTableViewController::onEventReceived(const platform::foundation::Notification& notification) {
  if (KLEventManager::getTypeForEvent(notification) != KLEventMessagingClientMessageReceived) return;
  const auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
  if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
  const auto body = message->bodyAs<KLResourceChangedBody>();
  if (!body) return;
  const auto resource = body->resource();
  if (resource != KLResourceTypeUserInfo && resource != KLResourceTypeChannelCategories) return;
  if (resource == KLResourceTypeChannelCategories) {
    platform::base::SystemLog::write("Need to reload channels!");
    // Listeners hear a push in the order they registered: the channel
    // manager may hear it after us, so its categories go first here.
    KLChannelManager::sharedInstance().invalidateChannelCategoriesCache();
  }
  // Pushed on the messaging thread: the screen changes on the main queue.
  std::weak_ptr<KLSettingsMenuTableViewController> weak = self();
  dispatch::main()->async([weak, resource] {
    auto menu = weak.lock();
    // The menu or its delegate may be gone by the time the block runs; both cases end in a null
    // delegate and no refresh.
    auto delegate = menu ? menu->delegate() : nullptr;
    if (!delegate) return;
    if (resource == KLResourceTypeUserInfo) {
      delegate->refreshCurrentView();
    } else {
      delegate->refreshChannels();
    }
  });
}

}  // namespace lumidor
