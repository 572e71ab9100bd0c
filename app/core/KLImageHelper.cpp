#include "core/KLImageHelper.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionReusableView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"
#include "core/KLImageManager.h"

namespace lumidor {

using platform::ui::Button;
using platform::ui::ImageView;
using platform::ui::View;

namespace {

// The loads each target waits for. A target that asks again supersedes its
// earlier loads: their answers arrive (nothing is cancelled) but only the
// last one asked for is shown, so a reused cell never ends up with the
// picture of the row it showed before.
class PendingLoads {
 public:
  static PendingLoads& shared() {
    static auto* loads = new PendingLoads();
    return *loads;
  }

  // A new load for the target; answers its number.
  std::uint64_t begin(const void* target) {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[target];
    ++entry.pending;
    return ++entry.latest;
  }
  // The target's picture was set without a load: any load still on its way
  // is superseded.
  void supersede(const void* target) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(target);
    if (it != entries_.end()) ++it->second.latest;
  }
  // The load's answer arrived; answers whether it is still the latest.
  bool finish(const void* target, std::uint64_t number) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(target);
    if (it == entries_.end()) return true;
    const bool latest = it->second.latest == number;
    if (--it->second.pending == 0) entries_.erase(it);
    return latest;
  }

 private:
  struct Entry {
    std::uint64_t latest = 0;
    std::uint64_t pending = 0;
  };
  std::mutex mutex_;
  std::unordered_map<const void*, Entry> entries_;
};

std::atomic<std::uint64_t> finishedLoads{0};
std::atomic<std::uint64_t> startedLoads{0};

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Points × scale cut to a whole number of pixels; nonsense sizes read as 0
// and sizes past any screen as the largest number.
std::uint64_t pixelsOf(double points, double scale) {
  const double pixels = std::floor(points * scale);
  if (!(pixels >= 0)) return 0;
  if (pixels >= 1e15) return std::uint64_t{1} << 50;
  return static_cast<std::uint64_t>(pixels);
}

}  // namespace

// ---- Target ----

KLImageSettable* KLImageHelper::Target::settable() const {
  if (settable_) return settable_.get();
  return dynamic_cast<KLImageSettable*>(view_.get());
}

const void* KLImageHelper::Target::identity() const {
  if (view_) return dynamic_cast<const void*>(view_.get());
  if (settable_) return dynamic_cast<const void*>(settable_.get());
  return nullptr;
}

std::string KLImageHelper::Target::description() const {
  char address[2 + 16 + 1] = "0x";
  const auto value = reinterpret_cast<std::uintptr_t>(identity());
  auto end = std::to_chars(address + 2, address + sizeof address - 1, value, 16).ptr;
  *end = '\0';
  const std::string name = view_ ? view_->className() : std::string("KLImageSettable");
  return "<" + name + ": " + address + ">";
}

// ---- tables ----

std::optional<std::string> KLImageHelper::defaultImageKeyForType(std::uint64_t type) {
  switch (type) {
    case kDefaultImageProgram: return std::string("default_image_program_landscape");
    case kDefaultImageVod: return std::string("defaultImageVod");
    case kDefaultImageAvatar: return std::string("defaultImageAvatar");
    case kDefaultImagePromotion: return std::string("defaultImagePromotion");
    case kDefaultImageParentalProgram: return std::string("defaultImageParentalLockProgram");
    case kDefaultImageParentalVod: return std::string("defaultImageParentalLockVod");
    default: return std::nullopt;
  }
}

const std::vector<std::uint64_t>& KLImageHelper::availableHeights() {
  static const std::vector<std::uint64_t> heights{32, 64, 96, 128, 192, 256, 320, 384, 512, 720, 1080};
  return heights;
}

const std::vector<std::uint64_t>& KLImageHelper::availableWidths() {
  static const std::vector<std::uint64_t> widths{32, 64, 96, 128, 192, 256, 320, 384, 512, 720, 1920};
  return widths;
}

// ---- loading ----

std::string KLImageHelper::requestUrlForTarget(const std::string& url, const Target& target) {
  std::string address = url;
  auto& configuration = KLConfigurationManager::sharedInstance();
  const std::string middleware = configuration.MIDDLEWARE_ADDRESS();
  const bool holdsMiddleware = !middleware.empty() && address.find(middleware) != std::string::npos;
  if (!holdsMiddleware && !startsWith(address, "http://") && !startsWith(address, "https://")) {
    // The full address, so a middleware on a port of its own is reached.
    address = configuration.getserverFullURL() + address;
  }
  if (const auto& view = target.view()) {
    // The size the view shows the picture at: a cell is filled once placed,
    // before it is laid out, and a new cell's views have no size yet (a
    // reused one's are those of its last size). The cell is laid out first,
    // or a wide programme is sent a thumbnail.
    bool placedOnly = false;
    for (auto* v = view.get(); v; v = v->superviewPointer()) {
      placedOnly = placedOnly || v->needsLayout();
      if (dynamic_cast<platform::ui::CollectionReusableView*>(v) || dynamic_cast<platform::ui::TableViewCell*>(v)) {
        if (placedOnly) v->layoutIfNeeded();
        break;
      }
    }
    address += queryParameterForSize(view->frame().size, platform::ui::Screen::mainScreen().scale());
  }
  return address;
}

void KLImageHelper::loadImage(const std::optional<std::string>& url, const Target& target,
                              std::uint64_t withDefaultImageType) {
  if (!target) {
    KLLog(0, "Could not load image for empty target!");
    return;
  }
  if (!url || url->empty()) {
    PendingLoads::shared().supersede(target.identity());
    loadDefaultImageType(withDefaultImageType, target);
    KLLog(0, "Image url is empty for target %@!", target.description());
    return;
  }
  if (*url == kParentalLockProgramImage || *url == kParentalLockVodImage) {
    PendingLoads::shared().supersede(target.identity());
    showImage(platform::ui::imageNamed(*url), false, target);
    return;
  }

  const std::string address = requestUrlForTarget(*url, target);
  const void* identity = target.identity();
  const std::uint64_t number = PendingLoads::shared().begin(identity);
  ++startedLoads;
  // The target is held until its answer arrives, and handed on to the main
  // block (a copy of its own: the const one a plain capture makes would only
  // be copied again). Wherever a copy ends, its view ends on the main thread.
  platform::dispatch::global()->async([address, target = Target(target), identity, number,
                                       withDefaultImageType]() mutable {
    bool cached = false;
    ImagePtr image = KLImageManager::loadImageFromUrl(address, &cached);
    platform::dispatch::main()->async([image, cached, target = std::move(target), identity, number,
                                       withDefaultImageType] {
      if (PendingLoads::shared().finish(identity, number)) {
        if (image) {
          showImage(image, !cached, target);
        } else {
          loadDefaultImageType(withDefaultImageType, target);
        }
      }
      ++finishedLoads;
    });
  });
}

std::uint64_t KLImageHelper::loadsFinished() { return finishedLoads.load(); }

std::uint64_t KLImageHelper::loadsInFlight() {
  const std::uint64_t finished = finishedLoads.load();
  const std::uint64_t started = startedLoads.load();
  return started > finished ? started - finished : 0;
}

void KLImageHelper::loadDefaultImageType(std::uint64_t type, const Target& target) {
  const auto key = defaultImageKeyForType(type);
  ImagePtr image = key ? getImageForKey(*key) : nullptr;
  const auto& view = target.view();
  if (auto imageView = std::dynamic_pointer_cast<ImageView>(view)) {
    imageView->setImage(image);
  } else if (auto button = std::dynamic_pointer_cast<Button>(view)) {
    button->setImage(image, platform::ui::ControlStateNormal);
  }
}

void KLImageHelper::showImage(const ImagePtr& image, bool animated, const Target& target) {
  const auto& view = target.view();
  if (auto imageView = std::dynamic_pointer_cast<ImageView>(view)) {
    showImageOnImageView(image, animated, imageView);
  } else if (auto button = std::dynamic_pointer_cast<Button>(view)) {
    showImageOnButton(image, animated, button);
  } else if (KLImageSettable* settable = target.settable()) {
    settable->setImage(image);
  }
}

void KLImageHelper::showImageOnImageView(const ImagePtr& image, bool animated,
                                         const std::shared_ptr<ImageView>& imageView) {
  if (!image || !imageView) return;
  imageView->setImage(image);
  if (animated) animatePresentationForTarget(imageView);
}

void KLImageHelper::showImageOnButton(const ImagePtr& image, bool animated, const std::shared_ptr<Button>& button) {
  if (!image || !button) return;
  button->setImage(image, platform::ui::ControlStateNormal);
  if (animated) animatePresentationForTarget(button);
}

void KLImageHelper::animatePresentationForTarget(const std::shared_ptr<View>& view) {
  if (!view) return;
  view->setAlpha(0);
  View::animateWithDuration(kPresentationDuration, [view] { view->setAlpha(1); });
}

// ---- theme pictures ----

KLImageHelper::ImagePtr KLImageHelper::getImageForKey(const std::string& key) {
  return KLThemeManager::sharedInstance().themeImageNamed(key);
}

KLImageHelper::ImagePtr KLImageHelper::getThemeImageForKey(const std::string& key) {
  return KLThemeManager::sharedInstance().getImageForKey(key);
}

// ---- sizes ----

std::string KLImageHelper::queryParameterForSize(platform::ui::Size size, double andScreenScale) {
  if (size.height > size.width) {
    const std::uint64_t pixels = pixelsOf(size.height, andScreenScale);
    return platform::base::format("?h%lu", availableSizeForHeight(pixels));
  }
  const std::uint64_t pixels = pixelsOf(size.width, andScreenScale);
  return platform::base::format("?w%lu", availableSizeForWidth(pixels));
}

std::uint64_t KLImageHelper::availableSizeForHeight(std::uint64_t pixels) {
  return findClosestTo(pixels, availableHeights(), 0);
}

std::uint64_t KLImageHelper::availableSizeForWidth(std::uint64_t pixels) {
  return findClosestTo(pixels, availableWidths(), 0);
}

std::uint64_t KLImageHelper::findClosestTo(std::uint64_t number, const std::vector<std::uint64_t>& from,
                                           std::size_t startingIdx) {
  if (from.empty()) return 0;
  for (std::size_t index = startingIdx; index < from.size(); ++index) {
    const std::uint64_t value = from[index];
    if (value < number) continue;
    if (value == number || index == 0) return value;
    const std::uint64_t previous = from[index - 1];
    // Ties go to the larger size. Signed: searched from a later start, the
    // value before it may lie above the wanted one.
    const auto down = static_cast<long double>(number) - static_cast<long double>(previous);
    const auto up = static_cast<long double>(value) - static_cast<long double>(number);
    return down >= up ? value : previous;
  }
  return from.back();
}

}  // namespace lumidor
