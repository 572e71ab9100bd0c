#include "shell/controls/UIColor+Additions.h"

#include <mutex>
#include <random>

namespace lumidor::UIColorAdditions {

platform::ui::Color randomColor() {
  // One generator for the process; any thread may ask for a colour.
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  auto channel = [] { return static_cast<double>(generator() % 255) / 255.0; };
  const double red = channel();
  const double green = channel();
  const double blue = channel();
  return platform::ui::Color::colorWithRed(red, green, blue, 1);
}

}  // namespace lumidor::UIColorAdditions
