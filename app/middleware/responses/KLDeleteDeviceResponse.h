#pragma once

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// Removes a device of the subscriber: DELETE DEVICE_LIST_URL/{deviceId}.
// The answer is not parsed: success is the status 204.
class KLDeleteDeviceResponse : public KLServerResponse {
 public:
  explicit KLDeleteDeviceResponse(Any deviceId) : deviceId_(std::move(deviceId)) {}

  std::string requestUrl() const override;
  std::string requestType() const override { return "DELETE"; }

  bool succeeded() const { return httpStatusCode() == 204; }
  const Any& deviceId() const { return deviceId_; }

 private:
  Any deviceId_;
};

}  // namespace lumidor
