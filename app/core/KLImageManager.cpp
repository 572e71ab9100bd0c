#include "core/KLImageManager.h"

#include "core/KLLogger.h"
#include "core/KLUpstream.h"
#include "pavkit/NSString+Pavkit.h"
#include "platform/components/ImageCache.h"
#include "platform/ui/Image.h"

namespace lumidor {

std::string KLImageManager::cacheKeyForUrl(const std::string& url) { return pavkit::string::MD5(url); }

std::shared_ptr<platform::ui::Image> KLImageManager::loadImageFromUrl(const std::string& url, bool* isCached) {
  if (isCached) *isCached = false;
  if (url.empty()) {
    KLLog(3, "Image url is empty!");
    return nullptr;
  }
  const std::string key = cacheKeyForUrl(url);
  auto& cache = platform::components::ImageCache::sharedImageCache();
  // Decoded here, off the main thread, so the frame that first shows it
  // only draws it; the memory cache keeps the decoded one.
  if (auto image = cache.imageFromDiskCacheForKey(key)) {
    if (isCached) *isCached = true;
    if (!image->preparedPixels()) {
      image = image->preparingForDisplay();
      if (image->preparedPixels()) cache.storeImage(image, key, false);
    }
    return image;
  }
  auto image = KLUpstream::requestImageForUrl(url);
  if (!image) {
    KLLog(3, "Failed to download image from url %@!", url);
    return nullptr;
  }
  image = image->preparingForDisplay();
  cache.storeImage(image, key);
  return image;
}

}  // namespace lumidor
