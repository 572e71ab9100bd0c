#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/Any.h"

// What the recording, reminder and bookmark request classes share: their
// URL templates filled for the active profile, the cache key of a
// recording record and the caching of one.
namespace lumidor {
class KLRecordingInfo;
}

namespace lumidor::KLRecordingRequestsSupport {

// The template with "{regionId}" and "{userId}" of the active profile (and
// any further placeholders given), each value encoded as a path segment.
std::string userUrl(std::string_view templ, const std::string& placeholder = {},
                    const platform::base::Any& value = platform::base::Any());
// "%@-%@" of the region id and the recording id: the key of a recording
// record in the memory cache (type RECORDINGS).
std::string recordingCacheKey(const platform::base::Any& region, const std::string& recordingId);
// The same with the active profile's region.
std::string recordingCacheKey(const std::string& recordingId);
// Stores the record under its key (type RECORDINGS); nothing without an id.
void cacheRecording(const std::shared_ptr<KLRecordingInfo>& recording);
// "?" when the URL has no query yet, "&" otherwise.
std::string querySeparator(const std::string& url);

}  // namespace lumidor::KLRecordingRequestsSupport
