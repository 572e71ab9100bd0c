#pragma once
#include <memory>
#include <string>

#include "platform/ui/StoryboardSegue.h"

namespace lumidor {

// A storyboard segue that swaps screens with a short cross-fade of the
// whole window instead of the platform's presentation animation.
class KLFadeSegue : public platform::ui::StoryboardSegue {
 public:
  static constexpr double kFadeDuration = 0.3;

  KLFadeSegue(std::string identifier, std::shared_ptr<platform::ui::ViewController> source,
              std::shared_ptr<platform::ui::ViewController> destination);

  // The factory a storyboard definition names for its fading segues.
  static std::shared_ptr<platform::ui::StoryboardSegue> make(
      const std::string& identifier, std::shared_ptr<platform::ui::ViewController> source,
      std::shared_ptr<platform::ui::ViewController> destination);

  // Adds a 0.3 s fade transition to the source window's layer, under the
  // fade type's name, then presents the destination without animation.
  void perform() override;
};

}  // namespace lumidor
