/*
 * Presents one screen from another while the source's window fades. A storyboard obtains the segue
 * through make, and perform then reads both controllers back from the base class, puts the fade on
 * the window's layer and presents.
 */
#include "shell/KLFadeSegue.h"

#include "platform/ui/Layer.h"
#include "platform/ui/Transition.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace lumidor {

using platform::ui::SegueKind;
using platform::ui::ViewController;

KLFadeSegue::KLFadeSegue(std::string identifier, std::shared_ptr<ViewController> source,
                         std::shared_ptr<ViewController> destination)
    : StoryboardSegue(std::move(identifier), std::move(source), std::move(destination), SegueKind::custom) {}

std::shared_ptr<platform::ui::StoryboardSegue> KLFadeSegue::make(const std::string& identifier,
                                                                 std::shared_ptr<ViewController> source,
                                                                 std::shared_ptr<ViewController> destination) {
  return std::make_shared<KLFadeSegue>(identifier, std::move(source), std::move(destination));
}

void KLFadeSegue::perform() {
  const auto& source = sourceViewController();
  const auto& destination = destinationViewController();
  // With either screen missing, nothing is faded or presented.
  if (!source || !destination) return;
  auto transition = platform::ui::Transition::animation();
  transition->setDuration(kFadeDuration);
  transition->setType(platform::ui::kTransitionFade);
  // The window fades as a whole, which stands in for the presentation's own
  // animation (a screen not in a window simply appears).
  auto view = source->viewIfLoaded();
  // The view is taken only if already loaded, so looking for the window doesn't load it.
  if (auto window = view ? view->window() : nullptr) {
    window->layer()->addAnimation(transition, std::string(platform::ui::kTransitionFade));
  }
  // Presented after the fade is on the layer, so the change of screens happens under it, and
  // without animation so that two effects don't run together.
  source->presentViewController(destination, false);
}

}  // namespace lumidor
