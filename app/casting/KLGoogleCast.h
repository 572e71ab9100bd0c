#pragma once
#include <memory>
#include <string>
#include <vector>

#include "casting/ContentCastProvider.h"
#include "platform/cast/CastChannel.h"
#include "platform/cast/DeviceManager.h"
#include "platform/cast/DeviceScanner.h"
#include "platform/cast/MediaControlChannel.h"

namespace lumidor {

// The operator's custom channel: receives the receiver's position as text.
class KolCastChannel : public platform::cast::CastChannel {
 public:
  KolCastChannel();
  ~KolCastChannel() override;
  std::function<void(float)> didReceiveMessageCallback;
  void didReceiveTextMessage(const std::string& message) override;
  // The whole text as one number in the POSIX locale, or nothing.
  static std::optional<float> progressValue(const std::string& text);
};

// The session between the app and a cast receiver: discovery, connection,
// launch or join of the receiver application, media load, seek, volume and
// every report back. Used on the main thread; the cast layer reports there.
// The connect, launch or join and load callbacks each answer once: a
// callback is taken from its field before it runs. A suspended connection is
// not an end: the cast layer tries to rejoin for `reconnectTimeout` seconds
// meanwhile, and only a receiver that does not come back is reported
// disconnected, with the suspension's error.
class KLGoogleCast : public ContentCastProvider,
                     public platform::cast::DeviceScannerListener,
                     public platform::cast::DeviceManagerDelegate,
                     public platform::cast::MediaControlChannelDelegate,
                     public std::enable_shared_from_this<KLGoogleCast> {
 public:
  static constexpr const char* kReceiverAppID = "7D1A3F52";
  static constexpr const char* kCustomNamespace = "urn:x-cast:tv.lumidor.casting";

  static std::shared_ptr<KLGoogleCast> make() { return std::shared_ptr<KLGoogleCast>(new KLGoogleCast()); }
  ~KLGoogleCast() override;

  const std::string receiverAppID = kReceiverAppID;
  std::shared_ptr<platform::cast::DeviceScanner> deviceScanner;
  std::shared_ptr<platform::cast::DeviceManager> deviceManager;
  std::shared_ptr<platform::cast::MediaControlChannel> mediaControlChannel;
  std::shared_ptr<KolCastChannel> customCastChannel;
  double devicesDiscoveryTime = 1.0;
  double reconnectTimeout = 15.0;  // given to each device manager made
  std::vector<platform::cast::DevicePtr> availableDevices;
  VolumeCallback volumeCallback;
  ContentCallback contentChangedCallback;
  ResultCallback deviceConnectionCallback;
  ResultCallback deviceConnected;
  ResultCallback mediaLoadedCallback;
  StatusCallback deviceStatusChangeCallback;
  ResultCallback applicationResumeCallbac;

  // ContentCastProvider.
  void startScanning(DevicesCallback completion) override;
  std::vector<std::shared_ptr<KLGoogleCastDevice>> castDevices() override;
  void connect(const std::shared_ptr<FlingDeviceProtocol>& device, ResultCallback callback) override;
  void launchApplication(ResultCallback callback) override;
  void joinApplication(ResultCallback callback) override;
  Outcome disconnect() override;
  Outcome leave() override;
  platform::base::ErrorPtr seek(double position) override;
  platform::base::ErrorPtr setVolume(float level) override;
  void registerVolumeCallback(VolumeCallback callback) override { volumeCallback = std::move(callback); }
  void registerContentChangedCallback(ContentCallback callback) override { contentChangedCallback = std::move(callback); }
  void registerDeviceStatusChangeCallback(StatusCallback callback) override {
    deviceStatusChangeCallback = std::move(callback);
  }
  void registerProgressCallback(ProgressCallback callback) override;
  void clearCallbacks() override;
  std::shared_ptr<platform::cast::MediaMetadata> mediaMetadata(const KLFlingData& data) override;
  std::shared_ptr<platform::cast::MediaInformation> mediaInformation(
      const KLFlingData& data, const std::shared_ptr<platform::cast::MediaMetadata>& metadata) override;

  // The cast layer's reports.
  void deviceDidComeOnline(const platform::cast::DevicePtr& device) override;
  void deviceDidGoOffline(const platform::cast::DevicePtr& device) override;
  void deviceDidChange(const platform::cast::DevicePtr& device) override;
  void deviceManagerDidConnect(platform::cast::DeviceManager& manager) override;
  void deviceManagerDidFailToConnect(platform::cast::DeviceManager& manager, const platform::base::ErrorPtr& error) override;
  void deviceManagerDidConnectToApplication(platform::cast::DeviceManager& manager,
                                            const platform::cast::ApplicationMetadata& metadata,
                                            const std::optional<std::string>& sessionID, bool launched) override;
  void deviceManagerDidFailToConnectToApplication(platform::cast::DeviceManager& manager,
                                                  const platform::base::ErrorPtr& error) override;
  void deviceManagerDidDisconnect(platform::cast::DeviceManager& manager, const platform::base::ErrorPtr& error) override;
  void deviceManagerDidDisconnectFromApplication(platform::cast::DeviceManager& manager,
                                                 const platform::base::ErrorPtr& error) override;
  void deviceManagerDidSuspendConnection(platform::cast::DeviceManager& manager, platform::cast::SuspendReason reason) override;
  void deviceManagerDidResumeConnection(platform::cast::DeviceManager& manager, bool rejoined) override;
  void deviceManagerVolumeDidChange(platform::cast::DeviceManager& manager, float level, bool muted) override;
  void deviceManagerDidReceiveApplicationMetadata(platform::cast::DeviceManager& manager,
                                                  const platform::cast::ApplicationMetadata* metadata) override;
  void mediaControlChannelDidCompleteLoad(platform::cast::MediaControlChannel& channel, long mediaSessionID) override;
  void mediaControlChannelDidFailToLoad(platform::cast::MediaControlChannel& channel,
                                        const platform::base::ErrorPtr& error) override;
  void mediaControlChannelDidUpdateMetadata(platform::cast::MediaControlChannel& channel) override;

  // The content a media status's custom data names, or nothing.
  static std::shared_ptr<CastingContent> contentFromCustomData(const std::string& customData);

 private:
  KLGoogleCast() = default;
  void connectToFoundDevice(const std::string& ipAddress, ResultCallback callback);
  bool isCurrent(const platform::cast::DeviceManager& manager) const { return deviceManager.get() == &manager; }
  // The error a suspension ends with when the receiver does not come back;
  // set while one runs, and after a resume that found the application gone.
  platform::base::ErrorPtr suspensionError_;
};

}  // namespace lumidor
