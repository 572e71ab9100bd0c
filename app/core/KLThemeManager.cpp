/*
 * Loads the app's theme settings from a JSON configuration, serves them through locked getters,
 * and replaces them from a downloaded zip package. The constructor parses theme.plist if a package
 * has left one, else the shipped configuration.json. An update runs in a fixed order: the stamp
 * check, the request, then on queue_ the unpacking, the merge of theme.json, the parse and the
 * writing of theme.plist. mutex_ guards the values, the theme name and the finished count; it is
 * not recursive, so code that holds it must not call the getters. Fonts and images are looked up
 * on each call and fall back step by step to what the app or system has.
 */
#include "core/KLThemeManager.h"

#include <algorithm>
#include <atomic>

#include "core/KLConfigurationManager.h"
#include "core/KLDictionaryParsingHelpers.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "core/NSUserDefaults+Additions.h"
#include "core/KLUpstream.h"
#include "pavkit/Pavkit.h"
#include "pavkit/UIColor+Pavkit.h"
#include "platform/base/Exception.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Format.h"
#include "platform/base/Paths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/ZipArchive.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Screen.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::ErrorPtr;
using platform::base::FileUtil;
using platform::base::Paths;

namespace {

constexpr const char* kThemeFolderName = "Theme";
constexpr const char* kThemePlistName = "theme.plist";
constexpr const char* kThemeJsonName = "theme.json";

// The size test comes first because the subtraction is unsigned and would wrap for a short text.
// "logo.png" with "png" compares the 3 characters from position 8 - 3 = 5. The suffix is matched
// as given, so a caller that passes "png" does not ask for a dot.
bool endsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A JSON object file as a dictionary; nothing when it cannot be read or is
// not an object.
std::optional<Dictionary> readDictionaryFile(const std::string& path) {
  auto text = FileUtil::readFile(path);
  if (!text) return std::nullopt;
  auto value = platform::foundation::JSONSerialization::parse(*text);
  if (!value || !value->isDictionary()) return std::nullopt;
  return *value->getDictionary();
}


// A colour value: present, not empty and a well-formed hex colour. A
// malformed one is logged and counts as missing, so a bad package can never
// take the app down.
std::optional<platform::ui::Color> readColor(const Dictionary& data, std::string_view key) {
  platform::ui::Color color;
  if (!KLDictionaryParsingHelpers::tryParseColor(data, key, &color, false)) return std::nullopt;
  return color;
}

}  // namespace

KLThemeManager& KLThemeManager::sharedInstance() {
  // Created on first use and never deleted, so blocks on queue_ that hold the bare this pointer do
  // not outlive the object, even while the process exits.
  static KLThemeManager* instance = new KLThemeManager();
  return *instance;
}

KLThemeManager::KLThemeManager() : queue_(platform::dispatch::makeSerial("tv.lumidor.theme")) {
  // The name comes before the parse, because p_themeConfiguration builds the shipped
  // configuration's path from it.
  themeName_ = KLConfigurationManager::sharedInstance().DEFAULT_THEME();
  parseAndUpdateConfigData(p_themeConfiguration(), false);
  KLLog(1, "Loaded ThemeManager.");
}

void KLThemeManager::resetForTesting() {
  KLThemeManager& theme = sharedInstance();
  {
    // The lock ends with this block: p_themeConfiguration and parseAndUpdateConfigData below take
    // the same mutex themselves and would deadlock under it.
    std::lock_guard lock(theme.mutex_);
    theme.values_ = Values();
    theme.themeName_ = KLConfigurationManager::sharedInstance().DEFAULT_THEME();
  }
  theme.parseAndUpdateConfigData(theme.p_themeConfiguration(), false);
}

// ---- parsing ----

void KLThemeManager::parseAndUpdateConfigData(const Dictionary& data, bool /*isServerData*/) {
  // One lock over the whole parse: a reader sees the theme before or after
  // it, never half of it.
  std::lock_guard lock(mutex_);
  // Updated in place, not rebuilt: a key missing from data keeps the value of the last parse. That
  // is why resetForTesting empties values_ before it parses again.
  Values& v = values_;

  std::string family;
  if (KLDictionaryParsingHelpers::tryParseString(data, "font-family", &family, false)) {
    // Just these two spellings are known; another one leaves the family as it was. The stored form
    // is the prefix of the face names, so "opensans" with weight 2 later asks for
    // "OpenSans-Light".
    if (family == "opensans") {
      v.fontFamily = "OpenSans";
    } else if (family == "dejavuserif") {
      v.fontFamily = "DejaVuSerif";
    }
  }
// The key tables in the header drive the parse. X("color-bar", colorBar) becomes: if readColor
// finds "color-bar", v.colorBar takes it. A new table row therefore gains its field, parse step
// and getter together, with nothing to add here.
#define KL_THEME_PARSE_COLOR(key, property) \
  if (auto color = readColor(data, key)) v.property = *color;
  KL_THEME_COLORS(KL_THEME_PARSE_COLOR)
#undef KL_THEME_PARSE_COLOR
#define KL_THEME_PARSE_IMAGE(key, property) \
  KLDictionaryParsingHelpers::tryParseString(data, key, &v.property, false);
  KL_THEME_IMAGES(KL_THEME_PARSE_IMAGE)
#undef KL_THEME_PARSE_IMAGE
#define KL_THEME_PARSE_SWITCH(key, property) \
  KLDictionaryParsingHelpers::tryParseInt(data, key, &v.property, false);
  KL_THEME_SWITCHES(KL_THEME_PARSE_SWITCH)
#undef KL_THEME_PARSE_SWITCH
#define KL_THEME_PARSE_FLAG(key, property) \
  KLDictionaryParsingHelpers::tryParseBoolean(data, key, &v.property, false);
  KL_THEME_FLAGS(KL_THEME_PARSE_FLAG)
#undef KL_THEME_PARSE_FLAG
}

// ---- properties ----

bool KLThemeManager::playoutButtonShare() const {
  std::lock_guard lock(mutex_);
  return values_.playoutButtonShare;
}

bool KLThemeManager::playoutButtonOK() const {
  std::lock_guard lock(mutex_);
  return values_.playoutButtonOK;
}

std::string KLThemeManager::fontFamily() const {
  std::lock_guard lock(mutex_);
  // Returned by value, so the copy is made while the lock is still held; a reference would let a
  // parse change the string under the reader.
  return values_.fontFamily;
}

void KLThemeManager::setFontFamily(std::string fontFamily) {
  std::lock_guard lock(mutex_);
  values_.fontFamily = std::move(fontFamily);
}

std::string KLThemeManager::themeName() const {
  std::lock_guard lock(mutex_);
  return themeName_;
}

void KLThemeManager::setThemeName(std::string themeName) {
  std::lock_guard lock(mutex_);
  // Changes the name alone and parses nothing. The new name counts from the next
  // p_defaultThemeFilePath or getImageForKey call; the values in memory stay those of the last
  // parse.
  themeName_ = std::move(themeName);
}

// Defines one locked getter that returns a copy. The type is a macro argument, so it must not
// contain a comma outside parentheses, which would split it in two.
#define KL_THEME_GETTER(type, property)     \
  type KLThemeManager::property() const {   \
    std::lock_guard lock(mutex_);           \
    return values_.property;                \
  }
#define KL_THEME_COLOR_DEF(key, property) KL_THEME_GETTER(std::optional<platform::ui::Color>, property)
KL_THEME_COLORS(KL_THEME_COLOR_DEF)
#undef KL_THEME_COLOR_DEF
#define KL_THEME_IMAGE_DEF(key, property) KL_THEME_GETTER(std::string, property)
KL_THEME_IMAGES(KL_THEME_IMAGE_DEF)
#undef KL_THEME_IMAGE_DEF
#define KL_THEME_SWITCH_DEF(key, property) KL_THEME_GETTER(std::int64_t, property)
KL_THEME_SWITCHES(KL_THEME_SWITCH_DEF)
#undef KL_THEME_SWITCH_DEF
#undef KL_THEME_GETTER

// ---- fonts ----

std::string KLThemeManager::p_fontFamilyForFontWeight(std::uint64_t fontWeight) const {
  // Takes the lock through fontFamily(), so it must not be called with mutex_ held. "OpenSans"
  // with weight 3 gives "OpenSans-Semibold"; weight 1 gives plain "OpenSans".
  std::string family = fontFamily();
  switch (fontWeight) {
    case 2:
      return family + "-Light";
    case 3:
      return family + "-Semibold";
    case 4:
      return family + "-Bold";
    default:
      return family;
  }
}

double KLThemeManager::p_sizeForFontSize(std::uint64_t fontSize) {
  switch (fontSize) {
    case 1:
      return 14;
    case 2:
      return 18;
    case 3:
      return 22;
    case 4:
      return 26;
    case 5:
      return 30;
    case 6:
      return 34;
    case 7:
      return 36;
    default:
      return 10;
  }
}

std::shared_ptr<platform::ui::Font> KLThemeManager::fontWithFontSize(std::uint64_t fontSize,
                                                                     std::uint64_t andWeight) const {
  // Example: size class 2 is 18 points on a pad and just under 11.25 on a phone.
  double size = p_sizeForFontSize(fontSize);
  // Phones scale every size down by the single-precision 1.6.
  if (!pavkit::Pavkit::isPad()) size /= static_cast<double>(1.6f);
  // Tested before the face name is built, since an empty family with weight 2 would ask for a face
  // called "-Light".
  if (fontFamily().empty()) return platform::ui::Font::systemFontOfSize(size);
  if (auto font = platform::ui::Font::fontWithName(p_fontFamilyForFontWeight(andWeight), size)) return font;
  return platform::ui::Font::systemFontOfSize(size);
}

// ---- images ----

std::shared_ptr<platform::ui::Image> KLThemeManager::themeImageNamed(const std::string& name) const {
  // An empty name has no file to look for and goes straight to the app's images. The folder
  // spelled out below has to stay the one p_localThemeStoragePath names, or unpacked images would
  // not be found.
  if (!name.empty()) {
    // Asked for every placeholder a grid shows: the package's file is looked
    // at once, and its folders are not made for the asking.
    const std::string storage =
        Paths::join(Paths::join(Paths::homePath(), "Library/Application Support"), kThemeFolderName);
    const double scale = platform::ui::Screen::mainScreen().scale();
    const std::string path = storage + "/" + name + (scale > 1 ? "@2x.png" : ".png");
    if (auto image = platform::ui::imageOfFile(path, scale > 1 ? 2.0 : 1.0)) return image;
  }
  return platform::ui::imageNamed(name);
}

std::shared_ptr<platform::ui::Image> KLThemeManager::getImageForKey(const std::string& key) const {
  if (auto image = themeImageNamed(key)) return image;
  // Reached when neither the package nor the app has the image; the shipped theme's bundle is the
  // last place asked.
  return platform::ui::imageNamed(platform::base::format("%@.bundle/images/%@", themeName(), key));
}

// ---- files ----

std::string KLThemeManager::p_localThemeStoragePath() {
  return Paths::join(Paths::applicationSupport(), kThemeFolderName);
}

std::string KLThemeManager::p_localThemeFilePath() {
  return Paths::join(p_localThemeStoragePath(), kThemePlistName);
}

std::string KLThemeManager::p_defaultThemeFilePath() const {
  const std::string bundleName = themeName() + ".bundle";
  return Paths::join(Paths::join(platform::foundation::Bundle::main().bundlePath(), bundleName), "configuration.json");
}

bool KLThemeManager::p_localThemeFileExists() {
  bool isDirectory = false;
  // A folder that happens to be called theme.plist does not count as a stored theme.
  return FileUtil::fileExists(p_localThemeFilePath(), &isDirectory) && !isDirectory;
}

Dictionary KLThemeManager::p_themeConfiguration() const {
  // theme.plist can stand in for the shipped file because p_updateTheme writes the whole merged
  // configuration, not just the package's keys.
  const std::string path = p_localThemeFileExists() ? p_localThemeFilePath() : p_defaultThemeFilePath();
  auto configuration = readDictionaryFile(path);
  if (!configuration) {
    KLLog(3, "Could not read Theme configuration at %@", path);
    // An empty dictionary makes the parse that follows find no keys, so the values in memory stay
    // as they are.
    return {};
  }
  return *configuration;
}

bool KLThemeManager::p_createLocalStoragePath() {
  const std::string path = p_localThemeStoragePath();
  if (FileUtil::fileExists(path)) return true;
  ErrorPtr error;
  if (!FileUtil::createDirectories(path, &error)) {
    KLLog(3, "Failed to create images storage path. Error: %@", error ? error->localizedDescription() : "");
    KLLog(3, "Failed to create Theme storage.");
    return false;
  }
  return true;
}

bool KLThemeManager::p_removeLocalThemeStorage(ErrorPtr* error) {
  ErrorPtr underlying;
  if (FileUtil::removeItem(p_localThemeStoragePath(), &underlying)) return true;
  platform::base::setError(
      error, KLError::errorWithDescription(
                 platform::base::format("Failed to remove Theme storage path: Error: %@",
                                        underlying ? underlying->localizedDescription() : ""),
                 10000));
  return false;
}

void KLThemeManager::clearLocalTheme() {
  // After any unpacking already queued, so it cannot recreate the folder.
  queue_->sync([] {
    ErrorPtr error;
    if (!p_removeLocalThemeStorage(&error)) {
      KLLog(3, "Failed to remove local theme. Error: %@", error ? error->localizedDescription() : "");
    }
  });
}

// ---- the package ----

bool KLThemeManager::isSafeEntryName(const std::string& name) {
  if (name.empty()) return false;
  if (name.front() == '/' || name.front() == '\\') return false;
  // A drive letter ("C:") is absolute too where such names mean anything.
  if (name.size() >= 2 && name[1] == ':') return false;
  // Splits the name at both kinds of slash and looks at each part whole: "a/../b" yields "a" and
  // "..", and is refused, while "a..b" is one part and passes.
  std::size_t start = 0;
  // The bound includes size() itself: after a trailing slash, as in "img/", start is 4, substr
  // gives an empty part, and the loop then ends.
  while (start <= name.size()) {
    const std::size_t end = name.find_first_of("/\\", start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

bool KLThemeManager::p_unzipThemePackage(const std::string& data, ErrorPtr* error) {
  // An archive that cannot be opened fails without an error: nothing was
  // written, so nothing needs undoing.
  auto archive = platform::foundation::ZipArchive::openData(data);
  if (!archive) {
    KLLog(3, "Failed to read data from zip file");
    return false;
  }
  const std::string storage = p_localThemeStoragePath();
  const std::uint64_t count = archive->entryCount();
  // Returns without setting error. p_updateThemeWithData takes that to mean nothing was written
  // and leaves the storage folder alone, so the refusals before the second loop must not set it.
  if (count > kMaxPackageEntries) {
    KLLog(3, "Theme package refused: %@ entries, more than %@.", std::to_string(count),
          std::to_string(kMaxPackageEntries));
    return false;
  }
  // Entries that will not be written do not count towards the size. The second loop makes the same
  // two tests separately, so that it can log an unsafe name.
  const auto unpacked = [](const std::string& name) {
    return (endsWith(name, "png") || endsWith(name, "json")) && isSafeEntryName(name);
  };
  // What the archive declares is checked first, so an honest package that
  // is too large leaves the current theme untouched.
  std::uint64_t declared = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!unpacked(archive->entryName(i))) continue;
    // Each size is cut to the limit plus one, 33554433 bytes, which is still enough to trip the
    // test below. The sum was within the limit before the addition, so it cannot pass 67108865,
    // and a huge declared size cannot wrap it. An entry without a declared size adds 0 here and is
    // left to the second loop.
    declared += std::min(archive->entryDeclaredSize(i).value_or(0), kMaxPackageUnpackedSize + 1);
    if (declared > kMaxPackageUnpackedSize) {
      KLLog(3, "Theme package refused: it unpacks to more than %@ bytes.", std::to_string(kMaxPackageUnpackedSize));
      return false;
    }
  }
  // The declared sizes may lie: every entry is read with the room left.
  std::uint64_t written = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string name = archive->entryName(i);
    if (!endsWith(name, "png") && !endsWith(name, "json")) continue;
    // Never written outside the storage folder.
    if (!isSafeEntryName(name)) {
      KLLog(3, "Skipped theme package entry with an unsafe name: %@", name);
      continue;
    }
    ErrorPtr entryError;
    // The room shrinks as entries are read: after 30 MiB, the next entry may have 2 MiB.
    auto bytes = archive->entryData(i, &entryError, kMaxPackageUnpackedSize - written);
    // Separated from other read failures for its message alone. Both set error, because earlier
    // entries may already be on disk and the caller has to remove them.
    if (!bytes && entryError && entryError->domain() == platform::foundation::kZipArchiveErrorDomain &&
        entryError->code() == platform::foundation::kZipArchiveEntryTooLarge) {
      platform::base::setError(
          error, KLError::errorWithDescription(
                     platform::base::format("Theme package refused: it unpacks to more than %@ bytes.",
                                            std::to_string(kMaxPackageUnpackedSize)),
                     10000));
      return false;
    }
    if (!bytes) {
      platform::base::setError(
          error, KLError::errorWithDescription(platform::base::format("Failed to unzip theme resource: %@ !", name),
                                               10000));
      return false;
    }
    written += bytes->size();
    // A failed write does not end the walk: it is logged, the remaining entries are still tried,
    // and its bytes stay counted in written.
    if (!FileUtil::writeFileAtomically(storage + "/" + name, *bytes)) {
      KLLog(3, "Failed to write file: %@ to %@", name, storage);
    }
  }
  return true;
}

bool KLThemeManager::p_updateThemeWithData(const std::string& data) {
  // The folder has to exist before the entries are written into it.
  if (!p_createLocalStoragePath()) return false;
  ErrorPtr error;
  if (p_unzipThemePackage(data, &error)) return true;
  // False without an error means the package was refused before anything was written, so the theme
  // already stored is kept.
  if (!error) return false;
  // A walk that stopped half-way leaves nothing behind; theme.plist goes
  // too, so the next update fetches the whole package again.
  KLLog(3, "%@", error->localizedDescription());
  ErrorPtr removeError;
  if (!p_removeLocalThemeStorage(&removeError)) {
    KLLog(3, "Failed to remove path. Error: %@", removeError ? removeError->localizedDescription() : "");
  }
  return false;
}

void KLThemeManager::p_updateTheme() {
  const std::string jsonPath = Paths::join(p_localThemeStoragePath(), kThemeJsonName);
  ErrorPtr readError;
  auto text = FileUtil::readFile(jsonPath, &readError);
  // Without a readable theme.json the step ends here; the values in memory and theme.plist stay
  // untouched.
  if (!text) {
    KLLog(3, "Could not read Theme theme.json. Error: %@", readError ? readError->localizedDescription() : "");
    return;
  }
  auto decoded = platform::foundation::JSONSerialization::parse(*text);
  if (!decoded || !decoded->isDictionary()) return;

  // The base is theme.plist when there is one, so keys from earlier packages last until a later
  // theme.json sets them again or the storage folder is removed.
  Dictionary merged = p_themeConfiguration();
  merged.merge(*decoded->getDictionary());
  // Applied before it is saved, so a failed write below still leaves the new theme in use for this
  // run.
  parseAndUpdateConfigData(merged, false);

  ErrorPtr writeError;
  const std::string plist = platform::foundation::JSONSerialization::write(Any(merged), true, &writeError);
  // The error is tested first, so a configuration that could not be turned into text does not
  // overwrite the stored theme.plist.
  if (writeError || !FileUtil::writeFileAtomically(p_localThemeFilePath(), plist, &writeError)) {
    KLLog(3, "Failed to write Theme theme.plist. Error: %@", writeError ? writeError->localizedDescription() : "");
  }
  KLLog(1, "Theme updated successfully");
}

void KLThemeManager::p_consistencyCheck() {
  auto& defaults = platform::foundation::UserDefaults::standard();
  // A stamp without the stored theme could bring a 304, an answer that carries no package to
  // restore it from.
  if (NSUserDefaultsAdditions::themeLastModified(defaults) && !p_localThemeFileExists()) {
    NSUserDefaultsAdditions::removeThemeLastModified(defaults);
  }
}

bool KLThemeManager::updateThemeFromRemote() {
  // Has to come before the request, which depends on the stored stamp.
  p_consistencyCheck();
  // Both flags are shared with the failure handler, which may run after this call has returned and
  // its locals are gone.
  auto failedEarly = std::make_shared<std::atomic<bool>>(false);
  auto returned = std::make_shared<std::atomic<bool>>(false);
  KLUpstream::requestThemePackage(
      [this](const std::optional<Any::Data>& data, const Any& status) {
        const long code = static_cast<long>(status.intValue());
        // Copied into a string of its own, which moves into the queued block and so lives until
        // the unpacking is done. No data becomes an empty body.
        std::string body = data ? std::string(data->begin(), data->end()) : std::string();
        // Unpacking and merging touch the disk: off the main thread, in order.
        queue_->async([this, code, body = std::move(body)] {
          // 200 brings a new package, and its theme.json is merged once the unpacking succeeds.
          // 304 merges the theme.json already in the storage folder again. Other codes change
          // nothing, yet still count as finished.
          if (code == 200) {
            if (p_updateThemeWithData(body)) p_updateTheme();
          } else if (code == 304) {
            p_updateTheme();
          }
          // Called at the end of the block, so the count rises after the theme is in place and not
          // when the answer arrives.
          finishRemoteUpdate();
        });
      },
      [this, failedEarly, returned](ErrorPtr error) {
        KLLog(3, "%@", error ? error->localizedDescription() : "");
        // Marks a failure as early just while requestThemePackage is still running; a later one is
        // too late for the return value and shows in the log and the finished count.
        if (!*returned) *failedEarly = true;
        finishRemoteUpdate();
      });
  *returned = true;
  return !*failedEarly;
}

void KLThemeManager::finishRemoteUpdate() {
  // Runs on queue_ after an answer and in the failure handler otherwise, so the count needs the
  // lock.
  std::lock_guard lock(mutex_);
  ++remoteUpdatesFinished_;
}

std::uint64_t KLThemeManager::remoteUpdatesFinished() const {
  std::lock_guard lock(mutex_);
  return remoteUpdatesFinished_;
}

void KLThemeManager::waitForPendingUpdates() const {
  // The queue is serial, so this empty block runs after all the work queued before it. A download
  // still under way has queued nothing yet and is not waited for; remoteUpdatesFinished covers
  // that case.
  queue_->sync([] {});
}

}  // namespace lumidor
