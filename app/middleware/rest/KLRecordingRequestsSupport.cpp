/*
 * Combines the region and user id that KLUserRequestsSupport reports at the moment of the call
 * with a template or a recording id, so a URL or key belongs to the profile active right then and
 * a record cached under one region is not found under another.
 */
#include "middleware/rest/KLRecordingRequestsSupport.h"

#include "core/KLCacheManager.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "platform/base/Format.h"

namespace lumidor::KLRecordingRequestsSupport {

using platform::base::Any;

std::string userUrl(std::string_view templ, const std::string& placeholder, const Any& value) {
  KLRequestURL::Placeholders placeholders{{"{regionId}", KLUserRequestsSupport::region()},
                                          {"{userId}", KLUserRequestsSupport::activeUserId()}};
  // An empty placeholder name means only the two profile placeholders are filled, and value is
  // then ignored.
  if (!placeholder.empty()) placeholders.emplace_back(placeholder, value);
  return KLRequestURL::fill(templ, placeholders);
}

// Region 5 and recording "77" give "5-77", so equal ids in two regions do not collide.
std::string recordingCacheKey(const Any& region, const std::string& recordingId) {
  return platform::base::format("%@-%@", region, recordingId);
}

std::string recordingCacheKey(const std::string& recordingId) {
  return recordingCacheKey(KLUserRequestsSupport::region(), recordingId);
}

void cacheRecording(const std::shared_ptr<KLRecordingInfo>& recording) {
  if (!recording) return;
  const auto id = recording->id();
  if (!id) return;
  KLCacheManager::sharedInstance().setObject(recording, recordingCacheKey(*id), KLCacheType::RECORDINGS);
}

std::string querySeparator(const std::string& url) { return url.find('?') == std::string::npos ? "?" : "&"; }

}  // namespace lumidor::KLRecordingRequestsSupport
