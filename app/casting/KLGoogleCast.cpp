/*
 * Drives a cast session from discovery to playback by turning requests into calls on the cast
 * layer, and the layer's reports into the callbacks stored in fields. The expected order is scan,
 * connect, then launch or join; a connect with no known devices scans first. Connecting to the
 * device creates the custom channel that carries progress, and connecting to the application
 * creates the media control channel that seek uses. Manager and media channel reports that reach a
 * callback are first matched against the current manager or channel, so a replaced one cannot
 * answer for its successor. suspensionError_ links the suspend, resume and disconnect reports.
 */
#include "casting/KLGoogleCast.h"

#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <nlohmann/json.hpp>

#include "casting/FlingLog.h"
#include "model/KLFlingData.h"
#include "casting/KLGoogleCastDevice.h"
#include "platform/base/Console.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"


namespace lumidor {

namespace cast = platform::cast;
using platform::base::Any;
using platform::base::Dictionary;
using platform::base::Error;
using platform::base::ErrorPtr;

namespace {
constexpr const char* kKolCastDomain = "Kol.Cast";
// Failures made here carry code 1, while the suspension error uses code 0 in the same domain, so a
// listener can tell them apart.
ErrorPtr castFailure(const std::string& text) { return Error::make(kKolCastDomain, 1, text); }
const char* castBoolText(bool b) { return b ? "true" : "false"; }
// The callback in `field`, which is left empty: it answers once.
template <class F>
F taken(F& field) {
  // The field is emptied before the caller runs the result, so a callback that starts another
  // connect or launch can store a new callback there without losing it afterwards.
  return std::exchange(field, nullptr);
}
}  // namespace

KolCastChannel::KolCastChannel() : cast::CastChannel(KLGoogleCast::kCustomNamespace) {}

KolCastChannel::~KolCastChannel() { FLING_LOG("KolCastChannel ♻️", "deinit"); }

// "12.5" gives 12.5, "-3" gives -3 and "0x10" gives 16; "12.5s", " 5" and the empty text give
// nothing.
std::optional<float> KolCastChannel::progressValue(const std::string& text) {
  // One number as the POSIX locale reads it (a sign, a hexadecimal float,
  // an exponent all count), whatever the process's locale; strtof would
  // skip leading white space, which is no number here.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  // Created on the first call and kept for the life of the process, so messages do not each pay
  // for a new locale.
  static const locale_t posix = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (!posix) return std::nullopt;
  char* end = nullptr;
  // strtof_l sets errno on a range error but does not reset it on success; a stale ERANGE would
  // reject a good number.
  errno = 0;
  const float value = strtof_l(text.c_str(), &end, posix);
  // Parsing must reach the last byte, which also rejects text with a NUL inside it. "1e50" is read
  // to its end but overflows a float, so ERANGE turns it away.
  if (end != text.c_str() + text.size() || errno == ERANGE) return std::nullopt;
  return value;
}

// Text that is not a number is dropped without a report, and so is a number that arrives before a
// progress callback is registered.
void KolCastChannel::didReceiveTextMessage(const std::string& message) {
  auto value = progressValue(message);
  if (value && didReceiveMessageCallback) didReceiveMessageCallback(*value);
}

KLGoogleCast::~KLGoogleCast() {
  if (deviceScanner) deviceScanner->stopScan();
  FLING_LOG("KolGoogleCast ♻️", "deinit");
}

// The completion runs once devicesDiscoveryTime has passed, 1 second by default, with whatever was
// found by then, possibly an empty list. Starting again stops the scanner in use and forgets the
// earlier finds.
void KLGoogleCast::startScanning(DevicesCallback completion) {
  if (deviceScanner) deviceScanner->stopScan();
  deviceScanner = std::make_shared<cast::DeviceScanner>(receiverAppID);
  // shared_from_this needs an object already owned by a shared_ptr; the private constructor and
  // make() see to that.
  deviceScanner->addListener(shared_from_this());
  // deviceDidComeOnline only appends, so without this a second scan would list known receivers
  // twice and keep those that have gone.
  availableDevices.clear();
  deviceScanner->startScan();
  platform::base::Console::print("Did start scanning for devices ....");
  // Held weakly so that the pending timer does not keep the session alive. If the session goes
  // first, the completion is not called.
  std::weak_ptr<KLGoogleCast> weak = weak_from_this();
  platform::dispatch::after(devicesDiscoveryTime, platform::dispatch::main(), [weak, completion] {
    auto self = weak.lock();
    if (!self) return;
    if (self->deviceScanner) self->deviceScanner->stopScan();
    // Only the scanner goes; availableDevices stays filled, so a later connect can find its
    // receiver without scanning again.
    self->deviceScanner.reset();
    auto devices = self->castDevices();
    // A vector of derived pointers does not convert to a vector of base pointers, so the elements
    // are converted one by one.
    std::vector<std::shared_ptr<FlingDeviceProtocol>> list(devices.begin(), devices.end());
    if (completion) completion(std::move(list));
  });
}

// Makes new objects on each call, so the same receiver has a different pointer each time; connect
// therefore matches by IP address.
std::vector<std::shared_ptr<KLGoogleCastDevice>> KLGoogleCast::castDevices() {
  std::vector<std::shared_ptr<KLGoogleCastDevice>> out;
  if (availableDevices.empty()) {
    FLING_LOG("No cast devices found.", "castDevices()");
    return out;
  }
  for (const auto& device : availableDevices) {
    // A record without an address or a name cannot be offered.
    if (device->ipAddress.empty() || device->friendlyName.empty()) continue;
    out.push_back(std::make_shared<KLGoogleCastDevice>(device->ipAddress, device->friendlyName));
  }
  return out;
}

void KLGoogleCast::deviceDidComeOnline(const cast::DevicePtr& device) {
  FLING_LOG("Device found: " + device->friendlyName + " with IP: " + device->ipAddress, "deviceDidComeOnline(_:)");
  availableDevices.push_back(device);
}

// Only logged: the entry stays in availableDevices until the next startScanning clears the list.
void KLGoogleCast::deviceDidGoOffline(const cast::DevicePtr& device) {
  FLING_LOG("Device went away: " + device->friendlyName, "deviceDidGoOffline(_:)");
}

void KLGoogleCast::deviceDidChange(const cast::DevicePtr& device) {
  FLING_LOG("Device status: " + std::to_string(device->statusCode), "deviceDidChange(_:)");
  FLING_LOG("Device statusText: " + device->statusText, "deviceDidChange(_:)");
  FLING_LOG("Device did change: " + device->friendlyName, "deviceDidChange(_:)");
}

// Only the address is taken from the device, and a null device gives an empty one, which matches
// nothing and ends in a failure callback. With an empty list the answer waits for a scan first.
// After that scan connectToFoundDevice runs even if nothing was found, so there is one scan and no
// loop.
void KLGoogleCast::connect(const std::shared_ptr<FlingDeviceProtocol>& device, ResultCallback callback) {
  std::string ip = device ? device->ipAddress() : std::string();
  if (availableDevices.empty()) {
    std::weak_ptr<KLGoogleCast> weak = weak_from_this();
    // The list handed to this completion is ignored: it holds the app's own device objects, while
    // the device manager needs the cast layer's record from availableDevices.
    startScanning([weak, ip, callback](std::vector<std::shared_ptr<FlingDeviceProtocol>>) {
      if (auto self = weak.lock()) self->connectToFoundDevice(ip, callback);
    });
    return;
  }
  connectToFoundDevice(ip, std::move(callback));
}

// An unknown address is answered before this returns; otherwise the answer comes from a later
// manager report.
void KLGoogleCast::connectToFoundDevice(const std::string& ipAddress, ResultCallback callback) {
  cast::DevicePtr found;
  // The first record with the address wins. The test for an empty address keeps a null device from
  // matching a record that has none.
  for (const auto& d : availableDevices)
    if (!d->ipAddress.empty() && d->ipAddress == ipAddress) {
      found = d;
      break;
    }
  if (!found) {
    if (callback) callback(false, std::nullopt, castFailure("Could not connect to device."));
    return;
  }
  platform::base::Console::print("Let's connect with: " + found->friendlyName);
  std::string package = platform::foundation::Bundle::main().bundleIdentifier();
  // Replacing the field is what makes isCurrent refuse late reports from the manager of an earlier
  // connection.
  deviceManager = cast::DeviceManager::make(found, package);
  deviceManager->setDelegate(shared_from_this());
  deviceManager->setReconnectTimeout(reconnectTimeout);
  suspensionError_ = nullptr;
  deviceConnected = std::move(callback);
  // Called last, so that a report arriving during the call finds the delegate, the timeout and the
  // callback in place, and no suspension error left from an earlier session.
  deviceManager->connect();
}

void KLGoogleCast::deviceManagerDidConnect(cast::DeviceManager& manager) {
  if (!isCurrent(manager)) return;
  FLING_LOG("Connected.", "deviceManagerDidConnect(_:)");
  // Each connection gets a new channel, made before the connect callback runs, so that callback
  // can already register for progress. A progress callback from an earlier connection is not
  // carried over.
  customCastChannel = std::make_shared<KolCastChannel>();
  deviceManager->addChannel(customCastChannel);
  // Keeps the session alive to the end of the method, since a callback may release the last
  // outside reference to it. The other reports that run callbacks do the same.
  auto self = shared_from_this();
  bool connected = manager.connectionState() == cast::ConnectionState::Connected;
  Dictionary data{{"applicationState", Any(static_cast<std::int64_t>(manager.applicationConnectionState()))}};
  // The waiting connect is answered before the status listener is told. Its success flag is read
  // from the manager's state rather than assumed from the report.
  if (auto callback = taken(deviceConnected)) callback(connected, data, nullptr);
  if (deviceStatusChangeCallback) deviceStatusChangeCallback(CastDeviceStatus::connected, nullptr);
}

void KLGoogleCast::deviceManagerDidFailToConnect(cast::DeviceManager& manager, const ErrorPtr& error) {
  if (!isCurrent(manager)) return;
  // The waiting connect hears of it, so that its caller can stop waiting.
  FLING_LOG("Failed to connect with device. Error: " + (error ? error->localizedDescription() : std::string("unknown")),
           "deviceManager(_:didFailToConnectWithError:)");
  auto self = shared_from_this();
  // A missing error is replaced, so this failure reaches the caller with a reason.
  if (auto callback = taken(deviceConnected)) callback(false, std::nullopt, error ? error : castFailure("Could not connect to device."));
}

// A request number of 0 means nothing was sent, and the callback is answered before this returns.
// Otherwise the answer comes from deviceManagerDidConnectToApplication or
// deviceManagerDidFailToConnectToApplication.
void KLGoogleCast::launchApplication(ResultCallback callback) {
  deviceConnectionCallback = std::move(callback);
  if (!deviceManager || deviceManager->launchApplication(receiverAppID) == 0) {
    // Nothing was sent: the caller hears it rather than waiting for ever.
    auto self = shared_from_this();
    if (auto answer = taken(deviceConnectionCallback))
      answer(false, std::nullopt,
             castFailure(deviceManager ? "Device not Connected. State: " +
                                             std::to_string(static_cast<int>(deviceManager->connectionState()))
                                       : "Could not find device manager for google cast device."));
  }
}

// Shares deviceConnectionCallback with launchApplication, so only one of the two may be waiting at
// a time: a second request replaces the first one's callback.
void KLGoogleCast::joinApplication(ResultCallback callback) {
  deviceConnectionCallback = std::move(callback);
  platform::base::Console::print("[KLGoogleCast] Will try to join application");
  if (!deviceManager || deviceManager->joinApplication(receiverAppID) == 0) {
    platform::base::Console::print("<KLGoogleCast>joinApplication(_:) invalid request.");
    auto self = shared_from_this();
    if (auto answer = taken(deviceConnectionCallback))
      answer(false, std::nullopt, castFailure("Could not join the receiver application."));
  }
}

void KLGoogleCast::deviceManagerDidConnectToApplication(cast::DeviceManager& manager, const cast::ApplicationMetadata&,
                                                        const std::optional<std::string>& sessionID, bool launched) {
  if (!isCurrent(manager)) return;
  auto self = shared_from_this();
  FLING_LOG(std::string("Application has launched? ") + castBoolText(launched) + ".",
           "deviceManager(_:didConnectToCastApplication:sessionID:launchedApplication:)");
  // The application can connect more than once on the same manager. The old channel is removed
  // before its successor is added, and its late reports then fail the pointer check in the media
  // channel methods.
  if (mediaControlChannel) deviceManager->removeChannel(mediaControlChannel);
  mediaControlChannel = std::make_shared<cast::MediaControlChannel>();
  mediaControlChannel->setDelegate(shared_from_this());
  deviceManager->addChannel(mediaControlChannel);
  // The four keys are present in every answer; without a session ID, "sessionID" holds an empty
  // Any.
  Dictionary data{{"deviceVolume", Any(static_cast<double>(manager.deviceVolume()))},
                  {"applicationState", Any(static_cast<std::int64_t>(manager.applicationConnectionState()))},
                  {"sessionID", sessionID ? Any(*sessionID) : Any()},
                  {"applicationLaunched", Any(launched)}};
  FLING_LOG("UserData: " + Any(data).stringValue(), "deviceManager(_:didConnectToCastApplication:sessionID:launchedApplication:)");
  if (auto callback = taken(deviceConnectionCallback)) callback(true, data, nullptr);
}

void KLGoogleCast::deviceManagerDidFailToConnectToApplication(cast::DeviceManager& manager, const ErrorPtr& error) {
  if (!isCurrent(manager)) return;
  auto self = shared_from_this();
  FLING_LOG("Failed to Connect with Application. Error: " + (error ? error->localizedDescription() : std::string()),
           "deviceManager(_:didFailToConnectToApplicationWithError:)");
  // The device connection was answered when the device connected: only a
  // connect still waiting hears of it, and the launch or join answers once.
  if (auto connected = taken(deviceConnected)) connected(false, std::nullopt, error);
  if (auto connection = taken(deviceConnectionCallback)) connection(false, std::nullopt, error);
}

// After a network suspension that runs out, the listener gets "Network error." whatever error this
// report brings; without a suspension it gets the report's own, which may be null.
void KLGoogleCast::deviceManagerDidDisconnect(cast::DeviceManager& manager, const ErrorPtr& error) {
  if (!isCurrent(manager)) return;
  auto self = shared_from_this();
  FLING_LOG("Application disconnected.", "deviceManager(_:didDisconnectWithError:)");
  if (error) FLING_LOG("Error: " + error->localizedDescription(), "deviceManager(_:didDisconnectWithError:)");
  // A suspension that did not end in a resume ends with its own error.
  auto reported = suspensionError_ ? suspensionError_ : error;
  suspensionError_ = nullptr;
  if (deviceStatusChangeCallback) deviceStatusChangeCallback(CastDeviceStatus::disconnected, reported);
}

void KLGoogleCast::deviceManagerDidDisconnectFromApplication(cast::DeviceManager& manager, const ErrorPtr& error) {
  if (!isCurrent(manager)) return;
  auto self = shared_from_this();
  FLING_LOG("Device manager Did disconnect from application!", "deviceManager(_:didDisconnectFromApplicationWithError:)");
  // The receiver came back without the application: the cast the
  // suspension held ended with it.
  const bool suspended = manager.isSuspended();
  // While the manager is still suspended, the report's own error is passed on and the suspension
  // error is kept for the final disconnect. Once the suspension is over, the stored error is used
  // and then cleared, so it is not reported twice.
  auto reported = suspensionError_ && !suspended ? suspensionError_ : error;
  if (!suspended) suspensionError_ = nullptr;
  if (deviceStatusChangeCallback) deviceStatusChangeCallback(CastDeviceStatus::disconnected, reported);
}

// A reason other than NetworkError is worded as "App backgrounded".
void KLGoogleCast::deviceManagerDidSuspendConnection(cast::DeviceManager& manager, cast::SuspendReason reason) {
  if (!isCurrent(manager)) return;
  auto self = shared_from_this();
  FLING_LOG("Connection was suspended! Reason: " + std::to_string(static_cast<int>(reason)),
           "deviceManager(_:didSuspendConnectionWith:)");
  // The cast layer tries to rejoin meanwhile; the cast goes on for the
  // screens until it gives up (then disconnected, with this error).
  suspensionError_ = Error::make(
      kKolCastDomain, 0, reason == cast::SuspendReason::NetworkError ? std::string("Network error.") : std::string("App backgrounded"));
  // Told as a connection being made again, with its reason: the controls
  // stay and say it.
  if (deviceStatusChangeCallback) deviceStatusChangeCallback(CastDeviceStatus::connecting, suspensionError_);
}

void KLGoogleCast::deviceManagerDidResumeConnection(cast::DeviceManager& manager, bool rejoined) {
  if (!isCurrent(manager)) return;
  auto self = shared_from_this();
  FLING_LOG(std::string("Connection was resumed! Application rejoined? ") + castBoolText(rejoined),
            "deviceManager(_:didResumeConnection:)");
  // Without a rejoin the error is kept, so that deviceManagerDidDisconnectFromApplication can
  // report why the cast ended.
  if (rejoined) suspensionError_ = nullptr;
  // Not taken from its field like the callbacks that answer once: it runs on each resume, rejoined
  // or not, while the status listener hears "connected" only after a rejoin.
  if (applicationResumeCallbac) applicationResumeCallbac(true, std::nullopt, nullptr);
  if (rejoined && deviceStatusChangeCallback) deviceStatusChangeCallback(CastDeviceStatus::connected, nullptr);
}

void KLGoogleCast::deviceManagerVolumeDidChange(cast::DeviceManager& manager, float level, bool muted) {
  if (!isCurrent(manager)) return;
  auto self = shared_from_this();
  if (volumeCallback) volumeCallback(level, muted);
}

// Needs no check of the manager, as it only logs.
void KLGoogleCast::deviceManagerDidReceiveApplicationMetadata(cast::DeviceManager&, const cast::ApplicationMetadata* metadata) {
  FLING_LOG(metadata ? "didReceiveApplicationMetadata: " + metadata->applicationName
                    : std::string("didReceiveApplicationMetadata: NO METADATA"),
           "deviceManager(_:didReceive:)");
}

void KLGoogleCast::mediaControlChannelDidCompleteLoad(cast::MediaControlChannel& channel, long mediaSessionID) {
  // A load report from a replaced channel must not use up the callback waiting on the present one.
  if (&channel != mediaControlChannel.get()) return;
  auto self = shared_from_this();
  if (auto callback = taken(mediaLoadedCallback))
    callback(true, Dictionary{{"sessionId", Any(static_cast<std::int64_t>(mediaSessionID))}}, nullptr);
}

void KLGoogleCast::mediaControlChannelDidFailToLoad(cast::MediaControlChannel& channel, const ErrorPtr& error) {
  if (&channel != mediaControlChannel.get()) return;
  auto self = shared_from_this();
  FLING_LOG("Failed to load media! Error: " + (error ? error->localizedDescription() : std::string()),
           "mediaControlChannel(_:didFailToLoadMediaWithError:)");
  if (auto callback = taken(mediaLoadedCallback)) callback(false, std::nullopt, error);
}

// Parsing is told not to throw, so broken JSON comes back as a discarded value.
// {"content_type":1,"content_id":42} gives content (1, 42); a null, "42" or 42.0 as content_id
// gives nullptr, because both values must be JSON integers.
std::shared_ptr<CastingContent> KLGoogleCast::contentFromCustomData(const std::string& customData) {
  auto json = nlohmann::json::parse(customData, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return nullptr;
  auto type = json.find("content_type");
  auto id = json.find("content_id");
  if (type == json.end() || id == json.end() || !type->is_number_integer() || !id->is_number_integer()) return nullptr;
  return std::make_shared<CastingContent>(type->get<std::int64_t>(), id->get<std::int64_t>());
}

void KLGoogleCast::mediaControlChannelDidUpdateMetadata(cast::MediaControlChannel& channel) {
  if (&channel != mediaControlChannel.get()) return;
  auto self = shared_from_this();
  std::shared_ptr<CastingContent> content;
  auto status = channel.mediaStatus();
  if (status && status->mediaInformation && !status->mediaInformation->customData.empty()) {
    FLING_LOG("Media control channel did update: " + status->mediaInformation->customData,
             "mediaControlChannelDidUpdateMetadata(_:)");
    content = contentFromCustomData(status->mediaInformation->customData);
  }
  // Called with nullptr too, when there is no status, no custom data or none that names a content,
  // so listeners must accept null.
  if (contentChangedCallback) contentChangedCallback(content);
}

// Success means the request was handed to the manager, not that the connection has ended; the end
// is reported by deviceManagerDidDisconnect. The manager stays in its field so that this report
// still passes isCurrent. The suspension error is cleared before the call, in case the report
// arrives during it.
KLGoogleCast::Outcome KLGoogleCast::disconnect() {
  if (!deviceManager) return {false, castFailure("Could not find device manager for google cast device.")};
  // Ended by the person: no suspension is left to report.
  suspensionError_ = nullptr;
  deviceManager->disconnect();
  return {true, nullptr};
}

// Keeps the same rules as disconnect and differs only in the manager call it makes.
KLGoogleCast::Outcome KLGoogleCast::leave() {
  if (!deviceManager) return {false, castFailure("Could not find device manager for google cast device.")};
  suspensionError_ = nullptr;
  deviceManager->disconnectWithLeave(false);
  return {true, nullptr};
}

// Returns null when there is no error to report. The application's connection is tested before the
// position, so seek(-1) without an application reports the connection state; 0 is an accepted
// position.
ErrorPtr KLGoogleCast::seek(double position) {
  if (!deviceManager) return castFailure("Failed to change position. Missing device manager.");
  auto state = deviceManager->applicationConnectionState();
  if (state != cast::ConnectionState::Connected)
    return castFailure("Device not Connected. State: " + std::to_string(static_cast<int>(state)));
  if (position < 0) return castFailure("Position should be positive interval");
  if (!mediaControlChannel) return nullptr;
  if (mediaControlChannel->seekToTimeInterval(position) == 0) {
    char text[64];
    // Rounds for the message only, to six significant digits: 90.5 prints as "90.5", where
    // std::to_string would give "90.500000". The seek itself used the full value.
    std::snprintf(text, sizeof text, "%g", position);
    return castFailure(std::string("Failed to change position to: ") + text);
  }
  return nullptr;
}

// The application must be connected, not just the device. The level is handed on unchanged, and
// null means the request was sent, not that the receiver has already changed its volume.
ErrorPtr KLGoogleCast::setVolume(float level) {
  if (!deviceManager) return Error::make(kKolCastDomain, 1);
  auto state = deviceManager->applicationConnectionState();
  if (state != cast::ConnectionState::Connected)
    return castFailure("Device not Connected. State: " + std::to_string(static_cast<int>(state)));
  if (deviceManager->setVolume(level) == 0) return castFailure("Failed to change volume.");
  return nullptr;
}

// The callback is stored on the channel itself, so this has an effect only once
// deviceManagerDidConnect has made one, and must be repeated after each new connection.
void KLGoogleCast::registerProgressCallback(ProgressCallback callback) {
  if (customCastChannel) customCastChannel->didReceiveMessageCallback = std::move(callback);
}

// Waiting connect, launch, join and load callbacks are dropped without an answer. The progress
// callback is held by customCastChannel and stays.
void KLGoogleCast::clearCallbacks() {
  volumeCallback = nullptr;
  contentChangedCallback = nullptr;
  deviceConnectionCallback = nullptr;
  deviceConnected = nullptr;
  mediaLoadedCallback = nullptr;
  deviceStatusChangeCallback = nullptr;
  applicationResumeCallbac = nullptr;
}

// A missing title or description becomes an empty string; a missing or empty image URL adds no
// image.
std::shared_ptr<cast::MediaMetadata> KLGoogleCast::mediaMetadata(const KLFlingData& data) {
  auto metadata = std::make_shared<cast::MediaMetadata>();
  metadata->title = data.title.value_or("");
  metadata->subtitle = data.flingDataDescription.value_or("");
  if (data.contentImageUrl && !data.contentImageUrl->empty()) metadata->images.push_back({*data.contentImageUrl, 480, 360});
  return metadata;
}

std::shared_ptr<cast::MediaInformation> KLGoogleCast::mediaInformation(const KLFlingData& data,
                                                                       const std::shared_ptr<cast::MediaMetadata>& metadata) {
  auto information = std::make_shared<cast::MediaInformation>();
  information->contentID = data.contentSourceUrl;
  information->streamType = cast::MediaStreamType::None;
  // The MIME type of an HLS playlist, set whatever the content type, so contentSourceUrl is
  // expected to lead to one.
  information->contentType = "application/vnd.apple.mpegurl";
  information->metadata = metadata;
  information->streamDuration = 0;
  // contentFromCustomData reads these two keys back from the receiver's media status, so the names
  // must change in both places together. Without an ID, content_id stays null and the content is
  // later reported as nullptr.
  nlohmann::json custom = {{"content_type", data.contentType}, {"content_id", nullptr}};
  if (auto id = data.contentIdValue()) custom["content_id"] = *id;
  information->customData = custom.dump();
  return information;
}

}  // namespace lumidor
