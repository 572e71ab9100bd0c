#pragma once
#include <functional>
#include <memory>
#include <string>

#include "casting/CastingContent.h"
#include "channeldata/KLUserChannel.h"
#include "middleware/records/KLMovie.h"
#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace platform::ui {
class ViewController;
class GestureRecognizer;
class View;
}  // namespace platform::ui

namespace lumidor {

class CastSummaryView;
class FlingControlsView;
class FlingDeviceProtocol;
class FlingManager;
struct KLFlingData;

// How a screen takes part in casting: it owns the screen's fling manager,
// puts the cast controls and the floating cast summary on the screen's view
// and takes them away, wires the manager's reports and the controls'
// buttons together, and tells from the stored casting state what is being
// cast. Main thread only; the manager reports there.
class FlingToolbox : public std::enable_shared_from_this<FlingToolbox> {
 public:
  using ConnectCompletion = std::function<void(bool connected, const platform::base::Dictionary& data,
                                               const platform::base::ErrorPtr& error)>;
  using ReconnectCompletion = ConnectCompletion;
  using PlayCompletion = std::function<void(bool success, const platform::base::ErrorPtr& error)>;
  using SummaryTap = std::function<void(const platform::base::Any& contentId, const platform::base::Any& contentType)>;
  using DeviceStatus = std::function<void(CastDeviceStatus status, const platform::base::ErrorPtr& error)>;

  explicit FlingToolbox(const std::shared_ptr<platform::ui::View>& superView);
  ~FlingToolbox();

  // Made on first use with the theme's fling feature; nothing once dismissed.
  std::shared_ptr<FlingManager> flingManager();
  void setFlingManager(std::shared_ptr<FlingManager> manager);

  const std::shared_ptr<CastSummaryView>& castSummaryView() const { return castSummaryView_; }
  void setCastSummaryView(std::shared_ptr<CastSummaryView> view) { castSummaryView_ = std::move(view); }
  const std::shared_ptr<FlingControlsView>& flingControlsView() const { return flingControlsView_; }

  bool showFlingControls();
  void showCastSummaryView();
  bool hasStoredState();
  bool hasConnectedDevice();
  void connectiWithLastKnownDevice(ReconnectCompletion completion);
  // What a screen does with the cast it finds when it loads, writing its
  // lines under `logPrefix`: a connected device is left as it is; a stored
  // one is connected again (`connected` runs on success); without a stored
  // cast a leftover summary view goes.
  void restoreStoredState(const std::string& logPrefix, std::function<void()> connected);
  void connectWithDevice(const std::shared_ptr<FlingDeviceProtocol>& device, ConnectCompletion callback);
  void playContent(const std::shared_ptr<KLFlingData>& data, const std::shared_ptr<FlingDeviceProtocol>& toDevice,
                   PlayCompletion callback);
  void persistCurrentState();
  void castSummaryViewDidTap(SummaryTap block) { castSummaryTapCallback_ = std::move(block); }
  void castDeviceStatusChanged(DeviceStatus block) { castDeviceStatusChanged_ = std::move(block); }
  // The name of the connected device; empty while nothing is connected.
  std::string connectedDeviceName();
  void dismiss();

  // The summary's recognisers.
  void castSummaryMove(platform::ui::GestureRecognizer& recognizer);
  void castSummaryTap(platform::ui::GestureRecognizer& recognizer);

  // What the stored state says is being cast, without its picture; nothing
  // without a manager, a state or both integer content entries. Its picture
  // comes from the look-ups, off the main thread (imageUrlFor).
  std::shared_ptr<CastingContent> currentlyCastingContent();

  // A cast that ended with an error is said by an alert over `screen`,
  // "Playing on the TV failed." with the reason, that stays until the person
  // closes it (a notice going by itself was missed: the controls had just
  // gone). The cause goes to the log too.
  static void tellCastEnded(const std::shared_ptr<platform::ui::ViewController>& screen,
                            const platform::base::ErrorPtr& error);

 private:
  void registerFlingControlsCallbacks();
  void registerFlingManagerCallbacks();
  void setupCastSummary();
  void updateSummaryView();
  void removeCastViews();
  void deviceStatusChanged(CastDeviceStatus status, const platform::base::ErrorPtr& error);
  // The content's picture address: the channel's icon (channelById) or the
  // film's cover (movieByContentId). Blocking look-ups: off the main thread.
  static std::optional<std::string> imageUrlFor(const CastingContent& content);
  static std::shared_ptr<KLUserChannel> channelById(std::int64_t channelId);
  static std::shared_ptr<KLMovie> movieByContentId(std::int64_t contentId);

  // The screen's view, which owns the picker and the controls that hold
  // this toolbox: referred to, not owned, so a screen closed with a picker
  // open frees both.
  std::weak_ptr<platform::ui::View> superView_;
  std::shared_ptr<CastSummaryView> castSummaryView_;
  SummaryTap castSummaryTapCallback_;
  DeviceStatus castDeviceStatusChanged_;
  std::shared_ptr<FlingControlsView> flingControlsView_;
  std::shared_ptr<FlingManager> flingManager_;
  bool managerDropped_ = false;
  // Numbers the summary's picture requests, so a late answer for an earlier
  // update is dropped.
  std::uint64_t summaryUpdate_ = 0;
};

}  // namespace lumidor
