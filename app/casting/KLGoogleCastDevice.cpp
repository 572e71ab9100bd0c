/*
 * Keeps the state of one cast receiver for use from several threads. The accessors lock the same
 * mutex and copy or move a single field, so a reader sees a whole value but gets no consistent
 * view across two calls.
 */
#include "casting/KLGoogleCastDevice.h"

namespace lumidor {

// The description starts as a copy of the name. It is taken from name_, not from the parameter,
// which is already moved from by then. A later setName leaves it unchanged.
KLGoogleCastDevice::KLGoogleCastDevice(std::string ipAddress, std::string name)
    : ipAddress_(std::move(ipAddress)), name_(std::move(name)), deviceDescription_(name_) {}

std::string KLGoogleCastDevice::ipAddress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ipAddress_;
}
std::string KLGoogleCastDevice::name() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return name_;
}
std::string KLGoogleCastDevice::deviceDescription() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deviceDescription_;
}
void KLGoogleCastDevice::setIpAddress(std::string ipAddress) {
  std::lock_guard<std::mutex> lock(mutex_);
  ipAddress_ = std::move(ipAddress);
}
void KLGoogleCastDevice::setName(std::string name) {
  std::lock_guard<std::mutex> lock(mutex_);
  name_ = std::move(name);
}
void KLGoogleCastDevice::setDeviceDescription(std::string description) {
  std::lock_guard<std::mutex> lock(mutex_);
  deviceDescription_ = std::move(description);
}
// The lock covers the pointer, not the object behind it, which the caller shares with the device.
std::shared_ptr<KLFlingData> KLGoogleCastDevice::flingData() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return flingData_;
}
void KLGoogleCastDevice::setFlingData(std::shared_ptr<KLFlingData> flingData) {
  std::lock_guard<std::mutex> lock(mutex_);
  flingData_ = std::move(flingData);
}
std::optional<std::string> KLGoogleCastDevice::mediaSessionId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mediaSessionId_;
}
void KLGoogleCastDevice::setMediaSessionId(std::optional<std::string> mediaSessionId) {
  std::lock_guard<std::mutex> lock(mutex_);
  mediaSessionId_ = std::move(mediaSessionId);
}
platform::base::Any KLGoogleCastDevice::volumeLevel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return volumeLevel_;
}
void KLGoogleCastDevice::setVolumeLevel(platform::base::Any volumeLevel) {
  std::lock_guard<std::mutex> lock(mutex_);
  volumeLevel_ = std::move(volumeLevel);
}
// Reads the fields directly: calling name() here would lock the non-recursive mutex a second time.
std::string KLGoogleCastDevice::description() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return "<KLGoogleCastDevice>: name: " + name_ + ", ipAddress: " + ipAddress_;
}

}  // namespace lumidor
