/*
 * Shows the rows of the settings entry chosen in the menu and turns what the user does in those
 * rows into changes. Pages are built on the global queue, stored on the main queue in detailItems_
 * under a string key, and read back through currentPage() whenever the table asks for rows or
 * cells. Cells do not call the controller; they post an event, whose handler edits the current
 * user and the cached row together and then marks the menu entry for saving. PIN prompts and
 * deletions share one alert whose OK button is routed by the type of the current entry, so
 * currentMenuSubItem_ is the state that nearly every step here depends on.
 */
#include "settings/KLSettingsDetailTableViewController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/KLUserStorage.h"
#include "core/Util.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/signin/UserDevice.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "settings/KLSettingsDetailCells.h"
#include "settings/KLSignInSupport.h"
#include "shell/help/KLHelpSettings.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::Any;
using platform::base::Array;
using ui::IndexPath;

KLSettingsDetailTableViewController::KLSettingsDetailTableViewController() : TableViewController(ui::TableViewStyle::plain) {}

// Pairs with the listenForEvent call in viewDidLoad, which registers under the same pointer.
// Without it the event manager would keep an entry for a destroyed object.
KLSettingsDetailTableViewController::~KLSettingsDetailTableViewController() { KLEventManager::removeListener(this); }

// Relies on a shared_ptr already owning the controller, so it must not be called from the
// constructor or the destructor. Callbacks take their weak pointers from it.
std::shared_ptr<KLSettingsDetailTableViewController> KLSettingsDetailTableViewController::self() {
  return std::static_pointer_cast<KLSettingsDetailTableViewController>(shared_from_this());
}

// ---- Keys and pages ----

std::string KLSettingsDetailTableViewController::pageKeyForType(std::uint64_t type) { return std::to_string(type); }

// Builds the key from type and id, with a null argument meaning the current entry and an empty
// string meaning there is no entry at all. For type 7, an id of "abc" gives "7-abc", the number 12
// gives "7-12" and a null id gives "7-(null)". The dash keeps these keys apart from those of
// pageKeyForType, which are digits only.
std::string KLSettingsDetailTableViewController::getItemKeyForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) const {
  const auto& item = subItem ? subItem : currentMenuSubItem_;
  if (!item) return "";
  const Any& id = item->itemId();
  return std::to_string(item->type()) + "-" +
         (id.isNull() ? std::string("(null)") : id.isString() ? id.stringValue() : std::to_string(id.intValue()));
}

// The pointer leads into detailItems_, so it must not be held across anything that erases the key,
// as buildPage and refreshCurrentView do.
const KLSettingsDetailTableViewController::Page* KLSettingsDetailTableViewController::pageForKey(
    const std::string& key) const {
  const auto it = detailItems_.find(key);
  return it == detailItems_.end() ? nullptr : &it->second;
}

// A page may be stored under its type alone or under type and id; the type key is tried first and
// wins if both exist. Null means that nothing is selected or that the page is not stored, which is
// also the case while buildPage is working on it, so callers have to check.
KLSettingsDetailTableViewController::Page* KLSettingsDetailTableViewController::currentPage() {
  if (!currentMenuSubItem_) return nullptr;
  if (auto it = detailItems_.find(pageKeyForType(currentMenuSubItem_->type())); it != detailItems_.end()) {
    return &it->second;
  }
  if (auto it = detailItems_.find(getItemKey()); it != detailItems_.end()) return &it->second;
  return nullptr;
}

// Gives the caller its own copy of the list. An empty optional says the page is not stored, while
// an empty list says it was built without items. Only the type-and-id key is looked up, unlike in
// currentPage().
std::optional<KLSettingsDetailTableViewController::ItemList> KLSettingsDetailTableViewController::getDetailsItemsForMenuSubItem(
    const KLSettingsMenuSubItemPtr& subItem) const {
  const Page* page = pageForKey(getItemKeyForMenuSubItem(subItem));
  if (!page) return std::nullopt;
  return page->items;
}

// False covers two cases: the page is not stored, or it is stored without its hidden channels
// loaded.
bool KLSettingsDetailTableViewController::hiddenChannelsLoadedForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) const {
  const Page* page = pageForKey(getItemKeyForMenuSubItem(subItem));
  return page && page->hiddenChannelsLoaded;
}

// For pages whose editing mode is known before they are built; the flag is wrapped in a function
// that ignores the page, so both forms share one path.
void KLSettingsDetailTableViewController::buildPage(const std::string& key, std::function<Page()> builder,
                                                    bool editable) {
  buildPage(key, std::move(builder), [editable](const Page&) { return editable; });
}

// Works in three steps: clear the table and show the loader, run the builder on the global queue,
// then store the page on the main queue. The builder therefore must not touch views, while the
// editable function runs on the main queue and may look at the finished page. Call it on the main
// thread, since it reloads the table straight away.
void KLSettingsDetailTableViewController::buildPage(const std::string& key, std::function<Page()> builder,
                                                    std::function<bool(const Page&)> editable) {
  // Until the page is built the table shows nothing: neither the page left
  // nor this page as it stood at its last visit (a failed save's values).
  detailItems_.erase(key);
  reloadTableViewEditable(false);
  Util::showLoaderBlocking(true, true);
  // Only a weak pointer travels with the work, so a slow build does not keep a closed controller
  // alive.
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  dispatch::global()->async([weak, key, builder = std::move(builder), editable = std::move(editable)] {
    Page page = builder();
    // The lambda is mutable so that the captured page can be moved into the map; in a const lambda
    // the std::move below would quietly copy it.
    dispatch::main()->async([weak, key, editable, page = std::move(page)]() mutable {
      // Comes before the check of the controller, so the blocking loader goes away even if the
      // controller is already gone.
      Util::hideLoader();
      auto table = weak.lock();
      if (!table) return;
      // Must be asked before the next line, which moves the contents out of the page.
      const bool edit = editable(page);
      table->detailItems_[key] = std::move(page);
      // A page left while it was built is only kept for its next visit.
      const auto& shown = table->currentMenuSubItem_;
      // Both key forms are compared, as in currentPage(). If the page "5" is finished while an
      // entry of type 6 with id 3 is shown, neither "6" nor "6-3" matches, so the page is stored
      // and the visible table is left alone.
      if (shown && (key == pageKeyForType(shown->type()) || key == table->getItemKey())) table->reloadTableViewEditable(edit);
    });
  });
}

// ---- Set-up ----

void KLSettingsDetailTableViewController::viewDidLoad() {
  TableViewController::viewDidLoad();
  setClearsSelectionOnViewWillAppear(false);
  auto table = tableView();
  table->setAccessibilityIdentifier("settings_content_table_view");
  table->setBackgroundColor(ui::Color::clearColor());
  table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::singleLine);
  table->setSeparatorColor(KLThemeManager::sharedInstance().colorSeparator());
  // The 10 point gap changes sides with the reading direction.
  table->setSeparatorInset(pavkit::Pavkit::isRTL() ? ui::EdgeInsets{0, 10, 0, 0} : ui::EdgeInsets{0, 0, 0, 10});
  table->setIndicatorStyle(ui::ScrollViewIndicatorStyle::white);
  // The reuse identifiers registered from here on are the ones cellForRowAtIndexPath dequeues; a
  // new kind of cell has to be added in both places.
  table->registerClassForCellReuseIdentifier(
      [] {
        return std::make_shared<KLSettingsDetailHeaderTableViewCell>(
            ui::TableViewCellStyle::defaultStyle, std::string(KLSettingsDetailHeaderTableViewCell::kReuseIdentifier));
      },
      KLSettingsDetailHeaderTableViewCell::kReuseIdentifier);
  table->registerNibForCellReuseIdentifier(
      [] {
        auto cell = std::make_shared<KLSettingsDetailGenericTableViewCell>();
        // Called by hand because make_shared runs nothing but the constructor.
        cell->awakeFromNib();
        return cell;
      },
      KLSettingsDetailGenericTableViewCell::kReuseIdentifier);
  table->registerNibForCellReuseIdentifier([] { return std::make_shared<KLSettingsDetailChannelTableViewCell>(); },
                                           KLSettingsDetailChannelTableViewCell::kReuseIdentifier);
  table->registerNibForCellReuseIdentifier([] { return std::make_shared<KLSettingsDetailDeviceTableViewCell>(); },
                                           KLSettingsDetailDeviceTableViewCell::kReuseIdentifier);
  table->registerClassForCellReuseIdentifier([] { return std::make_shared<ui::TableViewCell>(); }, "EmptyCell");
  table->setTableHeaderView(std::make_shared<ui::View>(ui::Rect()));
  table->setTableFooterView(std::make_shared<ui::View>(ui::Rect()));
  table->setKeyboardDismissMode(ui::ScrollViewKeyboardDismissMode::onDrag);
  detailItems_.clear();
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  // The raw pointer serves as the key for removeListener in the destructor, while the handler
  // itself goes through the weak pointer and does nothing once the controller is gone.
  KLEventManager::listenForEvent(KLEventSettingsDidUpdateDetailItem, this,
                                 [weak](const platform::foundation::Notification& notification) {
                                   if (auto table = weak.lock()) table->didUpdateCellNotification(notification);
                                 });
}

void KLSettingsDetailTableViewController::viewDidAppear(bool animated) {
  TableViewController::viewDidAppear(animated);
  // Pushes the scroll indicator over to the left edge for right-to-left layouts. The inset depends
  // on the table's width, so it is set when the view has appeared rather than in viewDidLoad: a
  // table 320 wide gets an inset of 310.
  if (pavkit::Pavkit::isRTL()) {
    auto table = tableView();
    table->setScrollIndicatorInsets(ui::EdgeInsets{0, 0, 0, table->bounds().size.width - 10});
  }
}

// The PIN-change field sits in a popup owned by the delegate, not in this view, so it would stay
// on screen unless it is closed here.
void KLSettingsDetailTableViewController::viewWillDisappear(bool animated) {
  TableViewController::viewWillDisappear(animated);
  if (!currentMenuSubItem_) return;
  const auto type = currentMenuSubItem_->type();
  if (type == KLSettingsMenuSubItemTypeChangePin || type == KLSettingsMenuSubItemTypeChangeParentalPin) {
    if (auto delegate = this->delegate()) delegate->settingsDetailHidePopup();
  }
}

// ---- Selection from the menu ----

void KLSettingsDetailTableViewController::showDetailsForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) {
  // Has to be saved before the next line overwrites it: restorePreviousMenuSubItem returns to this
  // entry when a PIN prompt is cancelled or the PIN is wrong.
  previousMenuSubItem_ = currentMenuSubItem_;
  currentMenuSubItem_ = subItem;
  unlockedMenuSubItem_.reset();  // every visit of a profile's page asks its PIN
  if (subItem && subItem->type() == KLSettingsMenuSubItemTypeUser) {
    p_authorizeWithPin();
  } else {
    loadDataForCurrentMenuSubItem();
  }
}

void KLSettingsDetailTableViewController::reloadTableViewEditable(bool editable) {
  auto table = tableView();
  // Editing mode is set before the reload so that the new rows are laid out for it. The one-point
  // rectangle at the origin then scrolls the table back to its top, since the position may come
  // from another page.
  table->setEditing(editable);
  table->reloadData();
  table->scrollRectToVisible(ui::Rect(0, 0, 1, 1), true);
}

void KLSettingsDetailTableViewController::restorePreviousMenuSubItem() {
  // With no previous entry the current one is kept, but the delegate is still told and receives
  // null. No page is loaded here.
  if (previousMenuSubItem_) currentMenuSubItem_ = previousMenuSubItem_;
  if (auto delegate = this->delegate()) delegate->settingsDetailRestoreMenuSubItem(previousMenuSubItem_);
}

void KLSettingsDetailTableViewController::setSettingsDidUpdateFlag() {
  // The mark sits on the menu entry and not on this controller, so it stays with the entry after
  // another one is selected.
  if (currentMenuSubItem_) currentMenuSubItem_->setShouldUpdate(true);
}

void KLSettingsDetailTableViewController::markMenuSubItemForSaving(const KLSettingsMenuSubItemPtr& subItem) {
  if (!subItem) return;
  // An entry counts as shown only if it is the current one and the view is in a window. The order
  // matters: view() is not asked for until isViewLoaded() has said that there is one.
  const bool stillShown = subItem == currentMenuSubItem_ && isViewLoaded() && view()->window();
  if (stillShown) {
    subItem->setShouldUpdate(true);
    return;
  }
  // The page was left while the change was on its way (a wheel's choice
  // reaches the profile a turn later): leaving it saved nothing, so the
  // change would wait for the end of the session. It leaves now.
  if (auto delegate = this->delegate()) delegate->settingsDetailSaveMenuSubItem(subItem);
}

void KLSettingsDetailTableViewController::refreshCurrentView() {
  KLLog(1, "Refreshing current View");
  // The auto-login page is left as it stands by a refresh.
  if (!currentMenuSubItem_ || currentMenuSubItem_->type() == KLSettingsMenuSubItemTypeAutoLogin) return;
  if (currentMenuSubItem_->type() == KLSettingsMenuSubItemTypeUser && currentMenuSubItem_ != unlockedMenuSubItem_) {
    // Its PIN prompt is open (or was refused): the page is built only by
    // the right PIN, which reads the fresh profile then.
    KLLog(1, "Not rebuilding a profile's page whose PIN was not given");
    return;
  }
  // Drops the page stored under type and id, so that the values read before the refresh are not
  // shown again.
  detailItems_.erase(getItemKey());
  loadDataForCurrentMenuSubItem();
}

// Finds the favourites category, drops its cached page and loads the current entry again. The
// search runs on the global queue, but detailItems_ is touched only after the hop back to the main
// queue.
void KLSettingsDetailTableViewController::refreshChannels() {
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  // The category list may ask the middleware: off the main thread.
  dispatch::global()->async([weak] {
    Any favouritesId;
    // Kept apart from the id so that a missing category is not confused with one whose id is null.
    bool found = false;
    for (const auto& category : KLChannelManager::getLeafCategoriesList()) {
      if (category && category->type() == 2) {
        favouritesId = category->id();
        found = true;
        break;
      }
    }
    dispatch::main()->async([weak, favouritesId, found] {
      auto table = weak.lock();
      if (!table) return;
      if (!found) {
        KLLog(0, "Could not find Favorites category. Will modify detailItems.");
        return;
      }
      // A throwaway entry that is never shown. Type and id are all that getItemKeyForMenuSubItem
      // reads, so setting these two gives the same key as the real menu entry.
      auto favourites = std::make_shared<KLSettingsMenuSubItem>();
      favourites->setType(KLSettingsMenuSubItemTypeChannelCategory);
      favourites->setItemId(favouritesId);
      const std::string key = table->getItemKeyForMenuSubItem(favourites);
      // If the favourites page is not stored there is nothing stale to drop, and the table is not
      // reloaded.
      if (table->detailItems_.count(key)) {
        table->detailItems_.erase(key);
        table->loadDataForCurrentMenuSubItem();
      } else {
        KLLog(0, "Could not find key for Favorites category in detailItems.");
      }
    });
  });
}

// ---- Rows and cells ----

long KLSettingsDetailTableViewController::numberOfRowsInSection(ui::TableView&, long) {
  const Page* page = currentPage();
  // Zero rows when there is no page, so the table stays empty while one is being built.
  return page ? static_cast<long>(page->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> KLSettingsDetailTableViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                            const IndexPath& indexPath) {
  // The type of the entry decides the cell class. Every cast gives null if the dequeued cell is of
  // another class, hence the check of each cell before it is filled.
  Page* page = currentPage();
  auto empty = [&] { return tableView.dequeueReusableCellWithIdentifier("EmptyCell", indexPath); };
  if (!page || !currentMenuSubItem_) return empty();
  const long row = indexPath.row();
  // Null when the row lies past the items, which can happen on a category page because its rows
  // are filled from page->channels instead.
  const auto item = row < static_cast<long>(page->items.size()) ? page->items[row] : nullptr;
  switch (currentMenuSubItem_->type()) {
    case KLSettingsMenuSubItemTypeAboutMe:
    case KLSettingsMenuSubItemTypeDefaults:
    case KLSettingsMenuSubItemTypeAutoLogin:
    case KLSettingsMenuSubItemTypeMyAuthPin:
    case KLSettingsMenuSubItemTypeAddUser:
    case KLSettingsMenuSubItemTypeSystemInfo: {
      auto cell = std::dynamic_pointer_cast<KLSettingsDetailGenericTableViewCell>(
          tableView.dequeueReusableCellWithIdentifier(KLSettingsDetailGenericTableViewCell::kReuseIdentifier, indexPath));
      if (cell && item) cell->setDetailItem(item);
      return cell;
    }
    case KLSettingsMenuSubItemTypeUser: {
      // A profile's page has a fixed order: an optional delete row, one generic row, a header,
      // then channels. If the profile can be deleted, rows 0 and 1 are generic, row 2 is the
      // header and channels start at row 3; if not, row 0 is generic, row 1 is the header and
      // channels start at row 2. The code that builds the page must keep the same order.
      const long deletable = currentMenuSubItem_->isDeletable() ? 1 : 0;
      if (row <= deletable) {
        auto cell = std::dynamic_pointer_cast<KLSettingsDetailGenericTableViewCell>(tableView.dequeueReusableCellWithIdentifier(
            KLSettingsDetailGenericTableViewCell::kReuseIdentifier, indexPath));
        if (cell && item) cell->setDetailItem(item);
        return cell;
      }
      if (row == deletable + 1) {
        auto cell = std::dynamic_pointer_cast<KLSettingsDetailHeaderTableViewCell>(
            tableView.dequeueReusableCellWithIdentifier(KLSettingsDetailHeaderTableViewCell::kReuseIdentifier, indexPath));
        if (cell) cell->setHeaderItem(item);
        return cell;
      }
      auto cell = std::dynamic_pointer_cast<KLSettingsDetailChannelTableViewCell>(
          tableView.dequeueReusableCellWithIdentifier(KLSettingsDetailChannelTableViewCell::kReuseIdentifier, indexPath));
      if (cell && item) cell->setDetailItem(item);
      return cell;
    }
    case KLSettingsMenuSubItemTypeChannelCategory: {
      auto cell = std::dynamic_pointer_cast<KLSettingsDetailChannelTableViewCell>(
          tableView.dequeueReusableCellWithIdentifier(KLSettingsDetailChannelTableViewCell::kReuseIdentifier, indexPath));
      // The row number comes from page->size(), not from this list, so it is checked against the
      // list before indexing.
      if (cell && row < static_cast<long>(page->channels.size())) {
        cell->setChannel(page->channels[row], currentMenuSubItem_->isResizeable(), currentMenuSubItem_->canAddChilds());
      }
      return cell;
    }
    case KLSettingsMenuSubItemTypeDevicesManage: {
      auto cell = std::dynamic_pointer_cast<KLSettingsDetailDeviceTableViewCell>(
          tableView.dequeueReusableCellWithIdentifier(KLSettingsDetailDeviceTableViewCell::kReuseIdentifier, indexPath));
      if (cell && item) cell->setDetailItem(item);
      return cell;
    }
    // Entries without rows of their own, such as the two PIN-change ones, end here; the table
    // still gets a real cell.
    default:
      return empty();
  }
}

std::optional<double> KLSettingsDetailTableViewController::heightForRowAtIndexPath(ui::TableView&, const IndexPath&) {
  return pavkit::Pavkit::isPad() ? 80 : 44;
}

void KLSettingsDetailTableViewController::willDisplayCell(ui::TableView&, const std::shared_ptr<ui::TableViewCell>& cell,
                                                          const IndexPath&) {
  cell->setBackgroundColor(ui::Color::clearColor());
  cell->setLayoutMargins(ui::EdgeInsets{});
}

ui::TableViewCellEditingStyle KLSettingsDetailTableViewController::editingStyleForRowAtIndexPath(ui::TableView&,
                                                                                               const IndexPath&) {
  // Editing mode is used for moving rows only, so no delete or insert control is offered; a
  // channel is deleted through its cell's "deleteChannel" event.
  return ui::TableViewCellEditingStyle::none;
}

bool KLSettingsDetailTableViewController::canMoveRowAtIndexPath(ui::TableView&, const IndexPath&) {
  return currentMenuSubItem_ && currentMenuSubItem_->isReorderable();
}

// ---- Cell events ----

void KLSettingsDetailTableViewController::didUpdateCellNotification(const platform::foundation::Notification& notification) {
  // The event carries a value, which must be text, and a type of one of two kinds. A string type
  // names an action such as "deleteChannel"; a number is one of the KLSettingsDetailsItemType
  // values and goes to applyEdit. Events lacking either part are ignored.
  const auto& info = notification.userInfo;
  const Any* value = info.find("value");
  const Any* type = info.find("type");
  if (!value || !type || !value->isString() || type->isNull()) return;
  const std::string text = value->stringValue();
  if (type->isString()) {
    if (text.empty()) return;
    const std::string action = type->stringValue();
    if (currentMenuSubItem_ && currentMenuSubItem_->type() == KLSettingsMenuSubItemTypeChannelCategory) {
      if (Page* page = currentPage()) {
        // On a category page the value is the channel's id as text, so "42" selects the row whose
        // channel has id 42. The row is remembered because the alert or picker opened next does
        // not carry it.
        const std::int64_t channelId = std::atoll(text.c_str());
        for (std::size_t row = 0; row < page->channels.size(); ++row) {
          if (page->channels[row] && page->channels[row]->id().intValue() == channelId) {
            selectedIndexPath_ = IndexPath::indexPathForRow(static_cast<long>(row), 0);
            break;
          }
        }
      }
      // Deleting and adding return before the entry is marked for saving, because so far they have
      // only opened a question and nothing has changed. Other actions go on to the mark.
      if (action == "deleteChannel") {
        showAlertView();
        return;
      }
      if (action == "addChannel") {
        openChannelCategoryPicker();
        return;
      }
    }
    setSettingsDidUpdateFlag();
    return;
  }
  const auto itemType = static_cast<std::uint64_t>(type->intValue());
  // A text row may be cleared (an empty value), except the profile's name,
  // which a profile cannot be without; any other empty value means nothing.
  const bool clearableText = itemType == KLSettingsDetailsItemTypeNickname || itemType == KLSettingsDetailsItemTypeEmail ||
                             itemType == KLSettingsDetailsItemTypeAddress || itemType == KLSettingsDetailsItemTypePhone ||
                             itemType == KLSettingsDetailsItemTypeMessage;
  if (text.empty() && !clearableText) return;
  // Applied here and now (reading the current profile does not block): a
  // save that the mark below allows, such as the app going to the
  // background, then always sends the edit it marks.
  applyEdit(itemType, text, KLUserManager::sharedInstance().getCurrentUser());
  setSettingsDidUpdateFlag();
}

void KLSettingsDetailTableViewController::applyEdit(std::uint64_t type, const std::string& value,
                                                    const std::shared_ptr<KLUser>& user) {
  // Switch rows send their state as text, and only the exact word "on" counts as true. Most cases
  // below write the value to the user and to the cached row, so that a later reload of the table
  // shows the edit; without a user only the cached row changes.
  const bool on = value == "on";
  switch (type) {
    case KLSettingsDetailsItemTypeName:
    case KLSettingsDetailsItemTypeNickname:
    case KLSettingsDetailsItemTypeEmail:
    case KLSettingsDetailsItemTypeAddress:
    case KLSettingsDetailsItemTypePhone:
    case KLSettingsDetailsItemTypeMessage:
      if (user) {
        if (type == KLSettingsDetailsItemTypeName) user->setName(value);
        if (type == KLSettingsDetailsItemTypeNickname) user->setNickname(value);
        if (type == KLSettingsDetailsItemTypeEmail) user->setEmail(value);
        if (type == KLSettingsDetailsItemTypeAddress) user->setAddress(value);
        if (type == KLSettingsDetailsItemTypePhone) user->setPhoneNumber(value);
        if (type == KLSettingsDetailsItemTypeMessage) user->setPMessage(value);
      }
      updateDetailItemForType(type, Any(value));
      break;
    case KLSettingsDetailsItemTypeGender:
      // The value is the label the user saw, not a code, so it is compared with the male label in
      // the current language. A match stores 1 and any other text stores 2.
      if (user) user->setGender(value == localized("RAZIV_SETTINGS_ITEM_PERSONAL_ABOUT_ME_GENDER_MALE") ? 1 : 2);
      updateDetailItemForType(type, Any(value));
      break;
    case KLSettingsDetailsItemTypeTvRecommend:
    case KLSettingsDetailsItemTypeVodRecommend:
    case KLSettingsDetailsItemTypeAutoSubtitle:
    case KLSettingsDetailsItemTypeAutoAudio:
      if (user) {
        if (type == KLSettingsDetailsItemTypeTvRecommend) user->setTvRecommend(on);
        if (type == KLSettingsDetailsItemTypeVodRecommend) user->setVodRecommend(on);
        if (type == KLSettingsDetailsItemTypeAutoSubtitle) user->setAutoSubtitle(on);
        if (type == KLSettingsDetailsItemTypeAutoAudio) user->setAutoAudio(on);
      }
      updateDetailItemForType(type, Any(on));
      break;
    case KLSettingsDetailsItemTypeNextProgramInfo:
      if (user) {
        user->setNextProgramInfoEnabled(on);
        // This setting is also written to local storage under the user's id, in addition to the
        // user object.
        KLUserStorage::persistNextProgramInfoEnabled(on, user->id());
      }
      updateDetailItemForType(type, Any(on));
      break;
    case KLSettingsDetailsItemTypeAutoLogin:
      // Belongs to the user manager rather than to a profile, so it is applied even when there is
      // no current user.
      KLUserManager::sharedInstance().setAutoLoginAvailable(on);
      updateDetailItemForType(type, Any(on));
      break;
    case KLSettingsDetailsItemTypeNewUserName:
      addNewUserForName(value);
      break;
    case KLSettingsDetailsItemTypeUserDelete:
      // Only asks; the deletion itself starts from didSelectAlertViewActionWithText once OK is
      // pressed.
      showAlertView();
      break;
    case KLSettingsDetailsItemTypeDevice:
      if (Page* page = currentPage()) {
        // The value is the device's id as text. Each row holds its UserDevice as the first of its
        // items; rows with no items or with another kind of object are passed over.
        const std::int64_t deviceId = std::atoll(value.c_str());
        for (std::size_t row = 0; row < page->items.size(); ++row) {
          const auto& items = page->items[row]->items();
          auto device = items.empty() ? nullptr : items.front().getObject<UserDevice>();
          if (device && device->id() == deviceId) {
            selectedIndexPath_ = IndexPath::indexPathForRow(static_cast<long>(row), 0);
            break;
          }
        }
      }
      showAlertView();
      break;
    case KLSettingsDetailsItemTypeClearHelp:
      updateDetailItemForType(type, Any(on));
      // The reset runs on the global queue so that the switch responds at once. Turning the switch
      // off changes only the row.
      if (on) dispatch::global()->async([] { KLHelpSettings::sharedInstance().resetAllHelp(); });
      break;
    default:
      break;
  }
}

// Changes the cached row but does not redraw the table. It looks only under the type key, so pages
// stored by type and id are not affected, and it stops at the first row of the given type.
void KLSettingsDetailTableViewController::updateDetailItemForType(std::uint64_t type, const Any& value) {
  if (!currentMenuSubItem_) return;
  auto it = detailItems_.find(pageKeyForType(currentMenuSubItem_->type()));
  if (it == detailItems_.end()) return;
  for (const auto& item : it->second.items) {
    if (item->type() != type) continue;
    // Text goes into the input field, while a number sets the selected index: true gives 1 and
    // false gives 0.
    if (value.isString()) {
      item->setInputText(value.stringValue());
    } else if (value.isNumber()) {
      item->setSelectedIndex(value.boolValue() ? 1 : 0);
    }
    return;
  }
}

// ---- Alerts and the PIN check ----

void KLSettingsDetailTableViewController::showAlertView() {
  // One alert in three forms, chosen by the current entry: PIN checks have a secure field,
  // deletions have no field, and any other type gets a plain field without title or message.
  if (!currentMenuSubItem_) return;
  const auto type = currentMenuSubItem_->type();
  std::string title;
  std::string message;
  std::shared_ptr<ui::TextField> field;
  // A range test, so it depends on the numeric order of the enumerators.
  // didSelectAlertViewActionWithText tests the same range, and the two must be changed together.
  const bool pinAlert = (type >= KLSettingsMenuSubItemTypeChangePin && type <= KLSettingsMenuSubItemTypeAddUser);
  switch (type) {
    case KLSettingsMenuSubItemTypeChangePin:
    case KLSettingsMenuSubItemTypeAutoLogin:
    case KLSettingsMenuSubItemTypeMyAuthPin:
    case KLSettingsMenuSubItemTypeAddUser:
      title = localized("RAZIV_SETTINGS_ITEM_SECURITY_PIN_VALIDATION_TITLE");
      message = localized("RAZIV_SETTINGS_ITEM_SECURITY_PIN_VALIDATION_MESSAGE");
      break;
    case KLSettingsMenuSubItemTypeChangeParentalPin:
      title = localized("RAZIV_SETTINGS_ITEM_SECURITY_PIN_VALIDATION_TITLE");
      message = localized("RAZIV_SETTINGS_ITEM_SECURITY_PARENTAL_PIN_VALIDATION_MESSAGE");
      break;
    case KLSettingsMenuSubItemTypeUser:
      title = localized("RAZIV_SETTINGS_ITEM_PROFILES_USER_DELETE");
      message = localized("RAZIV_SETTINGS_ITEM_PROFILES_USER_DELETE_MESSAGE");
      break;
    case KLSettingsMenuSubItemTypeDevicesManage:
      title = localized("RAZIV_SETTINGS_ITEM_DEVICES_DEVICE_DELETE_TITLE");
      message = localized("RAZIV_SETTINGS_ITEM_DEVICES_DEVICE_DELETE_MESSAGE");
      break;
    case KLSettingsMenuSubItemTypeChannelCategory:
      title = localized("RAZIV_SETTINGS_ITEM_CHANNEL_CATEGORIES_CHANNEL_DELETE_TITLE");
      message = localized("RAZIV_SETTINGS_ITEM_CHANNEL_CATEGORIES_CHANNEL_DELETE_MESSAGE");
      break;
    default:
      break;
  }
  const bool plainField = !pinAlert && type != KLSettingsMenuSubItemTypeUser &&
                          type != KLSettingsMenuSubItemTypeDevicesManage &&
                          type != KLSettingsMenuSubItemTypeChannelCategory;
  if (pinAlert || plainField) {
    field = std::make_shared<ui::TextField>();
    field->setReturnKeyType(ui::ReturnKeyType::next);
    field->setTextAlignment(ui::TextAlignment::center);
    field->setKeyboardType(pinAlert ? ui::KeyboardType::numbersAndPunctuation : ui::KeyboardType::namePhonePad);
    field->setSecureTextEntry(pinAlert);
  }
  if (pinAlert && pavkit::Pavkit::isPhone()) message.clear();
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  auto ok = [weak](std::shared_ptr<ui::TextField> textField) {
    auto table = weak.lock();
    if (!table) return;
    // No field becomes an empty optional, which keeps a deletion alert distinct from a PIN field
    // left blank.
    table->didSelectAlertViewActionWithText(textField ? std::optional<std::string>(textField->text())
                                                      : std::nullopt);
  };
  // The type is captured when the alert opens, so cancelling acts on the entry the question was
  // about. Refusing to delete a device or channel leaves the page alone, refusing to delete a
  // profile redraws it, and cancelling a PIN prompt goes back to the previous entry because the
  // guarded one was not unlocked.
  auto cancel = [weak, type] {
    auto table = weak.lock();
    if (!table) return;
    if (type == KLSettingsMenuSubItemTypeDevicesManage || type == KLSettingsMenuSubItemTypeChannelCategory) return;
    if (type == KLSettingsMenuSubItemTypeUser) {
      table->reloadTableViewEditable(false);
    } else {
      table->restorePreviousMenuSubItem();
    }
  };
  Util::sharedUtil().showAlertViewInController(self(), title, message, Util::AlertButtonOK | Util::AlertButtonCancel,
                                               ok, cancel, nullptr, field);
}

void KLSettingsDetailTableViewController::didSelectAlertViewActionWithText(const std::optional<std::string>& text) {
  if (!currentMenuSubItem_) return;
  const auto type = currentMenuSubItem_->type();
  if (type >= KLSettingsMenuSubItemTypeChangePin && type <= KLSettingsMenuSubItemTypeAddUser) {
    // A missing text is checked as an empty PIN rather than skipped, so the prompt still ends in
    // an answer.
    checkPin(text.value_or(""));
  } else if (type == KLSettingsMenuSubItemTypeUser) {
    const Page* page = currentPage();
    // The delete row is present only as the first row of a page, so its presence is checked again
    // before the profile is deleted.
    if (page && !page->items.empty() && page->items.front()->type() == KLSettingsDetailsItemTypeUserDelete) {
      deleteSelectedUser();
    }
  } else if (type == KLSettingsMenuSubItemTypeDevicesManage) {
    deleteSelectedDevice();
  } else if (type == KLSettingsMenuSubItemTypeChannelCategory) {
    deleteSelectedChannel();
  }
}

void KLSettingsDetailTableViewController::checkPin(const std::string& pin) {
  // Needs a current entry, which didSelectAlertViewActionWithText has already checked. The type is
  // copied so that the answer is handled for the entry that was asked about, even if the selection
  // changes in the meantime.
  const auto subItem = currentMenuSubItem_;
  const auto type = subItem->type();
  // Changing the parental PIN and adding a user ask for the parental PIN; the other guarded
  // entries ask for the system one.
  const KLPinType pinType =
      (type == KLSettingsMenuSubItemTypeChangeParentalPin || type == KLSettingsMenuSubItemTypeAddUser) ? KLPinTypeParental
                                                                                                    : KLPinTypeSystem;
  Util::showLoaderBlocking(true, false);
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  dispatch::global()->async([weak, pin, pinType, type] {
    platform::base::ErrorPtr error;
    const bool right = KLUserManager::sharedInstance().validatePin(pin, pinType, &error);
    dispatch::main()->async([weak, right, type, error] {
      auto table = weak.lock();
      if (!table) {
        // The blocking loader does not belong to the controller, so it must be hidden here too or
        // it would outlive the closed page.
        Util::hideLoader();
        return;
      }
      if (!right) {
        // The error below is shown through the loader itself, which is why this path does not hide
        // it first.
        table->restorePreviousMenuSubItem();
        // Only the middleware's refusal blames the PIN: a check that got no
        // answer says what went wrong.
        Util::showLoaderWithError(KLUserManager::isPinRefusal(error)
                                      ? localized("RAZIV_SETTINGS_ITEM_SECURITY_PIN_VALIDATION_ERROR")
                                      : error->localizedDescription());
        return;
      }
      Util::hideLoader();
      if (type == KLSettingsMenuSubItemTypeChangePin) {
        table->showPinChangeViewForPinType(KLPinTypeSystem);
      } else if (type == KLSettingsMenuSubItemTypeChangeParentalPin) {
        table->showPinChangeViewForPinType(KLPinTypeParental);
      } else {
        // The remaining guarded entries have no popup; their page is shown in the table, which is
        // reloaded with editing off.
        table->reloadTableViewEditable(false);
      }
    });
  });
}

// ---- Picker and PIN-change view ----

void KLSettingsDetailTableViewController::showPickerViewAtIndexPath(const IndexPath& indexPath, const Array& data,
                                                                    std::uint64_t type, const Any& defaultValue) {
  // Remembers the row the picker was opened for, since the picker is given only its data, type and
  // default value.
  selectedIndexPath_ = indexPath;
  // One picker is created on first use and shared by all rows, so setData has to replace its
  // contents on every call.
  if (!pickerViewController_) {
    pickerViewController_ = std::make_shared<KLSettingsPickerViewController>();
    pickerViewController_->setDelegate(self());
  }
  // Compares enumerators by order: types up to KLSettingsPickerTypeAgeRating get the lower picker.
  // The arrow direction below depends on the same order.
  const double height = type <= KLSettingsPickerTypeAgeRating ? 162 : 216;
  pickerViewController_->view()->setFrame(ui::Rect(0, 0, 320, height));
  pickerViewController_->setData(data, type, defaultValue);
  if (pavkit::Pavkit::isPad()) {
    auto table = tableView();
    const double anchorWidth = type == KLSettingsPickerTypeReminder || type == KLSettingsPickerTypeLanguage ||
                                       type == KLSettingsPickerTypeDate
                                   ? 160
                               : type == KLSettingsPickerTypeAgeRating          ? 120
                               : type == KLSettingsPickerTypeChannelCategories ? 40
                                                                                : 90;
    const ui::Rect row = table->rectForRowAtIndexPath(indexPath);
    const double x = pavkit::Pavkit::isRTL() ? row.origin.x : table->bounds().size.width - anchorWidth;
    // Places the 40 point high anchor so that its lower edge meets the middle of the row. A row at
    // y 160 with height 80 has its middle at 200, so the anchor runs from 160 to 200. Rounding up
    // keeps it on a whole point.
    const double y = std::ceil(row.origin.y + row.size.height / 2 - 40);
    // Set before the popover controller is requested on the next line, as that controller belongs
    // to this presentation style.
    pickerViewController_->setModalPresentationStyle(ui::ModalPresentationStyle::popover);
    auto popover = pickerViewController_->popoverPresentationController();
    popover->setSourceView(table);
    popover->setSourceRect(ui::Rect(x, y, anchorWidth, 40));
    popover->setPermittedArrowDirections(type <= KLSettingsPickerTypeAgeRating ? ui::PopoverArrowDirectionUp
                                         : pavkit::Pavkit::isRTL()              ? ui::PopoverArrowDirectionLeft
                                                                                : ui::PopoverArrowDirectionRight);
    pickerViewController_->setPreferredContentSize(ui::Size(300, 150));
    popover->setDelegate(self());
    popoverViewController_ = popover;
    presentViewController(pickerViewController_, true, nullptr);
  } else if (auto delegate = this->delegate()) {
    // Other devices than the pad have no popover; the delegate puts the picker's view in its
    // popup, and without a delegate nothing is shown.
    delegate->settingsDetailShowPickerView(pickerViewController_->view());
  }
}

void KLSettingsDetailTableViewController::dismissPicker() {
  // Mirrors the two ways showPickerViewAtIndexPath opens the picker. On the pad nothing happens if
  // the picker is not being presented.
  if (pavkit::Pavkit::isPad()) {
    if (pickerViewController_ && pickerViewController_->presentingViewController()) {
      pickerViewController_->dismissViewControllerAnimated(true);
    }
  } else if (auto delegate = this->delegate()) {
    delegate->settingsDetailHidePopup();
  }
}

void KLSettingsDetailTableViewController::popoverPresentationControllerDidDismissPopover(ui::PopoverPresentationController&) {
  // Runs when the popover reports its own dismissal, a step that dismissPicker does not take. The
  // check after it avoids dismissing a picker that is no longer presented.
  manageChannels();
  if (pickerViewController_ && pickerViewController_->presentingViewController()) {
    pickerViewController_->dismissViewControllerAnimated(true);
  }
}

void KLSettingsDetailTableViewController::showPinChangeViewForPinType(std::uint64_t pinType) {
  if (!pinViewController_) {
    pinViewController_ = std::make_shared<KLSettingsPinViewController>();
    pinViewController_->view()->setFrame(ui::Rect(0, 0, 300, 50));
    pinViewController_->setDelegate(self());
  }
  // One view controller serves both the system and the parental PIN, so the type is set on every
  // call, before the view is shown.
  pinViewController_->setPinType(pinType);
  if (auto delegate = this->delegate()) delegate->settingsDetailShowPinView(pinViewController_->view());
  // In the popup now, so the keyboard can open on its field.
  pinViewController_->activateFirstResponder();
}

void KLSettingsDetailTableViewController::settingsDidChangePin() {
  // With the PIN changed there is nothing left to show for this entry, so the menu goes back to
  // the one before it and the popup closes.
  restorePreviousMenuSubItem();
  if (auto delegate = this->delegate()) delegate->settingsDetailHidePopup();
}

}  // namespace lumidor
