#include "casting/FlingToolbox.h"

#include "platform/ui/View.h"

namespace lumidor {

void FlingToolbox::connectiWithLastKnownDevice(ReconnectCompletion completion) {
  // Nothing is remembered: the reconnection fails at once.
  if (completion) completion(false, {}, nullptr);
}

bool FlingToolbox::showFlingControls() {
  // No fling controls exist yet to show.
  return false;
}

void FlingToolbox::dismiss() {
  if (castSummaryView_) castSummaryView_->removeFromSuperview();
  castSummaryView_.reset();
  summaryTap_ = nullptr;
  deviceStatus_ = nullptr;
}

}  // namespace lumidor
