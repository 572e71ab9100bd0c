#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class Image;
class View;
}  // namespace platform::ui

// The utility kit: device and app information and helpers on platform
// classes, linked by the app as a shared library.
namespace pavkit {

// The kit's version, "major.minor.patch".
const char* libraryVersion();

// An object that can list the properties its own class declares, in
// declaration order, as the platform's runtime lists them for a class. C++
// has no such runtime, so a class that wants to be listed says so.
class DeclaresProperties {
 public:
  virtual ~DeclaresProperties() = default;
  // Only the most derived class's own properties, not those of its bases.
  virtual std::vector<std::string> declaredPropertyNames() const = 0;
};

// Facts about the system, the app and the device's screen, call-stack texts,
// the installation id and a few bundle-file helpers. Class operations only;
// everything answers at once on the calling thread, and nothing is cached
// but the installation id (kept in the user defaults).
class Pavkit {
 public:
  Pavkit() = delete;

  // App and system facts.

  // The operating system's version text ("12.4").
  static std::string OSVersion();
  // "CFBundleShortVersionString" of the app's information file; nullopt when absent.
  static std::optional<std::string> appVersion();
  // "CFBundleVersion" of the app's information file; nullopt when absent.
  static std::optional<std::string> appBuild();
  // "CFBundleDisplayName", each word capitalised; nullopt when absent.
  static std::optional<std::string> appName();
  // The device's model text ("iPhone", "iPad").
  static std::string deviceModel();
  // The installation id: the user defaults' "cfuuid", made (an upper-case
  // 8-4-4-4-12 UUID) and stored on first use.
  static std::string CFUUID();
  // Shows or hides the status bar's network-activity indicator.
  static void showNetworkLoader(bool show);

  // Screen and layout.

  // The main screen's bounds size in points, for the current orientation.
  static platform::ui::Size screenSize();
  // The status bar's orientation, as the platform numbers it.
  static long orientation();
  static bool isPad();
  // Also YES when the device cannot tell its idiom.
  static bool isPhone();
  // 1: 320 × 480, 2: 320 × 568, 3: 375 × 667, 4: 414 × 736 (width and height
  // in that order, exactly); 0 for anything else.
  static unsigned long phoneScreenSize();
  // The bounds height is exactly 568.
  static bool isPhone4Inch();
  // The scale is exactly 2.0.
  static bool isRetina();
  // The application's interface is laid out right to left.
  static bool isRTL();

  // Diagnostics.

  // The calling thread's call-stack lines (see platform::base::callStackSymbols),
  // innermost first; line 0 is traceCallStack itself, line 1 its caller.
  static std::vector<std::string> traceCallStack();
  // With details: the whole line at depth 2, the caller of the function
  // that asked. Without: the line at depth 1, the function that asked, split
  // at every one of " -[]+?.,", empty pieces dropped, and the fourth piece
  // taken: the class of that function. Depth 0 is this operation itself.
  // Empty when the stack or the line is shorter.
  static std::string traceCallClassWithDetails(bool details);
  // The properties the object's own class declares.
  static std::vector<std::string> propertyNamesForObject(const DeclaresProperties& object);

  // Bundle files and links.

  // The app bundle's resource folder, "/" and the name.
  static std::string resourcePath(std::string_view name);
  // The file imageNamed reads for a file name: the variant for this device
  // ("@2x~ipad", "~ipad", "-568h@2x" or "@2x" before the extension) when it
  // exists, else the plain name; nullopt when that file is missing too.
  static std::optional<std::string> imagePathNamed(std::string_view name);
  // The text percent-encoded as UTF-8; only letters, digits and "-._~"
  // stay, so !*'"();:@&=+$,/?%#[] and the space are all escaped.
  static std::string urlEncodedString(std::string_view text);
  // The image of imagePathNamed's file, at the scale its name tells;
  // nullptr when there is no such file or it holds no image.
  static std::shared_ptr<platform::ui::Image> imageNamed(std::string_view name);

  // Images drawn here (main thread only), at the main screen's scale.

  // An opaque image of the size filled with the colour.
  static std::shared_ptr<platform::ui::Image> imageWithColor(const platform::ui::Color& color,
                                                             platform::ui::Size andSize);
  // A snapshot of the view: its bounds size, opaque when the view is, with
  // the view's layer drawn into it.
  static std::shared_ptr<platform::ui::Image> captureView(const platform::ui::View& view);
  // A snapshot of one rectangle of the view (in its bounds coordinates): the
  // rectangle's size, the view's layer drawn shifted by minus its origin.
  static std::shared_ptr<platform::ui::Image> captureFrame(platform::ui::Rect frame, const platform::ui::View& inView);

  // "http://<store host>/si/app/id<appId>?mt=8".
  static std::string appStoreLinkForAppId(std::string_view appId);

  // The store's web host in app-store links.
  static constexpr const char* kAppStoreWebHost = "itunes.apple.com";
};

}  // namespace pavkit
