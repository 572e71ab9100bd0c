#pragma once
#include "platform/ui/View.h"

namespace platform::media {

// The system volume view's role: while one is in the window the phone shows
// no volume overlay of its own for the hardware keys. Nothing to draw here.
class VolumeView : public ui::View {
 public:
  using ui::View::View;
};

}  // namespace platform::media
