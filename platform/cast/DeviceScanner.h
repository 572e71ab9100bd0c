#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/cast/Device.h"

namespace platform::cast {

class DeviceScannerListener {
 public:
  virtual ~DeviceScannerListener() = default;
  virtual void deviceDidComeOnline(const DevicePtr& /*device*/) {}
  virtual void deviceDidGoOffline(const DevicePtr& /*device*/) {}
  virtual void deviceDidChange(const DevicePtr& /*device*/) {}
};

// Finds receivers while it scans. Two sources: DNS-SD (`_googlecast._tcp`)
// through Avahi's client library, looked up at run time, when an Avahi
// daemon answers; and the configured list of receivers (tests, a network
// without multicast, a receiver given by address). Listeners hear of
// devices on the main queue; a device found twice is reported once.
// The filter names the receiver application the caller wants; receivers do
// not announce their applications in DNS-SD, so it is kept for the caller
// and a device that cannot run it fails at launch.
class DeviceScanner : public std::enable_shared_from_this<DeviceScanner> {
 public:
  explicit DeviceScanner(std::string applicationIDFilter);
  ~DeviceScanner();

  const std::string& applicationIDFilter() const { return filter_; }
  void addListener(const std::shared_ptr<DeviceScannerListener>& listener);
  void removeListener(const std::shared_ptr<DeviceScannerListener>& listener);
  void startScan();
  void stopScan();
  bool scanning() const { return scanning_; }
  const std::vector<DevicePtr>& devices() const { return devices_; }

  // The configured receivers, for every scanner: replaced as a whole. At
  // first they come from LUMIDOR_CAST_RECEIVERS, "host:port/Friendly name"
  // entries separated by ";" (the port defaults to 8009).
  static void setConfiguredReceivers(std::vector<Device> receivers);
  static std::vector<Device> configuredReceivers();
  static std::vector<Device> parseReceiverList(const std::string& text);

  // Main thread: a device found by a source (the configured list, Avahi).
  void found(const Device& device);
  void lost(const std::string& friendlyName);

 private:
  struct Avahi;
  std::string filter_;
  std::vector<std::weak_ptr<DeviceScannerListener>> listeners_;
  std::vector<DevicePtr> devices_;
  bool scanning_ = false;
  std::uint64_t scan_ = 0;
  std::unique_ptr<Avahi> avahi_;
};

}  // namespace platform::cast
