/*
 * Merges a channel record with one profile's settings and answers lock, purchase and stream
 * questions about the result. Plain getters forward to the channel record or, for name, number and
 * languages, to the settings when these exist. The lock question asks the active user first, then
 * walks the mosaic's channel ids through the channel manager, which can lead back into the same
 * method on other instances. mutex_ guards only the two answers filled in on first use.
 */
#include "channeldata/KLUserChannel.h"

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLMosaicData.h"
#include "core/KLLogger.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/records/KLUser.h"
#include "middleware/records/KLUserChannelInfo.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/foundation/NumberFormatter.h"
#include "middleware/records/KLMediaResource.h"
#include "middleware/records/KLRecordLookups.h"

namespace lumidor {

using platform::base::Any;

// A null channelInfo becomes an empty record, so the getters can dereference channelInfo_
// unchecked. userChannelInfo_ may stay null, and its presence decides which record answers.
KLUserChannel::KLUserChannel(std::shared_ptr<KLChannelInfo> channelInfo,
                             std::shared_ptr<KLUserChannelInfo> userChannelInfo,
                             std::shared_ptr<KLMosaicDataInfo> mosaicDataInfo)
    : channelInfo_(channelInfo ? std::move(channelInfo) : std::make_shared<KLChannelInfo>()),
      userChannelInfo_(std::move(userChannelInfo)),
      mosaicData_(KLMosaicData::initWithMosaicDataInfo(std::move(mosaicDataInfo))) {}

std::shared_ptr<KLUserChannel> KLUserChannel::initWithChannelInfo(std::shared_ptr<KLChannelInfo> channelInfo,
                                                                  std::shared_ptr<KLUserChannelInfo> userChannelInfo,
                                                                  std::shared_ptr<KLMosaicDataInfo> mosaicDataInfo) {
  return std::make_shared<KLUserChannel>(std::move(channelInfo), std::move(userChannelInfo),
                                         std::move(mosaicDataInfo));
}

Any KLUserChannel::id() const { return channelInfo_->id(); }
KLUserChannel::Text KLUserChannel::uid() const { return channelInfo_->uid(); }
KLUserChannel::Text KLUserChannel::name() const {
  return userChannelInfo_ ? userChannelInfo_->name() : channelInfo_->name();
}
Any KLUserChannel::number() const { return userChannelInfo_ ? userChannelInfo_->number() : channelInfo_->number(); }
KLUserChannel::Text KLUserChannel::audioLanguage() const {
  return userChannelInfo_ ? userChannelInfo_->audioLanguage() : channelInfo_->channelAudioLanguage();
}
KLUserChannel::Text KLUserChannel::subtitleLanguage() const {
  return userChannelInfo_ ? userChannelInfo_->subtitleLanguage() : channelInfo_->channelSubtitleLanguage();
}
std::uint64_t KLUserChannel::type() const { return channelInfo_->type(); }
KLUserChannel::Text KLUserChannel::iconUrl() const { return channelInfo_->iconUrl(); }
std::int64_t KLUserChannel::ageRating() const { return channelInfo_->ageRating(); }
bool KLUserChannel::isHD() const { return channelInfo_->hd(); }
bool KLUserChannel::timeshift() const { return channelInfo_->timeshift(); }
bool KLUserChannel::isTimeshiftEnabled() const { return channelInfo_->isTimeshiftEnabled(); }
bool KLUserChannel::isInstantRecordable() const { return channelInfo_->isInstantRecordable(); }
bool KLUserChannel::isProgramRecordable() const { return channelInfo_->isProgramRecordable(); }
bool KLUserChannel::parentalHidden() const { return userChannelInfo_ && userChannelInfo_->parentalHidden(); }
std::vector<std::shared_ptr<KLMediaResource>> KLUserChannel::mediaResources() const {
  return channelInfo_->mediaResources();
}

std::shared_ptr<KLUser> KLUserChannel::activeUser() const {
  std::lock_guard lock(mutex_);
  // The separate flag lets a null user count as fetched too: a channel first asked while nobody is
  // current keeps that answer.
  if (!activeUserFetched_) {
    activeUser_ = KLUserManager::sharedInstance().getCurrentUser();
    activeUserFetched_ = true;
  }
  return activeUser_;
}

bool KLUserChannel::isParentalLocked() const {
  if (auto user = activeUser(); user && user->isParentalyLockedForContent(this)) return true;
  // Mosaics that show each other (or themselves) would walk forever: a
  // channel already being asked on this thread counts as not locked here.
  thread_local std::vector<const KLUserChannel*> asking;
  // Instances are compared by address. If A shows B and B shows A, asking A makes the list [A],
  // then [A, B]; the second question to A returns false here and the walk ends. mutex_ is not held
  // during the walk, so coming back to the same instance cannot deadlock.
  for (const KLUserChannel* channel : asking) {
    if (channel == this) return false;
  }
  asking.push_back(this);
  // Takes this channel off the list on every way out, including the early return and an exception;
  // a leftover entry would make later questions on this thread skip the walk.
  struct Pop {
    ~Pop() { asking.pop_back(); }
  } pop;
  platform::foundation::NumberFormatter formatter;
  for (const std::string& idText : mosaicData_->channelIds()) {
    const auto number = formatter.numberFromString(idText);
    // Read as the platform reads a real as an integer: clamped, never a cast out of range.
    const Any channelId = number ? Any(Any(*number).intValue()) : Any();
    platform::base::ErrorPtr error;
    auto channel = KLChannelManager::getChannelById(channelId, &error);
    // A channel that cannot be found counts as not locked, and the walk goes on with the next id.
    if (!channel) {
      if (error) KLLog(3, "Failed to get Channel with ID: %@", idText);
      continue;
    }
    if (channel->isParentalLocked()) {
      KLLog(1, "Mosaic channel locked: %@", channel->name() ? Any(*channel->name()) : Any());
      return true;
    }
  }
  return false;
}

bool KLUserChannel::isAvailableForWatching() const {
  const auto& statusOf = KLRecordLookups::installed().purchaseStatusForContentId;
  // With no lookup installed the status is 0, so the channel is not available.
  const std::uint64_t status = statusOf ? statusOf(id().stringValue()) : 0;
  return status == 1 || status == 2;
}

bool KLUserChannel::hasMobileResourcesInHls() const {
  {
    std::lock_guard lock(mutex_);
    if (mobileHls_) return *mobileHls_;
  }
  bool found = false;
  for (const auto& resource : channelInfo_->mediaResources()) {
    if (resource && resource->isHls() && resource->isMobileMedia()) {
      found = true;
      break;
    }
  }
  std::lock_guard lock(mutex_);
  // The scan runs unlocked, so two threads may both do it; the first stored result wins and both
  // return that one.
  if (!mobileHls_) mobileHls_ = found;
  return *mobileHls_;
}

KLUserChannel::Text KLUserChannel::iconUrlOrParentalLockedImage() const {
  if (isParentalLocked()) return std::string("defaultImageParentalLockProgram");
  return std::nullopt;
}

}  // namespace lumidor
