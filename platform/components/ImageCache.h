#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Date.h"

namespace platform::ui {
class Image;
}
namespace platform::dispatch {
class Queue;
}

namespace platform::components {

enum class ImageCacheType { none, disk, memory };

// A keyed cache of images in memory and on disk, as the app's picture loader
// used its image-cache package: downloaded pictures survive restarts on disk
// and the ones in use stay in memory.
//
// Memory: least recently used entries go first when the total cost (pixels)
// or the count passes its limit (0: no limit); a memory warning of the
// application empties it. Disk: one file per key, named by the MD5 of the
// key, in a folder under the app's caches; files older than maxCacheAge (by
// base::Clock: a file's date is when it was stored) go when the disk is
// cleaned, which happens when the application terminates or enters the
// background; over maxCacheSize the oldest go until half of it is left.
//
// Thread-safe: any thread may call. Disk work runs on one serial queue, so a
// read after a store sees it; asynchronous answers come on the main queue.
class ImageCache {
 public:
  using ImagePtr = std::shared_ptr<ui::Image>;
  using Completion = std::function<void()>;
  using QueryCompletion = std::function<void(ImagePtr image, ImageCacheType cacheType)>;

  // The app's shared cache (namespace "default"), made on first use.
  static ImageCache& sharedImageCache();

  // A cache of its own; an empty `directory` is <caches>/ImageCache/<nameSpace>.
  explicit ImageCache(const std::string& nameSpace, const std::string& directory = "");
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // Limits.
  std::uint64_t maxMemoryCost() const;
  void setMaxMemoryCost(std::uint64_t cost);
  std::size_t maxMemoryCountLimit() const;
  void setMaxMemoryCountLimit(std::size_t count);
  bool shouldCacheImagesInMemory() const;
  void setShouldCacheImagesInMemory(bool value);
  base::TimeInterval maxCacheAge() const;  // a week unless set
  void setMaxCacheAge(base::TimeInterval age);
  std::uint64_t maxCacheSize() const;  // bytes on disk; 0 no limit
  void setMaxCacheSize(std::uint64_t bytes);

  // Stores in memory at once and, when `toDisk`, writes the image's bytes on
  // the disk queue (an image made by drawing has none and stays in memory
  // only). The completion runs on the main queue when the write is done.
  void storeImage(const ImagePtr& image, const std::string& key, bool toDisk = true,
                  Completion completion = nullptr);
  // Writes bytes under the key at once (on the disk queue, waiting for it).
  void storeImageDataToDisk(const std::vector<std::uint8_t>& data, const std::string& key);

  ImagePtr imageFromMemoryCacheForKey(const std::string& key);
  // Memory first; else reads the disk (waiting for the disk queue) and keeps
  // what it found in memory.
  ImagePtr imageFromDiskCacheForKey(const std::string& key);
  bool diskImageExistsWithKey(const std::string& key) const;
  // Memory answers at once on the calling thread; otherwise the disk is read
  // on the disk queue and `done` runs on the main queue.
  void queryDiskCacheForKey(const std::string& key, QueryCompletion done);

  void removeImageForKey(const std::string& key, bool fromDisk = true, Completion completion = nullptr);
  void clearMemory();
  // Empties the disk folder; the completion runs on the main queue.
  void clearDisk(Completion completion = nullptr);
  // Removes expired files, then the oldest while over maxCacheSize.
  void cleanDisk(Completion completion = nullptr);

  // What the disk holds now (waits for pending writes).
  std::uint64_t getSize() const;
  std::size_t getDiskCount() const;
  std::size_t memoryCount() const;
  std::uint64_t memoryCost() const;

  const std::string& diskCachePath() const { return diskCachePath_; }
  std::string defaultCachePathForKey(const std::string& key) const;
  static std::string cachedFileNameForKey(const std::string& key);

 private:
  struct Memory;
  void cleanDiskNow();
  ImagePtr readFromDisk(const std::string& key) const;
  void keepInMemory(const ImagePtr& image, const std::string& key);

  std::string diskCachePath_;
  std::shared_ptr<dispatch::Queue> ioQueue_;
  std::unique_ptr<Memory> memory_;
};

}  // namespace platform::components
