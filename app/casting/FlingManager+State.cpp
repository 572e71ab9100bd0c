// The casting state file and the reconnection to the last known receiver.
#include <nlohmann/json.hpp>

#include "casting/FlingLog.h"
#include "casting/FlingManager.h"
#include "casting/KLGoogleCast.h"
#include "casting/KLGoogleCastDevice.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/foundation/JSON.h"


namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::Error;
using platform::base::ErrorPtr;
using platform::base::FileUtil;

// The one place that forms the file's path, so writing, reading and removing meet at the same
// file.
std::string FlingManager::storePath() const {
  std::string path = platform::base::Paths::documents() + "/FlingManager.plist";
  FLING_LOG("Store path: " + path, "storePath()");
  return path;
}

// Writes the connected device, and the content and session if known, as one new dictionary. Keys
// left out are therefore gone from the file and do not survive from an earlier state. Without a
// connected device nothing is written and an existing file stays. A write that fails is reported
// by the bool alone, with a null error.
FlingManager::Outcome FlingManager::persistCurrentState() {
  if (!connectedDevice) return {false, Error::make("Kol.Cast", 1, "No connected device. No State to store.")};
  Dictionary state;
  state.set(kKeyDeviceIp, Any(connectedDevice->ipAddress()));
  state.set(kKeyDeviceType, Any(static_cast<std::int64_t>(connectedDevice->type())));
  state.set(kKeyDeviceName, Any(connectedDevice->name()));
  if (castingContent) {
    state.set(kKeyContentType, Any(castingContent->contentType));
    state.set(kKeyContentId, Any(castingContent->contentId));
  }
  // An empty id, which applyConnectionData sets when the receiver names no session, is not stored;
  // persistentData then finds no string to compare.
  if (auto session = connectedDevice->mediaSessionId(); session && !session->empty()) state.set(kKeySessionId, Any(*session));
  std::string path = storePath();
  FileUtil::createDirectories(platform::base::Paths::documents());
  // Private (0600) and atomic: a crash leaves the old file or the new one whole.
  bool written = FileUtil::writeFileAtomically(path, platform::foundation::propertylist::toJson(Any(state)).dump());
  FLING_LOG("State stored! Data: " + Any(state).stringValue(), "persistCurrentState()");
  return {written, nullptr};
}

// Gives nullopt when the file is absent, cannot be read, is not valid JSON or holds something
// other than a dictionary, so callers have one case to handle.
std::optional<Dictionary> FlingManager::lastState() const {
  std::string path = storePath();
  auto text = FileUtil::fileExists(path) ? FileUtil::readFile(path) : std::nullopt;
  if (!text) {
    FLING_LOG("No file exists for state. Returning nil.", "lastState()");
    return std::nullopt;
  }
  // A file that does not read as a dictionary is no state, and said so.
  auto json = nlohmann::ordered_json::parse(*text, nullptr, false);
  if (!json.is_discarded()) {
    Any value = platform::foundation::propertylist::fromJson(json);
    // The pointer leads into the local value, so the dictionary is returned as a copy.
    if (const Dictionary* dictionary = value.getDictionary()) return *dictionary;
  }
  FLING_LOG("State file is damaged: it does not read as a dictionary. Returning nil.", "lastState()");
  return std::nullopt;
}

// Called once media has loaded on a receiver. An absent file is an ordinary case and is merely
// logged.
void FlingManager::removeStoredState() {
  std::string path = storePath();
  if (!FileUtil::fileExists(path)) {
    FLING_LOG("Tried to remove state but file doesn't exist. Just saying 🙂", "removeStoredState()");
    return;
  }
  ErrorPtr error;
  if (FileUtil::removeItem(path, &error)) FLING_LOG("File Manager state removed!", "removeStoredState()");
  else
    FLING_LOG("Failed to remove file at path " + path + ". Error:" + (error ? error->localizedDescription() : std::string()),
              "removeStoredState()");
}

// Tells whether the stored state belongs to the given media session. Missing data, a stored id
// that is not a string and a missing current id all count as no match.
bool FlingManager::persistentData(const std::optional<Dictionary>& data, const std::optional<std::string>& mediaSessionId) const {
  if (!data) {
    FLING_LOG("No persistent data available", "persistentData(_:matches:)");
    return false;
  }
  const Any& stored = (*data)[kKeySessionId];
  if (!stored.isString()) {
    FLING_LOG("No mediaSessionId found in persistent data", "persistentData(_:matches:)");
    return false;
  }
  return mediaSessionId && *stored.getString() == *mediaSessionId;
}

// Reconnects in two steps: connect to the stored address, then join the application running there.
// Once joined, it takes the session id and volume from the answer and the content from the state
// file, and then calls back.
void FlingManager::connectWithLastKnownDevice(ConnectCallback callback) {
  auto state = lastState();
  const Any* ip = state ? state->find(kKeyDeviceIp) : nullptr;
  const Any* type = state ? state->find(kKeyDeviceType) : nullptr;
  const Any* name = state ? state->find(kKeyDeviceName) : nullptr;
  // Address, type and name must all be present with the right kind of value before they are
  // dereferenced below. The type is merely logged; the device made is a KLGoogleCastDevice in any
  // case.
  if (!ip || !ip->isString() || !type || !type->isInt() || !name || !name->isString()) {
    if (callback) callback(false, std::nullopt, Error::make("Kol.cast", 1, "Last data is not good for reconnecting with cast device."));
    return;
  }
  FLING_LOG("Last known Device: name: " + *name->getString() + ", type: " + std::to_string(*type->getInt()),
            "connectWithLastKnownDevice(_:)");
  auto cast = session();
  if (!cast) return;
  // Made current before connecting, so that listeners and seeks registered from here on go to this
  // session.
  currentCastProvider = cast;
  auto device = std::make_shared<KLGoogleCastDevice>(*ip->getString(), *name->getString());
  std::weak_ptr<FlingManager> weak = weak_from_this();
  cast->connect(device, [weak, device, callback](bool success, const Data& data, const ErrorPtr& error) {
    auto self = weak.lock();
    if (!success) {
      FLING_LOG("Failed to connect with device " + device->name(), "connectWithLastKnownDevice(_:)");
      if (callback) callback(false, data, error);
      return;
    }
    // The manager may have been freed or torn down while the connection was being made; tearDown
    // resets googleCast, so there is nothing left to join.
    if (!self || !self->googleCast) return;
    FLING_LOG("Will set connected Device to: " + device->description(), "connectWithLastKnownDevice(_:)");
    self->connectedDevice = device;
    std::weak_ptr<FlingManager> again = self;
    // Held by shared_ptr so that copies of the callback share one flag; a plain captured bool
    // would be separate in each copy.
    auto fired = std::make_shared<bool>(false);
    auto cast = self->googleCast;
    cast->joinApplication([againHeld = again, deviceHeld = device, callbackHeld = callback, firedHeld = fired,
                           castHeld = cast](bool joined, const Data& joinData, const ErrorPtr& joinError) {
      // This step is the connection callback it clears below: what it uses
      // is copied out first, as clearing destroys its captures.
      auto again = againHeld;
      auto device = deviceHeld;
      auto callback = callbackHeld;
      auto fired = firedHeld;
      auto cast = castHeld;
      if (*fired) return;  // one outcome per join
      *fired = true;
      // The cast stores this callback and the callback holds the cast. Clearing it breaks that
      // ring and also keeps later connections from reaching this join.
      cast->deviceConnectionCallback = nullptr;
      if (auto manager = again.lock(); manager && joined) {
        applyConnectionData(device, joinData);
        if (auto stored = manager->lastState()) {
          const Any& id = (*stored)[kKeyContentId];
          const Any& kind = (*stored)[kKeyContentType];
          // Content is restored only when both numbers were stored; otherwise castingContent stays
          // as it was.
          if (id.isInt() && kind.isInt()) manager->castingContent = std::make_shared<CastingContent>(*kind.getInt(), *id.getInt());
        }
      }
      if (callback) callback(joined, joinData, joinError);
    });
  });
}

}  // namespace lumidor
