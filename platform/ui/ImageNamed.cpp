#include "platform/ui/ImageNamed.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Screen.h"

namespace platform::ui {

namespace {

// What a file was when its image was read: a rewrite or a replacement
// changes one of these. A file changed within the same tick of the file
// system's clock keeps its time, so one written just before it was read
// is compared by its bytes until it has been still for a while.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

std::optional<FileStamp> stampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Still long enough that any later change shows in the stamp.
bool settled(const FileStamp& stamp) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  constexpr time_t kSettledSeconds = 2;
  return now.tv_sec - std::max(stamp.modified.tv_sec, stamp.changed.tv_sec) > kSettledSeconds;
}

bool sameBytes(const std::string& bytes, const std::vector<std::uint8_t>& kept) {
  return bytes.size() == kept.size() && std::memcmp(bytes.data(), kept.data(), kept.size()) == 0;
}

// The images of files already read, so a placeholder shown in every cell of
// a grid is one image (read once, and decoded once by the renderer, which
// keys by the image's bytes) instead of a new one each time.
class FileImages {
 public:
  static FileImages& shared() {
    static auto* images = new FileImages();
    return *images;
  }

  std::shared_ptr<Image> image(const std::string& path, double scale) {
    const auto stamp = stampOf(path);
    if (!stamp) return nullptr;
    std::optional<std::string> bytes;
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(path);
      if (it != entries_.end() && it->second.stamp == *stamp && it->second.scale == scale) {
        if (it->second.settled) return it->second.image;
      }
    }
    bytes = base::FileUtil::readFile(path);
    if (!bytes) return nullptr;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it != entries_.end() && it->second.stamp == *stamp && it->second.scale == scale && it->second.image &&
        sameBytes(*bytes, it->second.image->data())) {
      it->second.settled = settled(*stamp);
      return it->second.image;
    }
    auto image = Image::imageWithData(std::vector<std::uint8_t>(bytes->begin(), bytes->end()), scale);
    if (entries_.size() >= kLimit) entries_.clear();
    entries_[path] = {*stamp, scale, settled(*stamp), image};
    return image;
  }

 private:
  struct Entry {
    FileStamp stamp;
    double scale = 1;
    bool settled = false;
    std::shared_ptr<Image> image;  // nullptr: the bytes are no image
  };
  static constexpr std::size_t kLimit = 512;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

bool hasExtension(std::string_view name) {
  const auto slash = name.rfind('/');
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
}

}  // namespace

std::shared_ptr<Image> imageOfFile(const std::string& path, double scale) {
  return FileImages::shared().image(path, scale);
}

std::shared_ptr<Image> imageNamedInFolder(std::string_view folder, std::string_view name) {
  if (name.empty()) return nullptr;
  const std::string base = base::Paths::join(std::string(folder), std::string(name));
  if (hasExtension(name)) return imageOfFile(base, 1.0);
  const int screenScale = std::max(1, static_cast<int>(std::lround(Screen::mainScreen().scale())));
  std::vector<int> order;
  for (int s = std::min(screenScale, 3); s >= 1; --s) order.push_back(s);
  for (int s = std::min(screenScale, 3) + 1; s <= 3; ++s) order.push_back(s);
  for (int s : order) {
    const std::string path = s == 1 ? base + ".png" : base + "@" + std::to_string(s) + "x.png";
    if (auto image = imageOfFile(path, s)) return image;
  }
  return nullptr;
}

std::shared_ptr<Image> imageNamed(std::string_view name) {
  return imageNamedInFolder(foundation::Bundle::main().bundlePath(), name);
}

}  // namespace platform::ui
