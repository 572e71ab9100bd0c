/*
 * Declares a cast target whose address, name and session state one thread may read while another
 * changes them. The getters return by value, so no caller keeps a reference into the guarded
 * fields.
 */
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "model/FlingDeviceProtocol.h"

namespace lumidor {

// A cast receiver on the home network as a fling target (always type 8).
class KLGoogleCastDevice : public FlingDeviceProtocol {
 public:
  KLGoogleCastDevice(std::string ipAddress, std::string name);

  std::string ipAddress() const override;
  std::string name() const override;
  DeviceType type() const override { return DeviceType::chromeCast; }
  std::string deviceDescription() const override;
  void setIpAddress(std::string ipAddress);
  void setName(std::string name);
  void setDeviceDescription(std::string description);

  std::shared_ptr<KLFlingData> flingData() const override;
  void setFlingData(std::shared_ptr<KLFlingData> flingData) override;
  std::optional<std::string> mediaSessionId() const override;
  void setMediaSessionId(std::optional<std::string> mediaSessionId) override;
  platform::base::Any volumeLevel() const override;
  void setVolumeLevel(platform::base::Any volumeLevel) override;
  std::string description() const;

 private:
  // Mutable so that the const getters can lock it. Holding a mutex also makes the class neither
  // copyable nor movable.
  mutable std::mutex mutex_;
  std::string ipAddress_;
  std::string name_;
  // Must stay declared after name_, since the constructor initialises it from there and members
  // are initialised in declaration order.
  std::string deviceDescription_;
  std::shared_ptr<KLFlingData> flingData_;
  std::optional<std::string> mediaSessionId_;
  platform::base::Any volumeLevel_;
};

}  // namespace lumidor
