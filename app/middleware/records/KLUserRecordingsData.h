#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"

namespace lumidor {

// A mutable map from a key (a recording id, programme id or channel id, as
// its text) to a recording id, shared by reference between the recording
// manager and the memory cache. Every operation locks, so readers on other
// threads see whole values.
class KLRecordingIdMap {
 public:
  using Any = platform::base::Any;

  KLRecordingIdMap() = default;

  // The key's text: numbers as the platform prints them, texts as they are.
  static std::string keyOf(const Any& key) { return key.stringValue(); }

  std::optional<std::string> objectForKey(const Any& key) const;
  void setObject(const std::string& recordingId, const Any& key);
  void removeObjectForKey(const Any& key);
  // Removes every entry whose value is the recording id.
  void removeObjectsWithValue(const std::string& recordingId);
  bool containsValue(const std::string& recordingId) const;
  std::size_t count() const;
  // In insertion order.
  std::vector<std::string> allKeys() const;
  std::vector<std::string> allValues() const;
  platform::base::Dictionary dictionary() const;

 private:
  mutable std::mutex mutex_;
  platform::base::Dictionary map_;
};

using KLRecordingIdMapPtr = std::shared_ptr<KLRecordingIdMap>;

// The three look-up maps the recording manager builds over the user's
// recordings and keeps in the memory cache. The maps are held strongly and
// shared with whoever made them, not copied.
class KLUserRecordingsData {
 public:
  KLUserRecordingsData(KLRecordingIdMapPtr allUserRecordingsMap, KLRecordingIdMapPtr programRecordingsMap,
                       KLRecordingIdMapPtr instantRecordingsMap);
  static std::shared_ptr<KLUserRecordingsData> initWithData(KLRecordingIdMapPtr allUserRecordingsMap,
                                                            KLRecordingIdMapPtr programRecordings,
                                                            KLRecordingIdMapPtr instantRecordings);

  // Recording id → the same recording id.
  const KLRecordingIdMapPtr& allUserRecordingsMap() const { return allUserRecordingsMap_; }
  // Programme id → the id of that programme's recording.
  const KLRecordingIdMapPtr& programRecordingsMap() const { return programRecordingsMap_; }
  // Channel id → the id of the instant recording running on that channel.
  const KLRecordingIdMapPtr& instantRecordingsMap() const { return instantRecordingsMap_; }

 private:
  KLRecordingIdMapPtr allUserRecordingsMap_;
  KLRecordingIdMapPtr programRecordingsMap_;
  KLRecordingIdMapPtr instantRecordingsMap_;
};

using KLUserRecordingsDataPtr = std::shared_ptr<KLUserRecordingsData>;

}  // namespace lumidor
