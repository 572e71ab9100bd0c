/*
 * Loads seven JSON files into memory and answers questions about them under one mutex, handing out
 * copies so that nothing returned depends on the lock. Changes stay in memory and are not written
 * back to the files. Sign-in runs through issueRequestToken, authoriseRequestToken and
 * exchangeRequestToken, the last of which issues the access token and registers the device. The
 * mutex is not recursive, so a method that calls another locking method must do so without holding
 * it. Stored records carry "_" members, which publicView strips before a record goes to a client.
 */
#include "sim/Catalogue.h"

#include "sim/MiddlewareTime.h"

#include <nlohmann/json.hpp>

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

namespace lumidor::sim {

using nlohmann::json;

// Guarded as a whole by Catalogue::mutex_. Both token maps are keyed by the token's own key;
// issuedTokens and nonces only grow while the catalogue lives.
struct Catalogue::Data {
  json middleware;
  json regions;
  json households;
  json profiles;
  json avatars;
  json devices;
  json configuration;
  int requestTokenTtl = 300;
  std::map<std::string, RequestToken> requestTokens;
  std::map<std::string, AccessToken> accessTokens;
  std::vector<std::pair<std::string, std::string>> issuedTokens;
  std::set<std::tuple<std::string, std::string, std::string, std::string>> nonces;
};

namespace {

// Parse errors are wrapped so that their message names the file as well as the position the JSON
// library reports.
json readJsonFile(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

// Two hex digits per byte: 16 bytes give 32 characters. A failing generator throws, so no token is
// ever made from an unfilled buffer.
std::string randomHex(size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
    throw std::runtime_error("no random bytes");
  }
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : buffer) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Absent and non-integer members both read as 0, so 0 serves as "none" for households, regions and
// devices.
int intMember(const json& record, const char* name) {
  auto it = record.find(name);
  return it != record.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// The pointer leads into the stored array: use it under the lock and before anything is added to
// or erased from that array. With duplicate ids the first record wins.
const json* findById(const json& list, const char* idName, long long id) {
  for (const auto& entry : list) {
    auto it = entry.find(idName);
    if (it != entry.end() && it->is_number_integer() && it->get<long long>() == id) return &entry;
  }
  return nullptr;
}

// "{server}" in the strings of a value replaced by `server`; a string
// without it is left as it is, not copied.
void expand(json& value, const std::string& server) {
  if (value.is_string()) {
    static const std::string placeholder = "{server}";
    std::string& text = value.get_ref<std::string&>();
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
      text.replace(at, placeholder.size(), server);
      // Skips the inserted text, so a server name that itself held the placeholder could not make
      // the loop run forever. With "abc" for the server, "{server}/x" becomes "abc/x" and the
      // search goes on from 3.
      at += server.size();
    }
  } else if (value.is_structured()) {
    for (auto& child : value) expand(child, server);
  }
}

// What publicView does, in place: "_" members dropped, strings expanded.
void makePublic(json& value, const std::string& server) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end();) {
      if (!it.key().empty() && it.key()[0] == '_') {
        // erase answers the next member, so the iterator is advanced by hand only in the other
        // branch.
        it = value.erase(it);
      } else {
        makePublic(it.value(), server);
        ++it;
      }
    }
  } else if (value.is_array()) {
    for (auto& entry : value) makePublic(entry, server);
  } else {
    expand(value, server);
  }
}

}  // namespace

Catalogue::Catalogue(const std::string& dataDir) : data_(std::make_unique<Data>()) {
  data_->middleware = readJsonFile(dataDir, "middleware.json");
  data_->regions = readJsonFile(dataDir, "regions.json");
  data_->households = readJsonFile(dataDir, "households.json");
  data_->profiles = readJsonFile(dataDir, "profiles.json");
  data_->avatars = readJsonFile(dataDir, "avatars.json");
  data_->devices = readJsonFile(dataDir, "devices.json");
  data_->configuration = readJsonFile(dataDir, "configuration.json");
  data_->requestTokenTtl = data_->middleware.value("requestTokenTtl", 300);
  // A missing "consumers" fails the same test as one of the wrong type: operator[] on the
  // non-const object inserts a null, which is not an array.
  if (!data_->middleware.contains("platformVersion") || !data_->middleware["consumers"].is_array()) {
    throw std::runtime_error(dataDir + "/middleware.json lacks platformVersion or consumers");
  }
}

// Defined here, where Data is a complete type, because unique_ptr needs that to delete it.
Catalogue::~Catalogue() = default;

int Catalogue::platformVersion() const {
  std::lock_guard lock(mutex_);
  return data_->middleware["platformVersion"].get<int>();
}

std::string Catalogue::mediaType() const {
  return "application/vnd.kolvane+json;version=" + std::to_string(platformVersion());
}

std::optional<Consumer> Catalogue::consumer(const std::string& key) const {
  // consumers() takes the lock itself; locking here too would deadlock. The loop runs over a copy
  // of the list.
  for (auto& c : consumers()) {
    if (c.key == key) return c;
  }
  return std::nullopt;
}

std::vector<Consumer> Catalogue::consumers() const {
  std::lock_guard lock(mutex_);
  std::vector<Consumer> out;
  for (const auto& c : data_->middleware["consumers"]) {
    out.push_back({c.value("key", ""), c.value("secret", ""), c.value("consumerType", ""),
                   c.value("deviceModel", "")});
  }
  return out;
}

bool Catalogue::hasRegion(long long regionId) const {
  std::lock_guard lock(mutex_);
  return findById(data_->regions, "id", regionId) != nullptr;
}

json Catalogue::configuration() const {
  std::lock_guard lock(mutex_);
  return data_->configuration;
}

void Catalogue::setConfigurationValue(const std::string& key, const json& value) {
  std::lock_guard lock(mutex_);
  data_->configuration[key] = value;
}

std::optional<json> Catalogue::profile(long long profileId) const {
  std::lock_guard lock(mutex_);
  if (const json* p = findById(data_->profiles, "idProfile", profileId)) return *p;
  return std::nullopt;
}

std::vector<json> Catalogue::householdProfiles(int householdId) const {
  std::lock_guard lock(mutex_);
  std::vector<json> out;
  for (const auto& p : data_->profiles) {
    // Records without "_household" read as household 0, so asking for 0 would answer those.
    if (intMember(p, "_household") == householdId) out.push_back(p);
  }
  return out;
}

// Answers 0 both for an unknown profile and for one without a household.
int Catalogue::householdOfProfile(long long profileId) const {
  std::lock_guard lock(mutex_);
  const json* p = findById(data_->profiles, "idProfile", profileId);
  return p ? intMember(*p, "_household") : 0;
}

json Catalogue::avatars() const {
  std::lock_guard lock(mutex_);
  return data_->avatars;
}

std::optional<json> Catalogue::avatar(long long avatarId) const {
  std::lock_guard lock(mutex_);
  if (const json* a = findById(data_->avatars, "avatarId", avatarId)) return *a;
  return std::nullopt;
}

std::optional<json> Catalogue::updateProfile(long long profileId, const std::function<void(json&)>& change) {
  std::lock_guard lock(mutex_);
  // The cast is sound because the profiles array is not const; only findById's signature is.
  json* p = const_cast<json*>(findById(data_->profiles, "idProfile", profileId));
  if (!p) return std::nullopt;
  // Runs with the lock held: a callback that called back into this catalogue would deadlock.
  change(*p);
  return *p;
}

json Catalogue::addProfile(json profile) {
  std::lock_guard lock(mutex_);
  long long nextId = 1;
  std::set<std::string> pins;
  for (const auto& p : data_->profiles) {
    // One above the highest id in use: 3 and 7 give 8, an empty list gives 1. Removing the highest
    // profile frees its number for the next one.
    nextId = std::max(nextId, p.value("idProfile", 0LL) + 1);
    pins.insert(p.value("authPin", ""));
  }
  std::string pin;
  do {
    // Four random bytes modulo 900000, plus 100000, always make six digits: 900000 itself wraps to
    // 0 and gives 100000, and the highest result is 999999. The draw is repeated while another
    // profile has the PIN.
    pin = std::to_string(100000 + std::stoul(randomHex(4), nullptr, 16) % 900000);
  } while (pins.count(pin));
  const std::string hex = randomHex(16);
  profile["idProfile"] = nextId;
  // Cuts the 32 hex digits into groups of 8, 4, 4, 4 and 12, the usual UUID layout.
  profile["id"] = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
                  hex.substr(20, 12);
  profile["authPin"] = pin;
  data_->profiles.push_back(profile);
  return profile;
}

bool Catalogue::removeProfile(long long profileId) {
  std::lock_guard lock(mutex_);
  auto& list = data_->profiles;
  for (auto it = list.begin(); it != list.end(); ++it) {
    auto id = it->find("idProfile");
    if (id == it->end() || !id->is_number_integer() || id->get<long long>() != profileId) continue;
    // The iterator is invalid after this, so the method returns from inside the loop.
    list.erase(it);
    for (auto& entry : data_->accessTokens) {
      // Marked and not erased, so accessToken() still finds them. It also matters because
      // addProfile may give the same id to a later profile.
      if (entry.second.profileId == profileId) entry.second.expired = true;
    }
    return true;
  }
  return false;
}

std::vector<json> Catalogue::householdDevices(int householdId) const {
  std::lock_guard lock(mutex_);
  std::vector<json> out;
  for (const auto& d : data_->devices) {
    if (intMember(d, "_household") == householdId) out.push_back(d);
  }
  return out;
}

std::optional<json> Catalogue::device(long long deviceId) const {
  std::lock_guard lock(mutex_);
  if (const json* d = findById(data_->devices, "deviceId", deviceId)) return *d;
  return std::nullopt;
}

std::optional<json> Catalogue::updateDevice(long long deviceId, const std::function<void(json&)>& change) {
  std::lock_guard lock(mutex_);
  json* d = const_cast<json*>(findById(data_->devices, "deviceId", deviceId));
  if (!d) return std::nullopt;
  // Called under the lock, with the same rule as in updateProfile: no calls into the catalogue
  // from here.
  change(*d);
  return *d;
}

bool Catalogue::removeDevice(long long deviceId) {
  std::lock_guard lock(mutex_);
  auto& list = data_->devices;
  for (auto it = list.begin(); it != list.end(); ++it) {
    auto id = it->find("deviceId");
    if (id != it->end() && id->is_number_integer() && id->get<long long>() == deviceId) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

int Catalogue::requestTokenTtl() const {
  std::lock_guard lock(mutex_);
  return data_->requestTokenTtl;
}

// Affects tokens issued from now on; those already out keep the expiresAt computed when they were
// made.
void Catalogue::setRequestTokenTtl(int seconds) {
  std::lock_guard lock(mutex_);
  data_->requestTokenTtl = seconds;
}

RequestToken Catalogue::issueRequestToken(const std::string& consumerKey, const std::string& deviceUid) {
  std::lock_guard lock(mutex_);
  RequestToken token;
  token.key = randomHex(16);
  token.secret = randomHex(16);
  token.consumerKey = consumerKey;
  token.deviceUid = deviceUid;
  // The steady clock keeps the lifetime right when the system's wall clock is changed.
  token.expiresAt = std::chrono::steady_clock::now() + std::chrono::seconds(data_->requestTokenTtl);
  data_->requestTokens[token.key] = token;
  data_->issuedTokens.emplace_back(token.key, token.secret);
  return token;
}

std::optional<RequestToken> Catalogue::requestToken(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = data_->requestTokens.find(key);
  // A token past its time is answered as unknown, though it stays in the map until it is cleared.
  if (it == data_->requestTokens.end() || std::chrono::steady_clock::now() > it->second.expiresAt) {
    return std::nullopt;
  }
  return it->second;
}

void Catalogue::expireRequestTokens() {
  std::lock_guard lock(mutex_);
  data_->requestTokens.clear();
}

// Tests run in a fixed order, and the first that fails decides the answer: live token, PIN, device
// of another household, device limit. Success only marks the request token with the profile; the
// device is registered later, by exchangeRequestToken.
PinCheck Catalogue::authoriseRequestToken(const std::string& key, const std::string& pin) {
  std::lock_guard lock(mutex_);
  auto it = data_->requestTokens.find(key);
  if (it == data_->requestTokens.end() || std::chrono::steady_clock::now() > it->second.expiresAt) {
    return PinCheck::UnknownToken;
  }
  const json* found = nullptr;
  for (const auto& p : data_->profiles) {
    // The empty PIN is refused first, since profiles without "authPin" read as "" and would match
    // it. If stored profiles share a PIN, the last one is taken.
    if (!pin.empty() && p.value("authPin", "") == pin) found = &p;
  }
  if (!found) return PinCheck::WrongPin;
  const int household = intMember(*found, "_household");
  const std::string uid = lower(it->second.deviceUid);
  int devicesOfHousehold = 0;
  bool known = false;
  for (const auto& d : data_->devices) {
    const bool ours = intMember(d, "_household") == household;
    if (lower(d.value("deviceUid", "")) == uid) {
      if (!ours) return PinCheck::DeviceOfOtherHousehold;
      known = true;
    }
    if (ours) ++devicesOfHousehold;
  }
  // A device the household already has signs in again even at the limit. With maxDevices 5 and
  // five devices, a known one passes and a sixth is refused; a household without a record has
  // limit 0 and takes no new device.
  if (!known) {
    const json* h = findById(data_->households, "id", household);
    const int limit = h ? h->value("maxDevices", 0) : 0;
    if (devicesOfHousehold >= limit) return PinCheck::DeviceLimitReached;
  }
  it->second.authorisedProfileId = (*found)["idProfile"].get<int>();
  return PinCheck::Authorised;
}

std::optional<AccessToken> Catalogue::exchangeRequestToken(const std::string& key) {
  RequestToken request;
  {
    // Finding, copying and erasing happen under one lock, so two exchanges of the same key cannot
    // both succeed. The block then releases the lock, because issueAccessToken and consumer() take
    // it themselves.
    std::lock_guard lock(mutex_);
    auto it = data_->requestTokens.find(key);
    if (it == data_->requestTokens.end() || it->second.authorisedProfileId == 0 ||
        std::chrono::steady_clock::now() > it->second.expiresAt) {
      return std::nullopt;
    }
    request = it->second;
    data_->requestTokens.erase(it);
  }
  AccessToken token = issueAccessToken(request.authorisedProfileId, request.consumerKey, request.deviceUid);

  const auto consumerRecord = consumer(request.consumerKey);
  std::lock_guard lock(mutex_);
  const std::string uid = lower(request.deviceUid);
  int nextId = 1;
  for (const auto& d : data_->devices) {
    // A device already registered, compared without regard to case, keeps its record unchanged.
    // The same pass works out the next free deviceId for a new one.
    if (lower(d.value("deviceUid", "")) == uid) return token;
    nextId = std::max(nextId, intMember(d, "deviceId") + 1);
  }
  // Looked up afresh because the lock was released in between: a profile removed meanwhile leaves
  // the device's userName empty.
  const json* p = findById(data_->profiles, "idProfile", token.profileId);
  const auto now = std::chrono::milliseconds(middlewareNowMs());
  const std::string model = consumerRecord ? consumerRecord->deviceModel : std::string("Mobile device");
  data_->devices.push_back({{"_household", token.householdId},
                            {"deviceId", nextId},
                            {"userId", token.profileId},
                            {"userName", p ? p->value("name", "") : std::string()},
                            {"deviceDescription", model},
                            {"consumerType", consumerRecord ? consumerRecord->consumerType : std::string()},
                            {"deviceModel", model},
                            {"registrationTimestamp", static_cast<long long>(now.count())},
                            {"firstScreen", false},
                            {"deviceUid", uid}});
  return token;
}

AccessToken Catalogue::issueAccessToken(long long profileId, const std::string& consumerKey,
                                        const std::string& deviceUid) {
  std::lock_guard lock(mutex_);
  const json* p = findById(data_->profiles, "idProfile", profileId);
  // The one failure reported by exception here; callers must pass a profile that exists.
  if (!p) throw std::invalid_argument("no profile " + std::to_string(profileId));
  AccessToken token;
  token.key = randomHex(16);
  token.secret = randomHex(20);
  // Without a consumer key the token belongs to the first consumer in middleware.json.
  token.consumerKey =
      consumerKey.empty() ? data_->middleware["consumers"][0].value("key", "") : consumerKey;
  token.deviceUid = deviceUid;
  token.profileId = static_cast<int>(profileId);
  // Region and household are copied at issue, so a later change to the profile does not reach
  // tokens already out.
  token.regionId = intMember(*p, "idRegion");
  token.householdId = intMember(*p, "_household");
  data_->accessTokens[token.key] = token;
  data_->issuedTokens.emplace_back(token.key, token.secret);
  return token;
}

std::vector<std::pair<std::string, std::string>> Catalogue::issuedTokens() const {
  std::lock_guard lock(mutex_);
  return data_->issuedTokens;
}

// Answers a copy: an expiry that happens later shows only in a fresh lookup.
std::optional<AccessToken> Catalogue::accessToken(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = data_->accessTokens.find(key);
  if (it == data_->accessTokens.end()) return std::nullopt;
  return it->second;
}

void Catalogue::expireAccessToken(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = data_->accessTokens.find(key);
  if (it != data_->accessTokens.end()) it->second.expired = true;
}

void Catalogue::expireAllAccessTokens() {
  std::lock_guard lock(mutex_);
  for (auto& entry : data_->accessTokens) entry.second.expired = true;
}

bool Catalogue::useNonce(const std::string& consumerKey, const std::string& tokenKey,
                         const std::string& timestamp, const std::string& nonce) {
  std::lock_guard lock(mutex_);
  // emplace tests and records in one step, so of two simultaneous uses of a nonce one gets false.
  return data_->nonces.emplace(consumerKey, tokenKey, timestamp, nonce).second;
}

json Catalogue::publicView(const json& record, const std::string& server) {
  json out;
  if (record.is_object()) {
    // Set explicitly so that an object left with no members stays {} and does not become null.
    out = json::object();
    for (auto it = record.begin(); it != record.end(); ++it) {
      if (!it.key().empty() && it.key()[0] == '_') continue;
      out[it.key()] = publicView(it.value(), server);
    }
    return out;
  }
  if (record.is_array()) {
    out = json::array();
    for (const auto& entry : record) out.push_back(publicView(entry, server));
    return out;
  }
  out = record;
  expand(out, server);
  return out;
}

json Catalogue::publicView(json&& record, const std::string& server) {
  json out = std::move(record);
  // Works on the moved value in place; the caller's record must not be relied on afterwards.
  makePublic(out, server);
  return out;
}

}  // namespace lumidor::sim
