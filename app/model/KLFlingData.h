#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

// What is to be flung or cast to a target: the content, where to start and
// what the receiver shows. Made empty and filled field by field by the screens.
struct KLFlingData {
  platform::base::Any contentId;  // a number, or Null
  std::optional<std::string> contentUid;
  std::uint64_t contentType = 0;  // the player's content type, 1 live channel to 6 film trailer
  std::int64_t seekPosition = 0;  // whole seconds; 0 from the start or live
  std::optional<std::string> contentSourceUrl;
  std::optional<std::string> title;
  std::optional<std::string> flingDataDescription;
  std::optional<std::string> contentImageUrl;

  platform::base::Any contentTypeNumber() const { return platform::base::Any(contentType); }
  // Same content type and the same numeric content id; a payload without a
  // content id equals nothing, itself included (so never a container key).
  bool isEqual(const std::shared_ptr<const KLFlingData>& other) const;
  std::string description() const;
  // The content id as an integer, when it is a number.
  std::optional<std::int64_t> contentIdValue() const;
};

}  // namespace lumidor
