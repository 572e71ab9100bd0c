/*
 * Describes the start-up screens to the platform as a table of factories and registers it under
 * one name. No screen is built at registration: each factory makes its destination when it is
 * called. The sign-in factories look their class up at that moment, so those classes may be
 * registered after the storyboard, while the splash and the container are constructed directly.
 */
#include "shell/KLMainStoryboard.h"

#include "core/KLLogger.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"
#include "shell/KLContainerViewController.h"
#include "shell/KLFadeSegue.h"
#include "shell/KLSegueIdentifiers.h"
#include "shell/KLSplashScreenViewController.h"

namespace lumidor {

namespace ui = platform::ui;

std::shared_ptr<ui::ViewController> KLMainStoryboard::screenNamed(const std::string& className) {
  auto screen = ui::ClassRegistry::makeViewController(className);
  if (!screen) KLLog(2, "The screen %@ is not there yet.", className);
  return screen;
}

void KLMainStoryboard::registerStoryboard() {
  ui::StoryboardDefinition board;
  board.initial = [] { return std::make_shared<KLSplashScreenViewController>(); };
  auto fadeTo = [](ui::StoryboardDefinition::Factory destination) {
    ui::StoryboardDefinition::Segue segue;
    segue.destination = std::move(destination);
    segue.kind = ui::SegueKind::custom;
    segue.makeSegue = &KLFadeSegue::make;
    return segue;
  };
  for (const auto& [identifier, className] :
       {std::pair{kShowLoginSettingsSegue, "KLLoginSettingsViewController"},
        std::pair{kShowLoginSegue, "KLLoginViewController"},
        std::pair{kShowAuthorizeSegue, "KLAuthenticationViewController"}}) {
    // The factory outlives this loop, so it keeps its own string copy of the class name.
    board.segues[identifier] = fadeTo([className = std::string(className)] { return screenNamed(className); });
  }
  board.segues[kShowContainerViewSegue] = fadeTo([] { return std::make_shared<KLContainerViewController>(); });
  ui::Storyboard::registerStoryboard(kName, std::move(board));
}

}  // namespace lumidor
