#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

// A playback position marked in a film or a recording. The id is not the
// middleware's: the bookmarks request numbers the bookmarks it reads, and
// the bookmark manager numbers those it makes itself. Deleting one on the
// middleware uses the content uid and the offset.
class KLBookmark {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  KLBookmark() = default;

  // The mapper's initialiser over "type" (word to KLBookmarkType),
  // "contentUid", "offset", "subtitleLanguage" and "audioLanguage"; the id
  // is not read. nullptr, and the mapper's error, when it cannot be mapped.
  static std::shared_ptr<KLBookmark> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);
  // A bookmark with exactly these fields.
  static std::shared_ptr<KLBookmark> initWithData(Any id, std::uint64_t andBookmarkType, Text andContentUid,
                                                  Any andOffset, Text subtitleLang, Text audioLang);

  Any id() const;
  void setId(Any id);
  std::uint64_t type() const;
  void setType(std::uint64_t type);
  Text contentUid() const;
  void setContentUid(Text contentUid);
  // The marked position as the player gives it.
  Any offset() const;
  void setOffset(Any offset);
  Text subtitleLanguage() const;
  void setSubtitleLanguage(Text subtitleLanguage);
  Text audioLanguage() const;
  void setAudioLanguage(Text audioLanguage);

  // The multi-line text of a log line.
  std::string description() const;

 private:
  mutable std::mutex mutex_;
  Any id_;
  std::uint64_t type_ = 0;
  Text contentUid_;
  Any offset_;
  Text subtitleLanguage_;
  Text audioLanguage_;
};

using KLBookmarkPtr = std::shared_ptr<KLBookmark>;

}  // namespace lumidor
