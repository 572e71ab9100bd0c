/*
 * Creates the navigation controller and sets its single page; a null root skips that step and
 * still returns a controller.
 */
#include "pavkit/UINavigationController+Pavkit.h"

namespace pavkit {

std::shared_ptr<PavkitNavigationController> PavkitNavigationController::initWithRootViewController(
    const std::shared_ptr<platform::ui::ViewController>& rootViewController) {
  auto controller = std::make_shared<PavkitNavigationController>();
  if (rootViewController) controller->setViewControllers({rootViewController});
  return controller;
}

}  // namespace pavkit
