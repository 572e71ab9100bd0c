/*
 * Maps channel categories from JSON into two kinds of record: the region's, and a profile's own
 * version with just an id, a name and a channel list. Each has a static field table that its
 * initWithDictionary passes to the mapper. The region's table writes private members directly, and
 * apart from the channel list those are read without a lock, so they must not change once the
 * record is shared. The profile's table uses setters, and its accessors all lock.
 */
#include "middleware/records/KLChannelCategoryInfo.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;

// A friend of the record, which is how its lambdas reach members that have no setter. They take no
// lock, so the table may only run on a category nobody else holds yet.
struct KLChannelCategoryInfoMapping {
  using R = KLChannelCategoryInfo;
  static const std::vector<KLJSONField<R>>& fields() {
    // parentId and type have a rule that runs before the setter. No parent becomes -1, distinct
    // from a parent with id 0, while 7 stays 7; "FAVORITES" becomes 2. A channelIds value that is
    // not an array is stored as an empty list.
    static const std::vector<KLJSONField<R>> table = {
        {"id", "id", KLJSONKind::Number, [](R& r, const Any& v) { r.id_ = v; }, nullptr},
        {"parentId", "parentId", KLJSONKind::Integer, [](R& r, const Any& v) { r.parentId_ = v.intValue(); }, nullptr,
         [](const Any* v) { return v ? Any(v->intValue()) : Any(-1); }},
        {"name", "name", KLJSONKind::Text, [](R& r, const Any& v) { r.name_ = KLJSONValue::text(v); }, nullptr},
        {"categoryDescription", "description", KLJSONKind::Text,
         [](R& r, const Any& v) { r.categoryDescription_ = KLJSONValue::text(v); }, nullptr},
        {"channelIds", "channelIds", KLJSONKind::Array,
         [](R& r, const Any& v) { r.channelIds_ = v.getArray() ? *v.getArray() : platform::base::Array(); }, nullptr},
        {"type", "type", KLJSONKind::Integer, [](R& r, const Any& v) { r.type_ = static_cast<std::uint64_t>(v.intValue()); },
         nullptr,
         [](const Any* v) { return Any(static_cast<std::int64_t>(KLChannelCategoryInfo::categoryTypeFromText(v))); }},
        {"isLeaf", "leaf", KLJSONKind::Boolean, [](R& r, const Any& v) { r.isLeaf_ = v.boolValue(); }, nullptr},
        {"isReorderable", "reorderable", KLJSONKind::Boolean,
         [](R& r, const Any& v) { r.isReorderable_ = v.boolValue(); }, nullptr},
        {"isResizable", "resizable", KLJSONKind::Boolean, [](R& r, const Any& v) { r.isResizable_ = v.boolValue(); },
         nullptr},
    };
    return table;
  }
};

std::uint64_t KLChannelCategoryInfo::categoryTypeFromText(const Any* value) {
  const std::string* text = value ? value->getString() : nullptr;
  // Covers both a missing value and one that holds no text.
  if (!text) return KLChannelCategoryTypeUnknown;
  if (*text == "ALL") return KLChannelCategoryTypeAll;
  if (*text == "FAVORITES") return KLChannelCategoryTypeFavorites;
  if (*text == "STANDARD") return KLChannelCategoryTypeStandard;
  return KLChannelCategoryTypeUnknown;
}

std::shared_ptr<KLChannelCategoryInfo> KLChannelCategoryInfo::initWithDictionary(const Any& dictionary,
                                                                                 platform::base::ErrorPtr* error) {
  auto category = std::make_shared<KLChannelCategoryInfo>();
  if (!KLJSONMapper::map(dictionary, *category, KLChannelCategoryInfoMapping::fields(), error)) return nullptr;
  return category;
}

platform::base::Array KLChannelCategoryInfo::channelIds() const {
  // The list can be replaced while others read it, so unlike the inline getters this one locks and
  // returns by value.
  std::lock_guard lock(mutex_);
  return channelIds_;
}
void KLChannelCategoryInfo::setChannelIds(platform::base::Array channelIds) {
  std::lock_guard lock(mutex_);
  channelIds_ = std::move(channelIds);
}

// Needs no lock because only the mapping writes these three members. Id 12, name Sport and type 3
// give "[KLChannelCategoryInfo] id: 12, name: Sport, type: 3".
std::string KLChannelCategoryInfo::description() const {
  return platform::base::format("[%@] id: %lu, name: %@, type: %lu", "KLChannelCategoryInfo",
                                static_cast<unsigned long>(id_.intValue()), name_ ? Any(*name_) : Any(),
                                static_cast<unsigned long>(type_));
}

// ---- the profile's version ----

namespace {

using U = KLUserChannelCategoryInfo;

// Goes through the public setters, since this record names no friend.
const std::vector<KLJSONField<U>>& userFields() {
  static const std::vector<KLJSONField<U>> table = {
      {"id", "id", KLJSONKind::Number, [](U& r, const Any& v) { r.setId(v); }, nullptr},
      {"name", "name", KLJSONKind::Text, [](U& r, const Any& v) { r.setName(KLJSONValue::text(v)); }, nullptr},
      {"channelIds", "channelIds", KLJSONKind::Array,
       [](U& r, const Any& v) { r.setChannelIds(v.getArray() ? *v.getArray() : platform::base::Array()); }, nullptr},
  };
  return table;
}

}  // namespace

std::shared_ptr<U> U::initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error) {
  auto category = std::make_shared<U>();
  if (!KLJSONMapper::map(dictionary, *category, userFields(), error)) return nullptr;
  return category;
}

Any U::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}
void U::setId(Any id) {
  std::lock_guard lock(mutex_);
  id_ = std::move(id);
}
U::Text U::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}
void U::setName(Text name) {
  std::lock_guard lock(mutex_);
  name_ = std::move(name);
}
platform::base::Array U::channelIds() const {
  std::lock_guard lock(mutex_);
  return channelIds_;
}
// Replaces the whole list. Reading it, reordering it and setting it back takes two separate locks,
// so a change made in between is overwritten.
void U::setChannelIds(platform::base::Array channelIds) {
  std::lock_guard lock(mutex_);
  channelIds_ = std::move(channelIds);
}

}  // namespace lumidor
