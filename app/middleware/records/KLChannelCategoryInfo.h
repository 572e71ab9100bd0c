#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

// A channel category of the region. `channelIds` can change; the other
// values are set once by the mapping, before the record is shared.
class KLChannelCategoryInfo {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  // The category types of "type".
  enum : std::uint64_t { KLChannelCategoryTypeUnknown = 0, KLChannelCategoryTypeAll = 1, KLChannelCategoryTypeFavorites = 2,
                         KLChannelCategoryTypeStandard = 3 };

  KLChannelCategoryInfo() = default;
  static std::shared_ptr<KLChannelCategoryInfo> initWithDictionary(const Any& dictionary,
                                                                   platform::base::ErrorPtr* error);
  // "ALL" 1, "FAVORITES" 2, "STANDARD" 3 (exact case); anything else, and no value, 0.
  static std::uint64_t categoryTypeFromText(const Any* value);

  const Any& id() const { return id_; }
  // -1 for a top-level category (JSON null).
  std::int64_t parentId() const { return parentId_; }
  const Text& name() const { return name_; }
  const Text& categoryDescription() const { return categoryDescription_; }
  platform::base::Array channelIds() const;
  void setChannelIds(platform::base::Array channelIds);
  std::uint64_t type() const { return type_; }
  bool isLeaf() const { return isLeaf_; }
  bool isReorderable() const { return isReorderable_; }
  bool isResizable() const { return isResizable_; }

  // "[KLChannelCategoryInfo] id: %lu, name: %@, type: %lu".
  std::string description() const;

 private:
  friend struct KLChannelCategoryInfoMapping;

  Any id_;
  std::int64_t parentId_ = 0;
  Text name_, categoryDescription_;
  mutable std::mutex mutex_;
  platform::base::Array channelIds_;
  std::uint64_t type_ = 0;
  bool isLeaf_ = false, isReorderable_ = false, isResizable_ = false;
};

// The profile's version of a category: its name and channel order.
class KLUserChannelCategoryInfo {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  KLUserChannelCategoryInfo() = default;
  static std::shared_ptr<KLUserChannelCategoryInfo> initWithDictionary(const Any& dictionary,
                                                                       platform::base::ErrorPtr* error);

  Any id() const;
  void setId(Any id);
  Text name() const;
  void setName(Text name);
  platform::base::Array channelIds() const;
  void setChannelIds(platform::base::Array channelIds);

 private:
  mutable std::mutex mutex_;
  Any id_;
  Text name_;
  platform::base::Array channelIds_;
};

using KLChannelCategoryInfoPtr = std::shared_ptr<KLChannelCategoryInfo>;
using KLUserChannelCategoryInfoPtr = std::shared_ptr<KLUserChannelCategoryInfo>;
// Category id → the profile's version of it.
using KLUserChannelCategoryInfoMap = std::map<std::int64_t, KLUserChannelCategoryInfoPtr>;

}  // namespace lumidor
