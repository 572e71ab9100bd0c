/*
 * Caches images in two layers: a least-recently-used memory list under a mutex, and a folder of
 * files named by hashed keys. Stores fill memory first and then the disk; lookups try memory first
 * and put what they read from disk back into it. Cache operations on the files run on one serial
 * queue, so they follow each other in the order queued, and most completions are posted to the
 * main queue. The mutex also guards the limits, including those for the disk. System notifications
 * empty the memory layer or clean the disk.
 */
#include "platform/components/ImageCache.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <list>
#include <mutex>
#include <unordered_map>

#include "platform/base/Clock.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/security/Digest.h"
#include "platform/ui/Image.h"

namespace platform::components {

namespace fs = std::filesystem;
namespace fn = platform::foundation;

namespace {

constexpr base::TimeInterval kOneWeek = 60 * 60 * 24 * 7;

// A file's date is the Clock's time when it was stored, so expiry follows
// the same clock tests advance.
void setFileDate(const std::string& path, base::Date date) {
  using namespace std::chrono;
  // The date is in fractional seconds, so it needs an explicit cast to the system clock's own tick
  // before conversion to file time. A failure is ignored and leaves the file with the date it got
  // when written.
  auto sys = sys_time<duration<double>>(duration<double>(date.timeIntervalSince1970()));
  std::error_code ec;
  fs::last_write_time(path, file_clock::from_sys(time_point_cast<system_clock::duration>(sys)), ec);
}

base::Date fileDate(const fs::directory_entry& entry) {
  using namespace std::chrono;
  std::error_code ec;
  auto time = entry.last_write_time(ec);
  // A file whose date cannot be read counts as very old, so the next cleaning treats it as
  // expired.
  if (ec) return base::Date::distantPast();
  auto sys = file_clock::to_sys(time);
  return base::Date::fromTimeIntervalSince1970(duration<double>(sys.time_since_epoch()).count());
}

// The scale a key names, as image files name theirs ("logo@2x.png").
double scaleForKey(const std::string& key) {
  if (key.find("@3x") != std::string::npos) return 3;
  if (key.find("@2x") != std::string::npos) return 2;
  return 1;
}

// Cost is counted in pixels, not bytes: a 100x50 image costs 5000. The cast comes before the
// multiplication so that the product is formed in 64 bits.
std::uint64_t costOf(const ui::Image& image) {
  return static_cast<std::uint64_t>(image.pixelWidth()) * image.pixelHeight();
}

}  // namespace

// The memory side: least recently used first in `order`.
struct ImageCache::Memory {
  // The key is kept in the entry as well, so that trim(), which starts from the list, can find the
  // matching map entry.
  struct Entry {
    std::string key;
    ImagePtr image;
    std::uint64_t cost;
  };
  // The methods below do not lock; the caller must hold this mutex. `order`, `byKey` and
  // `totalCost` describe the same entries and have to change together.
  mutable std::mutex mutex;
  std::list<Entry> order;  // front: most recently used
  std::unordered_map<std::string, std::list<Entry>::iterator> byKey;
  std::uint64_t totalCost = 0;
  // For this limit, the count limit and the disk size limit, 0 means no limit.
  std::uint64_t maxCost = 0;
  std::size_t maxCount = 0;
  bool enabled = true;
  base::TimeInterval maxAge = kOneWeek;
  std::uint64_t maxDiskSize = 0;

  ImagePtr get(const std::string& key) {
    auto it = byKey.find(key);
    if (it == byKey.end()) return nullptr;
    // Moving the node to the front keeps list iterators valid, so the one stored in byKey needs no
    // update.
    order.splice(order.begin(), order, it->second);
    return it->second->image;
  }
  void put(const std::string& key, const ImagePtr& image) {
    // An older entry under the same key goes first; otherwise its cost would be counted twice and
    // its node would stay in the list without a map entry.
    remove(key);
    std::uint64_t cost = costOf(*image);
    order.push_front({key, image, cost});
    byKey[key] = order.begin();
    totalCost += cost;
    trim();
  }
  void remove(const std::string& key) {
    auto it = byKey.find(key);
    if (it == byKey.end()) return;
    totalCost -= it->second->cost;
    order.erase(it->second);
    byKey.erase(it);
  }
  void trim() {
    // Evicts from the back, the least recently used end, until both limits hold. With a maximum
    // cost of 100, an image costing 150 pushes out the others and then itself, leaving the memory
    // empty.
    while (!order.empty() && ((maxCount > 0 && order.size() > maxCount) || (maxCost > 0 && totalCost > maxCost))) {
      // The key is copied because remove() destroys the node that holds it.
      remove(std::string(order.back().key));
    }
  }
  void clear() {
    order.clear();
    byKey.clear();
    totalCost = 0;
  }
};

ImageCache& ImageCache::sharedImageCache() {
  // The shared cache is never deleted, so its destructor does not run at exit and code running
  // late in shutdown can still reach it.
  static ImageCache* shared = new ImageCache("default");
  return *shared;
}

// An explicit directory is used as it stands, and the name then serves just for the queue. Without
// one, the name "default" leads to ImageCache/default under the caches folder.
ImageCache::ImageCache(const std::string& nameSpace, const std::string& directory)
    : diskCachePath_(directory.empty()
                         ? base::Paths::join(base::Paths::join(base::Paths::caches(), "ImageCache"), nameSpace)
                         : directory),
      ioQueue_(dispatch::makeSerial("ImageCache.io." + nameSpace)),
      memory_(std::make_unique<Memory>()) {
  auto& center = fn::NotificationCenter::defaultCenter();
  center.addObserver(this, fn::UIApplicationDidReceiveMemoryWarningNotification, nullptr,
                     [this](const fn::Notification&) { clearMemory(); });
  // Cleaning is waited for here, because the process is about to end and queued work might not get
  // its turn. On entering the background it is merely queued.
  center.addObserver(this, fn::UIApplicationWillTerminateNotification, nullptr,
                     [this](const fn::Notification&) { ioQueue_->sync([this] { cleanDiskNow(); }); });
  center.addObserver(this, fn::UIApplicationDidEnterBackgroundNotification, nullptr,
                     [this](const fn::Notification&) { cleanDisk(); });
}

ImageCache::~ImageCache() {
  // Observers go first, so that no notification queues new work while the queue is being drained.
  fn::NotificationCenter::defaultCenter().removeObserver(this);
  // Pending disk work refers to this cache: let it finish first.
  ioQueue_->sync([] {});
}

std::uint64_t ImageCache::maxMemoryCost() const {
  std::lock_guard lock(memory_->mutex);
  return memory_->maxCost;
}

void ImageCache::setMaxMemoryCost(std::uint64_t cost) {
  std::lock_guard lock(memory_->mutex);
  memory_->maxCost = cost;
  // A lower limit takes effect at once instead of at the next store.
  memory_->trim();
}

std::size_t ImageCache::maxMemoryCountLimit() const {
  std::lock_guard lock(memory_->mutex);
  return memory_->maxCount;
}

void ImageCache::setMaxMemoryCountLimit(std::size_t count) {
  std::lock_guard lock(memory_->mutex);
  memory_->maxCount = count;
  memory_->trim();
}

bool ImageCache::shouldCacheImagesInMemory() const {
  std::lock_guard lock(memory_->mutex);
  return memory_->enabled;
}

void ImageCache::setShouldCacheImagesInMemory(bool value) {
  std::lock_guard lock(memory_->mutex);
  // Turning this off stops new entries; images already held stay and are still returned until they
  // are evicted or cleared.
  memory_->enabled = value;
}

base::TimeInterval ImageCache::maxCacheAge() const {
  std::lock_guard lock(memory_->mutex);
  return memory_->maxAge;
}

void ImageCache::setMaxCacheAge(base::TimeInterval age) {
  std::lock_guard lock(memory_->mutex);
  memory_->maxAge = age;
}

std::uint64_t ImageCache::maxCacheSize() const {
  std::lock_guard lock(memory_->mutex);
  return memory_->maxDiskSize;
}

void ImageCache::setMaxCacheSize(std::uint64_t bytes) {
  std::lock_guard lock(memory_->mutex);
  // Unlike the memory limits, this is not enforced here; files are measured against it at the next
  // disk cleaning.
  memory_->maxDiskSize = bytes;
}

// Hashing turns a key such as a URL, with its slashes, into a fixed-length name that fits a single
// path component. The key cannot be read back from the file name.
std::string ImageCache::cachedFileNameForKey(const std::string& key) { return security::md5Hex(key); }

std::string ImageCache::defaultCachePathForKey(const std::string& key) const {
  return base::Paths::join(diskCachePath_, cachedFileNameForKey(key));
}

void ImageCache::keepInMemory(const ImagePtr& image, const std::string& key) {
  std::lock_guard lock(memory_->mutex);
  if (memory_->enabled) memory_->put(key, image);
}

void ImageCache::storeImage(const ImagePtr& image, const std::string& key, bool toDisk, Completion completion) {
  if (!image || key.empty()) {
    // The completion runs even though nothing is stored, so a caller waiting for it is not left
    // hanging. It reports no success or failure.
    if (completion) dispatch::main()->async(std::move(completion));
    return;
  }
  keepInMemory(image, key);
  if (!toDisk) {
    if (completion) dispatch::main()->async(std::move(completion));
    return;
  }
  ImagePtr keep = image;
  ioQueue_->async([this, keep, key, completion = std::move(completion)] {
    // The bytes the image carries are what gets written; an image without them stays in memory
    // only.
    if (!keep->data().empty()) {
      base::FileUtil::createDirectories(diskCachePath_);
      std::string path = defaultCachePathForKey(key);
      const auto& bytes = keep->data();
      if (base::FileUtil::writeFileAtomically(
              path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), nullptr, false)) {
        // Stamped just after a successful write. Cleaning compares this date with the Clock, so
        // the two must use the same time.
        setFileDate(path, base::Clock::currentDate());
      }
    }
    if (completion) dispatch::main()->async(completion);
  });
}

void ImageCache::storeImageDataToDisk(const std::vector<std::uint8_t>& data, const std::string& key) {
  if (data.empty() || key.empty()) return;
  // Waits for the write, so the file can be looked up as soon as the call returns. The block may
  // capture by reference for the same reason.
  ioQueue_->sync([&] {
    base::FileUtil::createDirectories(diskCachePath_);
    std::string path = defaultCachePathForKey(key);
    if (base::FileUtil::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), nullptr, false)) {
      setFileDate(path, base::Clock::currentDate());
    }
  });
}

ImageCache::ImagePtr ImageCache::imageFromMemoryCacheForKey(const std::string& key) {
  std::lock_guard lock(memory_->mutex);
  return memory_->get(key);
}

ImageCache::ImagePtr ImageCache::readFromDisk(const std::string& key) const {
  auto bytes = base::FileUtil::readFile(defaultCachePathForKey(key));
  if (!bytes) return nullptr;
  // The scale is not stored in the file; it is derived from the key again on each read.
  return ui::Image::imageWithData(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), scaleForKey(key));
}

ImageCache::ImagePtr ImageCache::imageFromDiskCacheForKey(const std::string& key) {
  if (key.empty()) return nullptr;
  if (auto image = imageFromMemoryCacheForKey(key)) return image;
  ImagePtr image;
  // Blocks the caller until disk work queued earlier is done, so a store just begun for this key
  // is seen. queryDiskCacheForKey() is the variant that does not wait.
  ioQueue_->sync([&] { image = readFromDisk(key); });
  if (image) keepInMemory(image, key);
  return image;
}

// Looks at the disk alone: an image held just in memory answers false.
bool ImageCache::diskImageExistsWithKey(const std::string& key) const {
  if (key.empty()) return false;
  bool exists = false;
  ioQueue_->sync([&] { exists = base::FileUtil::fileExists(defaultCachePathForKey(key)); });
  return exists;
}

void ImageCache::queryDiskCacheForKey(const std::string& key, QueryCompletion done) {
  if (!done) return;
  if (key.empty()) {
    // An empty key or a memory hit calls back at once, before this method returns and on the
    // caller's thread. A disk lookup calls back later on the main queue, so callers must cope with
    // both orders.
    done(nullptr, ImageCacheType::none);
    return;
  }
  if (auto image = imageFromMemoryCacheForKey(key)) {
    done(image, ImageCacheType::memory);
    return;
  }
  ioQueue_->async([this, key, done = std::move(done)] {
    ImagePtr image = readFromDisk(key);
    if (image) keepInMemory(image, key);
    dispatch::main()->async([image, done] { done(image, image ? ImageCacheType::disk : ImageCacheType::none); });
  });
}

void ImageCache::removeImageForKey(const std::string& key, bool fromDisk, Completion completion) {
  {
    // The lock is confined to this block, so it is not held while the disk work is queued.
    std::lock_guard lock(memory_->mutex);
    memory_->remove(key);
  }
  if (!fromDisk) {
    if (completion) dispatch::main()->async(std::move(completion));
    return;
  }
  // Queued behind earlier stores, so a pending write of the same key finishes first and cannot
  // bring the file back afterwards.
  ioQueue_->async([this, key, completion = std::move(completion)] {
    std::error_code ec;
    fs::remove(defaultCachePathForKey(key), ec);
    if (completion) dispatch::main()->async(completion);
  });
}

void ImageCache::clearMemory() {
  std::lock_guard lock(memory_->mutex);
  memory_->clear();
}

void ImageCache::clearDisk(Completion completion) {
  ioQueue_->async([this, completion = std::move(completion)] {
    std::error_code ec;
    fs::remove_all(diskCachePath_, ec);
    // Stores create the folder themselves when needed; making it here leaves an empty cache folder
    // in place straight away.
    base::FileUtil::createDirectories(diskCachePath_);
    if (completion) dispatch::main()->async(completion);
  });
}

void ImageCache::cleanDisk(Completion completion) {
  ioQueue_->async([this, completion = std::move(completion)] {
    cleanDiskNow();
    if (completion) dispatch::main()->async(completion);
  });
}

// On the disk queue.
void ImageCache::cleanDiskNow() {
  // The settings are copied under the lock, so that the slow file work runs without holding up
  // memory lookups.
  base::TimeInterval maxAge;
  std::uint64_t maxSize;
  {
    std::lock_guard lock(memory_->mutex);
    maxAge = memory_->maxAge;
    maxSize = memory_->maxDiskSize;
  }
  // With the default age of one week, a file stored eight days ago is deleted and one stored six
  // days ago is kept.
  base::Date expiry = base::Clock::currentDate().dateByAddingTimeInterval(-maxAge);
  struct File {
    fs::path path;
    base::Date date;
    std::uint64_t size;
  };
  std::vector<File> kept;
  std::uint64_t total = 0;
  std::error_code ec;
  // A folder that does not exist yet sets the error code, so the loop is skipped and the total
  // stays 0.
  for (auto it = fs::directory_iterator(diskCachePath_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    base::Date date = fileDate(*it);
    if (date < expiry) {
      fs::remove(it->path(), ec);
      ec.clear();
      continue;
    }
    std::uint64_t size = it->file_size(ec);
    // A file whose size cannot be read counts as 0 bytes but is still listed for removal by age.
    if (ec) size = 0, ec.clear();
    kept.push_back({it->path(), date, size});
    total += size;
  }
  if (maxSize == 0 || total <= maxSize) return;
  // Oldest first. Removal goes down to half the limit, so the next few stores do not bring the
  // cache straight back over it. With a limit of 100 and three files of 40, the total of 120 drops
  // to 80 and then 40, below 50, and the newest file stays.
  std::sort(kept.begin(), kept.end(), [](const File& a, const File& b) { return a.date < b.date; });
  for (const auto& file : kept) {
    if (total <= maxSize / 2) break;
    fs::remove(file.path, ec);
    total -= file.size;
  }
}

std::uint64_t ImageCache::getSize() const {
  std::uint64_t total = 0;
  // Runs on the disk queue, so writes and removals queued before the call are reflected in the
  // sum.
  ioQueue_->sync([&] {
    std::error_code ec;
    for (auto it = fs::directory_iterator(diskCachePath_, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      std::error_code sizeError;
      if (it->is_regular_file(sizeError)) total += it->file_size(sizeError);
    }
  });
  return total;
}

std::size_t ImageCache::getDiskCount() const {
  std::size_t count = 0;
  ioQueue_->sync([&] {
    std::error_code ec;
    for (auto it = fs::directory_iterator(diskCachePath_, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      // A separate error code, because the loop ends when `ec` is set; an entry whose type cannot
      // be read is passed over instead of cutting the count short.
      std::error_code typeError;
      if (it->is_regular_file(typeError)) ++count;
    }
  });
  return count;
}

std::size_t ImageCache::memoryCount() const {
  std::lock_guard lock(memory_->mutex);
  return memory_->order.size();
}

std::uint64_t ImageCache::memoryCost() const {
  std::lock_guard lock(memory_->mutex);
  // The running total kept by put() and remove(), in pixels, so no walk over the entries is
  // needed.
  return memory_->totalCost;
}

}  // namespace platform::components
