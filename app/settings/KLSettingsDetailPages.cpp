// The pages of the settings detail table: what each kind of menu row
// builds, what a tap on its rows opens, and what its pickers, deletions and
// additions change.
#include <algorithm>
#include <cstdlib>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "core/KLLanguage.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "platform/components/ProgressOverlay.h"
#include "middleware/records/KLAvatar.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/push/KLMessagingClient.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/signin/UserDevice.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/MainHeld.h"
#include "platform/ui/TableView.h"
#include "settings/KLSettingsDetailTableViewController.h"
#include "settings/KLSignInSupport.h"
#include "store/KLPurchaseManager.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::Any;
using platform::base::Array;
using platform::base::Dictionary;
using ui::IndexPath;
using SettingsPage = KLSettingsDetailTableViewController::Page;
using SettingsItem = KLSettingsDetailsItem;

namespace {

// A null id matches nothing, not even another null, so records without an id are not taken for
// each other. The rest are compared as integers.
bool settingsSameId(const Any& a, const Any& b) { return !a.isNull() && !b.isNull() && a.intValue() == b.intValue(); }

// Both ends are included: 0 to 15 gives 16 values. If from is greater than to, the list is empty.
Array settingsNumbers(int from, int to) {
  Array values;
  for (int i = from; i <= to; ++i) values.push_back(Any(i));
  return values;
}

std::string settingsLongDate(const std::optional<platform::base::Date>& date) {
  return date ? Util::sharedUtil().localizedDate(*date) : std::string();
}

// A missing channel or number counts as 0, which puts it ahead of channels with positive numbers
// when settingsSortByNumber orders them.
std::int64_t settingsChannelNumber(const std::shared_ptr<KLUserChannel>& channel) {
  return channel && !channel->number().isNull() ? channel->number().intValue() : 0;
}

// The sort is stable, so channels with the same number, or with none, keep the order in which they
// arrived.
void settingsSortByNumber(std::vector<std::shared_ptr<KLUserChannel>>& channels) {
  std::stable_sort(channels.begin(), channels.end(),
                   [](const auto& a, const auto& b) { return settingsChannelNumber(a) < settingsChannelNumber(b); });
}

// ---- Builders (on a worker) ----

SettingsPage settingsAboutMePage() {
  // This setting decides the shape of the page. When it is on, the page has eleven rows and the
  // name can be edited; when off, it has four (types 1, 6, 10 and 11) and the name is read-only.
  // The avatar is then row 1 instead of row 5, so rows must be recognised by type and not by
  // position.
  const bool visible = KLConfigurationManager::sharedInstance().PERSONAL_DATA_VISIBLE();
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  // Covers both gaps at once: no current user and a user without that value each give an empty
  // text, so the builder needs no separate branch for a missing user.
  auto text = [&](auto getter) { return user ? getter(*user).value_or("") : std::string(); };
  SettingsPage page;
  page.items.push_back(SettingsItem::make(1, KLSettingsInputTypeText, text([](KLUser& u) { return u.name(); }), visible));
  if (visible) {
    page.items.push_back(SettingsItem::make(2, KLSettingsInputTypeText, text([](KLUser& u) { return u.nickname(); })));
    page.items.push_back(SettingsItem::make(3, KLSettingsInputTypeText, text([](KLUser& u) { return u.email(); })));
    page.items.push_back(SettingsItem::make(4, KLSettingsInputTypeText, text([](KLUser& u) { return u.address(); })));
    page.items.push_back(SettingsItem::make(5, KLSettingsInputTypeDate, settingsLongDate(user ? user->birthDate() : std::nullopt)));
  }
  page.items.push_back(SettingsItem::make(6, KLSettingsInputTypeAvatar, text([](KLUser& u) { return u.avatarUrl(); })));
  if (visible) {
    auto gender = SettingsItem::make(7, KLSettingsInputTypeSegments);
    // Segment 0 stands for gender 1, matching the title order in the generic cell. Other values,
    // and a missing user, select segment 1.
    gender->setSelectedIndex(user && user->gender() == 1 ? 0 : 1);
    page.items.push_back(gender);
    page.items.push_back(SettingsItem::make(8, KLSettingsInputTypeText, text([](KLUser& u) { return u.phoneNumber(); })));
    page.items.push_back(SettingsItem::make(9, KLSettingsInputTypeText, text([](KLUser& u) { return u.pMessage(); })));
  }
  auto tv = SettingsItem::make(10, KLSettingsInputTypeSwitch);
  // For a switch row, selected index 1 means on, and showInputForType reads it that way. Without a
  // user both recommendations show as off.
  tv->setSelectedIndex(user && user->tvRecommend() ? 1 : 0);
  auto vod = SettingsItem::make(11, KLSettingsInputTypeSwitch);
  vod->setSelectedIndex(user && user->vodRecommend() ? 1 : 0);
  page.items.push_back(tv);
  page.items.push_back(vod);
  return page;
}

SettingsPage settingsDefaultsPage() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  auto& localization = KLLocalizationManager::sharedInstance();
  SettingsPage page;
  auto current = localization.currentLanguage();
  auto language = SettingsItem::make(12, KLSettingsInputTypeList, current ? current->localizedName() : std::string());
  Array languages;
  for (const auto& l : localization.supportedLocalLanguages()) languages.push_back(Any::object(l));
  // The row carries the languages themselves as objects. didSelectRowAtIndexPath hands this list
  // to the picker as it is, so nothing has to be fetched again on a tap.
  language->setItems(std::move(languages));
  page.items.push_back(language);
  auto reminder = SettingsItem::make(13, KLSettingsInputTypeList, KLSettingsDetailTableViewController::getReminderTextForUser(user));
  // didSelectRowAtIndexPath builds its own 0 to 15 list for the reminder picker. A new range has
  // to be set in both places.
  reminder->setItems(settingsNumbers(0, 15));
  page.items.push_back(reminder);
  // Adds a switch row of the given type. Each call below first checks for a user, so without one
  // the three switches are off.
  auto flag = [&](std::uint64_t type, bool on) {
    auto item = SettingsItem::make(type, KLSettingsInputTypeSwitch);
    item->setSelectedIndex(on ? 1 : 0);
    page.items.push_back(item);
  };
  flag(14, user && user->isNextProgramInfoEnabled());
  flag(15, user && user->autoSubtitle());
  flag(16, user && user->autoAudio());
  return page;
}

// Without a profile this is the entry form: an editable name and "/" in the two PIN rows, which
// have nothing to show yet. With a profile the same three rows become a read-only summary. The
// second PIN comes from the configuration, not from the profile.
SettingsPage settingsNewUserPage(const KLUserPtr& added) {
  SettingsPage page;
  if (!added) {
    page.items = {SettingsItem::make(21, KLSettingsInputTypeText, "", true), SettingsItem::make(22, KLSettingsInputTypeText, "/", false),
                  SettingsItem::make(23, KLSettingsInputTypeText, "/", false)};
    return page;
  }
  page.items = {SettingsItem::make(21, KLSettingsInputTypeText, added->name().value_or(""), false),
                SettingsItem::make(22, KLSettingsInputTypeText, added->authPin().value_or(""), false),
                SettingsItem::make(23, KLSettingsInputTypeText,
                           platform::base::format("%li", KLConfigurationManager::sharedInstance().NEW_USER_SYSTEM_PIN()),
                           false)};
  return page;
}

// Runs on a worker and joins three sources: the profile list for the age, the channel list for the
// rows and the hidden ids for their switches. A failure in one still leaves the rows that do not
// depend on it. The delete row comes first when allowed, so the age row is at 1 instead of 0 and
// the channel rows start at 3 instead of 2.
SettingsPage settingsProfilePage(const Any& profileId, bool deletable) {
  SettingsPage page;
  KLUserPtr profile;
  if (auto users = KLUserManager::sharedInstance().getUserListWithError(nullptr)) {
    for (const auto& user : *users) {
      if (user && settingsSameId(user->id(), profileId)) profile = user;
    }
  }
  if (deletable) page.items.push_back(SettingsItem::make(24, KLSettingsInputTypeDelete));
  const Any age = profile ? profile->ageRating() : Any();
  auto ageRow = SettingsItem::make(20, KLSettingsInputTypeList, age.isNull() ? std::string() : std::to_string(age.intValue()));
  // A profile without an age keeps none: the row's value stays empty.
  ageRow->setItemValue(age.isNull() ? Any() : Any(age.intValue()));
  ageRow->setSelectedIndex(1);
  page.items.push_back(ageRow);
  auto caption = SettingsItem::make(0, KLSettingsInputTypeNone);
  caption->setTitle(localized("RAZIV_SETTINGS_CHANNEL_PARENTAL_HEADER_TITLE"));
  caption->setSelectedIndex(1);
  page.items.push_back(caption);

  auto channels = KLChannelManager::getAllChannelsWithError(nullptr);
  auto hidden = KLUserManager::sharedInstance().getParentalHiddenChannelsForUserId(profileId, nullptr);
  // Set before the early return, so it is also right when the channels failed. Switches that are
  // off because the hidden list could not be read look the same as channels that are not hidden;
  // this flag is what tells the two cases apart.
  page.hiddenChannelsLoaded = channels.has_value() && hidden.has_value();
  if (!channels) return page;
  std::vector<std::shared_ptr<KLUserChannel>> sorted;
  for (const auto& [id, channel] : *channels) sorted.push_back(channel);
  settingsSortByNumber(sorted);
  for (const auto& channel : sorted) {
    auto row = SettingsItem::make(25, KLSettingsInputTypeSwitch);
    row->setItemId(channel->id());
    // The channel cell reads the channel from the first item when it is filled, while the item id
    // carries the channel's id on the record itself.
    row->setItems({Any::object(channel)});
    bool isHidden = false;
    if (hidden) {
      // Hidden ids are compared by value through settingsSameId, so a channel without an id is not
      // marked hidden.
      isHidden = std::any_of(hidden->begin(), hidden->end(), [&](const Any& id) { return settingsSameId(id, channel->id()); });
    }
    row->setSelectedIndex(isHidden ? 1 : 0);
    page.items.push_back(row);
  }
  return page;
}

SettingsPage settingsChannelCategoryPage(const Any& categoryId) {
  SettingsPage page;
  // Both calls may come back empty. Without channels the page has no rows; without the category
  // its type is unknown and the channels are put in number order.
  auto channels = KLChannelManager::getChannelsForCategory(categoryId, nullptr);
  auto category = KLChannelManager::getCategoryById(categoryId, nullptr);
  if (channels) page.channels = *channels;
  // Favourites keep the order the user gave them; other categories go by number.
  if (!category || category->type() != 2) settingsSortByNumber(page.channels);
  return page;
}

// Appends a localized remark to the text of the active device, so the user can tell it from the
// others before deleting one.
std::string settingsDeviceDescription(const UserDevice& device) {
  std::string text = device.deviceDescription();
  if (device.active()) text += " " + localized("RAZIV_SETTINGS_ITEM_DEVICES_THIS_DEVICE");
  return text;
}

SettingsPage settingsDevicesPage() {
  SettingsPage page;
  auto devices = KLDeviceManager::sharedInstance().getDeviceList(nullptr);
  std::stable_sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
    if (a->active() != b->active()) return a->active();
    return a->deviceDescription() < b->deviceDescription();
  });
  for (const auto& device : devices) {
    if (!device) continue;
    // The row is read-only text, with the device as its first item. The device cell takes the icon
    // and id from there, and deleteSelectedDevice the device to remove.
    auto row = SettingsItem::make(26, KLSettingsInputTypeText, settingsDeviceDescription(*device), false);
    row->setItems({Any::object(device)});
    page.items.push_back(row);
  }
  return page;
}

SettingsPage settingsSystemInfoPage() {
  SettingsPage page;
  // These rows are for reading only, hence the fixed false. Their order on the page is the order
  // of the calls below.
  auto add = [&](std::uint64_t type, std::string text) {
    page.items.push_back(SettingsItem::make(type, KLSettingsInputTypeText, std::move(text), false));
  };
  add(28, platform::base::format("%@ (%@)", pavkit::Pavkit::appVersion().value_or(""),
                                 pavkit::Pavkit::appBuild().value_or("")));
  const auto platformVersion = KLConfigurationManager::sharedInstance().PLATFORM_VERSION();
  // A number always has its text, 0 too.
  add(29, platform::base::format("%li", platformVersion));
  const std::string os = pavkit::Pavkit::OSVersion();
  add(30, os.empty() ? std::string("/") : os);
  add(31, KLSettingsDetailTableViewController::getMessagingClientStatus());
  auto& devices = KLDeviceManager::sharedInstance();
  add(32, devices.currentDeviceDescription().value_or(""));
  const auto registered = devices.currentDeviceRegistrationDate();
  // A registration time at or before the start of the epoch counts as not registered and shows
  // "/", so the row does not give 1970 as a date.
  add(33, registered.timeIntervalSince1970() > 0 ? Util::sharedUtil().localizedDate(registered) : std::string("/"));
  page.items.push_back(SettingsItem::make(34, KLSettingsInputTypeSwitch));
  return page;
}

}  // namespace

// The number, a space and the localized short word for minutes. A missing user reads as 0. The
// defaults page and the reminder picker both use it, so the row looks the same before and after a
// choice.
std::string KLSettingsDetailTableViewController::getReminderTextForUser(const KLUserPtr& user) {
  return platform::base::format("%li %@", user ? user->autoReminderTime() : 0, localized("RAZIV_TIME_MINUTES_SHORT"));
}

// Gives the status as a plain, untranslated word for the system information page. A status without
// a case here reads "undefined".
std::string KLSettingsDetailTableViewController::getMessagingClientStatus() {
  switch (KLMessagingClient::sharedInstance().getStatus()) {
    case 0:
      return "starting";
    case 1:
      return "started";
    case 2:
      return "stopped";
    default:
      return "undefined";
  }
}

// ---- Loading a page ----

void KLSettingsDetailTableViewController::loadDataForCurrentMenuSubItem() {
  if (!currentMenuSubItem_) return;
  const auto subItem = currentMenuSubItem_;
  // Pages are kept under two kinds of key. The type's key is enough where one page exists for a
  // type; channel categories and profiles share a type among many entries, so they need the key
  // that goes by item. Mixing the two up would show one profile's rows for another.
  const std::string pageKey = pageKeyForType(subItem->type());
  const std::string itemKey = getItemKey();
  switch (subItem->type()) {
    case KLSettingsMenuSubItemTypeAboutMe:
      // Built again on each visit, like the defaults and system information pages. Categories,
      // profiles and devices reuse the page already kept, so changes made to those rows survive
      // leaving and coming back.
      buildPage(pageKey, settingsAboutMePage);
      break;
    case KLSettingsMenuSubItemTypeDefaults:
      buildPage(pageKey, settingsDefaultsPage);
      break;
    case KLSettingsMenuSubItemTypeChannelCategory: {
      // Reordering makes sense from two channels up, so a category with one channel is not
      // editable even if it allows moves. The test takes the page as an argument because a page
      // still to be built does not exist yet when buildPage is called.
      auto editable = [subItem](const SettingsPage& page) { return subItem->isReorderable() && page.size() > 1; };
      if (const Page* page = pageForKey(itemKey)) {
        reloadTableViewEditable(editable(*page));
      } else {
        const Any categoryId = subItem->itemId();
        buildPage(itemKey, [categoryId] { return settingsChannelCategoryPage(categoryId); }, editable);
      }
      break;
    }
    case KLSettingsMenuSubItemTypeChangePin:
    case KLSettingsMenuSubItemTypeChangeParentalPin:
      showAlertView();
      break;
    case KLSettingsMenuSubItemTypeAutoLogin:
    case KLSettingsMenuSubItemTypeMyAuthPin: {
      // These pages have a single row that is made on the spot, without a worker. The page is
      // stored before showAlertView is called, and one kept from earlier is left as it is.
      if (!pageForKey(pageKey)) {
        SettingsPage page;
        if (subItem->type() == KLSettingsMenuSubItemTypeAutoLogin) {
          auto row = SettingsItem::make(18, KLSettingsInputTypeSwitch);
          row->setSelectedIndex(KLUserManager::sharedInstance().isAutoLoginAvailable() ? 1 : 0);
          page.items.push_back(row);
        } else {
          page.items.push_back(
              SettingsItem::make(19, KLSettingsInputTypeText, KLUserManager::sharedInstance().getAuthPin().value_or(""), false));
        }
        detailItems_[pageKey] = std::move(page);
      }
      showAlertView();
      break;
    }
    case KLSettingsMenuSubItemTypeAddUser:
      // Replaced on each visit, not reused: after an addition, updateDetailsForMenuSubItem leaves
      // read-only rows under this key, and a new addition needs the editable name row again.
      detailItems_[pageKey] = settingsNewUserPage(nullptr);
      showAlertView();
      break;
    case KLSettingsMenuSubItemTypeUser:
      if (pageForKey(itemKey)) {
        reloadTableViewEditable(false);
      } else {
        // The id and the flag are copied out here because the builder runs later on a worker; it
        // then works with its own values and does not read the menu entry.
        const Any profileId = subItem->itemId();
        const bool deletable = subItem->isDeletable();
        buildPage(itemKey, [profileId, deletable] { return settingsProfilePage(profileId, deletable); });
      }
      break;
    case KLSettingsMenuSubItemTypeDevicesManage:
      if (pageForKey(pageKey)) {
        reloadTableViewEditable(false);
      } else {
        buildPage(pageKey, settingsDevicesPage);
      }
      break;
    case KLSettingsMenuSubItemTypeSystemInfo:
      buildPage(pageKey, settingsSystemInfoPage);
      break;
    default:
      break;
  }
}

// ---- Taps on rows ----

void KLSettingsDetailTableViewController::didSelectRowAtIndexPath(ui::TableView&, const IndexPath& indexPath) {
  if (!currentMenuSubItem_) return;
  const auto type = currentMenuSubItem_->type();
  Page* page = currentPage();
  // Channel pages keep their rows in channels and leave items empty, so a tap on a category's
  // channel ends here.
  if (!page || indexPath.row() >= static_cast<long>(page->items.size())) return;
  const auto item = page->items[indexPath.row()];
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  if (type == KLSettingsMenuSubItemTypeUser) {
    // Of a profile's rows, the age row alone answers a tap. The delete row and the channel
    // switches report through their own controls.
    if (item->type() != KLSettingsDetailsItemTypeAgeRating) return;
    const Any profileId = currentMenuSubItem_->itemId();
    // The profile is looked up on a worker and the picker is opened back on the main queue. A
    // missing profile or age is passed to the picker as a null value, along with the 22 choices
    // from 0 to 21.
    dispatch::global()->async([weak, profileId, indexPath] {
      auto profile = KLUserManager::sharedInstance().getUserById(profileId);
      const Any age = profile ? profile->ageRating() : Any();
      dispatch::main()->async([weak, indexPath, age] {
        if (auto table = weak.lock()) table->showPickerViewAtIndexPath(indexPath, settingsNumbers(0, 21), KLSettingsPickerTypeAgeRating, age);
      });
    });
    return;
  }
  if (type != KLSettingsMenuSubItemTypeAboutMe && type != KLSettingsMenuSubItemTypeDefaults) return;
  // The avatar list is fetched at the first tap and then kept in the row, so later taps open the
  // picker without a loader. If the fetch failed, the row's items stay empty and the next tap
  // tries again.
  const bool needsAvatars = item->type() == KLSettingsDetailsItemTypeAvatar && item->items().empty();
  if (needsAvatars) Util::showLoaderBlocking(true, true);
  // The current user is fetched for each of these rows, because the picker is given the profile's
  // present value along with the choices. The row is captured itself, not by position, so the
  // result goes to the row that was tapped.
  dispatch::global()->async([weak, item, indexPath, needsAvatars] {
    auto user = KLUserManager::sharedInstance().getCurrentUser();
    Array avatars;
    if (needsAvatars) {
      if (auto list = KLUserManager::sharedInstance().getAvailableAvatarsWithError(nullptr)) {
        for (const auto& avatar : *list) avatars.push_back(Any::object(avatar));
      }
    }
    dispatch::main()->async([weak, item, indexPath, needsAvatars, user, avatars] {
      auto table = weak.lock();
      // Comes before the check for the table: the loader covers the screen on its own account and
      // would stay up if the table had gone meanwhile.
      if (needsAvatars) Util::hideLoader();
      if (!table) return;
      switch (item->type()) {
        case KLSettingsDetailsItemTypeDateOfBirth: {
          // The picker gets the birth date as a date object, or a null value when the user has
          // none; the list of choices is empty since a date is not picked from one.
          auto birth = user ? user->birthDate() : std::nullopt;
          table->showPickerViewAtIndexPath(indexPath, {}, KLSettingsPickerTypeDate,
                                           birth ? Any::object(std::make_shared<platform::base::Date>(*birth)) : Any());
          break;
        }
        case KLSettingsDetailsItemTypeAvatar:
          if (needsAvatars) item->setItems(avatars);
          table->showPickerViewAtIndexPath(indexPath, item->items(), KLSettingsPickerTypeAvatar,
                                           user ? user->avatarId() : Any());
          break;
        case KLSettingsDetailsItemTypeLanguage: {
          // The profile's language comes first. If it has none or an empty code, the language the
          // app currently uses takes its place, and without that the picker gets a null value.
          auto iso = user ? user->languageIsoCode() : std::nullopt;
          if (!iso || iso->empty()) {
            auto current = KLLocalizationManager::sharedInstance().currentLanguage();
            iso = current ? std::optional<std::string>(current->isoLabel()) : std::nullopt;
          }
          table->showPickerViewAtIndexPath(indexPath, item->items(), KLSettingsPickerTypeLanguage,
                                           iso ? Any(*iso) : Any());
          break;
        }
        case KLSettingsDetailsItemTypeReminder:
          table->showPickerViewAtIndexPath(indexPath, settingsNumbers(0, 15), KLSettingsPickerTypeReminder,
                                           user ? Any(user->autoReminderTime()) : Any());
          break;
        default:
          break;
      }
    });
  });
}

// Finds the row a picker was opened for, under the type's key or, with itemKey set, under the
// item's key as profile pages need. The page may have been rebuilt since the tap, so the row must
// still be in range and of the expected type; otherwise the result is null and the callers drop
// the choice.
KLSettingsDetailsItemPtr KLSettingsDetailTableViewController::selectedItemOfType(std::uint64_t type, bool itemKey) {
  if (!currentMenuSubItem_ || !selectedIndexPath_) return nullptr;
  const Page* page = pageForKey(itemKey ? getItemKey() : pageKeyForType(currentMenuSubItem_->type()));
  const long row = selectedIndexPath_->row();
  if (!page || row < 0 || row >= static_cast<long>(page->items.size())) return nullptr;
  const auto& item = page->items[row];
  return item->type() == type ? item : nullptr;
}

// Redraws the row from its record without animation. The record must be changed first, and nothing
// happens when no row is selected.
void KLSettingsDetailTableViewController::reloadSelectedRow() {
  if (selectedIndexPath_) tableView()->reloadRowsAtIndexPaths({*selectedIndexPath_}, ui::TableViewRowAnimation::none);
}

// ---- Picker results ----

namespace {

// The current profile, fetched on a worker, handed to `apply` on the main queue.
void settingsWithCurrentUser(std::weak_ptr<KLSettingsDetailTableViewController> weak,
                     std::function<void(KLSettingsDetailTableViewController&, const KLUserPtr&)> apply) {
  // Fetching the user may take time, so it stays off the main queue, while the records and the
  // table are touched only after the return to it. If the table is gone by then, apply does not
  // run and neither the profile nor the row changes. The user may be null, and each caller checks
  // for that.
  dispatch::global()->async([weak, apply = std::move(apply)] {
    auto user = KLUserManager::sharedInstance().getCurrentUser();
    dispatch::main()->async([weak, apply, user] {
      if (auto table = weak.lock()) apply(*table, user);
    });
  });
}

}  // namespace

void KLSettingsDetailTableViewController::settingsPickerViewDidSelectDate(const platform::base::Date& date) {
  auto item = selectedItemOfType(KLSettingsDetailsItemTypeDateOfBirth);
  if (!item) return;
  // The row and the menu entry are captured now, because the user may open another page while the
  // profile is being fetched. Suppose the defaults page is on screen by then: the date still goes
  // to the profile and the row's record, the redraw is skipped, and the entry the choice came from
  // is marked for saving.
  settingsWithCurrentUser(self(), [item, date, subItem = currentMenuSubItem_](KLSettingsDetailTableViewController& table,
                                                                               const KLUserPtr& user) {
    if (user) user->setBirthDate(date);
    item->setInputText(Util::sharedUtil().localizedDate(date));
    if (subItem == table.currentMenuSubItem()) table.reloadSelectedRow();
    table.markMenuSubItemForSaving(subItem);
  });
}

void KLSettingsDetailTableViewController::settingsPickerViewDidSelectAvatar(const std::shared_ptr<KLAvatar>& avatar) {
  auto item = selectedItemOfType(KLSettingsDetailsItemTypeAvatar);
  if (!item || !avatar) return;
  settingsWithCurrentUser(self(), [item, avatar, subItem = currentMenuSubItem_](KLSettingsDetailTableViewController& table,
                                                                                 const KLUserPtr& user) {
    if (user) {
      // The id and the address have to change together: the id is what the avatar picker is opened
      // with, and the address is what the About me page builds the row from.
      user->setAvatarId(avatar->id());
      user->setAvatarUrl(avatar->url());
    }
    // For an avatar row the input text is the picture's address, which the generic cell loads. An
    // avatar without one gives an empty text.
    item->setInputText(avatar->url().value_or(""));
    if (subItem == table.currentMenuSubItem()) table.reloadSelectedRow();
    table.markMenuSubItemForSaving(subItem);
  });
}

void KLSettingsDetailTableViewController::settingsPickerViewDidSelectReminder(const Any& minutes) {
  auto item = selectedItemOfType(KLSettingsDetailsItemTypeReminder);
  if (!item) return;
  const std::int64_t value = minutes.intValue();
  settingsWithCurrentUser(self(), [item, value, subItem = currentMenuSubItem_](KLSettingsDetailTableViewController& table,
                                                                                const KLUserPtr& user) {
    if (user) user->setAutoReminderTime(value);
    // Must follow the setter, because the text is read back from the user: choosing 5 stores 5,
    // and the row then shows 5 with the word for minutes.
    item->setInputText(getReminderTextForUser(user));
    if (subItem == table.currentMenuSubItem()) table.reloadSelectedRow();
    table.markMenuSubItemForSaving(subItem);
  });
}

void KLSettingsDetailTableViewController::settingsPickerViewDidSelectLanguage(const std::shared_ptr<KLLanguage>& language) {
  auto item = selectedItemOfType(KLSettingsDetailsItemTypeLanguage);
  if (!item || !language) return;
  settingsWithCurrentUser(self(), [item, language](KLSettingsDetailTableViewController& table, const KLUserPtr& user) {
    // This handler closes the picker itself, before the notice further down is shown.
    table.dismissPicker();
    item->setInputText(language->localizedName());
    table.reloadSelectedRow();
    // A language without a code changes the row's text but not the profile. The store's caches are
    // dropped only when a code was really set.
    if (user && !language->isoLabel().empty()) {
      user->setLanguageIsoCode(language->isoLabel());
      // What the store keeps was named in the language left behind.
      KLPurchaseManager::dropLanguageCaches();
    }
    // The notice has an OK button and an empty action, so it informs and leads nowhere else.
    Util::sharedUtil().showAlertViewInController(
        std::dynamic_pointer_cast<ui::ViewController>(table.shared_from_this()), "Notice",
        localized("RAZIV_SETTINGS_ITEM_SYSTEM_INFO_NOTIFICATION_CHANGE_LANG"), Util::AlertButtonOK,
        std::function<void()>(), nullptr, nullptr);
  });
}

void KLSettingsDetailTableViewController::settingsPickerViewDidSelectAgeRating(const Any& ageRating) {
  // Profile pages are kept by item, hence the second argument. With the type's key the row would
  // be looked for on the wrong page.
  auto item = selectedItemOfType(KLSettingsDetailsItemTypeAgeRating, true);
  if (!item) return;
  // The choice is kept in the row in two forms, the value for code and the text for the cell: 12
  // becomes the number 12 and "12". The profile object is not changed here; the flag set below
  // records that there is something to save.
  item->setItemValue(Any(ageRating.intValue()));
  item->setInputText(std::to_string(ageRating.intValue()));
  reloadSelectedRow();
  setSettingsDidUpdateFlag();
}

// ---- Profiles ----

namespace {
// Seconds a refused or unchecked profile PIN is said for, at the least.
constexpr double kPinReasonReadingTime = 4.0;
}  // namespace

// Asks for the parental PIN before a protected page is loaded. The alert's OK runs the check on a
// worker and returns to the main queue; a right PIN unlocks and loads the current entry, while a
// wrong one, an error or Cancel goes back to the previous entry.
void KLSettingsDetailTableViewController::p_authorizeWithPin() {
  auto field = std::make_shared<ui::TextField>();
  // The profile page's parental PIN is typed in the clear, with no
  // placeholder, unlike the other PIN alerts.
  field->setKeyboardType(ui::KeyboardType::numberPad);
  field->setSecureTextEntry(false);
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  auto ok = [weak](std::shared_ptr<ui::TextField> textField) {
    // Nothing has been shown yet at this point, so a table that is gone means simply stopping.
    // Inside the later block the loader is up, and there it has to be taken down first.
    auto table = weak.lock();
    if (!table) return;
    const std::string pin = textField ? textField->text() : std::string();
    // The check waits for the middleware: on a worker, behind the loader.
    Util::showLoaderBlocking(true, false);
    dispatch::global()->async([weak, pin] {
      platform::base::ErrorPtr error;
      const bool right = KLUserManager::sharedInstance().validatePin(pin, KLPinTypeParental, &error);
      dispatch::main()->async([weak, right, error] {
        auto table = weak.lock();
        if (!table) {
          Util::hideLoader();
          return;
        }
        // Both conditions must hold: a result that comes with an error does not open the page.
        if (right && !error) {
          Util::hideLoader();
          // Records which entry the PIN opened before its page is loaded. It is set here alone in
          // this flow, so a refused or cancelled check leaves it as it was.
          table->unlockedMenuSubItem_ = table->currentMenuSubItem_;
          table->loadDataForCurrentMenuSubItem();
          return;
        }
        if (error) {
          KLLog(3, "Failed to check for pin. Error: %@", error->localizedDescription());
        } else {
          KLLog(3, "Pin not OK");
        }
        // Only the middleware's refusal blames the PIN.
        const std::string reason = KLUserManager::isPinRefusal(error)
                                       ? localized("RAZIV_SETTINGS_ITEM_SECURITY_PIN_VALIDATION_ERROR")
                                       : error->localizedDescription();
        Util::showLoaderWithError(reason);
        // It comes as the alert goes: it stands long enough to be read
        // after the eye has left the alert, not only the time its length gives.
        platform::components::ProgressOverlay::dismissWithDelay(
            std::max(kPinReasonReadingTime, platform::components::ProgressOverlay::displayDurationForString(reason)));
        // The protected entry is still the current one although its page was not loaded. Going
        // back puts the menu and the table on a page the user may see.
        table->restorePreviousMenuSubItem();
      });
    });
  };
  auto cancel = [weak] {
    if (auto table = weak.lock()) table->restorePreviousMenuSubItem();
  };
  Util::sharedUtil().showAlertViewInController(self(), localized("RAZIV_SETTINGS_ITEM_SECURITY_PIN_VALIDATION_TITLE"),
                                               localized("RAZIV_SETTINGS_ITEM_SECURITY_PARENTAL_PIN_VALIDATION_MESSAGE"),
                                               Util::AlertButtonOK | Util::AlertButtonCancel, ok, cancel, nullptr, field);
}

// Adds the profile on a worker and reports on the main queue. A failure shows its message and ends
// there, without telling the delegate, so the entry form stays for another try.
void KLSettingsDetailTableViewController::addNewUserForName(const std::string& name) {
  Util::showLoaderBlocking(true, true);
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  dispatch::global()->async([weak, name] {
    const bool added = KLUserManager::sharedInstance().addUser(name, nullptr);
    dispatch::main()->async([weak, added] {
      if (!added) {
        Util::showLoaderWithError(localized("RAZIV_SETTINGS_ITEM_PROFILES_ADD_USER_ERROR"));
        return;
      }
      Util::showLoaderCompleted(localized("RAZIV_SETTINGS_ITEM_PROFILES_ADD_USER_SUCCESS"));
      // The one-second wait lets the success message be seen before the delegate acts on the new
      // profile. The delegate is looked up after the wait, so a table closed in between makes this
      // do nothing.
      dispatch::after(1.0, dispatch::main(), [weak] {
        auto table = weak.lock();
        auto delegate = table ? table->delegate() : nullptr;
        if (delegate) delegate->settingsDetailDidAddNewUser();
      });
    });
  });
}

void KLSettingsDetailTableViewController::updateDetailsForMenuSubItem(const KLSettingsMenuSubItemPtr& subItem) {
  if (!subItem || subItem->type() != KLSettingsMenuSubItemTypeUser || !currentMenuSubItem_) return;
  // The key comes from the entry on screen, while the id comes from the profile passed in. The
  // profile's rows therefore replace the page of the current entry, and since the key is fixed
  // before the worker starts, a later change of entry does not move them elsewhere.
  const std::string key = pageKeyForType(currentMenuSubItem_->type());
  const Any profileId = subItem->itemId();
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  dispatch::global()->async([weak, key, profileId] {
    auto added = KLUserManager::sharedInstance().getUserById(profileId);
    // The addition's three read-only rows, whether or not the profile was
    // found: one not found reads as an empty name and PIN.
    SettingsPage page;
    page.items = {SettingsItem::make(21, KLSettingsInputTypeText, added ? added->name().value_or("") : "", false),
                  SettingsItem::make(22, KLSettingsInputTypeText, added ? added->authPin().value_or("") : "", false),
                  SettingsItem::make(23, KLSettingsInputTypeText,
                                     platform::base::format("%li", KLConfigurationManager::sharedInstance().NEW_USER_SYSTEM_PIN()),
                                     false)};
    // The lambda is mutable because the page is moved out of it into the table; in an ordinary
    // lambda the captured page would be const and would be copied.
    dispatch::main()->async([weak, key, page = std::move(page)]() mutable {
      Util::hideLoader();
      auto table = weak.lock();
      if (!table) return;
      table->detailItems_[key] = std::move(page);
      table->reloadTableViewEditable(false);
    });
  });
}

void KLSettingsDetailTableViewController::deleteSelectedUser() {
  if (!currentMenuSubItem_) return;
  // The entry is held on to through the worker and the delay, so the result applies to the profile
  // the user chose even if the current entry changes meanwhile.
  const auto subItem = currentMenuSubItem_;
  Util::showLoaderBlocking(true, false);
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  dispatch::global()->async([weak, subItem] {
    const bool deleted = KLUserManager::sharedInstance().deleteUserById(subItem->itemId(), nullptr);
    dispatch::main()->async([weak, subItem, deleted] {
      if (deleted) {
        Util::showLoaderCompleted(localized("RAZIV_SETTINGS_ITEM_PROFILES_USER_DELETE_SUCCESS"));
      } else {
        Util::showLoaderWithError(localized("RAZIV_SETTINGS_ITEM_PROFILES_USER_DELETE_ERROR"));
      }
      // Gives the message a second on screen in both cases. After a failure the table is then
      // reloaded with its rows unchanged; after a success the delegate is told.
      dispatch::after(1.0, dispatch::main(), [weak, subItem, deleted] {
        auto table = weak.lock();
        if (!table) return;
        if (!deleted) {
          table->reloadTableViewEditable(false);
          return;
        }
        // The deleted profile is never saved.
        subItem->setShouldUpdate(false);
        if (auto delegate = table->delegate()) delegate->settingsDetailDidDeleteUser();
      });
    });
  });
}

// ---- Channel categories ----

void KLSettingsDetailTableViewController::moveRowAtIndexPath(ui::TableView&, const IndexPath& from, const IndexPath& to) {
  if (!currentMenuSubItem_) return;
  auto it = detailItems_.find(getItemKey());
  // Without a kept page there is no order to change, so the move is ignored.
  if (it == detailItems_.end()) return;
  auto& channels = it->second.channels;
  if (from.row() < 0 || from.row() >= static_cast<long>(channels.size())) return;
  auto channel = channels[from.row()];
  // The channel is taken out first, so the destination counts positions in the shortened list.
  // Moving row 0 of A, B, C, D to 2 leaves B, C, D and then gives B, C, A, D. A negative target
  // becomes 0 and one past the end becomes the end.
  channels.erase(channels.begin() + from.row());
  const auto destination = std::min<std::size_t>(static_cast<std::size_t>(std::max(0L, to.row())), channels.size());
  channels.insert(channels.begin() + destination, channel);
  const auto subItem = currentMenuSubItem_;
  dispatch::global()->async([subItem, channel, destination] {
    auto category = KLChannelManager::getCategoryById(subItem->itemId(), nullptr);
    // Sends the position after clamping, the same one used for the page, so that the stored order
    // and the rows on screen agree. The event follows the reorder, so listeners read the new
    // order.
    if (category) category->reorderChannelById(channel->id(), destination);
    subItem->setShouldUpdate(true);
    KLEventManager::postEvent(KLEventResourceChangedUserInfo);
  });
}

void KLSettingsDetailTableViewController::deleteSelectedChannel() {
  Page* page = currentPage();
  if (!currentMenuSubItem_ || !page || !selectedIndexPath_) return;
  const long row = selectedIndexPath_->row();
  if (row < 0 || row >= static_cast<long>(page->channels.size())) return;
  setSettingsDidUpdateFlag();
  Util::showLoaderBlocking(true, false);
  const auto subItem = currentMenuSubItem_;
  // The channel and the page key are captured while the selection is valid. The worker and the
  // block after it do not rely on the selection still being there.
  const auto channel = page->channels[row];
  const std::string key = getItemKey();
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  dispatch::global()->async([weak, subItem, channel, key, row] {
    auto category = KLChannelManager::getCategoryById(subItem->itemId(), nullptr);
    if (category) {
      category->removeChannelById(channel->id());
      KLEventManager::postEvent(KLEventResourceChangedUserInfo);
    }
    const bool found = category != nullptr;
    dispatch::main()->async([weak, found, channel, key, row] {
      Util::hideLoader();
      auto table = weak.lock();
      // If the category could not be found, nothing was removed from it, so the page keeps its row
      // and no change event was posted.
      if (!table || !found) return;
      // The page is looked up again by key: while the worker ran, it may have been dropped or
      // replaced, and an iterator or pointer from before would no longer be valid.
      auto it = table->detailItems_.find(key);
      if (it == table->detailItems_.end()) return;
      auto& channels = it->second.channels;
      const auto position = std::find(channels.begin(), channels.end(), channel);
      if (position == channels.end()) return;
      // The list shrinks before the table is told to delete a row, since a table view compares its
      // row count with the data after the change. If another page is on screen by now, the list
      // alone is updated.
      channels.erase(position);
      if (table->getItemKey() == key) {
        table->tableView()->deleteRowsAtIndexPaths({IndexPath::indexPathForRow(row, 0)}, ui::TableViewRowAnimation::fade);
      }
    });
  });
}

void KLSettingsDetailTableViewController::openChannelCategoryPicker() {
  Page* page = currentPage();
  if (!page || !selectedIndexPath_) return;
  const long row = selectedIndexPath_->row();
  if (row < 0 || row >= static_cast<long>(page->channels.size())) return;
  const auto channel = page->channels[row];
  const IndexPath indexPath = *selectedIndexPath_;
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  dispatch::global()->async([weak, channel, indexPath] {
    Array kept;
    Dictionary held;
    // Offers the leaf categories that can change: type 1 and those that are not resizable are left
    // out. Those already containing the channel are also noted in held, under the category's key
    // with the channel's id as value. With channel 42 in one of three offered categories, the
    // picker gets three choices and one entry holding 42.
    for (const auto& category : KLChannelManager::getLeafCategoriesList()) {
      if (!category || category->type() == 1 || !category->isResizable()) continue;
      kept.push_back(Any::object(category));
      const auto ids = category->channelIds();
      if (std::any_of(ids.begin(), ids.end(), [&](const Any& id) { return settingsSameId(id, channel->id()); })) {
        held.set(KLSettingsPickerViewController::categoryKey(category->id()), channel->id());
      }
    }
    dispatch::main()->async([weak, kept, held, indexPath] {
      if (auto table = weak.lock()) table->showPickerViewAtIndexPath(indexPath, kept, KLSettingsPickerTypeChannelCategories, Any(held));
    });
  });
}

void KLSettingsDetailTableViewController::manageChannels() {
  if (!pickerViewController_ || !currentMenuSubItem_ ||
      currentMenuSubItem_->type() != KLSettingsMenuSubItemTypeChannelCategory || !selectedIndexPath_) {
    return;
  }
  // The picker reports marks by category, not a full list of memberships. No marks means nothing
  // to do, so the method returns before starting a worker.
  const Dictionary changes = pickerViewController_->getSelectedData();
  Page* page = currentPage();
  const long row = selectedIndexPath_->row();
  if (changes.empty() || !page || row < 0 || row >= static_cast<long>(page->channels.size())) return;
  const auto channel = page->channels[row];
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  dispatch::global()->async([weak, changes, channel] {
    bool favourites = false;
    // SettingsPage changes to make on the main queue: category id → joined or left.
    std::vector<std::pair<Any, bool>> touched;
    for (const auto& [key, mark] : changes) {
      // The dictionary's keys are category ids written as text, so "7" is turned back into 7 for
      // the lookup. A category that no longer exists is skipped and does not reach touched.
      const Any categoryId(std::atoll(key.c_str()));
      auto category = KLChannelManager::getCategoryById(categoryId, nullptr);
      if (!category) continue;
      // A "+" mark means join; another mark means leave. With "+" on category 7 and a different
      // mark on 9, the channel is added to 7 and removed from 9.
      const bool join = mark.stringValue() == "+";
      const auto ids = category->channelIds();
      const bool holds = std::any_of(ids.begin(), ids.end(), [&](const Any& id) { return settingsSameId(id, channel->id()); });
      // The membership check keeps the channel from being added twice when the category already
      // has it.
      if (join && !holds) category->addChannelById(channel->id());
      if (!join) category->removeChannelById(channel->id());
      touched.emplace_back(category->id(), join);
      // Each changed category is saved before its change event goes out, so a listener that reads
      // it again finds the new membership.
      KLChannelManager::saveUserCategory(category);
      if (category->type() == 2) favourites = true;
      KLEventManager::postEvent(KLEventResourceChangedUserInfo);
    }
    dispatch::main()->async([weak, touched, channel, favourites] {
      if (auto table = weak.lock()) {
        for (const auto& [categoryId, join] : touched) {
          // A throwaway menu entry with the category's type and id, made only to get the key under
          // which that category's page is kept.
          auto subItem = std::make_shared<KLSettingsMenuSubItem>();
          subItem->setType(KLSettingsMenuSubItemTypeChannelCategory);
          subItem->setItemId(categoryId);
          auto it = table->detailItems_.find(table->getItemKeyForMenuSubItem(subItem));
          // A category whose page is not kept needs no update here: its page will be built from
          // the saved category when it is opened.
          if (it == table->detailItems_.end()) continue;
          auto& channels = it->second.channels;
          const auto position = std::find_if(channels.begin(), channels.end(),
                                             [&](const auto& c) { return settingsSameId(c->id(), channel->id()); });
          // The page may already reflect the change, so a channel is added only if absent and
          // erased only if present. The comparison is by id, because the page may hold another
          // object for the same channel.
          if (join && position == channels.end()) channels.push_back(channel);
          if (!join && position != channels.end()) channels.erase(position);
        }
      }
      // Posted once, however many categories changed, and after the kept pages are up to date. It
      // does not depend on the table still existing.
      if (favourites) KLEventManager::postEvent(KLEventFavouritesRefreshed);
    });
  });
}

// ---- Devices ----

void KLSettingsDetailTableViewController::deleteSelectedDevice() {
  Page* page = currentPage();
  if (!page || !selectedIndexPath_) return;
  const long row = selectedIndexPath_->row();
  if (row < 0 || row >= static_cast<long>(page->items.size())) return;
  const auto item = page->items[row];
  // A row without a device gives null and is refused below, before the loader is shown.
  auto device = item->items().empty() ? nullptr : item->items().front().getObject<UserDevice>();
  // A set-top box is never deleted from a phone.
  if (!device || static_cast<std::int64_t>(device->type()) == 6) return;
  Util::showLoaderBlocking(true, false);
  // Goes by the device page's own type, not by the entry on screen, so the right page is found
  // even if the user has moved on when the answer arrives.
  const std::string key = pageKeyForType(KLSettingsMenuSubItemTypeDevicesManage);
  std::weak_ptr<KLSettingsDetailTableViewController> weak = self();
  dispatch::global()->async([weak, device, item, key, row] {
    const bool deleted = KLDeviceManager::sharedInstance().removeDeviceById(Any(device->id()), nullptr);
    dispatch::main()->async([weak, device, item, key, row, deleted] {
      // The page is not touched until the removal has succeeded, so after a failure the row is
      // still there to try again.
      if (!deleted) {
        Util::showLoaderWithError(localized("RAZIV_SETTINGS_ITEM_DEVICES_DEVICE_DELETE_ERROR"));
        return;
      }
      Util::showLoaderCompleted(localized("RAZIV_SETTINGS_ITEM_DEVICES_DEVICE_DELETE_SUCCESS"));
      auto table = weak.lock();
      if (!table) return;
      if (auto it = table->detailItems_.find(key); it != table->detailItems_.end()) {
        auto& items = it->second.items;
        // The row is removed by identity, not by its number, so a list that changed during the
        // wait does not lose the wrong record.
        items.erase(std::remove(items.begin(), items.end(), item), items.end());
      }
      // Another device just leaves the list. For the active device no row is animated away,
      // because the sign-out below takes over from the page.
      if (!device->active()) {
        table->tableView()->deleteRowsAtIndexPaths({IndexPath::indexPathForRow(row, 0)}, ui::TableViewRowAnimation::fade);
        return;
      }
      // This device is gone from the account: sign out.
      auto delegate = table->delegate();
      // The sign-out is asked for only when the delegate says it is the settings screen; with
      // another delegate, or none, the flow ends here.
      if (delegate && delegate->isSettingsScreen()) {
        // The theme's folder goes on a worker (it waits for any unpacking
        // queued, then deletes from disk), the sign-out after it here.
        dispatch::MainHeld<KLSettingsDetailTableViewControllerDelegate> held(delegate);
        dispatch::global()->async([held] {
          KLThemeManager::sharedInstance().clearLocalTheme();
          dispatch::main()->async([held] { held->settingsDetailLogoutAndRemoveCurrentUser(); });
        });
      }
    });
  });
}

}  // namespace lumidor
