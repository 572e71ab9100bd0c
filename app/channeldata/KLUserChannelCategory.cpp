#include "channeldata/KLUserChannelCategory.h"

#include <algorithm>
#include <mutex>

#include "middleware/records/KLChannelCategoryInfo.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Array;

namespace {

// One lock for every category edit: the wrappers are made anew on each
// request, so only a shared lock orders two edits of the same record.
std::mutex& editMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

// Channel ids arrive as numbers of either kind; compare them as numbers.
bool sameId(const Any& a, const Any& b) {
  if (a.isNumber() && b.isNumber()) return a.intValue() == b.intValue();
  return a == b;
}

void removeAll(Array& ids, const Any& channelId) {
  ids.erase(std::remove_if(ids.begin(), ids.end(), [&](const Any& id) { return sameId(id, channelId); }), ids.end());
}

}  // namespace

KLUserChannelCategory::KLUserChannelCategory(std::shared_ptr<KLChannelCategoryInfo> chanCatInfo,
                                             std::shared_ptr<KLUserChannelCategoryInfo> userChanCatInfo)
    : chanCatInfo_(chanCatInfo ? std::move(chanCatInfo) : std::make_shared<KLChannelCategoryInfo>()),
      userChanCatInfo_(std::move(userChanCatInfo)) {}

std::shared_ptr<KLUserChannelCategory> KLUserChannelCategory::initWithData(
    std::shared_ptr<KLChannelCategoryInfo> chanCatInfo, std::shared_ptr<KLUserChannelCategoryInfo> userChanCatInfo) {
  return std::make_shared<KLUserChannelCategory>(std::move(chanCatInfo), std::move(userChanCatInfo));
}

Any KLUserChannelCategory::id() const { return chanCatInfo_->id(); }
std::int64_t KLUserChannelCategory::parentId() const { return chanCatInfo_->parentId(); }
std::uint64_t KLUserChannelCategory::type() const { return chanCatInfo_->type(); }
bool KLUserChannelCategory::isLeaf() const { return chanCatInfo_->isLeaf(); }
bool KLUserChannelCategory::isReorderable() const { return chanCatInfo_->isReorderable(); }
bool KLUserChannelCategory::isResizable() const { return chanCatInfo_->isResizable(); }

KLUserChannelCategory::Text KLUserChannelCategory::name() const {
  return userChanCatInfo_ ? userChanCatInfo_->name() : chanCatInfo_->name();
}

Array KLUserChannelCategory::channelIds() const {
  return userChanCatInfo_ ? userChanCatInfo_->channelIds() : chanCatInfo_->channelIds();
}

template <class Edit>
void KLUserChannelCategory::editChannelIds(Edit&& edit) {
  std::lock_guard lock(editMutex());
  // The edit goes back into the record the list came from.
  Array ids = channelIds();
  edit(ids);
  if (userChanCatInfo_) {
    userChanCatInfo_->setChannelIds(std::move(ids));
  } else {
    chanCatInfo_->setChannelIds(std::move(ids));
  }
}

void KLUserChannelCategory::addChannelById(const Any& channelId) {
  editChannelIds([&](Array& ids) { ids.push_back(channelId); });
}

void KLUserChannelCategory::removeChannelById(const Any& channelId) {
  editChannelIds([&](Array& ids) { removeAll(ids, channelId); });
}

void KLUserChannelCategory::reorderChannelById(const Any& channelId, std::uint64_t newPosition) {
  editChannelIds([&](Array& ids) {
    removeAll(ids, channelId);
    // A position past the end would be out of range: the channel goes last.
    const std::size_t at = std::min<std::uint64_t>(newPosition, ids.size());
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), channelId);
  });
}

}  // namespace lumidor
