#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Color.h"

namespace platform::ui {
class Font;
class Image;
}  // namespace platform::ui

// The theme's colour properties, in the order a parse reads them:
// X(theme key, property).
#define KL_THEME_COLORS(X)                                                       \
  X("color-background", colorBackground)                                         \
  X("color-bar", colorBar)                                                       \
  X("color-border", colorBorder)                                                 \
  X("color-button", colorButton)                                                 \
  X("color-button-light", colorButtonLight)                                      \
  X("color-epg-timeframe-border-light", colorEpgTimeframeBorderLight)            \
  X("color-epg-timeframe-border-dark", colorEpgTimeframeBorderDark)              \
  X("color-epg-timeframe-background", colorEpgTimeframeBackground)               \
  X("fling-device-selected-color", colorFlingDeviceSelected)                     \
  X("fling-overlay-background-color", colorFlingOverlayBackground)               \
  X("fling-touch-circle-color", colorFlingTouchCircleColor)                      \
  X("color-menu-header", colorMenuHeader)                                        \
  X("color-meta-ribbon", colorMetaRibbon)                                        \
  X("color-meta-ribbon-secondary", colorMetaRibbonSecondary)                     \
  X("color-player", colorPlayer)                                                 \
  X("color-progress", colorProgress)                                             \
  X("color-progress-secondary", colorProgressSecondary)                          \
  X("color-selected", colorSelected)                                             \
  X("color-deselected", colorDeselected)                                         \
  X("color-separator", colorSeparator)                                           \
  X("color-search", colorSearch)                                                 \
  X("color-checkbox", colorCheckbox)                                             \
  X("color-text", colorText)                                                     \
  X("color-text-selected", colorTextSelected)                                    \
  X("color-text-disabled", colorTextDisabled)                                    \
  X("color-background-transparent-dark", colorBackgroundTransparentDark)         \
  X("color-background-transparent-light", colorBackgroundTransparentLight)       \
  X("color-background-default-image", colorBackgroundDefaultImage)               \
  X("fling-arc-color", flingColorArc)                                            \
  X("color-focus-background", colorFocusBackground)

// Image names, then the integer switches, then the flags, each in parse order.
#define KL_THEME_IMAGES(X)                     \
  X("image-background", imageBackground)       \
  X("image-splash-screen", imageSplashScreen)  \
  X("image-logo", imageLogo)                   \
  X("image-menu-logo", imageMenuLogo)

#define KL_THEME_SWITCHES(X)                          \
  X("tab-channels", tabChannelsLayout)                \
  X("tab-home", tabHomeLayout)                        \
  X("tab-whats-on", tabWhatsOnLayout)                 \
  X("tab-tv-guide", tabTvGuideLayout)                 \
  X("tab-video", tabVideoLayout)                      \
  X("tab-my-content", tabMyContentLayout)             \
  X("tab-promotions", tabPromotionsLayout)            \
  X("tab-settings", tabSettingsLayout)                \
  X("tab-subscriptions", tabSubscriptionsLayout)      \
  X("epg-orientation", epgOrientation)                \
  X("content-options-layout", contentOptionsLayout)   \
  X("feature-fling", featureFling)                    \
  X("search-layout", searchDisplayOption)             \
  X("epg-images", epgImagesOption)

#define KL_THEME_FLAGS(X)                          \
  X("playout-button-share", playoutButtonShare)    \
  X("playout-button-ok", playoutButtonOK)

namespace lumidor {

// The look of the operator's current theme: colours, the font family,
// image names, images by name and the switches that turn screens and
// features on or off.
//
// The theme starts from the configuration shipped in the resource folder
// "<themeName>.bundle" (configuration.json and images/). The middleware can
// replace it with a package, a zip of theme.json and PNG images, fetched
// only when it changed (If-Modified-Since); the package is unpacked flat
// into "Application Support/Theme" and its theme.json merged over the
// current configuration, which is kept there as theme.plist. JSON stands in
// for property lists: configuration.json and theme.plist hold JSON objects.
//
// Threads: the properties may be read from any thread; every value a parse
// writes is changed under one lock. The package handlers run on the main
// queue as the request layer calls them; the unpacking and the merge (disk
// work) run on the manager's own serial queue, which also orders them with
// clearLocalTheme.
class KLThemeManager {
 public:
  using Color = platform::ui::Color;
  using Dictionary = platform::base::Dictionary;

  // Limits of a theme package. A real one is theme.json and a few dozen
  // small images; past either limit the package is refused whole, so a zip
  // bomb fills neither the memory nor the disk.
  static constexpr std::uint64_t kMaxPackageEntries = 2000;
  static constexpr std::uint64_t kMaxPackageUnpackedSize = std::uint64_t{32} << 20;

  static KLThemeManager& sharedInstance();
  KLThemeManager(const KLThemeManager&) = delete;
  KLThemeManager& operator=(const KLThemeManager&) = delete;
  // Tests sharing a process: the shared theme back to the one it is made
  // with (the configuration's default theme), nothing a test applied kept.
  static void resetForTesting();

  // The font of the family and weight at the size class's points (divided
  // by 1.6 on a phone); the system font of that size when the family is not
  // set or no such face is known. Size classes 1 to 7: 14, 18, 22, 26, 30,
  // 34, 36 points, others 10. Weights 2, 3, 4: "-Light", "-Semibold",
  // "-Bold"; others the bare family.
  std::shared_ptr<platform::ui::Font> fontWithFontSize(std::uint64_t fontSize, std::uint64_t andWeight) const;
  // The package's image of that name, else the app's own image of that name.
  std::shared_ptr<platform::ui::Image> themeImageNamed(const std::string& name) const;
  // themeImageNamed, else the shipped theme's fallback image
  // ("<themeName>.bundle/images/<name>").
  std::shared_ptr<platform::ui::Image> getImageForKey(const std::string& key) const;

  // Starts the package download (not waited for; the handlers run on the
  // main queue). False when the request failed before this returned (no
  // request could be made, e.g. THEME_URL does not end in ".zip"); call it
  // on the main thread for that answer to be exact.
  bool updateThemeFromRemote();
  // Removes the storage folder; the values in memory stay.
  void clearLocalTheme();
  // Applies a configuration dictionary: each key of the table read in order;
  // a missing (or unusable) value is logged and leaves its property as it is.
  void parseAndUpdateConfigData(const Dictionary& data, bool isServerData);

  // ---- properties ----

  bool playoutButtonShare() const;
  bool playoutButtonOK() const;
  // "" while never set.
  std::string fontFamily() const;
  void setFontFamily(std::string fontFamily);
  std::string themeName() const;
  void setThemeName(std::string themeName);

  // Colours: nothing while their key was never found.
#define KL_THEME_COLOR_GETTER(key, property) std::optional<Color> property() const;
  KL_THEME_COLORS(KL_THEME_COLOR_GETTER)
#undef KL_THEME_COLOR_GETTER
  // Image names: "" while never found.
#define KL_THEME_IMAGE_GETTER(key, property) std::string property() const;
  KL_THEME_IMAGES(KL_THEME_IMAGE_GETTER)
#undef KL_THEME_IMAGE_GETTER
  // Switches: 0 while never found.
#define KL_THEME_SWITCH_GETTER(key, property) std::int64_t property() const;
  KL_THEME_SWITCHES(KL_THEME_SWITCH_GETTER)
#undef KL_THEME_SWITCH_GETTER

  // ---- steps (public so the start-up flow and tests can reach them) ----

  // Drops the stored Last-Modified stamps when theme.plist is gone, so the
  // next download fetches the whole package.
  void p_consistencyCheck();
  // Unpacks a package into the storage folder; false (logged) on failure,
  // after which the storage folder is removed.
  bool p_updateThemeWithData(const std::string& data);
  // Writes the png and json entries of the archive into the storage folder.
  // An archive of more than kMaxPackageEntries entries, or whose png and
  // json entries unpack to more than kMaxPackageUnpackedSize bytes, is
  // refused (logged): before anything is written when the archive says so
  // itself, else with the error once an entry's bytes pass the limit.
  bool p_unzipThemePackage(const std::string& data, platform::base::ErrorPtr* error);
  // Merges the stored theme.json over the current configuration, applies it
  // and writes theme.plist.
  void p_updateTheme();
  // theme.plist when it exists, else the shipped configuration; empty when
  // neither can be read.
  Dictionary p_themeConfiguration() const;
  static std::string p_localThemeStoragePath();
  static std::string p_localThemeFilePath();  // theme.plist in the storage folder
  std::string p_defaultThemeFilePath() const;  // the shipped configuration.json
  static bool p_localThemeFileExists();
  static bool p_createLocalStoragePath();
  static bool p_removeLocalThemeStorage(platform::base::ErrorPtr* error);
  std::string p_fontFamilyForFontWeight(std::uint64_t fontWeight) const;
  static double p_sizeForFontSize(std::uint64_t fontSize);

  // Whether an archive entry may be written beneath the storage folder: not
  // absolute and without a ".." part.
  static bool isSafeEntryName(const std::string& name);

  // Packages handled to the end (applied, refused or failed), counted on
  // completion; lets a caller wait for an update it started.
  std::uint64_t remoteUpdatesFinished() const;
  // Waits until the unpacking and merging queued so far are done.
  void waitForPendingUpdates() const;

 private:
  KLThemeManager();
  void finishRemoteUpdate();

  struct Values {
    bool playoutButtonShare = false;
    bool playoutButtonOK = false;
    std::string fontFamily;
#define KL_THEME_COLOR_FIELD(key, property) std::optional<Color> property;
    KL_THEME_COLORS(KL_THEME_COLOR_FIELD)
#undef KL_THEME_COLOR_FIELD
#define KL_THEME_IMAGE_FIELD(key, property) std::string property;
    KL_THEME_IMAGES(KL_THEME_IMAGE_FIELD)
#undef KL_THEME_IMAGE_FIELD
#define KL_THEME_SWITCH_FIELD(key, property) std::int64_t property = 0;
    KL_THEME_SWITCHES(KL_THEME_SWITCH_FIELD)
#undef KL_THEME_SWITCH_FIELD
  };

  mutable std::mutex mutex_;
  Values values_;
  std::string themeName_;
  std::uint64_t remoteUpdatesFinished_ = 0;
  platform::dispatch::QueuePtr queue_;
};

}  // namespace lumidor
