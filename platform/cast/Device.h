#pragma once
#include <memory>
#include <string>

namespace platform::cast {

// A receiver on the network, as discovery found it.
class Device {
 public:
  std::string deviceID;
  std::string friendlyName;
  std::string ipAddress;
  int servicePort = 8009;
  std::string modelName;
  int statusCode = 0;
  std::string statusText;
};
using DevicePtr = std::shared_ptr<Device>;

}  // namespace platform::cast
