#include "pavkit/Pavkit.h"

#include <filesystem>
#include <mutex>

#include "platform/base/CallStack.h"
#include "platform/base/UUID.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TextICU.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/PercentEncoding.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

namespace pavkit {

namespace base = platform::base;
namespace fn = platform::foundation;
namespace ui = platform::ui;

const char* libraryVersion() { return "1.0.0"; }

namespace {

constexpr const char* kInstallationIdKey = "cfuuid";

std::optional<std::string> infoText(const char* key) {
  base::Any value = fn::Bundle::main().objectForInfoDictionaryKey(key);
  if (const std::string* text = value.getString()) return *text;
  return std::nullopt;
}

// The platform's case mappings of texts do not depend on the user's locale.
const fn::Locale& invariantLocale() {
  static const fn::Locale* locale = new fn::Locale("en_US_POSIX");
  return *locale;
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

// App and system facts.

std::string Pavkit::OSVersion() { return ui::Device::currentDevice().systemVersion(); }

std::optional<std::string> Pavkit::appVersion() { return infoText("CFBundleShortVersionString"); }

std::optional<std::string> Pavkit::appBuild() { return infoText("CFBundleVersion"); }

std::optional<std::string> Pavkit::appName() {
  auto name = infoText("CFBundleDisplayName");
  if (!name) return std::nullopt;
  return fn::capitalized(*name, invariantLocale());
}

std::string Pavkit::deviceModel() { return ui::Device::currentDevice().model(); }

std::string Pavkit::CFUUID() {
  // Reading, making and storing is one step, so two threads asking at once
  // on a first start cannot hand out two different ids.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  auto& defaults = fn::UserDefaults::standard();
  if (auto stored = defaults.stringForKey(kInstallationIdKey)) return *stored;
  std::string id = base::makeUUIDString();
  defaults.setObject(base::Any(id), kInstallationIdKey);
  return id;
}

void Pavkit::showNetworkLoader(bool show) { ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(show); }

// Screen and layout.

ui::Size Pavkit::screenSize() { return ui::Screen::mainScreen().boundsSize(); }

long Pavkit::orientation() { return static_cast<long>(ui::Screen::mainScreen().statusBarOrientation()); }

bool Pavkit::isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::pad; }

bool Pavkit::isPhone() {
  auto idiom = ui::Device::currentDevice().userInterfaceIdiom();
  return idiom == ui::UserInterfaceIdiom::phone || idiom == ui::UserInterfaceIdiom::unspecified;
}

unsigned long Pavkit::phoneScreenSize() {
  ui::Size size = screenSize();
  if (size.width == 320 && size.height == 480) return 1;
  if (size.width == 320 && size.height == 568) return 2;
  if (size.width == 375 && size.height == 667) return 3;
  if (size.width == 414 && size.height == 736) return 4;
  return 0;
}

bool Pavkit::isPhone4Inch() { return ui::Screen::mainScreen().boundsSize().height == 568; }

bool Pavkit::isRetina() { return ui::Screen::mainScreen().scale() == 2.0; }

bool Pavkit::isRTL() {
  return ui::Device::currentDevice().userInterfaceLayoutDirection() == ui::UserInterfaceLayoutDirection::rightToLeft;
}

// Diagnostics. Both operations read the stack themselves (never through each
// other) and keep their own frame, so line 0 is always the operation and the
// depths count from it. The empty asm keeps the call from becoming a jump
// that would drop the operation's frame.

__attribute__((noinline)) std::vector<std::string> Pavkit::traceCallStack() {
  std::vector<std::string> lines = base::callStackSymbols();
  asm volatile("" ::: "memory");
  return lines;
}

__attribute__((noinline)) std::string Pavkit::traceCallClassWithDetails(bool details) {
  std::vector<std::string> lines = base::callStackSymbols();
  asm volatile("" ::: "memory");
  std::size_t depth = details ? 2 : 1;
  if (lines.size() <= depth) return {};
  const std::string& line = lines[depth];
  if (details) return line;

  std::vector<std::string> pieces;
  std::string piece;
  for (char c : line) {
    if (std::string_view(" -[]+?.,").find(c) != std::string_view::npos) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces.size() > 3 ? pieces[3] : std::string();
}

std::vector<std::string> Pavkit::propertyNamesForObject(const DeclaresProperties& object) {
  return object.declaredPropertyNames();
}

// Bundle files and links.

std::string Pavkit::resourcePath(std::string_view name) {
  return fn::Bundle::main().resourcePath() + "/" + std::string(name);
}

std::optional<std::string> Pavkit::imagePathNamed(std::string_view name) {
  // The extension is what follows the last dot of the last path component,
  // when that dot is not the component's first character.
  std::string base(name), extension;
  std::size_t slash = base.rfind('/');
  std::size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > componentStart) {
    extension = base.substr(dot + 1);
    base.erase(dot);
  }

  const char* suffix = nullptr;
  if (isPad()) {
    suffix = isRetina() ? "@2x~ipad" : "~ipad";
  } else if (phoneScreenSize() == 2) {
    suffix = "-568h@2x";
  } else if (isRetina()) {
    suffix = "@2x";
  }

  std::string path;
  if (suffix) {
    path = resourcePath(base + suffix + "." + extension);
    if (!fileExists(path)) path = resourcePath(name);
  } else {
    path = resourcePath(name);
  }
  if (!fileExists(path)) return std::nullopt;
  return path;
}

std::string Pavkit::urlEncodedString(std::string_view text) { return platform::net::percentEncode(text); }

std::string Pavkit::appStoreLinkForAppId(std::string_view appId) {
  return std::string("http://") + kAppStoreWebHost + "/si/app/id" + std::string(appId) + "?mt=8";
}

}  // namespace pavkit
