#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "casting/CastingContent.h"
#include "casting/ContentCastProvider.h"
#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class FlingDeviceProtocol;
class KLGoogleCast;
class UserDevice;
struct KLFlingData;

// The casting model of one screen's toolbox: which targets the theme
// offers, the receiver it is connected to, flings to a receiver or a
// set-top box, seeks, the session's reports to one set of listeners, and
// the casting state file (FlingManager.plist, private, written atomically)
// with the reconnection to the last known receiver. Used on the main thread;
// every report reaches it, and its listeners, on the main queue. Nothing it
// does blocks the main thread: the set-top boxes' list and the fling command
// wait for the middleware on a background queue.
class FlingManager : public std::enable_shared_from_this<FlingManager> {
 public:
  using Data = ContentCastProvider::Data;
  using Completion = std::function<void(bool success, const platform::base::ErrorPtr& error)>;
  using ConnectCallback = ContentCastProvider::ResultCallback;
  using DevicesCompletion = std::function<void(std::optional<std::vector<std::shared_ptr<FlingDeviceProtocol>>>)>;
  using Outcome = std::pair<bool, platform::base::ErrorPtr>;

  static std::shared_ptr<FlingManager> make(std::int64_t flingOption);
  ~FlingManager();

  // Fields.
  std::shared_ptr<KLGoogleCast> googleCast;
  FeatureFling flingOption = FeatureFling::disabled;
  std::shared_ptr<FlingDeviceProtocol> connectedDevice;
  std::shared_ptr<CastingContent> castingContent;
  std::shared_ptr<ContentCastProvider> currentCastProvider;
  Completion startPlayingCallback;

  std::optional<std::string> connectedDeviceName() const;

  void devices(DevicesCompletion completion);
  void addKolCastDevices(std::function<void(std::vector<std::shared_ptr<FlingDeviceProtocol>>)> completion);
  void scanCastDevices(std::function<void(std::vector<std::shared_ptr<FlingDeviceProtocol>>)> completion);

  void connectWithDevice(const std::shared_ptr<FlingDeviceProtocol>& device, ConnectCallback callback);
  Outcome disconnectDevice();
  Outcome leaveDevice();

  void flingContent(const std::shared_ptr<KLFlingData>& data, const std::shared_ptr<FlingDeviceProtocol>& device,
                    Completion callback);
  void flingToChromeCast(const std::shared_ptr<KLFlingData>& data, const std::shared_ptr<FlingDeviceProtocol>& device,
                         Completion callback);
  void flingToStb(const std::shared_ptr<KLFlingData>& data, const std::shared_ptr<UserDevice>& device, Completion callback);
  void seekTo(double position);

  void contentDidChange(std::function<void(std::shared_ptr<CastingContent>)> listener);
  // The provider's device status reports, to one listener; a disconnection
  // forgets the connected device before the listener hears of it.
  void deviceStatusDidChange(ContentCastProvider::StatusCallback listener);
  void volumeLevelDidChange(std::function<void(float level, bool muted)> listener);
  void progressDidChange(std::function<void(float)> listener);

  void tearDown();
  void appDidEnterBackground();

  // The casting state file.
  std::string storePath() const;
  Outcome persistCurrentState();
  std::optional<platform::base::Dictionary> lastState() const;
  void removeStoredState();
  bool persistentData(const std::optional<platform::base::Dictionary>& data,
                      const std::optional<std::string>& mediaSessionId) const;
  void connectWithLastKnownDevice(ConnectCallback callback);

  // The fling command of a payload: its word and its two arguments; nothing
  // when the payload names no content.
  struct StbCommand {
    std::string command;
    std::vector<std::string> arguments;
  };
  static std::optional<StbCommand> stbCommand(const KLFlingData& data);

  static constexpr const char* kKeyDeviceIp = "flingmanager.persistent.key.device.ip";
  static constexpr const char* kKeyDeviceType = "flingmanager.persistent.key.device.type";
  static constexpr const char* kKeyDeviceName = "flingmanager.persistent.key.device.name";
  static constexpr const char* kKeyContentType = "flingmanager.persistent.key.content.type";
  static constexpr const char* kKeyContentId = "flingmanager.persistent.key.content.id";
  static constexpr const char* kKeySessionId = "flingmanager.persistent.key.session.id";

 private:
  explicit FlingManager(std::int64_t flingOption);
  std::shared_ptr<KLGoogleCast> session();
  static void applyConnectionData(const std::shared_ptr<FlingDeviceProtocol>& device, const Data& data);
  bool tornDown_ = false;
};

}  // namespace lumidor
