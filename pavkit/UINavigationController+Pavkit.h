#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/NavigationController.h"

namespace pavkit {

// The app's navigation controller: it turns to every orientation, whatever
// its pages prefer. The app makes all its navigation controllers of this
// class, which is how these answers replace the platform's for each of them.
class PavkitNavigationController : public platform::ui::NavigationController {
 public:
  // The mask of every orientation.
  static constexpr std::uint64_t kAllOrientations = 30;

  // A navigation controller of this class with one page.
  static std::shared_ptr<PavkitNavigationController> initWithRootViewController(
      const std::shared_ptr<platform::ui::ViewController>& rootViewController);

  // The older form of the question: yes for every orientation.
  bool shouldAutorotateToInterfaceOrientation(long orientation) const { return true; }
  bool shouldAutorotate() const override { return true; }
  std::uint64_t supportedInterfaceOrientations() const override { return kAllOrientations; }
};

}  // namespace pavkit
