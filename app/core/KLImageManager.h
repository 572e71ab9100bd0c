#pragma once
#include <memory>
#include <string>

namespace platform::ui {
class Image;
}

namespace lumidor {

// Downloads pictures and keeps every one in the shared image cache (memory
// and disk) under the MD5 of its address, so a picture is fetched once
// across the app and across restarts.
class KLImageManager {
 public:
  // The picture at the address: from the cache (`isCached` set to true) or
  // fetched from the middleware and stored (false); nullptr when the address
  // is empty or nothing could be fetched. `isCached` may be null. Blocking:
  // call it off the main thread.
  static std::shared_ptr<platform::ui::Image> loadImageFromUrl(const std::string& url, bool* isCached);

  // The cache key of an address.
  static std::string cacheKeyForUrl(const std::string& url);
};

}  // namespace lumidor
