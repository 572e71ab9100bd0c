#pragma once
#include <memory>
#include <string>

namespace platform::cast {

class DeviceManager;

// A channel on one namespace of the receiver application's session: text
// goes out with sendTextMessage, text that comes in reaches
// didReceiveTextMessage on the main queue. A channel works once it was added
// to a device manager whose application is connected.
class CastChannel {
 public:
  explicit CastChannel(std::string protocolNamespace) : protocolNamespace_(std::move(protocolNamespace)) {}
  virtual ~CastChannel() = default;

  const std::string& protocolNamespace() const { return protocolNamespace_; }
  bool isConnected() const;
  // False when the channel cannot send now (no application connected).
  bool sendTextMessage(const std::string& message);

  virtual void didReceiveTextMessage(const std::string& /*message*/) {}
  virtual void didConnect() {}
  virtual void didDisconnect() {}

 protected:
  std::shared_ptr<DeviceManager> deviceManager() const { return deviceManager_.lock(); }

 private:
  friend class DeviceManager;
  std::string protocolNamespace_;
  std::weak_ptr<DeviceManager> deviceManager_;
};

}  // namespace platform::cast
