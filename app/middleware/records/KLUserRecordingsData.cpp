/*
 * Keeps thread-safe look-ups from a key's text to a recording id, and bundles three of them into
 * one object. Each map operation turns its key into text and works under that map's own mutex. The
 * bundle has no lock of its own: it only holds shared pointers, so a change made through one
 * holder reaches the others.
 */
#include "middleware/records/KLUserRecordingsData.h"

namespace lumidor {

using platform::base::Any;

// Gives nothing for an absent key or a value that is not text. The found pointer leads into the
// map, so the text is copied out before the lock is released.
std::optional<std::string> KLRecordingIdMap::objectForKey(const Any& key) const {
  std::lock_guard lock(mutex_);
  const Any* value = map_.find(keyOf(key));
  if (!value || !value->isString()) return std::nullopt;
  return *value->getString();
}

// The value comes first and the key second. Both may be texts, so swapped arguments would still
// compile.
void KLRecordingIdMap::setObject(const std::string& recordingId, const Any& key) {
  std::lock_guard lock(mutex_);
  map_.set(keyOf(key), Any(recordingId));
}

void KLRecordingIdMap::removeObjectForKey(const Any& key) {
  std::lock_guard lock(mutex_);
  map_.erase(keyOf(key));
}

void KLRecordingIdMap::removeObjectsWithValue(const std::string& recordingId) {
  std::lock_guard lock(mutex_);
  // Goes through the list of keys rather than the map's iterators, because entries are erased
  // during the loop.
  for (const auto& key : map_.keys()) {
    if (map_[key].stringValue() == recordingId) map_.erase(key);
  }
}

bool KLRecordingIdMap::containsValue(const std::string& recordingId) const {
  std::lock_guard lock(mutex_);
  for (const auto& [key, value] : map_) {
    if (value.stringValue() == recordingId) return true;
  }
  return false;
}

std::size_t KLRecordingIdMap::count() const {
  std::lock_guard lock(mutex_);
  return map_.size();
}

std::vector<std::string> KLRecordingIdMap::allKeys() const {
  std::lock_guard lock(mutex_);
  return map_.keys();
}

// Reads the size from the map itself: calling count() here would lock the same non-recursive mutex
// twice. Pairing this list with allKeys() takes two separate locks, so a change in between can
// misalign them; dictionary() gives keys and values from one moment.
std::vector<std::string> KLRecordingIdMap::allValues() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> values;
  values.reserve(map_.size());
  for (const auto& [key, value] : map_) values.push_back(value.stringValue());
  return values;
}

platform::base::Dictionary KLRecordingIdMap::dictionary() const {
  std::lock_guard lock(mutex_);
  return map_;
}

// Replaces each null argument with a new empty map, so initWithData(nullptr, programmes, nullptr)
// shares the caller's programme map and gets two empty ones of its own.
KLUserRecordingsData::KLUserRecordingsData(KLRecordingIdMapPtr allUserRecordingsMap,
                                           KLRecordingIdMapPtr programRecordingsMap,
                                           KLRecordingIdMapPtr instantRecordingsMap)
    : allUserRecordingsMap_(allUserRecordingsMap ? std::move(allUserRecordingsMap)
                                                 : std::make_shared<KLRecordingIdMap>()),
      programRecordingsMap_(programRecordingsMap ? std::move(programRecordingsMap)
                                                 : std::make_shared<KLRecordingIdMap>()),
      instantRecordingsMap_(instantRecordingsMap ? std::move(instantRecordingsMap)
                                                 : std::make_shared<KLRecordingIdMap>()) {}

std::shared_ptr<KLUserRecordingsData> KLUserRecordingsData::initWithData(KLRecordingIdMapPtr allUserRecordingsMap,
                                                                         KLRecordingIdMapPtr programRecordings,
                                                                         KLRecordingIdMapPtr instantRecordings) {
  return std::make_shared<KLUserRecordingsData>(std::move(allUserRecordingsMap), std::move(programRecordings),
                                                std::move(instantRecordings));
}

}  // namespace lumidor
