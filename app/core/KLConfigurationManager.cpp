/*
 * Builds the configuration from its sources and hands it out as immutable snapshots. A refresh or
 * edit takes updateMutex_, copies the current snapshot, changes the copy and swaps the pointer
 * under snapshotMutex_; the locks are taken in that order, and a reader briefly takes only the
 * second. Typed fields serve the accessors, while configData holds the raw entries that get
 * persisted, so a change has to reach both.
 */
#include "core/KLConfigurationManager.h"

#include <algorithm>
#include <cctype>

#include <string_view>

#include <atomic>

#include "core/KLDictionaryParsingHelpers.h"
#include "core/KLLogger.h"
#include "core/KLPersistentStorage.h"
#include "core/KLUpstream.h"
#include "pavkit/Pavkit.h"
#include "platform/base/FileUtil.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JSON.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;

namespace {

constexpr const char* kPersistedConfigurationKey = "configuration_data";
constexpr const char* kAlwaysOverrideWithLocalConfigKey = "AlwaysOverrideWithLocalConfig";
constexpr const char* kMiddlewareAddressKey = "local.MIDDLEWARE_ADDRESS";
constexpr const char* kMiddlewareAddressPortKey = "local.MIDDLEWARE_ADDRESS_PORT";

}  // namespace

KLConfigurationManager& KLConfigurationManager::sharedInstance() {
  static std::atomic<KLConfigurationManager*> shared{nullptr};
  static std::mutex creation;
  // Creation logs (missing keys, the loaded line), and every full log line
  // asks this manager for REMOTE_LOGGING_URL: on the creating thread that
  // question gets the manager being made, with the values read so far.
  static thread_local KLConfigurationManager* creating = nullptr;

  if (auto* manager = shared.load(std::memory_order_acquire)) return *manager;
  // Must come before the lock: the creating thread already holds the non-recursive creation mutex
  // and would block on itself.
  if (creating) return *creating;
  std::lock_guard lock(creation);
  // Another thread may have finished creation while this one waited, so look again before making a
  // second manager.
  if (auto* manager = shared.load(std::memory_order_acquire)) return *manager;
  auto* manager = new KLConfigurationManager(std::string(), ServerConfigurationFetch());
  creating = manager;
  manager->loadAtLaunch();
  creating = nullptr;
  // Published only after loading, so other threads wait on the mutex instead of seeing empty
  // values. The object is never deleted, which keeps returned references valid.
  shared.store(manager, std::memory_order_release);
  return *manager;
}

std::unique_ptr<KLConfigurationManager> KLConfigurationManager::makeForTesting(std::string resourcesDir,
                                                                               ServerConfigurationFetch fetch) {
  // The constructor is private and out of reach of std::make_unique, hence the plain new.
  std::unique_ptr<KLConfigurationManager> manager(new KLConfigurationManager(std::move(resourcesDir), std::move(fetch)));
  manager->loadAtLaunch();
  return manager;
}

void KLConfigurationManager::resetForTesting() {
  KLConfigurationManager& manager = sharedInstance();
  {
    std::lock_guard update(manager.updateMutex_);
    std::lock_guard snapshot(manager.snapshotMutex_);
    manager.values_ = std::make_shared<Values>();
  }
  // Runs after both locks are released, because parseAndUpdateConfigData takes updateMutex_
  // itself.
  manager.loadAtLaunch();
}

KLConfigurationManager::KLConfigurationManager(std::string resourcesDir, ServerConfigurationFetch fetch)
    : resourcesDir_(std::move(resourcesDir)), fetch_(std::move(fetch)) {}

void KLConfigurationManager::loadAtLaunch() {
  std::shared_ptr<platform::foundation::Bundle> ownBundle;
  if (!resourcesDir_.empty()) ownBundle = platform::foundation::Bundle::bundleWithPath(resourcesDir_);
  // ownBundle keeps the object alive while this raw pointer is in use. The pointer can be null,
  // which the uses below check for.
  const platform::foundation::Bundle* bundle = resourcesDir_.empty() ? &platform::foundation::Bundle::main()
                                                                     : ownBundle.get();

  // The local configuration. Without a readable file every key is logged
  // as missing and the values stay empty until another source fills them.
  Dictionary local;
  auto path = bundle ? bundle->pathForResource("ConfigurationKeys", "json") : std::nullopt;
  std::optional<Any> parsed;
  if (path) {
    if (auto text = platform::base::FileUtil::readFile(*path)) parsed = platform::foundation::JSONSerialization::parse(*text);
  }
  if (parsed && parsed->isDictionary()) {
    local = *parsed->getDictionary();
  } else {
    KLLog(3, "Could not read the configuration file %@.", path ? *path : std::string("ConfigurationKeys"));
  }
  parseAndUpdateConfigData(local, false);

  // Persisted values win over the file: a timeout of 30 in the file and 60 here ends as 60, and
  // returns to 30 if the override below applies the file again.
  Any persisted = KLPersistentStorage::getObjectForKey(kPersistedConfigurationKey);
  if (const Dictionary* dictionary = persisted.getDictionary()) {
    parseAndUpdateConfigData(*dictionary, true);
  } else if (!persisted.isNull()) {
    KLLog(3, "Ignoring persisted configuration that is not a dictionary.");
  }

  Dictionary info = bundle ? bundle->infoDictionary() : Dictionary();
  if (info[kAlwaysOverrideWithLocalConfigKey].boolValue()) parseAndUpdateConfigData(local, false);

  KLLogger::logInfo("Loaded ConfigurationManager.");
  KLUpstream::setDeviceType(pavkit::Pavkit::isPad() ? 2 : 1);
}

std::optional<std::uint64_t> KLConfigurationManager::logLevelForText(const std::string& text) {
  if (text == "debug") return 0;
  if (text == "info") return 1;
  if (text == "warn") return 2;
  if (text == "error") return 3;
  if (text == "none") return 4;
  return std::nullopt;
}

void KLConfigurationManager::parseAndUpdateConfigData(const Dictionary& data, bool isServerData) {
  std::lock_guard lock(updateMutex_);
  applyLocked(data, isServerData);
}

// The caller holds updateMutex_; otherwise two overlapping copy-and-swap runs could lose one set
// of changes.
void KLConfigurationManager::applyLocked(const Dictionary& data, bool isServerData) {
  auto next = std::make_shared<Values>(*values());
  // Makes the expanded macro set the log level once, so the remaining rows already log at the new
  // level. If the data has no LOG_LEVEL, the text carried over from the last snapshot is used; an
  // unknown text leaves the logger alone.
  bool first = true;
  // Each key in table order; a missing key leaves its value as it was.
#define KL_CONFIGURATION_PARSE(key, kind, property)                                      \
  KLDictionaryParsingHelpers::tryParse##kind(data, key, &next->property, isServerData); \
  if (first) {                                                                           \
    first = false;                                                                       \
    if (auto level = logLevelForText(next->LOG_LEVEL)) KLLogger::sharedInstance().setLogLevel(*level); \
  }
  KL_CONFIGURATION_KEYS(KL_CONFIGURATION_PARSE)
#undef KL_CONFIGURATION_PARSE
  next->configData.merge(data);
  // Taken only for the swap: a log line written during parsing reads a property and needs this
  // mutex on the same thread.
  std::lock_guard lock(snapshotMutex_);
  values_ = std::move(next);
}

void KLConfigurationManager::persistLocked() {
  // The consumer secret comes with the app's own configuration at every
  // start: it is never written into the home (secrets live in the keychain).
  Dictionary kept;
  // The snapshot is held for the whole walk: a temporary one would be let go
  // before the first entry is read.
  const auto current = values();
  for (const auto& [key, value] : current->configData) {
    std::string upper = key;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // Matches anywhere in the upper-cased key: "local.OAUTH_CONSUMER_SECRET" is dropped,
    // "local.OAUTH_CONSUMER_KEY" is kept.
    if (upper.find("SECRET") == std::string::npos) kept.set(key, value);
  }
  KLPersistentStorage::setObject(Any(std::move(kept)), kPersistedConfigurationKey);
}

bool KLConfigurationManager::updateDataFromServer() {
  // Fetched outside the lock: the request blocks for up to the request timeout.
  std::optional<Dictionary> answer = fetch_ ? fetch_() : KLUpstream::requestConfiguration();
  if (!answer) return false;
  // Held over both steps, so no other change slips in between applying and persisting. An empty
  // dictionary still counts as an answer and returns true.
  std::lock_guard lock(updateMutex_);
  applyLocked(*answer, true);
  persistLocked();
  return true;
}

std::string KLConfigurationManager::serverFullURL(const Values& current) {
  std::string port = current.MIDDLEWARE_ADDRESS_PORT;
  if (!port.empty()) port = ":" + port;
  // Port "8080" stays as ":8080", while "80" has become ":80" and is dropped.
  if (port == ":80") port.clear();
  return current.MIDDLEWARE_ADDRESS + port;
}

std::string KLConfigurationManager::getserverFullURL() const { return serverFullURL(*values()); }

std::string KLConfigurationManager::withServer(const Values& current, const std::string& value) {
  static constexpr std::string_view placeholder = "{server}";
  if (!value.starts_with(placeholder)) return value;
  // "{server}/theme" loses its 8-character prefix and gets the address in front of "/theme". The
  // stored text keeps the placeholder, so the next read uses the address of its own snapshot.
  return serverFullURL(current) + value.substr(placeholder.size());
}

KLOAuthConsumer KLConfigurationManager::getConsumer() const {
  // One snapshot for both fields, so the key and secret belong together even during a refresh.
  auto current = values();
  return KLOAuthConsumer{current->OAUTH_CONSUMER_KEY, current->OAUTH_CONSUMER_SECRET};
}

void KLConfigurationManager::updateServerConfig(const std::string& serverAddress, const std::string& serverPort) {
  std::lock_guard lock(updateMutex_);
  auto next = std::make_shared<Values>(*values());
  next->MIDDLEWARE_ADDRESS = serverAddress;
  next->MIDDLEWARE_ADDRESS_PORT = serverPort;
  next->configData.set(kMiddlewareAddressKey, serverAddress);
  next->configData.set(kMiddlewareAddressPortKey, serverPort);
  {
    // The inner block releases this mutex before persistLocked, which locks it again through
    // values().
    std::lock_guard snapshot(snapshotMutex_);
    values_ = std::move(next);
  }
  persistLocked();
}

void KLConfigurationManager::updateUserLanguage(const std::string& languageLabel) {
  std::lock_guard lock(updateMutex_);
  auto next = std::make_shared<Values>(*values());
  next->USER_LANGUAGE = languageLabel;
  // The field serves readers now; this entry is what persistLocked writes, so without it the
  // choice would not survive a restart.
  next->configData.set("local.USER_LANGUAGE", languageLabel);
  {
    std::lock_guard snapshot(snapshotMutex_);
    values_ = std::move(next);
  }
  persistLocked();
}

// Gives the raw entries: "{server}" is not replaced here as it is in the accessors.
Dictionary KLConfigurationManager::configData() const { return values()->configData; }

}  // namespace lumidor
