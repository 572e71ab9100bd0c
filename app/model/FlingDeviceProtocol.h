#pragma once
#include <memory>
#include <optional>
#include <string>

#include "model/DeviceType.h"
#include "model/KLFlingData.h"
#include "platform/base/Any.h"

namespace lumidor {

// A fling or cast target: a cast receiver on the home network or one of the
// subscriber's registered devices. Implementations are shared between the
// device picker and the fling manager, so the read-write members must be
// safe to use from several threads.
class FlingDeviceProtocol {
 public:
  virtual ~FlingDeviceProtocol() = default;

  // Network address; an empty string for a middleware device.
  virtual std::string ipAddress() const = 0;
  virtual std::string name() const = 0;
  virtual DeviceType type() const = 0;
  virtual std::string deviceDescription() const = 0;

  // The payload last flung to the target.
  virtual std::shared_ptr<KLFlingData> flingData() const = 0;
  virtual void setFlingData(std::shared_ptr<KLFlingData> flingData) = 0;
  // The receiver application's session id.
  virtual std::optional<std::string> mediaSessionId() const = 0;
  virtual void setMediaSessionId(std::optional<std::string> mediaSessionId) = 0;
  // The receiver's volume level (a number), Null when unknown.
  virtual platform::base::Any volumeLevel() const = 0;
  virtual void setVolumeLevel(platform::base::Any volumeLevel) = 0;
};

}  // namespace lumidor
