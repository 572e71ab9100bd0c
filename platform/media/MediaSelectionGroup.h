#pragma once
#include <memory>
#include <vector>

#include "platform/media/MediaSelectionOption.h"

namespace platform::media {

// The mutually exclusive options of one characteristic (audible or legible)
// of an asset. Immutable; an asset hands out the same group every time.
class MediaSelectionGroup {
 public:
  MediaSelectionGroup(std::vector<MediaSelectionOptionPtr> options, MediaSelectionOptionPtr defaultOption,
                      bool allowsEmptySelection);

  const std::vector<MediaSelectionOptionPtr>& options() const { return options_; }
  // Null when the group names no default.
  const MediaSelectionOptionPtr& defaultOption() const { return defaultOption_; }
  // Legible groups may have nothing selected (subtitles off); audible ones may not.
  bool allowsEmptySelection() const { return allowsEmptySelection_; }
  bool containsOption(const MediaSelectionOptionPtr& option) const;

 private:
  std::vector<MediaSelectionOptionPtr> options_;
  MediaSelectionOptionPtr defaultOption_;
  bool allowsEmptySelection_;
};
using MediaSelectionGroupPtr = std::shared_ptr<const MediaSelectionGroup>;

}  // namespace platform::media
