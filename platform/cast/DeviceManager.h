#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/base/Error.h"
#include "platform/cast/CastFrame.h"
#include "platform/cast/Device.h"

namespace platform::cast {

class CastChannel;
class CastSocket;
class DeviceManager;

enum class ConnectionState { Disconnected = 0, Connecting = 1, Connected = 2, Disconnecting = 3 };
enum class SuspendReason { Unknown = 0, AppBackgrounded = 1, NetworkError = 2 };

// The receiver application a device manager is connected to.
struct ApplicationMetadata {
  std::string applicationID;
  std::string applicationName;
  std::vector<std::string> namespaces;
};

class DeviceManagerDelegate {
 public:
  virtual ~DeviceManagerDelegate() = default;
  virtual void deviceManagerDidConnect(DeviceManager&) {}
  virtual void deviceManagerDidFailToConnect(DeviceManager&, const base::ErrorPtr&) {}
  virtual void deviceManagerDidConnectToApplication(DeviceManager&, const ApplicationMetadata&,
                                                    const std::optional<std::string>& /*sessionID*/,
                                                    bool /*launchedApplication*/) {}
  virtual void deviceManagerDidFailToConnectToApplication(DeviceManager&, const base::ErrorPtr&) {}
  virtual void deviceManagerDidDisconnect(DeviceManager&, const base::ErrorPtr&) {}
  virtual void deviceManagerDidDisconnectFromApplication(DeviceManager&, const base::ErrorPtr&) {}
  virtual void deviceManagerDidSuspendConnection(DeviceManager&, SuspendReason) {}
  virtual void deviceManagerDidResumeConnection(DeviceManager&, bool /*rejoinedApplication*/) {}
  virtual void deviceManagerVolumeDidChange(DeviceManager&, float /*volumeLevel*/, bool /*isMuted*/) {}
  virtual void deviceManagerDidReceiveApplicationMetadata(DeviceManager&, const ApplicationMetadata*) {}
};

// The connection to one receiver: connects over TLS, launches or joins an
// application by id, carries the channels added to it, sets the volume.
// Used on the main thread; every delegate call and channel message arrives
// on the main queue. Requests answer their request id, 0 when nothing was
// sent. A lost connection is suspended (NetworkError) and tried again for
// `reconnectTimeout` seconds; the receiver coming back resumes it (and
// rejoins the application when it still runs), else it ends disconnected.
// What the receiver sent and the main queue has not handled yet is capped
// (`kMaxQueuedMessages`, `kMaxQueuedBytes`), as the frame limit caps one
// message: past it, or on a frame out of step, the connection is dropped
// for good and the delegate hears why. Closing never waits on the main
// thread for the connection's thread.
class DeviceManager : public std::enable_shared_from_this<DeviceManager> {
 public:
  static constexpr std::size_t kMaxQueuedMessages = 1024;
  static constexpr std::size_t kMaxQueuedBytes = 4 * 1024 * 1024;

  static std::shared_ptr<DeviceManager> make(DevicePtr device, std::string clientPackageName);
  ~DeviceManager();

  const DevicePtr& device() const { return device_; }
  const std::string& clientPackageName() const { return clientPackageName_; }
  void setDelegate(std::weak_ptr<DeviceManagerDelegate> delegate) { delegate_ = std::move(delegate); }
  void setReconnectTimeout(double seconds) { reconnectTimeout_ = seconds; }
  // The connection's heartbeat, the present connection's too.
  void setHeartbeatInterval(double seconds);

  void connect();
  // Ends the connection; with `leaveApplication` the application is stopped
  // first, without it the receiver keeps playing. Answers false when there
  // was nothing to end.
  bool disconnect() { return disconnectWithLeave(true); }
  bool disconnectWithLeave(bool leaveApplication);

  long launchApplication(const std::string& applicationID);
  long joinApplication(const std::string& applicationID);
  long stopApplication();
  long setVolume(float level);
  long setMuted(bool muted);
  long requestDeviceStatus();

  bool addChannel(const std::shared_ptr<CastChannel>& channel);
  bool removeChannel(const std::shared_ptr<CastChannel>& channel);

  ConnectionState connectionState() const { return connectionState_; }
  ConnectionState applicationConnectionState() const { return applicationConnectionState_; }
  // While a lost connection is being tried again.
  bool isSuspended() const { return suspended_; }
  float deviceVolume() const { return deviceVolume_; }
  bool deviceMuted() const { return deviceMuted_; }
  const std::optional<std::string>& applicationSessionID() const { return sessionID_; }
  const ApplicationMetadata* applicationMetadata() const { return application_ ? &*application_ : nullptr; }

  // A message from the receiver, as the connection's socket hands it over
  // on the main thread (the fuzz target hands its own).
  void receive(const CastEnvelope& envelope) { socketMessage(generation_, envelope); }

  // For channels: sends on their namespace to the application's transport.
  bool sendToApplication(const std::string& nameSpace, const std::string& payload);
  long nextRequestID() { return ++requestID_; }

 private:
  DeviceManager(DevicePtr device, std::string clientPackageName);
  void openSocket();
  void socketOpened(std::uint64_t generation);
  void socketMessage(std::uint64_t generation, const CastEnvelope& envelope);
  void socketClosed(std::uint64_t generation, const base::ErrorPtr& error);
  void handleReceiverMessage(const nlohmann::json& message);
  void handleReceiverStatus(const nlohmann::json& status, long requestID);
  void connectApplicationTransport(const nlohmann::json& application, bool launched);
  void applicationEnded(const base::ErrorPtr& error);
  void sendToReceiver(const std::string& nameSpace, const std::string& payload);
  void send(const std::string& destination, const std::string& nameSpace, const std::string& payload);
  void tryReconnect(std::uint64_t generation);
  void closeSocket();
  // Closes the socket and forgets the connection and its application (the
  // channels hear the application went); the delegate is told by the caller.
  void dropSession();
  void endConnection(const base::ErrorPtr& error);
  template <class F>
  void tellDelegate(F&& f);

  DevicePtr device_;
  std::string clientPackageName_;
  std::string senderID_;
  std::weak_ptr<DeviceManagerDelegate> delegate_;
  std::unique_ptr<CastSocket> socket_;
  std::uint64_t generation_ = 0;  // of the current socket: reports of an older one are stale
  ConnectionState connectionState_ = ConnectionState::Disconnected;
  ConnectionState applicationConnectionState_ = ConnectionState::Disconnected;
  float deviceVolume_ = 0;
  bool deviceMuted_ = false;
  long requestID_ = 0;
  long statusRequest_ = 0;
  long launchRequest_ = 0;
  long joinRequest_ = 0;
  std::string applicationWanted_;
  std::optional<ApplicationMetadata> application_;
  std::optional<std::string> sessionID_;
  std::string transportID_;
  std::vector<std::shared_ptr<CastChannel>> channels_;
  bool suspended_ = false;
  double suspendedSince_ = 0;
  double reconnectTimeout_ = 15.0;
  double heartbeatInterval_ = 5.0;
};

}  // namespace platform::cast
