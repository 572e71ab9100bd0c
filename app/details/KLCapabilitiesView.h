#pragma once
#include <cstdint>
#include <memory>
#include <string>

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
  // The view as a cell's layout places it: 48 × 10 at the cell's origin, its
  // first two slots at its leading end, then the two awakeFromNib adds;
  // right to left every slot mirrored within the view.
  static std::shared_ptr<KLCapabilitiesView> fromCellLayout();
  // Adds the two slots the layout does not give (10 × 10 at the trailing end).
  void awakeFromNib() override;
  void loadCapabilitiesForProgram(const std::shared_ptr<KLProgram>& program);
  static std::shared_ptr<platform::ui::Image> capabilityImageForType(std::uint64_t type);
  // What a slot showing the kind says to accessibility ("epg mark catch-up").
  static std::string accessibilityLabelForType(std::uint64_t type);

 private:
  // A hidden 10 × 10 image slot at x, after those already there.
  void addSlot(double x);

  std::uint64_t generation_ = 0;
  // The load whose answer the marks show.
  std::uint64_t appliedGeneration_ = 0;
  std::string shownProgramId_;
};

}  // namespace lumidor
