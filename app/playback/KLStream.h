#pragma once
#include <cstdint>
#include <string>

namespace lumidor {

// One audio or subtitle track of the playing item.
struct KLStream {
  std::uint64_t type = 0;  // 0 audio, 1 subtitle
  // The option's position in its whole media-selection group.
  long index = 0;
  // The option's title, or its display name when it has none.
  std::string title;
  // The option's extended language tag: the tag the track is selected by.
  std::string language;
  bool isDefault = false;
};

}  // namespace lumidor
