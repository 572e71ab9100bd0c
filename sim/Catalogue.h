// The simulated middleware's data: what sim/data holds, plus what changes
// while it runs (tokens, registered devices). Every member locks, so route
// handlers on the server's threads and tests may call it at once.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumidor::sim {

struct Consumer {
  std::string key;
  std::string secret;
  std::string consumerType;  // device type given to devices that sign in with it
  std::string deviceModel;
};

struct RequestToken {
  std::string key;
  std::string secret;
  std::string consumerKey;
  std::string deviceUid;
  std::chrono::steady_clock::time_point expiresAt;
  int authorisedProfileId = 0;  // set by a successful PIN authorisation
};

struct AccessToken {
  std::string key;
  std::string secret;
  std::string consumerKey;
  std::string deviceUid;
  int profileId = 0;
  int regionId = 0;
  int householdId = 0;
  bool expired = false;
};

// Outcome of a PIN authorisation of a request token.
enum class PinCheck { Authorised, UnknownToken, WrongPin, DeviceLimitReached, DeviceOfOtherHousehold };

class Catalogue {
 public:
  // Reads every file of `dataDir`; throws std::runtime_error naming the file at fault.
  explicit Catalogue(const std::string& dataDir);
  ~Catalogue();
  Catalogue(const Catalogue&) = delete;
  Catalogue& operator=(const Catalogue&) = delete;

  int platformVersion() const;
  std::string mediaType() const;  // the versioned Accept value
  std::optional<Consumer> consumer(const std::string& key) const;
  std::vector<Consumer> consumers() const;
  bool hasRegion(long long regionId) const;

  // The server configuration answer (a flat object of configuration keys).
  nlohmann::json configuration() const;
  void setConfigurationValue(const std::string& key, const nlohmann::json& value);

  // Profiles, as stored (with the simulator's own "_" members).
  std::optional<nlohmann::json> profile(long long profileId) const;
  std::vector<nlohmann::json> householdProfiles(int householdId) const;
  int householdOfProfile(long long profileId) const;  // 0 when unknown

  // Changes a stored profile in place (under the catalogue's lock) and
  // answers the changed record; nullopt when there is no such profile.
  std::optional<nlohmann::json> updateProfile(long long profileId,
                                              const std::function<void(nlohmann::json&)>& change);
  // Stores a new profile, giving it the next free idProfile, a new "id" and
  // a sign-in PIN ("authPin") no other profile has; answers the stored record.
  nlohmann::json addProfile(nlohmann::json profile);
  // Removes a profile and expires its access tokens; false when unknown.
  bool removeProfile(long long profileId);

  nlohmann::json avatars() const;
  std::optional<nlohmann::json> avatar(long long avatarId) const;

  // Devices, as stored.
  std::vector<nlohmann::json> householdDevices(int householdId) const;
  std::optional<nlohmann::json> device(long long deviceId) const;
  // Changes a stored device in place and answers it; nullopt when unknown.
  std::optional<nlohmann::json> updateDevice(long long deviceId, const std::function<void(nlohmann::json&)>& change);
  // False when there is no such device.
  bool removeDevice(long long deviceId);

  // Request tokens: made for a consumer and a device, authorised with a PIN,
  // exchanged once for an access token.
  int requestTokenTtl() const;  // seconds
  void setRequestTokenTtl(int seconds);
  RequestToken issueRequestToken(const std::string& consumerKey, const std::string& deviceUid);
  std::optional<RequestToken> requestToken(const std::string& key) const;  // live ones only
  void expireRequestTokens();
  PinCheck authoriseRequestToken(const std::string& key, const std::string& pin);
  // Consumes an authorised request token; registers its device with the household.
  std::optional<AccessToken> exchangeRequestToken(const std::string& key);

  // Access tokens. Expired ones are still found (so they can be told apart from unknown ones).
  AccessToken issueAccessToken(long long profileId, const std::string& consumerKey = {},
                               const std::string& deviceUid = {});
  std::optional<AccessToken> accessToken(const std::string& key) const;
  void expireAccessToken(const std::string& key);
  void expireAllAccessTokens();

  // Every token issued so far, request and access tokens alike, as (key,
  // secret) in the order issued; a consumed request token stays listed
  // (tests look for secrets where the client must not write them).
  std::vector<std::pair<std::string, std::string>> issuedTokens() const;

  // False when this nonce was already used with the same consumer, token and timestamp.
  bool useNonce(const std::string& consumerKey, const std::string& tokenKey, const std::string& timestamp,
                const std::string& nonce);

  // A copy of a stored record fit for a client: "_" members dropped and
  // "{server}" in strings replaced by `server`.
  static nlohmann::json publicView(const nlohmann::json& record, const std::string& server);
  // The same made from a record no longer needed, without copying it.
  static nlohmann::json publicView(nlohmann::json&& record, const std::string& server);

 private:
  struct Data;
  mutable std::mutex mutex_;
  std::unique_ptr<Data> data_;
};

}  // namespace lumidor::sim
