#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/dispatch/MainHeld.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class Button;
class Image;
class ImageView;
class View;
}  // namespace platform::ui

namespace lumidor {

// An object that shows a picture through its own setImage: the film poster
// view, the recording image view and any other object a picture is loaded
// for that is neither an image view nor a button.
class KLImageSettable {
 public:
  virtual ~KLImageSettable() = default;
  virtual void setImage(std::shared_ptr<platform::ui::Image> image) = 0;
};

// Puts every picture that comes from the middleware on screen: completes a
// relative address with the middleware's, asks for the ladder size nearest
// the view's pixel size, loads it off the main thread through
// KLImageManager and shows it with a short fade (none when it came from the
// disk cache), or the default picture of its kind when there is none. Also
// hands out the theme's pictures by key.
//
// Called on the main thread; views are touched only there. When a target
// asks again before an earlier answer arrived (a reused cell), only the
// picture it asked for last is shown: earlier answers are dropped.
class KLImageHelper {
 public:
  using ImagePtr = std::shared_ptr<platform::ui::Image>;

  // Default picture kinds: the theme image key of each.
  enum DefaultImageType : std::uint64_t {
    kDefaultImageProgram = 1,         // programmes, channels, recordings
    kDefaultImageVod = 2,             // film posters
    kDefaultImageAvatar = 3,          // profile avatars
    kDefaultImagePromotion = 4,       // promotion banners
    kDefaultImageParentalProgram = 5, // a parentally locked programme or channel
    kDefaultImageParentalVod = 6,     // a parentally locked film
  };
  // The image key of a kind; nothing for any other kind.
  static std::optional<std::string> defaultImageKeyForType(std::uint64_t type);

  // The parental-lock picture names some view models give in place of an
  // address.
  static constexpr const char* kParentalLockProgramImage = "defaultImageParentalLockProgram";
  static constexpr const char* kParentalLockVodImage = "defaultImageParentalLockVod";

  // The size ladders the server is asked for, in pixels.
  static const std::vector<std::uint64_t>& availableHeights();
  static const std::vector<std::uint64_t>& availableWidths();

  static constexpr double kPresentationDuration = 0.3;

  // What a picture is put into: a view (an image view, a button, or a view
  // that is also a KLImageSettable) or another object that answers setImage.
  // A load's blocks hold it on a worker; the object is let go on the main
  // thread all the same (views end only there).
  class Target {
   public:
    Target() = default;
    Target(std::nullptr_t) {}
    template <class T>
      requires(std::is_base_of_v<platform::ui::View, T> || std::is_base_of_v<KLImageSettable, T>)
    Target(const std::shared_ptr<T>& object) {
      if constexpr (std::is_base_of_v<platform::ui::View, T>) view_ = object;
      if constexpr (std::is_base_of_v<KLImageSettable, T>) settable_ = object;
    }

    explicit operator bool() const { return view_ || settable_; }
    // The view, when the target is one.
    const std::shared_ptr<platform::ui::View>& view() const { return view_.shared(); }
    // The object's own setImage, when it has one (a view that has one too).
    KLImageSettable* settable() const;
    // The object itself, whichever way it was passed.
    const void* identity() const;
    // "<ClassName: 0x…>", as the log names a target.
    std::string description() const;

   private:
    platform::dispatch::MainHeld<platform::ui::View> view_;
    platform::dispatch::MainHeld<KLImageSettable> settable_;
  };

  // Loads the picture at the address into the target (main thread):
  // 1. no target: a debug line "Could not load image for empty target!";
  // 2. no or an empty address: the kind's default picture and the debug line
  //    "Image url is empty for target %@!";
  // 3. a parental-lock picture name: the app's picture of that name, at
  //    once, without the fade;
  // 4. an address that neither holds the middleware address nor starts with
  //    "http://" or "https://" is a path on the middleware: the middleware's
  //    full address (with its port) goes in front of it;
  // 5. for a view, the size query of its frame size at the main screen's
  //    scale is appended with "?" (also after a query the address has);
  // 6. the load runs on a global queue; on the main queue the picture is
  //    shown, faded in unless it came from the cache, or the default picture
  //    of the kind when none came.
  static void loadImage(const std::optional<std::string>& url, const Target& target,
                        std::uint64_t withDefaultImageType);

  // The default picture of the kind into an image view or as a button's
  // normal-state image; any other kind clears it. Other targets are left
  // alone.
  static void loadDefaultImageType(std::uint64_t type, const Target& target);

  // Shows the picture on the target by its class: an image view, a button,
  // then an object with its own setImage.
  static void showImage(const ImagePtr& image, bool animated, const Target& target);
  // With both the picture and the view: sets it (a button's for the normal
  // state) and, when animated, fades the view in.
  static void showImageOnImageView(const ImagePtr& image, bool animated,
                                   const std::shared_ptr<platform::ui::ImageView>& imageView);
  static void showImageOnButton(const ImagePtr& image, bool animated,
                                const std::shared_ptr<platform::ui::Button>& button);
  // Alpha 0, then animated to 1 over 0.3 s.
  static void animatePresentationForTarget(const std::shared_ptr<platform::ui::View>& view);

  // The theme's themeImageNamed: the theme package's picture, else the app's.
  static ImagePtr getImageForKey(const std::string& key);
  // The theme's getImageForKey: as above, then the theme's built-in images.
  static ImagePtr getThemeImageForKey(const std::string& key);

  // "?h<size>" when the height is larger than the width, else "?w<size>",
  // the nearest ladder size of the pixel size (points × scale, cut).
  static std::string queryParameterForSize(platform::ui::Size size, double andScreenScale);
  static std::uint64_t availableSizeForHeight(std::uint64_t pixels);
  static std::uint64_t availableSizeForWidth(std::uint64_t pixels);
  // The value of the ascending list nearest `number`, searched from
  // `startingIdx`: ties go to the larger value; past the end the last one.
  // 0 for an empty list.
  static std::uint64_t findClosestTo(std::uint64_t number, const std::vector<std::uint64_t>& from,
                                     std::size_t startingIdx);

  // The address as it is asked of the middleware for the target (steps 4
  // and 5 above).
  static std::string requestUrlForTarget(const std::string& url, const Target& target);

  // Loads whose answer came back to the main queue, shown or dropped:
  // lets a caller wait for a load it started.
  static std::uint64_t loadsFinished();
  // Loads started whose answer has not come back yet: a picture test waits
  // for none before it draws.
  static std::uint64_t loadsInFlight();
};

}  // namespace lumidor
