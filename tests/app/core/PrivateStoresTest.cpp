// The app's stores under its home are the user's alone (files 0600,
// folders 0700, also with a umask that would leave them open to all), and
// the secrets of a profile (its household PIN, its access token) live only
// in the keychain file, never in another one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "channeldata/SQLiteStore.h"
#include "core/KLCacheManager.h"
#include "core/KLPersistentStorage.h"
#include "core/KOLCoreDataStack.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUsersPersistedData.h"
#include "platform/base/Paths.h"
#include "platform/records/ManagedObjectContext.h"
#include "platform/security/Keychain.h"

namespace lumidor {
namespace {

namespace fs = std::filesystem;
using platform::base::Any;
using platform::base::Dictionary;

mode_t storeModeOf(const fs::path& path) {
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

std::string readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PrivateStoresTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = ::umask(0); }
  void TearDown() override { ::umask(previous_); }
  mode_t previous_ = 022;
};

TEST_F(PrivateStoresTest, TheStoresAreTheUsersAloneAndOnlyTheKeychainHoldsSecrets) {
  const std::string pin = "482915";
  const std::string tokenSecret = "s3cr3t-of-the-token";
  // A profile as the middleware describes it, with the household's PIN and
  // the profile's access token in its answer.
  platform::base::ErrorPtr error;
  auto user = KLUser::initWithDictionary(
      Any(Dictionary{{"idProfile", 1001},
                     {"idRegion", 1},
                     {"name", "Marko"},
                     {"email", "marko@example.com"},
                     {"phoneNum", "+38640111222"},
                     {"birthDate", "1990-02-03"},
                     {"authPin", pin},
                     {"accessTokenBody", "oauth_token=key-1001&oauth_token_secret=" + tokenSecret}}),
      &error);
  ASSERT_TRUE(user) << (error ? error->localizedDescription() : "");
  EXPECT_EQ(user->authPin(), pin) << "the record still has it in memory";

  // The profile store, the cache's file store, the record database and the
  // guide database, each written as the app writes them.
  KLUsersPersistedData::registerArchiveClass();
  auto users = std::make_shared<KLUsersPersistedData>();
  users->setAuthorizedUser(user);
  KLPersistentStorage::setObject(users, "Server_serverAccessToken_http://mw.example");
  KLPersistentStorage::waitForPendingWrites();
  KLCacheManager::sharedInstance().setObject(user, "USER-1001", KLCacheFileStore, 3600);
  {
    KOLCoreDataStack stack;
    auto cached = stack.context()->insertNewObject("CachedURLResponse");
    ASSERT_TRUE(cached);
    cached->setValue("http://mw.example/restapi/rest/users/1001", "url");
    cached->setValue("hash-1", "urlHash");
    cached->setValue(Any(Any::Data{'{', '}'}), "data");
    stack.saveContext();
  }
  auto programme = KLProgram::initWithDictionary(
      Any(Dictionary{{"id", 42}, {"channelId", 7}, {"title", "News"}, {"duration", 30}, {"start", 1700000000000LL}}),
      nullptr);
  ASSERT_TRUE(SQLiteStore().insertPrograms({programme}));

  const fs::path home = platform::base::Paths::home();
  const std::string keychain = platform::security::Keychain::filePath();
  std::vector<std::string> open, leaking;
  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    if (entry.is_symlink()) continue;
    const mode_t wanted = entry.is_directory() ? 0700 : 0600;
    if (storeModeOf(entry.path()) != wanted) open.push_back(entry.path().string());
    if (!entry.is_regular_file() || entry.path() == keychain) continue;
    const std::string text = readWholeFile(entry.path());
    // Nor the person's data: e-mail, phone number, birth date.
    for (const std::string& secret : {pin, tokenSecret, std::string("marko@example.com"), std::string("+38640111222"),
                                      std::string("1990-02-03")}) {
      if (text.find(secret) != std::string::npos) leaking.push_back(entry.path().string() + ": " + secret);
    }
  }
  EXPECT_EQ(open, std::vector<std::string>{});
  EXPECT_EQ(leaking, std::vector<std::string>{});
  EXPECT_NE(readWholeFile(keychain).find(tokenSecret), std::string::npos) << "the token is kept where secrets belong";

  // Read back, the profile has its token (from the keychain) and no PIN.
  KLPersistentStorage::resetForTesting();
  auto stored = KLPersistentStorage::getRecordForKey<KLUsersPersistedData>("Server_serverAccessToken_http://mw.example");
  ASSERT_TRUE(stored);
  auto again = stored->authorizedUsers().begin()->second;
  ASSERT_TRUE(again);
  EXPECT_EQ(again->email(), "marko@example.com");
  EXPECT_EQ(again->phoneNumber(), "+38640111222");
  EXPECT_EQ(again->birthDateString(), "1990-02-03");
  EXPECT_EQ(again->birthDate(), user->birthDate());
  EXPECT_FALSE(again->authPin());
  ASSERT_TRUE(again->getAccessToken());
  EXPECT_EQ(again->getAccessToken()->secret(), tokenSecret);
}

TEST_F(PrivateStoresTest, AProfileStoreOfAnEarlierVersionLosesItsSecretsWhenReadBack) {
  // A store written while profile records still kept the PIN.
  const std::string storeKey = KLPersistentStorage::cacheIdForKey("Server_serverAccessToken_http://mw.example");
  nlohmann::json user = {{"$class", "KLUser"}, {"id", 1001}, {"regionId", 1}, {"name", "Marko"}, {"authPin", "482915"}};
  nlohmann::json archive = {{"$archiver", "LumidorKeyedArchive"},
                            {"$version", 1},
                            {"$top", {{"$class", "KLUsersPersistedData"}, {"activeUserId", 1001},
                                      {"isAutoLogin", true}, {"authorizedUsers", {user}}}}};
  KLUsersPersistedData::registerArchiveClass();
  KLPersistentStorage::setObject(Any(std::string("placeholder")), "Server_serverAccessToken_http://mw.example");
  KLPersistentStorage::waitForPendingWrites();
  fs::path file;
  for (const auto& entry : fs::directory_iterator(KLPersistentStorage::storagePath())) file = entry.path();
  ASSERT_FALSE(file.empty());
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << nlohmann::json{{"$archiver", "KLPersistentStorage"}, {"$version", 1}, {"key", storeKey},
                          {"value", {{"$record", archive}}}}
               .dump();
  }
  KLPersistentStorage::resetForTesting();
  auto stored = KLPersistentStorage::getRecordForKey<KLUsersPersistedData>("Server_serverAccessToken_http://mw.example");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->authorizedUsers().size(), 1u);
  EXPECT_FALSE(stored->authorizedUsers().begin()->second->authPin()) << "not read back";
  // Stored again (as the user manager does at start), the file loses it.
  KLPersistentStorage::setObject(stored, "Server_serverAccessToken_http://mw.example");
  KLPersistentStorage::waitForPendingWrites();
  EXPECT_EQ(readWholeFile(file).find("482915"), std::string::npos) << readWholeFile(file);
  EXPECT_NE(readWholeFile(file).find("Marko"), std::string::npos);
}

}  // namespace
}  // namespace lumidor
