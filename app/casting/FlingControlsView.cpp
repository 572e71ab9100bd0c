/*
 * Builds, lays out and runs the overlay with the cast controls. The nib builder creates the
 * subviews without frames, stores weak references to them in the view and wires their events;
 * layoutSubviews then places them, and drawRect applies the theme and starts listening to the
 * system volume. Slider moves and hardware volume changes both end in volumeChangedCallback, and
 * the buttons end in their own callbacks. removeFromSuperview drops the volume observer and the
 * callbacks, so an owner that shows the same view again has to set the callbacks anew.
 */
#include "casting/FlingControlsView.h"

#include <cmath>

#include "casting/FlingLog.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Console.h"
#include "platform/base/Format.h"
#include "platform/media/VolumeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NibRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

namespace {

std::string text(const char* key) { return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt); }

// The nib: the controls over the whole screen, clear, with the volume panel
// on the trailing side and the main panel in the middle.
std::vector<std::shared_ptr<ui::View>> buildNib(ui::NibOwner*) {
  // Placed at the origin and as large as the screen, because hitTest counts on the overlay's
  // points being the same as its super view's.
  auto controls = std::make_shared<FlingControlsView>(ui::Rect(ui::Point(), ui::Screen::mainScreen().bounds().size));
  controls->setBackgroundColor(ui::Color::clearColor());

  auto sliderPanel = std::make_shared<ui::View>();
  auto slider = std::make_shared<ui::Slider>();
  slider->setMinimumValue(0);
  slider->setMaximumValue(1);
  slider->setAccessibilityLabel("cast volume");
  auto volumeIcon = std::make_shared<ui::ImageView>(ui::imageNamed("icon_volume1"));
  volumeIcon->setContentMode(ui::ContentMode::scaleAspectFit);
  sliderPanel->addSubview(slider);
  sliderPanel->addSubview(volumeIcon);

  auto panel = std::make_shared<ui::View>();
  auto castIcon = std::make_shared<ui::ImageView>(ui::imageNamed("castIcon"));
  castIcon->setContentMode(ui::ContentMode::scaleAspectFit);
  auto& theme = KLThemeManager::sharedInstance();
  auto heading = std::make_shared<ui::Label>();
  heading->setText(text("RAZIV_FLING_CONTROLS_HEADING"));
  heading->setFont(theme.fontWithFontSize(1, 0));
  auto device = std::make_shared<ui::Label>();
  device->setFont(theme.fontWithFontSize(3, 1));
  device->setTextAlignment(ui::TextAlignment::center);
  device->setAdjustsFontSizeToFitWidth(true);
  // Together with the line above, lets a long receiver name shrink to 70 percent of its font size
  // to fit the width.
  device->setMinimumScaleFactor(0.7);
  auto status = std::make_shared<ui::Label>();
  status->setFont(theme.fontWithFontSize(1, 1));
  status->setTextAlignment(ui::TextAlignment::center);
  status->setTextColor(ui::Color::colorWithRed(1, 0.45, 0.35, 1));
  status->setAccessibilityLabel("cast status");
  // Stays hidden until setStatus is given a text that is not empty.
  status->setHidden(true);
  auto minimize = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect());
  auto disconnect = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect());
  // Counts the buttons through the loop so that the first, minimise, gets the theme's button
  // colour and the second, disconnect, gets the red.
  int index = 0;
  for (const auto& [button, key] : {std::pair{minimize, "RAZIV_FLING_CONTROLS_MINIMIZE"},
                                    std::pair{disconnect, "RAZIV_FLING_CONTROLS_DISCONNECT"}}) {
    button->setTitle(text(key), ui::ControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    button->titleLabel()->setFont(theme.fontWithFontSize(2, 1));
    button->layer()->setCornerRadius(6);
    button->setBackgroundColor(index++ == 0 ? theme.colorButton() : std::optional(ui::Color::colorWithRed(0.75, 0.2, 0.16, 1)));
  }
  for (const auto& view : std::vector<std::shared_ptr<ui::View>>{castIcon, heading, device, status, minimize, disconnect}) {
    panel->addSubview(view);
  }
  controls->addSubview(panel);
  controls->addSubview(sliderPanel);

  // These fields are weak references. The subview tree keeps the views alive, so a view taken out
  // of its panel can expire, which is why the methods lock each reference before use.
  controls->volumeSlider = slider;
  controls->volumeSliderContainer = sliderPanel;
  controls->mainControlsView = panel;
  controls->deviceLabel = device;
  controls->headingLabel = heading;
  controls->castIcon = castIcon;
  controls->volumeIcon = volumeIcon;
  controls->minimizeButton = minimize;
  controls->disconnectButton = disconnect;
  controls->statusLabel = status;

  // The handlers are stored in controls that the overlay itself holds. A strong reference here
  // would form a ring and the overlay would not be freed.
  std::weak_ptr<FlingControlsView> weak = controls;
  slider->addTarget(controls.get(), [weak](ui::Control& sender, const ui::Event*) {
    if (auto s = weak.lock()) s->volumeDidChange(static_cast<ui::Slider&>(sender));
  }, ui::ControlEventValueChanged);
  minimize->addTarget(controls.get(), [weak](ui::Control&, const ui::Event*) {
    if (auto s = weak.lock()) s->minimize();
  }, ui::ControlEventTouchUpInside);
  disconnect->addTarget(controls.get(), [weak](ui::Control&, const ui::Event*) {
    if (auto s = weak.lock()) s->disconnect();
  }, ui::ControlEventTouchUpInside);
  // No subview has a frame yet; layoutSubviews assigns them, now that it can find the views
  // through the fields set above.
  controls->setNeedsLayout();
  return {controls};
}

}  // namespace

void FlingControlsView::registerNib() {
  // Makes repeated calls harmless: the builder is registered once under its name.
  if (!ui::NibRegistry::hasNib(kNibName)) ui::NibRegistry::registerNib(kNibName, buildNib);
}

FlingControlsView::FlingControlsView(ui::Rect frame) : View(frame) {}

FlingControlsView::~FlingControlsView() { FLING_LOG("FlingControlsView ♻️", "deinit"); }

// Computes the frames from the current bounds, the device kind and the reading direction. The two
// panels keep their places in both directions; what changes right to left is their top edge and
// the order of the main panel's contents.
void FlingControlsView::layoutSubviews() {
  View::layoutSubviews();
  const bool pad = Pavkit::isPad();
  const double width = bounds().size.width;
  const double height = bounds().size.height;
  // Flips a rectangle inside a container of the given width when the layout runs right to left. In
  // a panel 200 wide, an icon at x 12 with width 24 moves to 200 - 12 - 24 = 164.
  auto mirror = [&](ui::Rect r, double within) {
    if (Pavkit::isRTL()) r.origin.x = within - r.origin.x - r.size.width;
    return r;
  };
  // At the left edge below the top bar's buttons (right to left, below its
  // clock), in both directions: the right is where the players keep their
  // panels (running recordings, reminders) and the middle where the loader
  // shows. The volume panel at the edge, the main panel beside it ending
  // before the middle; both above the buttons at the edges over the bottom
  // bar.
  const double margin = 10;
  const bool rtl = Pavkit::isRTL();
  const double top = pad ? (rtl ? 88 : 64) : (rtl ? 58 : 44);
  const double bottom = height - (pad ? 212 : 135);
  const double volumeWidth = pad ? 70 : 60;
  // Takes the room between top and bottom, held within limits. On a phone 375 high, left to right,
  // that is 240 - 44 = 196, exactly the upper limit; at a height of 320 only 141 would remain, so
  // the lower limit of 150 applies.
  const double volumeHeight = std::max(pad ? 200.0 : 150.0, std::min(pad ? 280.0 : 196.0, bottom - top));
  const double mainX = margin + volumeWidth + (pad ? 12 : 8);
  // On a phone both limits are 200, so the width is fixed. On a pad 1024 wide, mainX is 92 and the
  // room before the middle is 512 - 55 - 92 = 365, which the upper limit cuts to 350.
  const double mainWidth = std::max(pad ? 330.0 : 200.0, std::min(pad ? 350.0 : 200.0, width / 2 - 55 - mainX));
  const double mainHeight = pad ? 190 : 160;
  if (auto panel = mainControlsView.lock()) {
    const double w = mainWidth;
    const double h = mainHeight;
    panel->setFrame(ui::Rect(mainX, top, w, h));
    const double inset = pad ? 16 : 12;
    const double icon = pad ? 30 : 24;
    if (auto view = castIcon.lock()) view->setFrame(mirror(ui::Rect(inset, inset, icon, icon), w));
    if (auto heading = headingLabel.lock())
      heading->setFrame(mirror(ui::Rect(inset + icon + 10, inset, w - 2 * inset - icon - 10, icon), w));
    const double deviceY = inset + icon + (pad ? 10 : 6);
    const double deviceHeight = pad ? 40 : 28;
    if (auto device = deviceLabel.lock()) device->setFrame(ui::Rect(inset, deviceY, w - 2 * inset, deviceHeight));
    if (auto status = statusLabel.lock()) status->setFrame(ui::Rect(inset, deviceY + deviceHeight, w - 2 * inset, pad ? 24 : 18));
    const double gap = pad ? 16 : 12;
    // Two equal buttons share what the insets and the gap leave, rounded down to whole points: a
    // phone panel of 200 gives (200 - 24 - 12) / 2 = 82.
    const double buttonWidth = std::floor((w - 2 * inset - gap) / 2);
    const double buttonHeight = pad ? 44 : 34;
    if (auto button = minimizeButton.lock())
      button->setFrame(mirror(ui::Rect(inset, h - buttonHeight - inset, buttonWidth, buttonHeight), w));
    if (auto button = disconnectButton.lock())
      button->setFrame(mirror(ui::Rect(w - inset - buttonWidth, h - buttonHeight - inset, buttonWidth, buttonHeight), w));
  }
  if (auto panel = volumeSliderContainer.lock()) {
    const double w = volumeWidth;
    const double h = volumeHeight;
    panel->setFrame(ui::Rect(margin, top, w, h));
    if (auto icon = volumeIcon.lock()) icon->setFrame(ui::Rect((w - 30) / 2, h - 44, 30, 30));
    if (auto slider = volumeSlider.lock()) {
      // Laid out lying down; the drawing stands it upright about its centre.
      const double length = h - 80;
      // Bounds and centre are set instead of the frame, because the frame of a rotated view does
      // not describe its unrotated size. With a panel height of 196 the length is 116 and the
      // centre lies at 74, so the upright slider runs from 16 to 132, clear of the icon that
      // starts at 152.
      slider->setBounds(ui::Rect(0, 0, length, 31));
      slider->setCenter(ui::Point(w / 2, 16 + length / 2));
    }
  }
}

// Null and empty text both hide the label, so passing either one takes an earlier reason off the
// screen.
void FlingControlsView::setStatus(const std::optional<std::string>& status) {
  auto label = statusLabel.lock();
  if (!label) return;
  label->setText(status);
  label->setHidden(!status || status->empty());
}

// Runs from drawRect, so a changed theme shows at the next draw. Setting the same values again is
// harmless; the rotation is absolute and does not add up over several draws.
void FlingControlsView::applyTheme() {
  auto& theme = KLThemeManager::sharedInstance();
  if (auto panel = mainControlsView.lock()) {
    panel->setBackgroundColor(theme.colorPlayer());
    panel->layer()->setCornerRadius(10);
  }
  if (auto panel = volumeSliderContainer.lock()) {
    panel->setBackgroundColor(theme.colorPlayer());
    panel->layer()->setCornerRadius(10);
  }
  if (auto slider = volumeSlider.lock()) {
    slider->setTintColor(theme.colorBar());
    // A quarter turn anticlockwise, which puts the slider's minimum at the bottom and its maximum
    // at the top.
    slider->setTransform(ui::AffineTransform::makeRotation(-1.5707963267948966));
  }
  if (auto label = headingLabel.lock()) label->setTextColor(theme.colorText());
  if (auto label = deviceLabel.lock()) label->setTextColor(theme.colorText());
  if (auto icon = castIcon.lock()) icon->setTintColor(ui::Color::whiteColor());
  if (auto icon = volumeIcon.lock()) icon->setTintColor(ui::Color::whiteColor());
}

// Besides drawing, this sets up the volume handling, so hardware volume changes are reported only
// after the first draw. The view must be owned by a shared_ptr, as shared_from_this is used below.
void FlingControlsView::drawRect(ui::Rect rect) {
  View::drawRect(rect);
  applyTheme();
  // One off-screen system volume view, however often the controls draw.
  if (!systemVolumeView_) {
    systemVolumeView_ = std::make_shared<platform::media::VolumeView>(ui::Rect(-100, 0, 10, 10));
    addSubview(systemVolumeView_);
  }
  // A new observer replaces the previous one at each draw. After removeFromSuperview has dropped
  // it, the next draw is what brings it back.
  systemVolume_ = std::make_shared<KLSystemVolume>();
  // The screen's view holds the controls while they show; the observer only
  // refers to them, so controls a screen drops without removing are freed.
  std::weak_ptr<FlingControlsView> weak = std::static_pointer_cast<FlingControlsView>(shared_from_this());
  systemVolume_->systemVolumeChangedCallback = [weak](KLSystemVolumeChange direction, float level) {
    if (auto self = weak.lock()) self->systemVolumeChanged(direction, level);
  };
}

// Receives the hardware volume changes from the observer set up in drawRect. An unknown direction
// is logged and goes no further; up and down are passed on with the new level, which counts as
// muted when it is exactly 0. The slider and its icon are not touched here.
void FlingControlsView::systemVolumeChanged(KLSystemVolumeChange direction, float level) {
  if (direction == KLSystemVolumeChange::unknown) {
    platform::base::Console::print("No valid direction found for volume change.");
    return;
  }
  if (direction == KLSystemVolumeChange::down) platform::base::Console::print("Volume DOWN");
  if (volumeChangedCallback) volumeChangedCallback(level == 0, level);
}

// Called for each value change of the slider. The icon is brought up to date before the owner
// hears of the change, and a value of exactly 0 is reported as muted.
void FlingControlsView::volumeDidChange(ui::Slider& slider) {
  const float value = static_cast<float>(slider.value());
  FLING_LOG(platform::base::format("VolumeDidChange: %@", value), "volumeDidChange(_:)");
  updateVolumeIcon(value);
  if (volumeChangedCallback) volumeChangedCallback(value == 0, value);
}

void FlingControlsView::minimize() {
  // Calling an empty std::function throws, and removeFromSuperview empties this one, hence the
  // test. Hiding the controls is left to the owner.
  if (minimizeCallback) minimizeCallback();
}

void FlingControlsView::disconnect() {
  if (disconnectCallback) disconnectCallback();
}

// Each range includes its lower bound and excludes its upper one, so 0.25 gives icon_volume2 and
// 0.75 gives icon_volume3. The top range reaches past 1 to tolerate a level slightly above full.
// Negative levels, levels from 1.1 up and NaN match no range and get icon_volume1.
std::string FlingControlsView::volumeIconName(float level) {
  if (level >= 0 && level < 0.003f) return "icon_volume0";
  if (level >= 0.003f && level < 0.25f) return "icon_volume1";
  if (level >= 0.25f && level < 0.75f) return "icon_volume2";
  if (level >= 0.75f && level < 1.1f) return "icon_volume3";
  return "icon_volume1";
}

void FlingControlsView::updateVolumeIcon(float level) {
  std::string name = volumeIconName(level);
  // A drag sends many values within one range; the image is loaded again only when the name
  // changes. The field's starting value matches the image that the nib builder loads.
  if (name == currentVolumeIcon) return;
  currentVolumeIcon = name;
  if (auto icon = volumeIcon.lock()) icon->setImage(ui::imageNamed(name));
}

// Replaces the usual descent through the subviews: a hit returns the candidate itself, and null
// lets the touch go on to what lies beneath the overlay.
std::shared_ptr<ui::View> FlingControlsView::hitTest(ui::Point point, const ui::Event*) {
  // The order matters. The main panel contains both buttons, so it is tested last; placed earlier
  // it would take their touches.
  const std::shared_ptr<ui::View> candidates[] = {volumeSlider.lock(), minimizeButton.lock(), disconnectButton.lock(),
                                                  mainControlsView.lock()};
  for (const auto& view : candidates) {
    // A reference whose view is gone locks to null and is passed over.
    if (!view) continue;
    // The overlay lies at its super view's origin: its points and the super view's are one.
    if (view->convertRectToView(view->bounds(), this).containsPoint(point)) return view;
  }
  return nullptr;
}

// Ends the volume observation and lets go of whatever the owner's callbacks capture before the
// view leaves the tree, so late slider or button events find nothing to call.
void FlingControlsView::removeFromSuperview() {
  systemVolume_.reset();
  disconnectCallback = nullptr;
  minimizeCallback = nullptr;
  volumeChangedCallback = nullptr;
  View::removeFromSuperview();
}

}  // namespace lumidor
