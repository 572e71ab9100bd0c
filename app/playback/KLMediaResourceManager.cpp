/*
 * Turns a content type and id into the ordered list of streams the player may try. Both lookups
 * take a raw list from the channel, recording or movie manager and pass it through one filter,
 * which reads the profiles and protocol weights held here under the mutex. The weights must be set
 * before a lookup, or the filtered list comes back empty. Signing is a separate, later step on a
 * single resource.
 */
#include "playback/KLMediaResourceManager.h"

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLRecordingManager.h"
#include "core/KLLogger.h"
#include "store/KLMovieManager.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "core/Console.h"
#include "platform/base/Format.h"
#include "middleware/records/KLMediaResource.h"

namespace lumidor {

KLMediaResourceManager& KLMediaResourceManager::sharedInstance() {
  // Allocated once and never deleted, so threads still running at process exit cannot meet a
  // destroyed mutex.
  static KLMediaResourceManager* instance = new KLMediaResourceManager();
  return *instance;
}

// Only the profiles get a default; the weights stay unset until a player supplies them.
KLMediaResourceManager::KLMediaResourceManager() : profiles_{"mobile-device", "tablet"} {}

std::set<std::string> KLMediaResourceManager::profiles() const {
  std::lock_guard lock(mutex_);
  return profiles_;
}

void KLMediaResourceManager::setProfiles(std::set<std::string> profiles) {
  std::lock_guard lock(mutex_);
  profiles_ = std::move(profiles);
}

std::optional<std::vector<std::string>> KLMediaResourceManager::protocolWeights() const {
  std::lock_guard lock(mutex_);
  return protocolWeights_;
}

void KLMediaResourceManager::setProtocolWeights(std::vector<std::string> protocolWeights) {
  std::lock_guard lock(mutex_);
  protocolWeights_ = std::move(protocolWeights);
}

// Recordings (type 4) are looked up by uid in the other method, so here they reach the default
// branch and end as nullopt with a log line.
std::optional<KLMediaResourceManager::MediaResources> KLMediaResourceManager::getMediaResourcesForContentType(
    std::uint64_t contentType, const Any& contentId, ErrorPtr*) {
  std::optional<MediaResources> raw;
  switch (contentType) {
    case KLPlayerContentTypeLive:
      raw = KLChannelManager::getMediaResourcesForChannelId(contentId);
      break;
    case KLPlayerContentTypeMosaic:
      raw = KLChannelManager::getMosaicMediaResourcesForChannelId(contentId);
      break;
    case KLPlayerContentTypeCatchup:
      // With no time-shift recording, raw stays unset and the shared check below reports it.
      if (auto recording = KLRecordingManager::getTimeshiftRecordingInfoForProgramId(contentId)) {
        raw = recording->mediaResources();
      }
      break;
    case KLPlayerContentTypeMovie:
      raw = KLMovieManager::getMovieMediaResourcesForMovieId(contentId);
      break;
    case KLPlayerContentTypeTrailer:
      raw = KLMovieManager::getMovieTrailerMediaResourcesForMovieId(contentId);
      break;
    default:
      break;
  }
  if (!raw || raw->empty()) {
    logErrorForContentId(contentId, contentType);
    return std::nullopt;
  }
  // An engaged but empty result means streams exist but none passed the filter; nullopt means
  // there were none to filter.
  return filterAndSortMediaResources(*raw);
}

std::optional<KLMediaResourceManager::MediaResources>
KLMediaResourceManager::getMediaResourcesForContentTypeAndContentUid(std::uint64_t contentType,
                                                                    const std::string& contentUid, ErrorPtr*) {
  if (contentType != KLPlayerContentTypeRecording) {
    consolePrint(platform::base::format("Failed to get media resource with contentType: %lu. Only %lu type is supported.",
                                        static_cast<unsigned long>(contentType),
                                        static_cast<unsigned long>(KLPlayerContentTypeRecording)));
    return std::nullopt;
  }
  auto raw = KLRecordingManager::getMediaResourcesForRecordingUid(contentUid);
  if (!raw || raw->empty()) return std::nullopt;
  return filterAndSortMediaResources(*raw);
}

KLMediaResourceManager::MediaResources KLMediaResourceManager::filterAndSortMediaResources(
    const MediaResources& resources) const {
  std::set<std::string> profiles;
  std::optional<std::vector<std::string>> weights;
  {
    // Both settings are copied under one lock, so the loops work on a steady snapshot without
    // holding the mutex while each resource takes its own.
    std::lock_guard lock(mutex_);
    profiles = profiles_;
    weights = protocolWeights_;
  }
  MediaResources result;
  if (!weights) return result;
  // Weights drive the outer loop, so their order wins and ties keep the source order: weights {b,
  // a} over resources a1, b1, b2 give b1, b2, a1. A weight listed twice would add its resources
  // twice.
  for (const auto& weight : *weights) {
    for (const auto& resource : resources) {
      if (!resource || resource->protocol() != weight) continue;
      bool served = false;
      // One shared profile is enough; a resource without profiles is dropped.
      for (const auto& profile : resource->profiles()) served = served || profiles.count(profile) > 0;
      if (served) result.push_back(resource);
    }
  }
  return result;
}

bool KLMediaResourceManager::tokenizeMediaResource(const std::shared_ptr<KLMediaResource>& resource,
                                                   KLRestAPIManager& restApiManager, ErrorPtr* error) {
  // A null resource skips the request and takes the same failure path as a missing answer.
  auto answer = resource ? restApiManager.requestTokenizationMediaResource(resource) : std::nullopt;
  if (answer) {
    resource->updateWithTokenizedData(*answer);
    return true;
  }
  platform::base::setError(error, platform::base::Error::make("KOL Error", -1, platform::base::Dictionary{}));
  return false;
}

void KLMediaResourceManager::logErrorForContentId(const Any& contentId, std::uint64_t contentType) {
  KLLog(3, "No media resources available for contentId %@ and contentType %li", contentId,
        static_cast<long>(contentType));
}

}  // namespace lumidor
