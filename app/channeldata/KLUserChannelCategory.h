// One channel category as the signed-in profile sees it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

class KLChannelCategoryInfo;
class KLUserChannelCategoryInfo;

// The middleware's category record with the profile's own version of it
// (may be absent), and the edits a profile makes to a category's channels.
// Name and channel list are "user first": the profile's version answers
// when present, even with an empty value. The wrapped records are the ones
// in the channel manager's cache, never copies, so an edit is seen by every
// later request until that entry is dropped or fetched again.
//
// Edits read the list, change it and store it back as one step under a
// lock shared by every category, because two wrappers of the same record
// may be edited from two threads.
class KLUserChannelCategory {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  KLUserChannelCategory(std::shared_ptr<KLChannelCategoryInfo> chanCatInfo,
                        std::shared_ptr<KLUserChannelCategoryInfo> userChanCatInfo);
  static std::shared_ptr<KLUserChannelCategory> initWithData(std::shared_ptr<KLChannelCategoryInfo> chanCatInfo,
                                                             std::shared_ptr<KLUserChannelCategoryInfo> userChanCatInfo);

  const std::shared_ptr<KLChannelCategoryInfo>& chanCatInfo() const { return chanCatInfo_; }
  const std::shared_ptr<KLUserChannelCategoryInfo>& userChanCatInfo() const { return userChanCatInfo_; }

  Any id() const;
  // -1 marks a top-level category.
  std::int64_t parentId() const;
  // 1 "ALL", 2 "FAVORITES", 3 "STANDARD", 0 other.
  std::uint64_t type() const;
  bool isLeaf() const;
  bool isReorderable() const;
  bool isResizable() const;
  Text name() const;
  // The channel ids in display order.
  platform::base::Array channelIds() const;

  // Appends the id, even when it is already listed.
  void addChannelById(const Any& channelId);
  // Removes every entry equal to the id.
  void removeChannelById(const Any& channelId);
  // Removes every entry equal to the id, then inserts it at the zero-based
  // position of the shortened list; a position beyond its end appends.
  void reorderChannelById(const Any& channelId, std::uint64_t newPosition);

  // A mark the settings screens set and read while the user edits; the
  // category never reads it.
  bool shouldUpdate() const { return shouldUpdate_.load(); }
  void setShouldUpdate(bool shouldUpdate) { shouldUpdate_.store(shouldUpdate); }

 private:
  template <class Edit>
  void editChannelIds(Edit&& edit);

  const std::shared_ptr<KLChannelCategoryInfo> chanCatInfo_;
  const std::shared_ptr<KLUserChannelCategoryInfo> userChanCatInfo_;
  std::atomic<bool> shouldUpdate_{false};
};

using KLUserChannelCategoryPtr = std::shared_ptr<KLUserChannelCategory>;

}  // namespace lumidor
