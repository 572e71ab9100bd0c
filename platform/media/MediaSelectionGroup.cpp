/*
 * Holds a fixed list of options with its default and answers whether an option belongs to it.
 */
#include "platform/media/MediaSelectionGroup.h"

#include <algorithm>

namespace platform::media {

MediaSelectionGroup::MediaSelectionGroup(std::vector<MediaSelectionOptionPtr> options,
                                         MediaSelectionOptionPtr defaultOption, bool allowsEmptySelection)
    : options_(std::move(options)),
      defaultOption_(std::move(defaultOption)),
      allowsEmptySelection_(allowsEmptySelection) {}

bool MediaSelectionGroup::containsOption(const MediaSelectionOptionPtr& option) const {
  // Compares pointers, so a copy with equal contents is not found; null is never contained.
  return option && std::find(options_.begin(), options_.end(), option) != options_.end();
}

}  // namespace platform::media
