#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

// What is to be flung or cast to a target: the content, where to start and
// what the receiver shows. Least form for now: the fields, filled one by
// one by the screens; its equality and description come with casting.
struct KLFlingData {
  platform::base::Any contentId;  // a number, or Null
  std::optional<std::string> contentUid;
  std::uint64_t contentType = 0;  // the player's content type, 1 live channel to 6 film trailer
  std::int64_t seekPosition = 0;  // whole seconds; 0 from the start or live
  std::optional<std::string> contentSourceUrl;
  std::optional<std::string> title;
  std::optional<std::string> flingDataDescription;
  std::optional<std::string> contentImageUrl;
};

}  // namespace lumidor
