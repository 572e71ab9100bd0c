/*
 * Keeps scripts in two lists, one searched for the whole address and one for a prefix, plus a
 * default for the rest. Setting a key again replaces its script, so each list holds a key at most
 * once. Each call takes the one mutex, and a lookup returns a copy, so callers keep their script
 * whatever is set or reset later.
 */
#include "platform/media/StreamCatalogue.h"

#include <algorithm>

namespace platform::media {

namespace {

void upsert(std::vector<std::pair<std::string, StreamScript>>& list, std::string key, StreamScript script) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == key; });
  if (it != list.end()) {
    it->second = std::move(script);
  } else {
    list.emplace_back(std::move(key), std::move(script));
  }
}

}  // namespace

// Never deleted, so it can still be used while static objects are destroyed at exit.
StreamCatalogue& StreamCatalogue::shared() {
  static StreamCatalogue* catalogue = new StreamCatalogue();
  return *catalogue;
}

void StreamCatalogue::setScript(std::string url, StreamScript script) {
  std::lock_guard lock(mutex_);
  upsert(exact_, std::move(url), std::move(script));
}

void StreamCatalogue::setScriptForPrefix(std::string prefix, StreamScript script) {
  std::lock_guard lock(mutex_);
  upsert(prefixes_, std::move(prefix), std::move(script));
}

void StreamCatalogue::setDefaultScript(StreamScript script) {
  std::lock_guard lock(mutex_);
  default_ = std::move(script);
}

StreamScript StreamCatalogue::scriptForURL(std::string_view url) const {
  std::lock_guard lock(mutex_);
  for (const auto& [key, script] : exact_) {
    if (key == url) return script;
  }
  const StreamScript* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& [prefix, script] : prefixes_) {
    // For "abcd" with prefixes "ab" and "abc", the second wins by 3 characters to 2, whichever was
    // set first. A prefix longer than the address compares unequal, as substr stops at the end.
    if (url.substr(0, prefix.size()) == prefix && (!best || prefix.size() > bestLength)) {
      best = &script;
      bestLength = prefix.size();
    }
  }
  return best ? *best : default_;
}

bool StreamCatalogue::hasScriptForURL(std::string_view url) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : exact_) {
    if (entry.first == url) return true;
  }
  // One match is enough here, so lengths don't matter; the default script doesn't count.
  for (const auto& entry : prefixes_) {
    if (url.substr(0, entry.first.size()) == entry.first) return true;
  }
  return false;
}

void StreamCatalogue::reset() {
  std::lock_guard lock(mutex_);
  exact_.clear();
  prefixes_.clear();
  default_ = StreamScript{};
}

}  // namespace platform::media
