#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

// One profile's own settings for a channel: hidden by the parent, its own
// name, number and languages. Every property can change (the channel
// manager marks parentally hidden channels on the cached records), so each
// read and write takes the record's lock.
class KLUserChannelInfo {
 public:
  using Any = platform::base::Any;
  using Text = std::optional<std::string>;

  KLUserChannelInfo() = default;
  static std::shared_ptr<KLUserChannelInfo> initWithDictionary(const Any& dictionary,
                                                               platform::base::ErrorPtr* error);

  std::int64_t id() const;
  void setId(std::int64_t id);
  Text name() const;
  void setName(Text name);
  Any number() const;
  void setNumber(Any number);
  bool parentalHidden() const;
  void setParentalHidden(bool parentalHidden);
  Text audioLanguage() const;
  void setAudioLanguage(Text audioLanguage);
  Text subtitleLanguage() const;
  void setSubtitleLanguage(Text subtitleLanguage);

 private:
  mutable std::mutex mutex_;
  std::int64_t id_ = 0;
  Text name_;
  Any number_;
  bool parentalHidden_ = false;
  Text audioLanguage_, subtitleLanguage_;
};

using KLUserChannelInfoPtr = std::shared_ptr<KLUserChannelInfo>;
// Channel id → the profile's settings.
using KLUserChannelInfoMap = std::map<std::int64_t, KLUserChannelInfoPtr>;

}  // namespace lumidor
