#pragma once
#include <cstdint>

namespace lumidor {

// Told before each help tip is shown, with the tip's position in the sorted
// list (the live player opens its channel list before its sixth tip).
class KLHelpOverlayViewDelegate {
 public:
  virtual ~KLHelpOverlayViewDelegate() = default;
  virtual void willShowHelpForIndex(std::int64_t index) = 0;
};

}  // namespace lumidor
