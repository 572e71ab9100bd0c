#include "platform/ui/ImageNamed.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Screen.h"

namespace platform::ui {

namespace {

std::shared_ptr<Image> readImage(const std::string& path, double scale) {
  bool isDirectory = false;
  if (!base::FileUtil::fileExists(path, &isDirectory) || isDirectory) return nullptr;
  auto bytes = base::FileUtil::readFile(path);
  if (!bytes) return nullptr;
  return Image::imageWithData(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), scale);
}

bool hasExtension(std::string_view name) {
  const auto slash = name.rfind('/');
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
}

}  // namespace

std::shared_ptr<Image> imageNamedInFolder(std::string_view folder, std::string_view name) {
  if (name.empty()) return nullptr;
  const std::string base = base::Paths::join(std::string(folder), std::string(name));
  if (hasExtension(name)) return readImage(base, 1.0);
  const int screenScale = std::max(1, static_cast<int>(std::lround(Screen::mainScreen().scale())));
  std::vector<int> order;
  for (int s = std::min(screenScale, 3); s >= 1; --s) order.push_back(s);
  for (int s = std::min(screenScale, 3) + 1; s <= 3; ++s) order.push_back(s);
  for (int s : order) {
    const std::string path = s == 1 ? base + ".png" : base + "@" + std::to_string(s) + "x.png";
    if (auto image = readImage(path, s)) return image;
  }
  return nullptr;
}

std::shared_ptr<Image> imageNamed(std::string_view name) {
  return imageNamedInFolder(foundation::Bundle::main().bundlePath(), name);
}

}  // namespace platform::ui
