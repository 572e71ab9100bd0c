#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/View.h"

namespace platform::ui {
class Image;
}

namespace lumidor {

class KLProgram;

// The row of small icons on a programme of the guides: catch-up, recording
// scheduled, reminder set, pay-per-view, filled from its first slot (its
// subviews, in order); hidden when none applies. The questions run on a
// global queue (they may ask the managers); a reused view shows only the
// answer for the programme it was given last.
class KLCapabilitiesView : public platform::ui::View {
 public:
  enum CapabilityType : std::uint64_t { catchup = 100, payPerView = 200, recording = 300, reminder = 400 };

  explicit KLCapabilitiesView(platform::ui::Rect frame);
  // Adds the two slots the layout does not give (10 × 10 at the trailing end).
  void awakeFromNib() override;
  void loadCapabilitiesForProgram(const std::shared_ptr<KLProgram>& program);
  static std::shared_ptr<platform::ui::Image> capabilityImageForType(std::uint64_t type);

 private:
  std::uint64_t generation_ = 0;
};

}  // namespace lumidor
