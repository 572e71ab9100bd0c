// The files the app reads back from its home, as a damaged disk (or another
// program) may leave them. The first byte picks the file, the rest is what
// it holds:
//   'p'  an entry of the persistent storage: the profile store (archived
//        profile records, among them the signed-in subscriber's)
//   'c'  a file of the cache manager's file store (an archived cache item)
//   'a'  a keyed archive given as bytes, as records are kept in a database
//   'k'  the keychain file
//   's'  the settings file (user defaults)
//
// Beyond "no crash": what reads is a value the app can use and write again;
// an archive that reads writes the same bytes again; a damaged keychain
// still takes a new item (the damaged file kept aside) and gives it back;
// damaged settings still take a new value and give it back after a reload.
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/KLCacheItem.h"
#include "core/KLCacheManager.h"
#include "core/KLPersistentStorage.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUsersPersistedData.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

namespace {

using platform::base::FileUtil;
using platform::foundation::KeyedArchiver;
using platform::foundation::KeyedUnarchiver;

constexpr std::string_view kUsersKey = "Server_serverAccessToken_http://mw.example:8080";

void write(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  LUMIDOR_FUZZ_CHECK(FileUtil::writeFileAtomically(path, bytes, nullptr, false), path);
}

// The file the persistent storage keeps a key in: found by storing a value
// under the key once.
std::string storageFileOf(std::string_view key) {
  auto& storage = lumidor::KLPersistentStorage::sharedInstance();
  (void)storage;
  lumidor::KLPersistentStorage::setObject(platform::base::Any(std::string("x")), key);
  lumidor::KLPersistentStorage::waitForPendingWrites();
  const auto names = FileUtil::listDirectory(lumidor::KLPersistentStorage::storagePath());
  LUMIDOR_FUZZ_CHECK(names && names->size() == 1, "one entry");
  return platform::base::Paths::join(lumidor::KLPersistentStorage::storagePath(), names->front());
}

void persistentEntry(std::string_view bytes) {
  static const std::string path = storageFileOf(kUsersKey);
  write(path, bytes);
  lumidor::KLPersistentStorage::resetForTesting();
  const auto value = lumidor::KLPersistentStorage::getObjectForKey(kUsersKey);
  if (value.isNull()) return;
  // The user manager's read of its store.
  if (auto users = lumidor::KLPersistentStorage::getRecordForKey<lumidor::KLUsersPersistedData>(kUsersKey)) {
    for (const auto& [id, user] : users->authorizedUsers()) {
      if (!user) continue;
      (void)user->name();
      (void)user->birthDate();
      LUMIDOR_FUZZ_CHECK(!user->parentalyUnlocked(), "a profile read back starts locked");
    }
    (void)users->getActiveUser();
    (void)users->getRegionId();
  }
}

void sameArchiveAgain(const platform::foundation::ArchivablePtr& record, std::string_view what) {
  const auto bytes = KeyedArchiver::archivedDataWithRootObject(*record);
  LUMIDOR_FUZZ_CHECK(bytes.has_value(), std::string(what));
  const auto again = KeyedUnarchiver::unarchiveObjectWithData(*bytes);
  LUMIDOR_FUZZ_CHECK(again != nullptr, std::string(bytes->begin(), bytes->end()));
  const auto second = KeyedArchiver::archivedDataWithRootObject(*again);
  LUMIDOR_FUZZ_CHECK(second == bytes, std::string(bytes->begin(), bytes->end()));
}

void cacheFile(std::string_view bytes) {
  static const std::string key = "CHANNEL_LIST-1-2";
  write(lumidor::KLCacheManager::cacheFilePathForKey(key), bytes);
  bool expired = false;
  auto record = lumidor::KLCacheManager::sharedInstance().objectForKey(key, lumidor::KLCacheFileStore, &expired);
  if (record) {
    LUMIDOR_FUZZ_CHECK(!expired, "a record read back is fresh");
    sameArchiveAgain(record, bytes);
  }
}

void archiveBytes(std::string_view bytes) {
  if (auto record = KeyedUnarchiver::unarchiveObjectWithData(bytes)) sameArchiveAgain(record, bytes);
}

void keychainFile(std::string_view bytes) {
  namespace security = platform::security;
  static const std::string path = security::Keychain::filePath();
  write(path, bytes);
  (void)security::Keychain::get("tv.lumidor", "UserAccessToken-7");
  LUMIDOR_FUZZ_CHECK(security::Keychain::set("tv.lumidor", "kKLUserAuthPinKey", "482915"), "set after damage");
  LUMIDOR_FUZZ_CHECK(security::Keychain::get("tv.lumidor", "kKLUserAuthPinKey") == std::optional<std::string>("482915"),
                     std::string(bytes));
  std::filesystem::remove(path + ".corrupt");
}

void settingsFile(std::string_view bytes) {
  using platform::foundation::UserDefaults;
  static const std::string path = platform::base::Paths::join(platform::base::Paths::preferences(), "fuzz.json");
  write(path, bytes);
  {
    UserDefaults defaults(path);
    (void)defaults.dictionaryRepresentation();
    (void)defaults.stringForKey("USER_LANGUAGE");
    (void)defaults.integerForKey("REQUEST_TIMEOUT");
    (void)defaults.dictionaryForKey("themes");
    defaults.setObject(platform::base::Any(std::string("sl")), "USER_LANGUAGE");
  }
  UserDefaults reloaded(path);
  LUMIDOR_FUZZ_CHECK(reloaded.stringForKey("USER_LANGUAGE") == std::optional<std::string>("sl"), std::string(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lumidor::fuzz::setUpOnce();
  lumidor::KLUser::registerArchiveClass();
  lumidor::KLUsersPersistedData::registerArchiveClass();
  lumidor::KLCacheItem::registerForArchiving();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumidor::fuzz::Input input(data, size);
  const std::uint8_t choice = input.byte();
  const std::string_view rest = input.rest();
  switch (choice) {
    case 'p': persistentEntry(rest); break;
    case 'c': cacheFile(rest); break;
    case 'a': archiveBytes(rest); break;
    case 'k': keychainFile(rest); break;
    case 's': settingsFile(rest); break;
    default: break;
  }
  return 0;
}
