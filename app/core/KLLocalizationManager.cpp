#include "core/KLLocalizationManager.h"

#include "core/ReplaceableShared.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "core/KLPersistentStorage.h"
#include "core/KLUpstream.h"
#include "platform/base/Clock.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/BundleLocalizations.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/StringsFile.h"

namespace lumidor {

namespace fn = platform::foundation;
using platform::base::Dictionary;
using platform::base::FileUtil;
using platform::base::Paths;

namespace {

constexpr const char* kTableName = "Localizable.strings";

struct Sources {
  std::mutex mutex;
  KLLocalizationManager::UserLanguageSource userLanguage;
  KLLocalizationManager::ServerTextsSource serverTexts;
};

Sources& sources() {
  static auto* s = new Sources();
  return *s;
}

// A label becomes a folder name; one that could leave the folder it is
// joined to names no folder at all.
bool isUsableLabel(const std::string& label) {
  return label.find('/') == std::string::npos && label.find('\\') == std::string::npos && label != "." && label != "..";
}

bool isDirectory(const std::string& path) {
  bool directory = false;
  return FileUtil::fileExists(path, &directory) && directory;
}

// Parsed tables by path, read again only when the file was replaced (the
// renewal writes a new file, so its inode changes) or changed in place.
class TableCache {
 public:
  using Table = std::unordered_map<std::string, std::string>;

  static TableCache& shared() {
    static auto* cache = new TableCache();
    return *cache;
  }

  // nullptr when the file is missing or is not a strings table.
  std::shared_ptr<const Table> table(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    Stamp stamp{info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(path);
      if (it != entries_.end() && it->second.stamp == stamp) return it->second.table;
    }
    std::shared_ptr<const Table> parsed;  // read outside the lock: lookups of other tables go on
    if (auto entries = fn::StringsFile::read(path)) {
      auto table = std::make_shared<Table>();
      for (const auto& [key, value] : *entries) table->insert_or_assign(key, value.stringValue());
      parsed = std::move(table);
    }
    // Said once per version of the file: a cached failure is not read again.
    if (!parsed) KLLog(2, "Localization table %@ could not be read", path);
    std::lock_guard lock(mutex_);
    entries_[path] = Entry{stamp, parsed};
    return parsed;
  }

  // File times are coarse and inode numbers are reused, so a table this
  // process writes is forgotten outright rather than judged by its stamp.
  void forget(const std::string& path) {
    std::lock_guard lock(mutex_);
    entries_.erase(path);
  }

 private:
  struct Stamp {
    ino_t inode;
    off_t size;
    time_t seconds;
    long nanoseconds;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    Stamp stamp;
    std::shared_ptr<const Table> table;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// nullopt when the folder's table is missing or does not read.
std::optional<std::string> lookup(const std::string& folder, const std::string& key) {
  auto table = TableCache::shared().table(Paths::join(folder, kTableName));
  if (!table) return std::nullopt;
  auto it = table->find(key);
  return it == table->end() ? key : it->second;
}

std::optional<std::string> currentUserLanguageCode() {
  KLLocalizationManager::UserLanguageSource source;
  {
    std::lock_guard lock(sources().mutex);
    source = sources().userLanguage;
  }
  if (source) return source();
  // Sign-in comes up with this manager, as it did at launch: asking makes its
  // user manager, which knows the signed-in profile and its language.
  return KLUpstream::currentUserLanguage();
}

std::optional<Dictionary> serverTexts(const std::string& label) {
  KLLocalizationManager::ServerTextsSource source;
  {
    std::lock_guard lock(sources().mutex);
    source = sources().serverTexts;
  }
  if (!source) return std::nullopt;
  return source(label);
}

}  // namespace

namespace {

ReplaceableShared<KLLocalizationManager>& shared() {
  static auto* instance = new ReplaceableShared<KLLocalizationManager>();
  return *instance;
}

}  // namespace

KLLocalizationManager& KLLocalizationManager::sharedInstance() {
  return shared().get([] { return new KLLocalizationManager(); });
}

void KLLocalizationManager::resetForTesting() {
  shared().retire();
  std::lock_guard lock(sources().mutex);
  sources().userLanguage = {};
  sources().serverTexts = {};
}

void KLLocalizationManager::setCurrentUserLanguageSource(UserLanguageSource source) {
  std::lock_guard lock(sources().mutex);
  sources().userLanguage = std::move(source);
}

void KLLocalizationManager::setServerTextsSource(ServerTextsSource source) {
  std::lock_guard lock(sources().mutex);
  sources().serverTexts = std::move(source);
}

std::string KLLocalizationManager::folderNameForLanguage(const std::string& label) {
  std::string name = label;
  std::replace(name.begin(), name.end(), '_', '-');
  return name + ".lproj";
}

std::string KLLocalizationManager::chooseLanguage() {
  if (auto code = currentUserLanguageCode(); code && !code->empty()) return *code;
  auto& configuration = KLConfigurationManager::sharedInstance();
  if (std::string configured = configuration.USER_LANGUAGE(); !configured.empty()) return configured;
  auto preferred = fn::preferredLocalizations(fn::Bundle::main());
  if (!preferred.empty()) {
    for (const auto& label : configuration.AVAILABLE_LANGUAGES())
      if (label == preferred.front()) return label;
  }
  return "en";
}

KLLocalizationManager::KLLocalizationManager() : currentLanguage_(std::make_shared<KLLanguage>(chooseLanguage())) {
  KLLog(1, "Loaded LocalizationManager with language: %@.", currentLanguage_->isoLabel());
}

std::string KLLocalizationManager::getLocalisationForKey(const std::string& key,
                                                         const std::optional<std::string>& languageCode) const {
  const std::string& label = languageCode ? *languageCode : currentLanguage_->isoLabel();
  if (!isUsableLabel(label)) return key;
  std::string folderName = folderNameForLanguage(label);

  // A downloaded table that does not read (damaged, cut short) gives way
  // to the app's own: a person reads texts, never the keys.
  std::string documents = Paths::join(Paths::documents(), folderName);
  if (isDirectory(documents)) {
    if (auto text = lookup(documents, key)) return *text;
  }
  std::string bundled = Paths::join(fn::Bundle::main().bundlePath(), folderName);
  if (isDirectory(bundled)) return lookup(bundled, key).value_or(key);
  return key;
}

std::vector<std::shared_ptr<KLLanguage>> KLLocalizationManager::supportedLocalLanguages() const {
  std::vector<std::shared_ptr<KLLanguage>> languages;
  for (const auto& label : KLConfigurationManager::sharedInstance().AVAILABLE_LANGUAGES())
    languages.push_back(std::make_shared<KLLanguage>(label));
  return languages;
}

std::string KLLocalizationManager::currentLanguageIsoLabel() const {
  const std::string& label = currentLanguage_->isoLabel();
  return label.substr(0, label.find('-'));
}

Dictionary KLLocalizationManager::getLanguageDictionaryForLang(const std::string& label) const {
  Dictionary texts;
  if (!isUsableLabel(label)) return texts;
  std::string folderName = folderNameForLanguage(label);
  // The app's own texts first, so keys added by a newer version of the app
  // reach a documents table written by an older one.
  if (auto bundled =
          fn::StringsFile::read(Paths::join(Paths::join(fn::Bundle::main().bundlePath(), folderName), kTableName)))
    texts = std::move(*bundled);
  if (auto documents = fn::StringsFile::read(Paths::join(Paths::join(Paths::documents(), folderName), kTableName)))
    texts.merge(*documents);
  return texts;
}

void KLLocalizationManager::writeToStringsFile(const Dictionary& dictionary, const std::string& label) const {
  platform::base::ErrorPtr error;
  auto describe = [&error] { return error ? error->localizedDescription() : std::string("unknown error"); };
  if (!isUsableLabel(label)) {
    KLLog(3, "Could not save localization file %@ to filesistem, error: %@", label,
          "the language label is not a folder name");
    return;
  }
  std::string folder = Paths::join(Paths::documents(), folderNameForLanguage(label));
  if (!FileUtil::createDirectories(folder, &error)) {
    KLLog(3, "Could not save localization file %@ to filesistem, error: %@", label, describe());
    return;
  }
  std::string path = Paths::join(folder, kTableName);
  bool written = fn::StringsFile::write(path, dictionary, &error);
  TableCache::shared().forget(path);
  if (!written) KLLog(3, "Could not save localization file %@ to filesistem, error: %@", label, describe());
}

bool KLLocalizationManager::updateDataFromServer() {
  std::lock_guard renewal(renewalMutex_);
  platform::base::Date now = platform::base::Clock::currentDate();
  auto expiry = KLPersistentStorage::getDateForKey(kLanguageFilesExpirationKey);
  if (expiry && now <= *expiry) return true;

  auto& configuration = KLConfigurationManager::sharedInstance();
  bool fetchFailed = false;
  for (const auto& label : configuration.AVAILABLE_LANGUAGES()) {
    auto server = serverTexts(label);
    if (!server) {
      KLLog(3, "Failed to fetch localisation data for language: %@", label);
      fetchFailed = true;
    }
    Dictionary texts = getLanguageDictionaryForLang(label);
    if (server) texts.merge(*server);
    writeToStringsFile(texts, label);
  }
  // A failed fetch keeps the old expiry, so the next activation tries again.
  if (fetchFailed) return true;

  long days = static_cast<long>(configuration.LOCALIZATION_DAYS_TO_EXPIRE());
  KLPersistentStorage::setObject(fn::Calendar::current().dateByAddingDays(days, now), kLanguageFilesExpirationKey);
  return true;
}

}  // namespace lumidor
