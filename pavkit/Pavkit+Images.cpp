// Pavkit: named images, colour images and view snapshots.
#include "pavkit/Pavkit.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace pavkit {

namespace ui = platform::ui;

std::shared_ptr<ui::Image> Pavkit::imageNamed(std::string_view name) {
  auto path = imagePathNamed(name);
  return path ? ui::Image::imageWithContentsOfFile(*path) : nullptr;
}

std::shared_ptr<ui::Image> Pavkit::imageWithColor(const ui::Color& color, ui::Size andSize) {
  // Opaque whatever the colour's alpha, while the snapshots below take the flag from the view.
  ui::graphicsBeginImageContextWithOptions(andSize, true, 0);
  auto context = ui::graphicsGetCurrentContext();
  context->setFillColor(color);
  context->fillRect(ui::Rect({0, 0}, andSize));
  // Read before the context ends, because the getter takes its picture from the current context.
  auto image = ui::graphicsGetImageFromCurrentImageContext();
  ui::graphicsEndImageContext();
  return image;
}

std::shared_ptr<ui::Image> Pavkit::captureView(const ui::View& view) {
  ui::graphicsBeginImageContextWithOptions(view.bounds().size, view.isOpaque(), 0);
  ui::graphicsGetCurrentContext()->renderLayer(view.layer());
  auto image = ui::graphicsGetImageFromCurrentImageContext();
  ui::graphicsEndImageContext();
  return image;
}

std::shared_ptr<ui::Image> Pavkit::captureFrame(ui::Rect frame, const ui::View& inView) {
  ui::graphicsBeginImageContextWithOptions(frame.size, inView.isOpaque(), 0);
  auto context = ui::graphicsGetCurrentContext();
  // Must come before the layer is drawn, since a transform only affects later drawing. For a frame
  // at (20, 50), the shift by (-20, -50) brings that point of the view to the image's (0, 0).
  context->translateCTM(-frame.origin.x, -frame.origin.y);
  context->renderLayer(inView.layer());
  auto image = ui::graphicsGetImageFromCurrentImageContext();
  ui::graphicsEndImageContext();
  return image;
}

}  // namespace pavkit
