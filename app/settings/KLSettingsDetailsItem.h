#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

// How a settings row shows and edits its value.
enum KLSettingsInputType : std::uint64_t {
  KLSettingsInputTypeNone = 0,
  KLSettingsInputTypeText = 1,
  KLSettingsInputTypeDate = 2,
  KLSettingsInputTypeList = 3,
  KLSettingsInputTypeSwitch = 4,
  KLSettingsInputTypeDelete = 5,
  KLSettingsInputTypeSegments = 6,
  KLSettingsInputTypeAvatar = 7,
};

// Item types of the settings rows (the values the cells post with event 20).
enum KLSettingsDetailsItemType : std::uint64_t {
  KLSettingsDetailsItemTypeCaption = 0,
  KLSettingsDetailsItemTypeName = 1,
  KLSettingsDetailsItemTypeNickname = 2,
  KLSettingsDetailsItemTypeEmail = 3,
  KLSettingsDetailsItemTypeAddress = 4,
  KLSettingsDetailsItemTypeDateOfBirth = 5,
  KLSettingsDetailsItemTypeAvatar = 6,
  KLSettingsDetailsItemTypeGender = 7,
  KLSettingsDetailsItemTypePhone = 8,
  KLSettingsDetailsItemTypeMessage = 9,
  KLSettingsDetailsItemTypeTvRecommend = 10,
  KLSettingsDetailsItemTypeVodRecommend = 11,
  KLSettingsDetailsItemTypeLanguage = 12,
  KLSettingsDetailsItemTypeReminder = 13,
  KLSettingsDetailsItemTypeNextProgramInfo = 14,
  KLSettingsDetailsItemTypeAutoSubtitle = 15,
  KLSettingsDetailsItemTypeAutoAudio = 16,
  KLSettingsDetailsItemTypeAutoLogin = 18,
  KLSettingsDetailsItemTypeMyAuthPin = 19,
  KLSettingsDetailsItemTypeAgeRating = 20,
  KLSettingsDetailsItemTypeNewUserName = 21,
  KLSettingsDetailsItemTypeNewUserAuthPin = 22,
  KLSettingsDetailsItemTypeNewUserSystemPin = 23,
  KLSettingsDetailsItemTypeUserDelete = 24,
  KLSettingsDetailsItemTypeParentalChannel = 25,
  KLSettingsDetailsItemTypeDevice = 26,
  KLSettingsDetailsItemTypeSystemInfoGeneral = 27,
  KLSettingsDetailsItemTypeAppBuild = 28,
  KLSettingsDetailsItemTypePlatformVersion = 29,
  KLSettingsDetailsItemTypeOsVersion = 30,
  KLSettingsDetailsItemTypeMessagingStatus = 31,
  KLSettingsDetailsItemTypeDeviceName = 32,
  KLSettingsDetailsItemTypeAuthenticationTime = 33,
  KLSettingsDetailsItemTypeClearHelp = 34,
};

// One row of a settings page. Made by a page builder (on a worker, before
// it is handed to the main thread) and from then on read and changed on the
// main thread only.
class KLSettingsDetailsItem {
 public:
  using Any = platform::base::Any;

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  std::uint64_t type() const { return type_; }
  // Stores the type and sets the title to its localised text ("" without a key).
  void setType(std::uint64_t type);
  std::uint64_t inputType() const { return inputType_; }
  void setInputType(std::uint64_t inputType) { inputType_ = inputType; }
  // The field's text, or the avatar's image address.
  const std::string& inputText() const { return inputText_; }
  void setInputText(std::string inputText) { inputText_ = std::move(inputText); }
  // The channel a parental-list row stands for.
  const Any& itemId() const { return itemId_; }
  void setItemId(Any itemId) { itemId_ = std::move(itemId); }
  // A number value (a profile's age rating).
  const Any& itemValue() const { return itemValue_; }
  void setItemValue(Any itemValue) { itemValue_ = std::move(itemValue); }
  // Switch state (1 on), segment index, or 1 for a hidden channel.
  long selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(long selectedIndex) { selectedIndex_ = selectedIndex; }
  bool editable() const { return editable_; }
  void setEditable(bool editable) { editable_ = editable; }
  // A picker row's choices, or the one channel or device the row stands for.
  const platform::base::Array& items() const { return items_; }
  void setItems(platform::base::Array items) { items_ = std::move(items); }

  // The localisation key of an item type's title; "" for types without one.
  static std::string titleKeyForType(std::uint64_t type);
  // A row of the type and input type, with its text.
  static std::shared_ptr<KLSettingsDetailsItem> make(std::uint64_t type, std::uint64_t inputType,
                                                     std::string inputText = {}, bool editable = true);

 private:
  std::string title_;
  std::uint64_t type_ = 0;
  std::uint64_t inputType_ = 0;
  std::string inputText_;
  Any itemId_;
  Any itemValue_;
  long selectedIndex_ = 0;
  bool editable_ = true;
  platform::base::Array items_;
};

using KLSettingsDetailsItemPtr = std::shared_ptr<KLSettingsDetailsItem>;

}  // namespace lumidor
