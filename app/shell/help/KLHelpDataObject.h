#pragma once
#include <cstdint>
#include <string>

#include "platform/ui/Geometry.h"

namespace lumidor {

// One help tip: its place in the sequence, its text and where its bubble
// points.
struct KLHelpDataObject {
  // Tips are shown in ascending index.
  std::int64_t index = 0;
  std::string text;
  // The spot the bubble's pointer touches, in the overlay's coordinates.
  platform::ui::Point centerPoint;
  // Where the pointer sits on the bubble: 1 near the left end, 2 in the
  // middle, 3 near the right end.
  std::uint64_t helpItemAligment = 0;
  // The gesture icon: 1 tap, 2 long press, 3 swipe left, 4 swipe right,
  // 5 swipe up and down; any other value shows none.
  std::uint64_t helpItemType = 0;
  // The bubble hangs above the spot instead of below it.
  bool upsidedown = false;
};

}  // namespace lumidor
