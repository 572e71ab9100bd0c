#include "channeldata/KLRecordingManager.h"

#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/KLChannelTimeshiftInfo.h"
#include "middleware/KLRecording.h"
#include "middleware/KLRecordingInfo.h"
#include "middleware/KLRecordingRequestsSupport.h"
#include "middleware/KLRestAPIManager.h"
#include "middleware/KLUser.h"
#include "middleware/KLUserManager.h"
#include "middleware/KLUserRecordingsData.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;

namespace {

Any region() { return KLUserManager::sharedInstance().getRegion(); }

std::string timeshiftKey() { return platform::base::format("%@", region()); }

std::string userRecordingsKey() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  return platform::base::format("%@-%@", region(), user ? user->id() : Any());
}

std::shared_ptr<KLChannelTimeshiftInfo> entryOf(const KLChannelTimeshiftInfoMap& map, const Any& channelId) {
  if (channelId.isNull()) return nullptr;
  auto it = map.find(channelId.intValue());
  return it == map.end() ? nullptr : it->second;
}

}  // namespace

KLRecordingManager& KLRecordingManager::sharedInstance() {
  static KLRecordingManager* instance = new KLRecordingManager();
  return *instance;
}

KLRecordingManager::KLRecordingManager() { KLLogger::logInfo("Loaded RecordingManager."); }

std::shared_ptr<KLChannelTimeshiftInfo> KLRecordingManager::getTimeshiftInfoForChannelId(const Any& channelId,
                                                                                         ErrorPtr* error) {
  auto& cache = KLCacheManager::sharedInstance();
  const std::string key = timeshiftKey();
  if (auto cached = cache.getObject<KLChannelTimeshiftInfoMap>(key, KLCacheType::TIMESHIFT_INFO)) {
    if (auto entry = entryOf(*cached, channelId)) return entry;
    ErrorPtr notFound = KLError::errorWithCode(20017);
    KLLog(3, "Failed to get timeshift info for channelId: %@ Error: %@", channelId, notFound->localizedDescription());
    platform::base::setError(error, notFound);
    return nullptr;
  }
  auto fetched = KLRestAPIManager::sharedInstance().requestChannelTimeshiftInfo();
  std::shared_ptr<KLChannelTimeshiftInfo> entry;
  if (fetched) {
    auto map = std::make_shared<KLChannelTimeshiftInfoMap>(std::move(*fetched));
    cache.setObject(map, key, KLCacheType::TIMESHIFT_INFO);
    entry = entryOf(*map, channelId);
  }
  if (!entry && !channelId.isNull()) KLLog(3, "Could not fetch timeshift info for channelId %@!", channelId);
  return entry;
}

std::shared_ptr<KLRecordingInfo> KLRecordingManager::getRecordingInfoWithUid(const std::string& recordingId) {
  auto& cache = KLCacheManager::sharedInstance();
  const std::string key = KLRecordingRequestsSupport::recordingCacheKey(region(), recordingId);
  if (auto cached = cache.getObject<KLRecordingInfo>(key, KLCacheType::RECORDINGS)) return cached;
  auto fetched = KLRestAPIManager::sharedInstance().requestRecordingWithUid(recordingId);
  if (fetched) cache.setObject(fetched, key, KLCacheType::RECORDINGS);
  return fetched;
}

std::shared_ptr<KLRecording> KLRecordingManager::getRecordingById(const std::string& recordingId, ErrorPtr* error) {
  if (auto info = getRecordingInfoWithUid(recordingId)) return KLRecording::initWithData(std::move(info));
  ErrorPtr notFound = KLError::errorWithCode(20002);
  KLLog(3, "%@", notFound->localizedDescription());
  platform::base::setError(error, notFound);
  return nullptr;
}

std::shared_ptr<KLUserRecordingsData> KLRecordingManager::fetchUserRecordingsCacheData() {
  std::lock_guard lock(sharedInstance().recordingsLockingObject());
  auto& cache = KLCacheManager::sharedInstance();
  const std::string key = userRecordingsKey();
  if (auto cached = cache.getObject<KLUserRecordingsData>(key, KLCacheType::USER_RECORDINGS)) return cached;

  const auto ids = KLRestAPIManager::sharedInstance().requestUserRecordings();
  auto all = std::make_shared<KLRecordingIdMap>();
  auto programs = std::make_shared<KLRecordingIdMap>();
  auto instants = std::make_shared<KLRecordingIdMap>();
  for (const auto& id : ids) {
    auto info = getRecordingInfoWithUid(id);
    if (!info) continue;
    const auto type = info->type();
    if (type != KLRecordingTypeTimeshift && type != KLRecordingTypeSeries) continue;
    all->setObject(id, Any(id));
    if (const Any programId = info->programId(); !programId.isNull()) programs->setObject(id, programId);
  }
  auto data = KLUserRecordingsData::initWithData(all, programs, instants);
  cache.setObject(data, key, KLCacheType::USER_RECORDINGS);
  return data;
}

std::shared_ptr<KLRecording> KLRecordingManager::getRecordingByProgramId(const Any& programId, ErrorPtr* error) {
  auto data = fetchUserRecordingsCacheData();
  if (!data || programId.isNull()) return nullptr;
  const auto recordingId = data->programRecordingsMap()->objectForKey(programId);
  if (!recordingId) return nullptr;
  return getRecordingById(*recordingId, error);
}

void KLRecordingManager::invalidateRecordingsCache() {
  KLCacheManager::sharedInstance().setObject(Any(), userRecordingsKey(), KLCacheType::USER_RECORDINGS);
}

}  // namespace lumidor
