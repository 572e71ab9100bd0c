#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Image.h"

namespace platform::ui {

// The app's own image of a name, as the platform's named-image lookup finds
// it in the main bundle (the resources folder). The name may hold folder
// parts ("default.bundle/images/logo"). Without an extension, the variant for
// the main screen's scale comes first ("logo@3x.png", "logo@2x.png" down to
// "logo.png"), then any other scale; the image carries the scale of the file
// it was read from. nullptr when no such file holds a readable image.
std::shared_ptr<Image> imageNamed(std::string_view name);

// The image of a file at the scale given; nullptr when the file is missing
// or holds no readable image. Read once and handed out again (the same
// image) while the file stays as it was: a rewritten file gives its new
// picture.
std::shared_ptr<Image> imageOfFile(const std::string& path, double scale);

// The same from an explicit folder instead of the main bundle.
std::shared_ptr<Image> imageNamedInFolder(std::string_view folder, std::string_view name);

}  // namespace platform::ui
