/*
 * Manages casting from finding devices to tearing the session down. A device is connected or flung
 * to first; that chooses currentCastProvider, on which seeking and the listeners then work, so a
 * listener registered with no provider set is not kept. KLGoogleCastDevice targets go through the
 * launch and load steps of the cast session, UserDevice targets through a middleware request made
 * on a worker. connectedDevice and castingContent are shared by these paths and are what the state
 * file is written from. After tearDown no new cast session is made.
 */
#include "casting/FlingManager.h"

#include "casting/FlingLog.h"
#include "model/KLFlingData.h"
#include "casting/KLGoogleCast.h"
#include "casting/KLGoogleCastDevice.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/signin/UserDevice.h"
#include "platform/base/Console.h"
#include "platform/cast/MediaControlChannel.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"


namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::Error;
using platform::base::ErrorPtr;
namespace dispatch = platform::dispatch;

namespace {
const char* managerBoolText(bool b) { return b ? "true" : "false"; }
ErrorPtr noProvider() { return Error::make("Kol.Cast", 1, "No Cast provider set."); }
}  // namespace

// The weak reference needs an existing shared_ptr, so the observer is added here and not in the
// constructor. The manager's address serves as the observer key, by which the destructor removes
// it.
std::shared_ptr<FlingManager> FlingManager::make(std::int64_t flingOption) {
  auto manager = std::shared_ptr<FlingManager>(new FlingManager(flingOption));
  std::weak_ptr<FlingManager> weak = manager;
  platform::foundation::NotificationCenter::defaultCenter().addObserver(
      manager.get(), platform::foundation::UIApplicationDidEnterBackgroundNotification, nullptr,
      [weak](const platform::foundation::Notification&) {
        // Delivered on the posting thread; the manager lives on the main one.
        dispatch::main()->async([weak] {
          // The manager may be freed between the posting and this block, in which case nothing is
          // saved.
          if (auto self = weak.lock()) self->appDidEnterBackground();
        });
      });
  return manager;
}

FlingManager::FlingManager(std::int64_t flingOption)
    : flingOption(featureFlingFromRawValue(flingOption).value_or(FeatureFling::disabled)) {}

FlingManager::~FlingManager() {
  FLING_LOG("FlingManager ♻️.", "deinit");
  platform::foundation::NotificationCenter::defaultCenter().removeObserver(this);
}

// Makes the cast session at the first need and returns the same one afterwards. After tearDown it
// returns null, so a late call cannot start a new session; callers test for that.
std::shared_ptr<KLGoogleCast> FlingManager::session() {
  if (tornDown_) return nullptr;
  if (!googleCast) googleCast = KLGoogleCast::make();
  return googleCast;
}

std::optional<std::string> FlingManager::connectedDeviceName() const {
  if (!connectedDevice) return std::nullopt;
  return connectedDevice->name();
}

// Lists the devices that the fling option allows. Disabled answers nullopt at once, which sets it
// apart from an empty list, meaning that the search found nothing. With both, the two searches run
// one after the other.
void FlingManager::devices(DevicesCompletion completion) {
  // Keeps the two device classes that flingContent can handle, dropping others and null pointers.
  auto keep = [](const std::vector<std::shared_ptr<FlingDeviceProtocol>>& in) {
    std::vector<std::shared_ptr<FlingDeviceProtocol>> out;
    for (const auto& d : in)
      if (std::dynamic_pointer_cast<UserDevice>(d) || std::dynamic_pointer_cast<KLGoogleCastDevice>(d)) out.push_back(d);
    return out;
  };
  switch (flingOption) {
    case FeatureFling::disabled:
      completion(std::nullopt);
      return;
    case FeatureFling::stbOnly:
      addKolCastDevices([completion, keep](std::vector<std::shared_ptr<FlingDeviceProtocol>> stbs) { completion(keep(stbs)); });
      return;
    case FeatureFling::castOnly:
      scanCastDevices([completion, keep](std::vector<std::shared_ptr<FlingDeviceProtocol>> casts) { completion(keep(casts)); });
      return;
    case FeatureFling::both: {
      std::weak_ptr<FlingManager> weak = weak_from_this();
      addKolCastDevices([weak, completion, keep](std::vector<std::shared_ptr<FlingDeviceProtocol>> stbs) {
        auto self = weak.lock();
        // Without the manager there is no session to scan with, yet the caller still gets the stb
        // devices already found.
        if (!self) return completion(keep(stbs));
        self->scanCastDevices([completion, keep, stbs](std::vector<std::shared_ptr<FlingDeviceProtocol>> casts) {
          // The stb devices come first in the joined list, followed by the cast devices.
          auto all = stbs;
          all.insert(all.end(), casts.begin(), casts.end());
          completion(keep(all));
        });
      });
      return;
    }
  }
}

void FlingManager::addKolCastDevices(std::function<void(std::vector<std::shared_ptr<FlingDeviceProtocol>>)> completion) {
  // The device list waits for the middleware: on a worker, answered on the main queue.
  dispatch::global()->async([completion] {
    ErrorPtr error;
    auto list = KLDeviceManager::sharedInstance().getDeviceList(&error);
    std::vector<std::shared_ptr<FlingDeviceProtocol>> stbs;
    // A failed request is logged and leaves the list empty, so the completion is still called and
    // the cast scan that follows in the combined search still takes place.
    if (error) {
      FLING_LOG("Failed to get device manger's devices. Error: " + error->localizedDescription(), "addKolCastDevices(_:)");
    } else {
      for (const auto& device : list)
        if (device && (device->type() == DeviceType::androidStb || device->type() == DeviceType::stb)) stbs.push_back(device);
    }
    dispatch::main()->async([completion, stbs] { completion(stbs); });
  });
}

void FlingManager::scanCastDevices(std::function<void(std::vector<std::shared_ptr<FlingDeviceProtocol>>)> completion) {
  auto cast = session();
  // After tearDown the answer is an empty list, given before this method returns.
  if (!cast) return completion({});
  cast->startScanning(std::move(completion));
}

// Copies the session id and volume of a connection answer to the device. A missing or unsuitable
// value overwrites the old one with an empty id or a volume of 0, so nothing is carried over from
// an earlier session. Without a device or data nothing changes.
void FlingManager::applyConnectionData(const std::shared_ptr<FlingDeviceProtocol>& device, const Data& data) {
  if (!device || !data) return;
  const Any& session = (*data)["sessionID"];
  device->setMediaSessionId(session.isString() ? *session.getString() : std::string());
  const Any& volume = (*data)["deviceVolume"];
  // A bool is turned away explicitly, so that true is not taken for a volume of 1.
  device->setVolumeLevel(volume.isNumber() && !volume.isBool() ? Any(volume.doubleValue()) : Any(0.0));
}

// Connects through the provider already chosen, or through the cast session if none is. The
// provider may answer after the manager is gone; the caller's callback is then still called, but
// no state is kept.
void FlingManager::connectWithDevice(const std::shared_ptr<FlingDeviceProtocol>& device, ConnectCallback callback) {
  FLING_LOG("Connecting with device: " + (device ? device->name() : std::string()), "connectWithDevice(_:callback:)");
  if (!currentCastProvider) currentCastProvider = session();
  if (!currentCastProvider) return;  // torn down: nothing happens
  std::weak_ptr<FlingManager> weak = weak_from_this();
  currentCastProvider->connect(device, [weak, device, callback](bool success, const Data& data, const ErrorPtr& error) {
    FLING_LOG(std::string("Connecting was successful?: ") + managerBoolText(success), "connectWithDevice(_:callback:)");
    if (auto self = weak.lock(); self && success) {
      // Stored and filled in before the callback below runs, so the caller already finds the
      // device connected.
      self->connectedDevice = device;
      applyConnectionData(device, data);
    }
    if (callback) callback(success, data, error);
  });
}

// Returns an error when there is no provider or no connected device. Otherwise the provider's own
// outcome is returned.
FlingManager::Outcome FlingManager::disconnectDevice() {
  FLING_LOG("Disconnect Device ", "disconnectDevice()");
  if (!currentCastProvider) return {false, noProvider()};
  if (!connectedDevice) {
    FLING_LOG("No connected device to disconnect", "disconnectDevice()");
    return {false, Error::make("Kol.Cast", 1, "No connected device present.")};
  }
  auto outcome = currentCastProvider->disconnect();
  // Forgotten whatever the outcome, so a second call reports that no device is connected. The
  // provider stays and serves the next connection.
  connectedDevice.reset();
  FLING_LOG(std::string("Disconnection Status: (") + managerBoolText(outcome.first) + ", " +
                (outcome.second ? outcome.second->localizedDescription() : std::string("nil")) + ") ",
            "disconnectDevice()");
  return outcome;
}

// Unlike disconnectDevice, this leaves connectedDevice set, so the state can still be saved
// afterwards.
FlingManager::Outcome FlingManager::leaveDevice() {
  FLING_LOG("Leave device", "leaveDevice()");
  if (!currentCastProvider) return {false, noProvider()};
  return currentCastProvider->leave();
}

// The device's dynamic type chooses the path. A null or unknown device matches neither cast and is
// logged.
void FlingManager::flingContent(const std::shared_ptr<KLFlingData>& data, const std::shared_ptr<FlingDeviceProtocol>& device,
                                Completion callback) {
  if (std::dynamic_pointer_cast<KLGoogleCastDevice>(device)) {
    if (!session()) return;
    // Later seeks and listeners must reach the session that is about to play, whichever provider
    // was current before.
    currentCastProvider = googleCast;
    flingToChromeCast(data, device, std::move(callback));
  } else if (auto stb = std::dynamic_pointer_cast<UserDevice>(device)) {
    flingToStb(data, stb, std::move(callback));
  } else {
    FLING_LOG("Unknown Device : " + (device ? device->name() : std::string("nil")), "flingContent(_:toDevice:callback:)");
  }
}

// Plays content in three stages: launch the receiver application, load the media, then wait for
// the receiver's answer. A failure at any of these stages is reported through
// startPlayingCallback.
void FlingManager::flingToChromeCast(const std::shared_ptr<KLFlingData>& data, const std::shared_ptr<FlingDeviceProtocol>&,
                                     Completion callback) {
  if (!currentCastProvider || !googleCast || !data) {
    if (callback) callback(false, noProvider());
    return;
  }
  // Content named by its uid alone casts too; content named by nothing cannot.
  auto contentId = data->contentIdValue();
  if (!contentId && !data->contentUid) {
    if (callback) callback(false, noProvider());
    return;
  }
  // Kept in the manager because the launch step and the later load answer both report through it.
  // The next fling replaces it, and tearDown empties it, so answers arriving after that are
  // dropped.
  startPlayingCallback = std::move(callback);
  // Content known by its uid alone has no number for CastingContent, so the field is emptied and
  // does not go on describing the previous content.
  castingContent = contentId ? std::make_shared<CastingContent>(static_cast<std::int64_t>(data->contentType), *contentId)
                             : nullptr;
  if (connectedDevice) connectedDevice->setFlingData(data);

  // A strong reference on purpose: the manager stays alive until the launch has answered. The
  // callback lets go of it when it is cleared below.
  auto self = shared_from_this();
  auto cast = googleCast;
  auto fired = std::make_shared<bool>(false);
  cast->launchApplication([selfHeld = self, castHeld = cast, dataHeld = data, firedHeld = fired](
                              bool success, const Data&, const ErrorPtr& error) {
    // This step is the connection callback it clears below: what it uses is
    // copied out first, as clearing destroys its captures.
    auto self = selfHeld;
    auto cast = castHeld;
    auto data = dataHeld;
    auto fired = firedHeld;
    // The step runs once: a later application connection (a join, a
    // resumed session) must not load this payload again.
    if (*fired) return;
    *fired = true;
    // Ends the ring of manager, cast and callback, and frees the slot for a later connection step.
    cast->deviceConnectionCallback = nullptr;
    auto report = [self](bool ok, const ErrorPtr& e) {
      if (self->startPlayingCallback) self->startPlayingCallback(ok, e);
    };
    if (!success) {
      FLING_LOG("Failed to launch application. Error: " + (error ? error->localizedDescription() : std::string("unknown")),
                "flingToChromeCast(_:device:callback:)");
      report(false, error);
      return;
    }
    FLING_LOG("Let's play content.", "flingToChromeCast(_:device:callback:)");
    if (!cast->mediaControlChannel) {
      report(false, Error::make("KOL", 0, "Media control channel not initialized at this stage."));
      return;
    }
    // Set before the media is loaded, so that an early answer finds it. It holds the manager
    // strongly while the manager holds the cast; tearDown undoes this by letting go of the cast.
    cast->mediaLoadedCallback = [self](bool loaded, const Data&, const ErrorPtr& loadError) {
      if (loaded) {
        if (self->startPlayingCallback) self->startPlayingCallback(true, nullptr);
        // Once the new media plays, the state saved for an earlier cast no longer applies.
        self->removeStoredState();
      } else if (self->startPlayingCallback) {
        self->startPlayingCallback(false, loadError);
      }
    };
    auto metadata = cast->mediaMetadata(*data);
    auto information = cast->mediaInformation(*data, metadata);
    // A position below 1 is left out and the media loads without one: 0 passes no position, 90
    // passes 90.0.
    long request = data->seekPosition < 1
                       ? cast->mediaControlChannel->loadMedia(*information, true)
                       : cast->mediaControlChannel->loadMedia(*information, true, static_cast<double>(data->seekPosition));
    // A request number of 0 means that nothing was sent and mediaLoadedCallback would not be
    // called, so the failure is reported here.
    if (request == 0) report(false, Error::make("Kol.Cast", 1, "Failed to load media."));
  });
}

// Translates content into the command and arguments for an stb. The numeric id is preferred, the
// uid is the fallback, and with neither there is no command. Content type 4 with id 123 gives
// "recording-playout" with "123" followed by the seek position as text.
std::optional<FlingManager::StbCommand> FlingManager::stbCommand(const KLFlingData& data) {
  std::string identifier;
  if (auto id = data.contentIdValue()) identifier = std::to_string(*id);
  else if (data.contentUid) identifier = *data.contentUid;
  else return std::nullopt;
  StbCommand command;
  switch (data.contentType) {
    case 1:
    case 3: command.command = "live-channel-change"; break;
    case 4: command.command = "recording-playout"; break;
    case 5:
    case 6: command.command = "vod-movie-playout"; break;
    default: break;
  }
  command.arguments = {identifier, std::to_string(data.seekPosition)};
  return command;
}

void FlingManager::flingToStb(const std::shared_ptr<KLFlingData>& data, const std::shared_ptr<UserDevice>& device,
                              Completion callback) {
  // Null data and content without an identifier end in the same error, before any request is made.
  auto command = data ? stbCommand(*data) : std::nullopt;
  if (!command) {
    if (callback) callback(false, Error::make("kol", -1, "No content id/uid information available."));
    return;
  }
  // Read here so that the worker gets its own string and does not touch the device object from
  // another thread.
  std::string uid = device ? device->deviceUid() : std::string();
  // The middleware's answer is waited for on a worker; the block runs on the main queue.
  dispatch::global()->async([command = *command, uid, callback] {
    bool ok = KLRestAPIManager::sharedInstance().requestFlingContentWithCommand(command.command, command.arguments, uid);
    dispatch::main()->async([ok, callback] {
      if (!callback) return;
      if (ok) callback(true, nullptr);
      else callback(false, Error::make("Kol.Cast", 1, "Could not fling to STB"));
    });
  });
}

// Does nothing before a provider is chosen. The provider's error is not passed on.
void FlingManager::seekTo(double position) {
  if (currentCastProvider) currentCastProvider->seek(position);
}

// Listens for content changes on the current provider. New content is taken over and written to
// the state file before the listener hears of it, provided a device is connected.
void FlingManager::contentDidChange(std::function<void(std::shared_ptr<CastingContent>)> listener) {
  if (!currentCastProvider) return;
  std::weak_ptr<FlingManager> weak = weak_from_this();
  currentCastProvider->registerContentChangedCallback([weak, listener](std::shared_ptr<CastingContent> content) {
    platform::base::Console::print("Content did change " + (content ? content->description() : std::string("nil")));
    auto self = weak.lock();
    if (self && self->connectedDevice) {
      // The comparison affects the log alone; the content is taken over either way.
      if (self->persistentData(self->lastState(), self->connectedDevice->mediaSessionId()))
        FLING_LOG("Can play content", "contentDidChange(_:)");
      // Null content leaves castingContent and the file as they were, though the listener is still
      // told.
      if (content) {
        self->castingContent = content;
        self->persistCurrentState();
      }
    }
    if (listener) listener(content);
  });
}

// Passes status changes on to the listener. On a disconnection the device is forgotten first, so a
// listener that asks for connectedDeviceName already gets nullopt.
void FlingManager::deviceStatusDidChange(ContentCastProvider::StatusCallback listener) {
  if (!currentCastProvider) return;
  std::weak_ptr<FlingManager> weak = weak_from_this();
  currentCastProvider->registerDeviceStatusChangeCallback([weak, listener](CastDeviceStatus status, const ErrorPtr& error) {
    FLING_LOG(std::string("Device status:") + castDeviceStatusName(status) + " ====", "deviceStatusDidChange(_:)");
    if (status == CastDeviceStatus::connected) FLING_LOG("Device connected.", "deviceStatusDidChange(_:)");
    if (status == CastDeviceStatus::disconnected) {
      FLING_LOG("Device disconnected.", "deviceStatusDidChange(_:)");
      // The cast ended (an error, a receiver that did not come back): no
      // device is connected any more, whatever the screens ask next.
      if (auto self = weak.lock()) self->connectedDevice.reset();
    }
    if (listener) listener(status, error);
  });
}

// Stores the level on the connected device before passing it on, so the device's volume follows
// changes made elsewhere. The muted flag goes to the listener alone.
void FlingManager::volumeLevelDidChange(std::function<void(float, bool)> listener) {
  if (!currentCastProvider) return;
  std::weak_ptr<FlingManager> weak = weak_from_this();
  currentCastProvider->registerVolumeCallback([weak, listener](float level, bool muted) {
    if (auto self = weak.lock(); self && self->connectedDevice) self->connectedDevice->setVolumeLevel(Any(static_cast<double>(level)));
    if (listener) listener(level, muted);
  });
}

// Needs nothing from the manager, so the listener is handed to the provider directly.
void FlingManager::progressDidChange(std::function<void(float)> listener) {
  if (!currentCastProvider) return;
  currentCastProvider->registerProgressCallback(std::move(listener));
}

// Ends the manager's work for good. A second call does no harm: without a connected device it
// writes nothing, so the state saved by the first call stays.
void FlingManager::tearDown() {
  // Must come first, as the state is gathered from connectedDevice and castingContent, which are
  // reset below.
  if (connectedDevice) persistCurrentState();
  // Another owner, such as a running callback, may keep the cast alive past the reset, so its
  // callbacks are cleared explicitly.
  if (googleCast) googleCast->clearCallbacks();
  googleCast.reset();
  connectedDevice.reset();
  castingContent.reset();
  startPlayingCallback = nullptr;
  currentCastProvider.reset();
  // From here on session() returns null, which keeps connecting, scanning and flinging from making
  // a new cast.
  tornDown_ = true;
}

void FlingManager::appDidEnterBackground() {
  // Without a connected device this gives false and leaves the existing file alone, so an earlier
  // state can still serve for reconnecting.
  auto outcome = persistCurrentState();
  FLING_LOG(std::string("Persisting state: ") + managerBoolText(outcome.first), "appDidEnterBackground(_:)");
}

}  // namespace lumidor
