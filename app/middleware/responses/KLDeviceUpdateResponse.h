#pragma once
#include <string>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Renames a device: PUT DEVICE_UPDATE_URL?device_desc=<name, encoded>.
class KLDeviceUpdateResponse : public KLServerResponse {
 public:
  KLDeviceUpdateResponse(Any deviceId, std::string deviceName)
      : deviceId_(std::move(deviceId)), deviceName_(std::move(deviceName)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "PUT"; }

  // The common check's verdict.
  // Answered as Any(bool).
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

  const Any& deviceId() const { return deviceId_; }
  const std::string& deviceName() const { return deviceName_; }

 private:
  Any deviceId_;
  std::string deviceName_;
};

}  // namespace lumidor
