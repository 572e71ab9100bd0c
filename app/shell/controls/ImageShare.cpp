/*
 * Gives a share sheet an empty image up front and loads the real picture only when item() is
 * called. The address is guarded by a mutex, so it can be changed on one thread while another asks
 * for the picture.
 */
#include "shell/controls/ImageShare.h"

#include <memory>

#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "core/KLImageManager.h"

namespace lumidor {

namespace {

// An empty image: it tells the sheet the item is a picture.
platform::base::Any imagePlaceholder() {
  return platform::base::Any::object(platform::ui::Image::imageWithDrawing(std::make_shared<platform::ui::Drawing>()));
}

}  // namespace

ImageShare::ImageShare(std::string imageUrl) : ActivityItemProvider(imagePlaceholder()), imageUrl_(std::move(imageUrl)) {}

std::string ImageShare::imageUrl() const {
  std::lock_guard lock(mutex_);
  return imageUrl_;
}

void ImageShare::setImageUrl(std::string imageUrl) {
  std::lock_guard lock(mutex_);
  imageUrl_ = std::move(imageUrl);
}

platform::base::Any ImageShare::item() {
  // imageUrl() returns a copy and releases the lock before the load starts, so setImageUrl never
  // waits for a download.
  return platform::base::Any::object(KLImageManager::loadImageFromUrl(imageUrl(), nullptr));
}

}  // namespace lumidor
