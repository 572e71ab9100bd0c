#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/KLConfigurationKeys.h"
#include "core/KLOAuthConsumer.h"
#include "platform/base/Any.h"

namespace lumidor {

// The app's configuration: one value per configuration key (see
// KLConfigurationKeys.h), the middleware base URL and the OAuth consumer.
//
// Sources, in order: the resource file ConfigurationKeys, the dictionary
// persisted under "configuration_data", the file again when the app's
// information dictionary sets AlwaysOverrideWithLocalConfig, and at every
// profile activation the middleware's configuration answer. Each source
// replaces the values of the keys it holds; nothing removes a value.
//
// Values are read from many threads while a refresh applies a source, so
// all of them live in one immutable snapshot that a refresh replaces at
// once: a reader never sees half of a refresh, nor a text being replaced.
class KLConfigurationManager {
 public:
  // Fetches the middleware's configuration answer; nothing when there is none.
  using ServerConfigurationFetch = std::function<std::optional<platform::base::Dictionary>()>;

  static KLConfigurationManager& sharedInstance();

  // A manager of its own, made as the app's is at launch, from the bundle
  // in `resourcesDir` (the app's resources when empty) and the persistent
  // storage; a second one made later reads what the first persisted, as
  // after a restart. `fetch` stands in for the middleware's answer.
  static std::unique_ptr<KLConfigurationManager> makeForTesting(std::string resourcesDir = {},
                                                                ServerConfigurationFetch fetch = {});
  // Tests sharing a process: the shared manager reads its sources again
  // from nothing, as at a fresh launch in the current home, so no value a
  // test applied reaches the next one.
  static void resetForTesting();

  KLConfigurationManager(const KLConfigurationManager&) = delete;
  KLConfigurationManager& operator=(const KLConfigurationManager&) = delete;

  // Reads every key, in table order, from the dictionary into the values and
  // adds all its entries to configData. `isServerData` is true for the
  // persisted and server dictionaries, false for the file: only keys missing
  // from the file are logged. Right after the first key, LOG_LEVEL ("debug",
  // "info", "warn", "error", "none", exactly) sets the logger's level.
  void parseAndUpdateConfigData(const platform::base::Dictionary& data, bool isServerData);

  // Fetches the server configuration, applies it and persists the whole
  // configData; false (nothing changed) when there is no answer.
  bool updateDataFromServer();

  // MIDDLEWARE_ADDRESS followed by ":" and MIDDLEWARE_ADDRESS_PORT, with no
  // port part when the port is "" or "80".
  std::string getserverFullURL() const;

  // A new consumer of OAUTH_CONSUMER_KEY and OAUTH_CONSUMER_SECRET.
  KLOAuthConsumer getConsumer() const;

  // Replaces the middleware address and port, in the values and in
  // configData, and persists configData.
  void updateServerConfig(const std::string& serverAddress, const std::string& serverPort);

  // Replaces USER_LANGUAGE, in the values and in configData, and persists
  // configData: the language the app starts in next time.
  void updateUserLanguage(const std::string& languageLabel);

  // Every configuration entry applied so far, keys no reader knows included.
  platform::base::Dictionary configData() const;

  // One read-only property per key, e.g. REQUEST_TIMEOUT(),
  // USER_FAVOURITE_PRODUCTS_URL(), VOD_ALL_CATEGORY_ENABLED(). A text that
  // starts with "{server}" reads with the middleware's full address in its
  // place, so a shipped address (the theme, the operator's notifications)
  // follows the middleware the app is pointed at, also after a change.
#define KL_CONFIGURATION_ACCESSOR(key, kind, property) \
  KLConfigValue_##kind property() const {               \
    auto current = values();                            \
    return withServer(*current, current->property);     \
  }
  KL_CONFIGURATION_KEYS(KL_CONFIGURATION_ACCESSOR)
#undef KL_CONFIGURATION_ACCESSOR

  // The logger level of a LOG_LEVEL text; nothing for any other text.
  static std::optional<std::uint64_t> logLevelForText(const std::string& text);

 private:
  struct Values {
#define KL_CONFIGURATION_FIELD(key, kind, property) KLConfigValue_##kind property{};
    KL_CONFIGURATION_KEYS(KL_CONFIGURATION_FIELD)
#undef KL_CONFIGURATION_FIELD
    platform::base::Dictionary configData;
  };

  template <class T>
  static const T& withServer(const Values&, const T& value) {
    return value;
  }
  static std::string withServer(const Values& current, const std::string& value);
  static std::string serverFullURL(const Values& current);

  KLConfigurationManager(std::string resourcesDir, ServerConfigurationFetch fetch);
  // The creation steps: file, persisted dictionary, override, device type.
  void loadAtLaunch();
  void applyLocked(const platform::base::Dictionary& data, bool isServerData);
  void persistLocked();
  std::shared_ptr<const Values> values() const {
    std::lock_guard lock(snapshotMutex_);
    return values_;
  }

  const std::string resourcesDir_;
  const ServerConfigurationFetch fetch_;
  // Held while a source is applied, so refreshes and address changes apply
  // one after another and persist in that order. Readers never take it.
  std::mutex updateMutex_;
  mutable std::mutex snapshotMutex_;
  std::shared_ptr<const Values> values_ = std::make_shared<Values>();
};

}  // namespace lumidor
