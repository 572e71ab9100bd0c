/*
 * Sets the contract between the fling manager and a cast session. Connecting, launching and
 * joining answer later through a ResultCallback, while disconnecting, leaving, seeking and setting
 * the volume return their outcome at once. Session events reach the manager through the registered
 * callbacks until clearCallbacks is called.
 */
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "casting/CastingContent.h"
#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace platform::cast {
// Declared without their headers: the interface passes these types by pointer or reference, for
// which an incomplete type is enough.
class MediaMetadata;
class MediaInformation;
}  // namespace platform::cast

namespace lumidor {

class FlingDeviceProtocol;
class KLGoogleCastDevice;
struct KLFlingData;

// The operations through which the fling manager drives a cast session.
class ContentCastProvider {
 public:
  using Data = std::optional<platform::base::Dictionary>;
  using ResultCallback = std::function<void(bool success, const Data& data, const platform::base::ErrorPtr& error)>;
  using DevicesCallback = std::function<void(std::vector<std::shared_ptr<FlingDeviceProtocol>>)>;
  using VolumeCallback = std::function<void(float level, bool muted)>;
  using ContentCallback = std::function<void(std::shared_ptr<CastingContent>)>;
  using StatusCallback = std::function<void(CastDeviceStatus status, const platform::base::ErrorPtr& error)>;
  using ProgressCallback = std::function<void(float progress)>;
  using Outcome = std::pair<bool, platform::base::ErrorPtr>;

  // Lets an implementation be destroyed through a pointer to this interface.
  virtual ~ContentCastProvider() = default;
  virtual void startScanning(DevicesCallback completion) = 0;
  virtual std::vector<std::shared_ptr<KLGoogleCastDevice>> castDevices() = 0;
  virtual void connect(const std::shared_ptr<FlingDeviceProtocol>& device, ResultCallback callback) = 0;
  // The manager launches before it loads new media, and joins when it reconnects to the last known
  // receiver.
  virtual void launchApplication(ResultCallback callback) = 0;
  virtual void joinApplication(ResultCallback callback) = 0;
  // After this the manager forgets its connected device; after leave it keeps it.
  virtual Outcome disconnect() = 0;
  virtual Outcome leave() = 0;
  virtual platform::base::ErrorPtr seek(double position) = 0;
  virtual platform::base::ErrorPtr setVolume(float level) = 0;
  virtual void registerVolumeCallback(VolumeCallback callback) = 0;
  virtual void registerContentChangedCallback(ContentCallback callback) = 0;
  virtual void registerDeviceStatusChangeCallback(StatusCallback callback) = 0;
  virtual void registerProgressCallback(ProgressCallback callback) = 0;
  virtual void clearCallbacks() = 0;
  virtual std::shared_ptr<platform::cast::MediaMetadata> mediaMetadata(const KLFlingData& data) = 0;
  // Takes the result of mediaMetadata for the same data, so that one is called first.
  virtual std::shared_ptr<platform::cast::MediaInformation> mediaInformation(
      const KLFlingData& data, const std::shared_ptr<platform::cast::MediaMetadata>& metadata) = 0;
};

}  // namespace lumidor
