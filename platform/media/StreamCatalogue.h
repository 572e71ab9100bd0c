#pragma once
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/media/StreamScript.h"

namespace platform::media {

// The process-wide registry of scripted streams, by exact address or by
// address prefix. An address nobody scripted plays as the default script: a
// playable one-hour video on demand with video and one unnamed audio track,
// no selection groups, ready 0.1 s after loading starts. Usable from any thread.
class StreamCatalogue {
 public:
  static StreamCatalogue& shared();

  void setScript(std::string url, StreamScript script);
  // Every address that starts with `prefix` (the longest matching prefix wins;
  // an exact address wins over any prefix).
  void setScriptForPrefix(std::string prefix, StreamScript script);
  void setDefaultScript(StreamScript script);
  StreamScript scriptForURL(std::string_view url) const;
  // Whether a script was set for the address (exact or by prefix).
  bool hasScriptForURL(std::string_view url) const;
  // Forgets every script and restores the default one.
  void reset();

 private:
  StreamCatalogue() = default;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, StreamScript>> exact_;
  std::vector<std::pair<std::string, StreamScript>> prefixes_;
  StreamScript default_;
};

}  // namespace platform::media
