#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Any.h"

namespace lumidor {

// Section kinds of the settings menu.
enum KLSettingsMenuItemType : std::uint64_t {
  KLSettingsMenuItemTypePersonal = 1,
  KLSettingsMenuItemTypeChannelCategories = 2,
  KLSettingsMenuItemTypeSecurity = 3,
  KLSettingsMenuItemTypeProfiles = 4,
  KLSettingsMenuItemTypeDevices = 5,
  KLSettingsMenuItemTypeExtras = 6,
  KLSettingsMenuItemTypeSystem = 7,
};

// Row kinds of the settings menu; each decides the page of the detail table.
enum KLSettingsMenuSubItemType : std::uint64_t {
  KLSettingsMenuSubItemTypeAboutMe = 1,
  KLSettingsMenuSubItemTypeDefaults = 2,
  KLSettingsMenuSubItemTypeChannelCategory = 3,
  KLSettingsMenuSubItemTypeChangePin = 4,
  KLSettingsMenuSubItemTypeChangeParentalPin = 5,
  KLSettingsMenuSubItemTypeAutoLogin = 6,
  KLSettingsMenuSubItemTypeMyAuthPin = 7,
  KLSettingsMenuSubItemTypeAddUser = 8,
  KLSettingsMenuSubItemTypeUser = 9,
  KLSettingsMenuSubItemTypeDevicesManage = 10,
  KLSettingsMenuSubItemTypeExtras = 11,
  KLSettingsMenuSubItemTypeSystemInfo = 12,
};

// One row of the settings menu, shared by the menu's list, its selection
// and the detail table. Everything but shouldUpdate is set while the menu
// is built, before the row is handed to the main thread; shouldUpdate is
// also set from the channel-category page's worker, so it is atomic.
class KLSettingsMenuSubItem {
 public:
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  std::uint64_t type() const { return type_; }
  // Stores the kind and sets the title to its localised text ("" for the
  // named kinds 3 and 9 and for unknown kinds).
  void setType(std::uint64_t type);
  // The channel category id (kind 3) or the profile id (kind 9); Null otherwise.
  const platform::base::Any& itemId() const { return itemId_; }
  void setItemId(platform::base::Any itemId) { itemId_ = std::move(itemId); }
  bool isReorderable() const { return isReorderable_; }
  void setIsReorderable(bool value) { isReorderable_ = value; }
  bool isResizeable() const { return isResizeable_; }
  void setIsResizeable(bool value) { isResizeable_ = value; }
  bool isDeletable() const { return isDeletable_; }
  void setIsDeletable(bool value) { isDeletable_ = value; }
  bool canAddChilds() const { return canAddChilds_; }
  void setCanAddChilds(bool value) { canAddChilds_ = value; }
  // The row's page holds edits not saved yet.
  bool shouldUpdate() const { return shouldUpdate_.load(); }
  void setShouldUpdate(bool value) { shouldUpdate_.store(value); }

  // The localisation key of a row kind's title; "" for kinds 3, 9 and unknown ones.
  static std::string titleKeyForType(std::uint64_t type);

 private:
  std::string title_;
  std::uint64_t type_ = 0;
  platform::base::Any itemId_;
  bool isReorderable_ = false;
  bool isResizeable_ = false;
  bool isDeletable_ = false;
  bool canAddChilds_ = false;
  std::atomic<bool> shouldUpdate_{false};
};

using KLSettingsMenuSubItemPtr = std::shared_ptr<KLSettingsMenuSubItem>;

// One section of the settings menu with its rows in display order.
class KLSettingsMenuItem {
 public:
  const std::string& title() const { return title_; }
  std::uint64_t type() const { return type_; }
  // Stores the kind and sets the title to its localised caption ("" for an
  // unknown kind).
  void setType(std::uint64_t type);
  const std::vector<KLSettingsMenuSubItemPtr>& items() const { return items_; }
  void setItems(std::vector<KLSettingsMenuSubItemPtr> items) { items_ = std::move(items); }

  // The caption key and the theme image of a section kind; "" for unknown kinds.
  static std::string titleKeyForType(std::uint64_t type);
  static std::string iconForType(std::uint64_t type);

 private:
  std::string title_;
  std::uint64_t type_ = 0;
  std::vector<KLSettingsMenuSubItemPtr> items_;
};

using KLSettingsMenuItemPtr = std::shared_ptr<KLSettingsMenuItem>;

}  // namespace lumidor
