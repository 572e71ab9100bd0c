#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "casting/KLSystemVolume.h"
#include "platform/ui/View.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
class Slider;
}  // namespace platform::ui

namespace lumidor {

// The cast controls over a screen while a receiver plays: the receiver's
// name, an upright volume slider with its level icon, minimise and
// disconnect. The slider and the hardware volume keys become volume changes
// handed to the owner; touches outside the panels reach the screen beneath.
// Made from the nib "flingControls". The panels keep to the left half, under
// the screen's top bar and clear of its middle: the middle is the loader's,
// the right the players' panels. Main thread only.
class FlingControlsView : public platform::ui::View {
 public:
  static constexpr const char* kNibName = "flingControls";
  static void registerNib();

  explicit FlingControlsView(platform::ui::Rect frame);
  ~FlingControlsView() override;

  std::weak_ptr<platform::ui::Slider> volumeSlider;
  std::weak_ptr<platform::ui::View> volumeSliderContainer;
  std::weak_ptr<platform::ui::View> mainControlsView;
  std::weak_ptr<platform::ui::Label> deviceLabel;
  std::weak_ptr<platform::ui::Label> headingLabel;
  std::weak_ptr<platform::ui::ImageView> castIcon;
  std::weak_ptr<platform::ui::ImageView> volumeIcon;
  std::weak_ptr<platform::ui::Button> minimizeButton;
  std::weak_ptr<platform::ui::Button> disconnectButton;
  // Under the device's name: why the receiver is not answering, while the
  // connection is tried again; hidden otherwise.
  std::weak_ptr<platform::ui::Label> statusLabel;
  std::string currentVolumeIcon = "icon_volume1";
  std::function<void()> disconnectCallback;
  std::function<void()> minimizeCallback;
  std::function<void(bool muted, float level)> volumeChangedCallback;

  const std::shared_ptr<KLSystemVolume>& systemVolume() const { return systemVolume_; }
  // The off-screen system volume view that lets the volume keys through.
  const std::shared_ptr<platform::ui::View>& systemVolumeView() const { return systemVolumeView_; }

  void volumeDidChange(platform::ui::Slider& slider);
  void minimize();
  void disconnect();
  void updateVolumeIcon(float level);
  // Shows the reason under the device's name; nothing hides it.
  void setStatus(const std::optional<std::string>& status);
  void systemVolumeChanged(KLSystemVolumeChange direction, float level);
  // The image name of a volume level.
  static std::string volumeIconName(float level);

  void drawRect(platform::ui::Rect rect) override;
  void layoutSubviews() override;
  std::shared_ptr<platform::ui::View> hitTest(platform::ui::Point point, const platform::ui::Event* event) override;
  void removeFromSuperview() override;

 private:
  void applyTheme();
  std::shared_ptr<KLSystemVolume> systemVolume_;
  std::shared_ptr<platform::ui::View> systemVolumeView_;
};

}  // namespace lumidor
