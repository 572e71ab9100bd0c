#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumidor {

// The kinds of action a details screen offers; each fixes its title key,
// icon key and handler (see KLContentOptionAction.cpp).
enum KLContentOptionActionType : std::uint64_t {
  KLContentOptionActionTypeWatch = 0,
  KLContentOptionActionTypeWatchRecording = 1,
  KLContentOptionActionTypeWatchLive = 2,
  KLContentOptionActionTypePlayFromStart = 3,
  KLContentOptionActionTypeSwitchToChannel = 4,
  KLContentOptionActionTypeTrailer = 5,
  KLContentOptionActionTypeRecord = 6,
  KLContentOptionActionTypeRemoveScheduleRecord = 7,
  KLContentOptionActionTypeDeleteRecording = 8,
  KLContentOptionActionTypeSetReminder = 9,
  KLContentOptionActionTypeUnsetReminder = 10,
  KLContentOptionActionTypeAdoptRecording = 11,
  KLContentOptionActionTypeShare = 12,
  KLContentOptionActionTypeRecommend = 13,
  KLContentOptionActionTypePurchase = 14,
  KLContentOptionActionTypePurchasePackage = 15,
  KLContentOptionActionTypePreorder = 16,
  KLContentOptionActionTypeMarkFavourite = 17,
  KLContentOptionActionTypeUnmarkFavourite = 18,
  KLContentOptionActionTypeFling = 19,
  KLContentOptionActionTypeRecordSeries = 20,
  KLContentOptionActionTypeDeleteSeriesRecording = 21,
  KLContentOptionActionTypeSaveEpisode = 22,
  KLContentOptionActionTypeParentalUnlock = 23,
  KLContentOptionActionTypeParentalLock = 24,
  // The app's own kind, apart from the table: asks again whether a purchase
  // whose answer was lost went through.
  KLContentOptionActionTypeCheckPurchase = 100,
};

// One action offered on a details screen: its kind, whether it can be
// pressed, its title in the current language (looked up when made), its
// theme icon key and the name of the handler the action menu sends.
// Immutable. A kind outside the table (other than the app's own
// CheckPurchase) has no title, icon or handler.
class KLContentOptionAction {
 public:
  static std::shared_ptr<KLContentOptionAction> initWithType(std::uint64_t type, bool enabled);
  KLContentOptionAction(std::uint64_t type, bool enabled);

  const std::optional<std::string>& title() const { return title_; }
  const std::optional<std::string>& icon() const { return icon_; }
  const std::optional<std::string>& selectorString() const { return selectorString_; }
  bool enabled() const { return enabled_; }
  std::uint64_t type() const { return type_; }
  // "Content Option Action: <title>".
  std::string description() const;

 private:
  std::optional<std::string> title_;
  std::optional<std::string> icon_;
  std::optional<std::string> selectorString_;
  bool enabled_;
  std::uint64_t type_;
};

using KLContentOptionActionPtr = std::shared_ptr<const KLContentOptionAction>;
using KLContentOptions = std::vector<KLContentOptionActionPtr>;

}  // namespace lumidor
