#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace platform::ui {
class View;
}

namespace lumidor {

// The casting toolbox a player screen keeps over its view: whether a cast
// or fling device is remembered or connected, the cast summary view and the
// fling controls. Least form: the discovery of devices, the fling manager
// and the controls come with casting; until then no device is ever stored
// or connected, so the player's cast paths end where a device is missing.
class FlingToolbox {
 public:
  using ReconnectCompletion = std::function<void(bool success, const platform::base::Dictionary& info,
                                                 const platform::base::ErrorPtr& error)>;
  using SummaryTap = std::function<void(const platform::base::Any& contentId, const platform::base::Any& contentType)>;
  using DeviceStatus = std::function<void(bool connected, const platform::base::ErrorPtr& error)>;

  explicit FlingToolbox(const std::shared_ptr<platform::ui::View>& superView) : superView_(superView) {}

  bool hasStoredState() const { return false; }
  bool hasConnectedDevice() const { return false; }
  void connectiWithLastKnownDevice(ReconnectCompletion completion);
  void castSummaryViewDidTap(SummaryTap block) { summaryTap_ = std::move(block); }
  void showCastSummaryView() {}
  const std::shared_ptr<platform::ui::View>& castSummaryView() const { return castSummaryView_; }
  void setCastSummaryView(std::shared_ptr<platform::ui::View> view) { castSummaryView_ = std::move(view); }
  // The fling controls over the super view; false while the theme turns fling off.
  bool showFlingControls();
  void castDeviceStatusChanged(DeviceStatus block) { deviceStatus_ = std::move(block); }
  // The name of the connected device; none while nothing is connected.
  std::string connectedDeviceName() const { return std::string(); }
  void dismiss();

 private:
  std::weak_ptr<platform::ui::View> superView_;
  std::shared_ptr<platform::ui::View> castSummaryView_;
  SummaryTap summaryTap_;
  DeviceStatus deviceStatus_;
};

}  // namespace lumidor
