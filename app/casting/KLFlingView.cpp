/*
 * Draws the picker that sends content to a device: a fan of round buttons around the touch point.
 * Setup measures the view and asks the toolbox's manager for devices; the answer becomes a sector
 * picture, a button and label per device, and finally a turn and shift that keep the fan on
 * screen. The layout steps share flingOrientation_: 0 opens upwards, 1 and 2 are the bottom right
 * and left corners, 3 the top edge, 4 and 5 the top right and left corners, 6 and 7 the left and
 * right edges. A chosen device is connected or flung to, and closing is left to the delegate.
 */
#include "casting/KLFlingView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/FlingDeviceProtocol.h"
#include "casting/FlingManager.h"
#include "casting/FlingToolbox.h"
#include "model/KLFlingData.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "middleware/signin/UserDevice.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/Transaction.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;
using platform::base::ErrorPtr;

namespace {

constexpr double kPi = std::numbers::pi;

std::string flingText(const char* key) { return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt); }
KLThemeManager& theme() { return KLThemeManager::sharedInstance(); }
double radians(double degrees) { return degrees * kPi / 180.0; }
// Goes through the centre because that leaves the view's turn and size alone. The frame read here
// is the box around the turned view, so x and y mean what is seen in the parent.
void moveFrame(const std::shared_ptr<ui::View>& view, double x, double y) {
  // Moves a possibly turned view so that its frame starts at (x, y).
  const ui::Rect frame = view->frame();
  view->setCenter(ui::Point(x + frame.size.width / 2, y + frame.size.height / 2));
}

}  // namespace

// Half the side of the start and device buttons. The sector's holes, the corner areas and the edge
// shifts are computed from it too, so changing it moves the whole layout.
double KLFlingView::buttonRadius() { return Pavkit::isPad() ? 35 : 20; }

// Builds nothing yet: setup waits for the first draw, when a shared_ptr can already own the view
// and the toolbox and delegate can have been set.
KLFlingView::KLFlingView(ui::Rect frame, ui::Point touchPoint) : View(frame), touchPoint_(touchPoint) {}

KLFlingView::KLFlingView(ui::Rect frame) : View(frame) { setup(); }

// Walks a copy of the list, so removing a recogniser does not disturb the loop.
KLFlingView::~KLFlingView() {
  const auto recognizers = gestureRecognizers();
  for (const auto& recognizer : recognizers) removeGestureRecognizer(recognizer);
}

// The delegate is held weakly and may answer just some operations. Null covers both a delegate
// that has gone and one that does not take this operation, so callers test a single pointer.
std::shared_ptr<KLFlingViewDelegate> KLFlingView::delegateAnswering(KLFlingViewDelegate::Operation operation) const {
  auto delegate = delegate_.lock();
  return delegate && delegate->respondsTo(operation) ? delegate : nullptr;
}

void KLFlingView::drawRect(ui::Rect rect) {
  View::drawRect(rect);
  // Built once: a later draw pass must not lay a second picker over the first.
  if (!built_) setup();
  isPresented_ = true;
}

// With the device list emptied, a touch that still reaches a button finds no device at its index
// and itemSelected stops there.
void KLFlingView::removeFromSuperview() {
  deviceList_.clear();
  isPresented_ = false;
  View::removeFromSuperview();
}

void KLFlingView::setup() {
  built_ = true;
  setBackgroundColor(theme().colorFlingOverlayBackground());
  flingOrientation_ = 0;
  // The width is twice the sector's radius: 125 on a phone and 250 on a pad. The height must
  // exceed that radius, since the sector's centre sits on the bottom edge.
  arcViewSize_ = Pavkit::isPad() ? ui::Size(500, 300) : ui::Size(250, 130);
  const double width = bounds().size.width;
  const double height = bounds().size.height;
  if (touchPoint_.x == 0 && touchPoint_.y == 0) {
    touchPoint_ = ui::Point(std::trunc(width / 2 - 0.5), std::trunc(height / 2 - 0.5) + arcViewSize_.height / 4);
  }
  itemsPosition_.clear();
  // The view owns the recogniser and removes it when freed, so the view it
  // calls is alive; set up also from the constructor, before any owner.
  auto tap = std::make_shared<ui::TapGestureRecognizer>(this, [this](ui::GestureRecognizer& recognizer) {
    gestureTapped(recognizer);
  });
  tap->setCancelsTouchesInView(true);
  addGestureRecognizer(tap);

  const double r = buttonRadius();
  // Side of the corner squares, half the fan plus a button radius: 145 on a phone. A touch inside
  // one leaves too little room on two sides, so just a quarter of the circle is used.
  const double k = arcViewSize_.width / 2 + r;
  // While the touch stays inside this area the upright fan fits. On a phone it starts at x 125 and
  // y 110 and ends 125 short of the right side and 20 short of the bottom.
  centerAreaFrame_ = ui::Rect(arcViewSize_.width / 2, arcViewSize_.height - r, width - arcViewSize_.width,
                              height - arcViewSize_.height);
  topLeftAreaFrame_ = ui::Rect(0, 0, k, k);
  topRightAreaFrame_ = ui::Rect(width - k, 0, k, k);
  bottomLeftAreaFrame_ = ui::Rect(0, height - k, k, k);
  bottomRightAreaFrame_ = ui::Rect(width - k, height - k, k, k);
  // Comes last because the layout that follows the device list reads the areas and the touch point
  // set above.
  showDevices();
}

// Shows the loading text until the list arrives. The answer holds the picker weakly, so one closed
// in the meantime is not kept alive, and an absent list is treated like an empty one.
void KLFlingView::showDevices() {
  showInfoText(flingText("RAZIV_FLING_LOADING_TEXT"), true);
  auto manager = flingToolbox_ ? flingToolbox_->flingManager() : nullptr;
  // Has to come before shared_from_this, which throws while no shared_ptr owns the view, as during
  // construction.
  if (!manager) return deviceListArrived({});
  std::weak_ptr<KLFlingView> weak = std::static_pointer_cast<KLFlingView>(shared_from_this());
  manager->devices([weak](std::optional<std::vector<std::shared_ptr<FlingDeviceProtocol>>> list) {
    if (auto self = weak.lock()) self->deviceListArrived(list.value_or(std::vector<std::shared_ptr<FlingDeviceProtocol>>()));
  });
}

void KLFlingView::deviceListArrived(const std::vector<std::shared_ptr<FlingDeviceProtocol>>& devices) {
  // Cuts to five before sorting, so the first five to arrive are kept, not the first five by name.
  // If F, E, D, C, B, A arrive in that order, A is dropped and B to F are shown.
  deviceList_.assign(devices.begin(), devices.begin() + static_cast<long>(std::min<std::size_t>(devices.size(), 5)));
  std::stable_sort(deviceList_.begin(), deviceList_.end(),
                   [](const auto& a, const auto& b) { return a->deviceDescription() < b->deviceDescription(); });
  if (deviceList_.empty()) {
    showInfoText(flingText("RAZIV_FLING_NO_DEVICES_TEXT"), false);
    return;
  }
  hideLoader();
  // The order matters: this call fixes the orientation and button positions, the buttons are then
  // placed in the unturned selector, and calculateConstraints finally turns and moves the selector
  // with everything in it.
  generateFlingBgImageWithButtonPlaceholders(true);
  addButtonsForDevices();
  calculateConstraints();
}

// Makes a fresh selector with its start button, picks the orientation and paints the sector.
// Without placeholders no positions are recorded, and addButtonsForDevices then adds no buttons.
void KLFlingView::generateFlingBgImageWithButtonPlaceholders(bool placeholders) {
  const double r = buttonRadius();
  const ui::Size size = arcViewSize_;
  if (selectorView_) selectorView_->removeFromSuperview();
  // Placed so that the start button's centre, r above the bottom edge, falls on the touch point.
  // On a phone the top is at the touch's y minus 110, and the centre is 110 down.
  selectorView_ = std::make_shared<ui::View>(
      ui::Rect(touchPoint_.x - size.width / 2, touchPoint_.y - size.height + r, size.width, size.height));
  selectorView_->setBackgroundColor(ui::Color::clearColor());
  addSubview(selectorView_);

  startButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect(size.width / 2 - r, size.height - 2 * r, 2 * r, 2 * r));
  startButton_->setBackgroundColor(ui::Color::clearColor());
  startButton_->layer()->setCornerRadius(r);
  startButton_->layer()->setBorderColor(ui::Color::whiteColor());
  startButton_->layer()->setBorderWidth(1);
  startButton_->setAccessibilityLabel("fling start");
  std::weak_ptr<KLFlingView> weak = std::static_pointer_cast<KLFlingView>(shared_from_this());
  startButton_->addTarget(this, [weak](ui::Control&, const ui::Event*) {
    if (auto self = weak.lock()) self->hideMe();
  }, ui::ControlEventTouchUpInside);
  selectorView_->addSubview(startButton_);

  // Centre and radius of the sector in the selector's own coordinates: (L, N) is the middle of the
  // bottom edge and L also serves as the radius. On a phone that is (125, 130) with radius 125.
  const double L = startButton_->center().x;
  const double N = size.height;
  const std::size_t count = deviceList_.size();
  // Degrees count anticlockwise from the right, so 90 is straight up. Up to three devices share a
  // quarter circle, and four or five a wider 120 degrees so that the buttons keep apart.
  double startAngle = count < 4 ? 135 : 150;
  double endAngle = count < 4 ? 45 : 30;
  bool corner = false;
  // The angles are those before the selector is turned. At the top left, 180 to 90 is the upper
  // left quarter, which the half turn in calculateConstraints brings to the lower right, into the
  // view.
  if (topLeftAreaFrame_.containsPoint(touchPoint_)) flingOrientation_ = 5, startAngle = 180, endAngle = 90, corner = true;
  if (topRightAreaFrame_.containsPoint(touchPoint_)) flingOrientation_ = 4, startAngle = 90, endAngle = 0, corner = true;
  if (bottomLeftAreaFrame_.containsPoint(touchPoint_)) flingOrientation_ = 2, startAngle = 90, endAngle = 0, corner = true;
  if (bottomRightAreaFrame_.containsPoint(touchPoint_)) flingOrientation_ = 1, startAngle = 180, endAngle = 90, corner = true;
  double step = 0;
  if (corner) {
    // In a corner the start button sits on the sector's own centre, at the bottom edge. Half of it
    // hangs outside the selector, and calculateConstraints puts that edge at the touch point to
    // match.
    startButton_->setCenter(ui::Point(L, N));
    if (count > 1) step = (startAngle - endAngle) / static_cast<double>(count - 1);
  } else {
    // The side edges are tested before the top one, so a touch near both a side and the top but
    // outside the corner square opens sideways.
    if (touchPoint_.x <= centerAreaFrame_.minX()) flingOrientation_ = 6;
    else if (touchPoint_.x >= centerAreaFrame_.maxX()) flingOrientation_ = 7;
    else if (touchPoint_.y <= centerAreaFrame_.minY()) flingOrientation_ = 3;
    // One step fewer than devices, so the first and last lie on the sector's ends: three give 135,
    // 90 and 45, five give 150, 120, 90, 60 and 30. A lone device keeps step 0 and gets its angle
    // below.
    if (count > 1) step = std::fabs(startAngle - endAngle) / static_cast<double>(count - 1);
  }

  ui::ImageContext context(size, false, ui::Screen::mainScreen().scale());
  const ui::Point centre(L, N);
  ui::BezierPath sector;
  sector.moveToPoint(centre);
  // The angle is negated because y grows downwards; a positive angle has to point up from the
  // bottom edge.
  sector.addLineToPoint(ui::Point(L + L * std::cos(-radians(startAngle)), N + L * std::sin(-radians(startAngle))));
  sector.addArcWithCenter(centre, L, -radians(startAngle), -radians(endAngle), true);
  sector.closePath();
  if (auto colour = theme().flingColorArc()) context.setFillColor(*colour);
  context.fillPath(sector);
  // From here on fills erase instead of paint, cutting transparent holes into the sector 2 points
  // wider than the buttons all round.
  context.setBlendMode(ui::BlendMode::clear);
  const ui::Rect start = startButton_->frame();
  context.fillPath(ui::BezierPath::bezierPathWithOvalInRect(
      ui::Rect(start.origin.x - 2, start.origin.y - 2, start.size.width + 4, start.size.height + 4)));
  itemsPosition_.clear();
  if (placeholders) {
    for (std::size_t i = 0; i < count; ++i) {
      double angle = startAngle - static_cast<double>(i) * step;
      if (count == 1) {
        // A single button goes to the middle of its sector: 45 or 135 degrees in a corner,
        // straight up otherwise.
        angle = (flingOrientation_ == 4 || flingOrientation_ == 2) ? 45 : (flingOrientation_ == 5 || flingOrientation_ == 1) ? 135 : 90;
      }
      // On a phone the first of three devices, at 135 degrees, lands at (36, 41): 125 - 88.4 and
      // 130 - 88.4, rounded down.
      const ui::Point position(std::floor(L + L * std::cos(-radians(angle))), std::floor(N + L * std::sin(-radians(angle))));
      itemsPosition_.push_back(position);
      const double hole = 2 * r + 4;
      context.fillPath(ui::BezierPath::bezierPathWithOvalInRect(
          ui::Rect(position.x - hole / 2, position.y - hole / 2, hole, hole)));
    }
  }
  auto arc = std::make_shared<ui::ImageView>(selectorView_->bounds());
  arc->setImage(context.makeImage());
  // The picture lies over the start button, so it must let touches through for that button to
  // work.
  arc->setUserInteractionEnabled(false);
  selectorView_->addSubview(arc);
}

// The index i ties a position, a device, a button and a label together, and the tags carry it on
// to the selection code. That holds because the positions were computed from the same sorted list.
void KLFlingView::addButtonsForDevices() {
  const double r = buttonRadius();
  const std::size_t n = deviceList_.size();
  std::weak_ptr<KLFlingView> weak = std::static_pointer_cast<KLFlingView>(shared_from_this());
  for (std::size_t i = 0; i < itemsPosition_.size(); ++i) {
    const ui::Point position = itemsPosition_[i];
    auto button = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect(position.x - r, position.y - r, 2 * r, 2 * r));
    button->setClipsToBounds(true);
    button->setContentMode(ui::ContentMode::scaleAspectFit);
    button->layer()->setCornerRadius(r);
    button->layer()->setBorderColor(ui::Color::lightGrayColor());
    button->layer()->setBorderWidth(1);
    button->layer()->setShadowColor(ui::Color::whiteColor());
    button->layer()->setShadowOpacity(0.6);
    button->layer()->setShadowRadius(5);
    button->layer()->setShadowOffset(ui::Size(0, 0));
    button->setAlpha(0);
    button->setTransform(ui::AffineTransform::makeScale(0.1, 0.1));
    // itemSelected gets the device's index back by subtracting kButtonTag.
    button->setTag(kButtonTag + static_cast<long>(i));
    button->addTarget(this, [weak](ui::Control& sender, const ui::Event*) {
      auto self = weak.lock();
      if (!self) return;
      for (const auto& b : self->deviceButtons())
        if (b.get() == &sender) return self->itemSelected(b);
    }, ui::ControlEventTouchUpInside);
    selectorView_->addSubview(button);
    if (flingOrientation_ >= 3 && flingOrientation_ <= 7) {
      // Upright icons in a turned selector.
      auto image = button->imageView();
      image->setClipsToBounds(false);
      image->setContentMode(ui::ContentMode::center);
      // Cancels the turn the selector gets later: a quarter turn one way at the left edge is met
      // by a quarter the other way here, and half turns add up to a full one.
      const double turn = flingOrientation_ == 6 ? -kPi / 2 : flingOrientation_ == 7 ? kPi / 2 : kPi;
      image->setTransform(ui::AffineTransform::makeRotation(turn));
    }
    ui::View::animateWithDuration(0.3, [button] {
      button->setAlpha(1);
      button->setTransform(ui::AffineTransform::identity());
    });

    auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, button->frame().size.width * 3, 20));
    label->setCenter(button->center());
    label->setFont(theme().fontWithFontSize(2, 0));
    label->setTextColor(theme().colorTextDisabled());
    label->setHighlightedTextColor(theme().colorText());
    label->setTextAlignment(ui::TextAlignment::center);
    label->setTag(kLabelTag + static_cast<long>(i));
    label->setAlpha(0);
    selectorView_->addSubview(label);
    if (i < n) {
      const auto& device = deviceList_[i];
      label->setText(device->deviceDescription());
      button->setAccessibilityLabel(device->deviceDescription());
      // The label as high as its text needs at its width, from its top.
      label->setNumberOfLines(0);
      const ui::Size needed = label->sizeThatFits(ui::Size(label->frame().size.width, 10000));
      ui::Rect fitted = label->frame();
      fitted.size.height = std::ceil(needed.height);
      label->setFrame(fitted);
      auto icon = KLImageHelper::getImageForKey(device->type() == DeviceType::chromeCast ? "cast_off" : "flingToTVSTBIcon");
      if (icon) button->setImage(icon->imageWithRenderingMode(ui::Image::RenderingMode::alwaysTemplate), ui::ControlStateNormal);
      button->setTintColor(ui::Color::whiteColor());
    }
    const ui::Rect b = button->frame();
    const double bcx = b.origin.x + b.size.width / 2;
    auto lf = [&] { return label->frame(); };
    auto up = [&](double by) { moveFrame(label, lf().origin.x, lf().origin.y - by); };
    auto setX = [&](double x) { moveFrame(label, x, lf().origin.y); };
    auto setY = [&](double y) { moveFrame(label, lf().origin.x, y); };
    // Places labels for the upright fan: the first half left of their buttons, the middle one of
    // an odd count above, the rest to the right. With five, 0 and 1 go left, 2 above, 3 and 4
    // right. With four there is no middle one.
    const std::size_t half = n / 2;
    if (n == 1) {
      up(r + lf().size.height / 2 + 15);
    } else if (i < half) {
      setX(b.origin.x - lf().size.width - 5);
      label->setTextAlignment(ui::TextAlignment::right);
    } else if (n % 2 == 1 && i == half) {
      up(r + lf().size.height / 2 + 5);
      setX(bcx - lf().size.width / 2);
    } else {
      setX(b.origin.x + b.size.width + 5);
      label->setTextAlignment(ui::TextAlignment::left);
    }
    // Labels in a turned selector are turned back so the text reads upright. Apart from the top
    // edge, which keeps the places above, these cases also position the label anew.
    switch (flingOrientation_) {
      case 3:
        label->setTransform(ui::AffineTransform::makeRotation(kPi));
        break;
      case 6:
      case 7:
        label->setTransform(ui::AffineTransform::makeRotation(flingOrientation_ == 6 ? -kPi / 2 : kPi / 2));
        // Read after the turn, so the frame's width and height have changed places. The label is
        // centred on the button and 5 beyond it, on the side away from the start button.
        setX(b.origin.x + r - lf().size.width / 2);
        setY(b.origin.y - lf().size.height - 5);
        break;
      case 5:
      case 1:
        if (flingOrientation_ == 5) label->setTransform(ui::AffineTransform::makeRotation(kPi));
        // Starts again from the button's centre. The last button is straight above the start
        // button, so its label goes above it, ending level with its right side; the others have
        // theirs 5 to the left.
        label->setCenter(button->center());
        if (n == 1) {
          setX(bcx - lf().size.width - r - 5);
        } else if (i + 1 == n) {
          up(r + lf().size.height / 2 + 5);
          setX(bcx - lf().size.width + r);
        } else {
          setX(lf().origin.x - (r + lf().size.width / 2 + 5));
        }
        break;
      case 4:
      case 2:
        if (flingOrientation_ == 4) label->setTransform(ui::AffineTransform::makeRotation(-kPi));
        // The mirror image of the other two corners: here the first button is the one straight
        // above, its label begins level with its left side, and the rest have theirs to the right.
        label->setCenter(button->center());
        if (n == 1) {
          setX(bcx + r + 5);
        } else if (i == 0) {
          up(r + lf().size.height / 2 + 5);
          setX(bcx - r);
        } else {
          setX(lf().origin.x + r + lf().size.width / 2 + 5);
        }
        break;
      default:
        break;
    }
    ui::View::animateWithDuration(0.3, [label] { label->setAlpha(1); });
    // Needs the label already in the selector, as it is looked up there by tag.
    setDefaultBackgroundForItem(button);
  }
}

// Turns the selector towards the middle of the view and moves it so the start button stays under
// the touch. The turn must precede each size() call: a quarter turn makes a 250 by 130 selector
// 130 by 250.
void KLFlingView::calculateConstraints() {
  if (!selectorView_) return;
  const double W = bounds().size.width;
  const double H = bounds().size.height;
  const double r = buttonRadius();
  const double tx = touchPoint_.x;
  const double ty = touchPoint_.y;
  auto place = [&](double x, double y) { moveFrame(selectorView_, x, y); };
  auto size = [&] { return selectorView_->frame().size; };
  switch (flingOrientation_) {
    case 5:
    case 4: {
      selectorView_->setTransform(ui::AffineTransform::makeRotation(kPi));
      double x = tx - size().width / 2;
      double y = ty;
      // Near a side the fan shifts just enough to keep the start button whole. With r 20 and a
      // touch at x 10 it moves by 10, bringing the centre to 20; the other sides work alike.
      if (flingOrientation_ == 5 && tx < r) x += r - tx;
      if (flingOrientation_ == 4 && tx > W - r) x -= r - (W - tx);
      if (ty < r) y += r - ty;
      place(x, y);
      break;
    }
    case 2:
    case 1: {
      double x = tx - size().width / 2;
      double y = ty - size().height;
      if (flingOrientation_ == 2 && tx < r) x += r - tx;
      if (flingOrientation_ == 1 && tx > W - r) x -= r - (W - tx);
      if (ty > H - r) y -= r - (H - ty);
      place(x, y);
      break;
    }
    case 6:
      selectorView_->setTransform(ui::AffineTransform::makeRotation(kPi / 2));
      // The quarter turn brings the selector's bottom edge to the left, so the start button's
      // centre lies r from that side, and tx - r puts it on the touch.
      place(tx < r ? 0 : tx - r, ty - size().height / 2);
      break;
    case 7:
      selectorView_->setTransform(ui::AffineTransform::makeRotation(-kPi / 2));
      place(tx > W - r ? W - size().width : tx - size().width + r, ty - size().height / 2);
      break;
    case 3:
      selectorView_->setTransform(ui::AffineTransform::makeRotation(kPi));
      place(selectorView_->frame().origin.x, ty - r);
      break;
    default:
      // A touch within r of the bottom would push the start button past the edge, so the selector
      // is set flush with the bottom instead.
      if (ty >= centerAreaFrame_.maxY()) place(selectorView_->frame().origin.x, H - size().height);
      break;
  }
}

// Tells device buttons from the start button by identity, and the picture, labels and spinner by
// type.
std::vector<std::shared_ptr<ui::Button>> KLFlingView::deviceButtons() const {
  std::vector<std::shared_ptr<ui::Button>> buttons;
  if (!selectorView_) return buttons;
  for (const auto& view : selectorView_->subviews()) {
    auto button = std::dynamic_pointer_cast<ui::Button>(view);
    if (button && button != startButton_) buttons.push_back(button);
  }
  return buttons;
}

void KLFlingView::setSelectedBackgroundForItem(const std::shared_ptr<ui::Button>& button) {
  button->setBackgroundColor(theme().colorText());
  // The label's tag must stay exactly 100 above its button's, or the highlight finds the wrong
  // view or none.
  if (auto label = std::dynamic_pointer_cast<ui::Label>(selectorView_->viewWithTag(button->tag() + 100))) label->setHighlighted(true);
}

void KLFlingView::setDefaultBackgroundForItem(const std::shared_ptr<ui::Button>& button) {
  button->setBackgroundColor(theme().flingColorArc());
  if (auto label = std::dynamic_pointer_cast<ui::Label>(selectorView_->viewWithTag(button->tag() + 100))) label->setHighlighted(false);
}

// Highlights the button under a moving finger and resets the others. Frames are converted to the
// picker's coordinates because the selector may be turned. Once a device is chosen its colours are
// left alone.
void KLFlingView::setMiddleTouchPoint(ui::Point point) {
  if (selecting_) return;
  for (const auto& button : deviceButtons()) {
    if (selectorView_->convertRectToView(button->frame(), this).containsPoint(point)) setSelectedBackgroundForItem(button);
    else setDefaultBackgroundForItem(button);
  }
}

void KLFlingView::setEndTouchPoint(ui::Point point) {
  // One device per picker: a later touch ending over another button must
  // not start a second connection or fling.
  if (selecting_) return;
  for (const auto& button : deviceButtons()) {
    if (selectorView_->convertRectToView(button->frame(), this).containsPoint(point)) {
      itemSelected(button);
      return;
    }
  }
}

void KLFlingView::setSelectorSubviewsEnabled(bool enabled) {
  if (!selectorView_) return;
  for (const auto& view : selectorView_->subviews()) view->setUserInteractionEnabled(enabled);
}

// Reached from a button's tap or from a touch ending over it. The first call wins: selecting_
// stays set even after a failure, so a picker makes one attempt.
void KLFlingView::itemSelected(const std::shared_ptr<ui::Button>& button) {
  if (selecting_) return;
  selecting_ = true;
  setSelectorSubviewsEnabled(false);
  setSelectedBackgroundForItem(button);
  const std::int64_t index = button->tag() - kButtonTag;
  // The list is empty once the picker has left its parent, so the index is checked before use.
  if (index < 0 || index >= static_cast<std::int64_t>(deviceList_.size())) return;
  auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::gray);
  spinner->setFrame(ui::Rect(0, 0, 30, 30));
  spinner->setCenter(button->center());
  spinner->setTag(kLabelTag + button->tag());
  spinner->setHidesWhenStopped(true);
  spinner->startAnimating();
  selectorView_->addSubview(spinner);
  button->setBackgroundColor(theme().colorFlingDeviceSelected());

  // The content is asked for only now, so it is what the delegate has at the moment of choosing.
  // No delegate or no data ends in the failure text.
  auto delegate = delegateAnswering(KLFlingViewDelegate::Operation::getFlingData);
  auto data = delegate ? delegate->getFlingData() : nullptr;
  if (!data) {
    showInfoText(flingText("RAZIV_FLING_FLING_FAILED_TEXT"), false);
    return;
  }
  auto device = deviceList_[static_cast<std::size_t>(index)];
  if (device->type() == DeviceType::chromeCast) {
    if (!flingToolbox_) return;
    std::weak_ptr<KLFlingView> weak = std::static_pointer_cast<KLFlingView>(shared_from_this());
    // Casting takes two steps, connecting here and then sending the content in flingToCastDevice.
    // The callback holds the picker weakly; if it has closed by then, the connection stands but
    // nothing is played from here.
    flingToolbox_->connectWithDevice(device, [weak, data, device, index](bool connected, const platform::base::Dictionary&,
                                                                         const ErrorPtr& error) {
      auto self = weak.lock();
      if (connected) {
        if (self) self->flingToCastDevice(data, device);
        return;
      }
      const std::string description = error ? error->localizedDescription() : std::string();
      KLLogger::log(3, "-[KLFlingView itemSelected:]_block_invoke", __LINE__, "Fling to Goole Cast failed. Error: %@", description);
      platform::base::SystemLog::write(platform::base::format("Could not connect to cast device. Error: %@", description));
      // Said on the picker, not left turning until the user gives up.
      if (!self || !self->selectorView_) return;
      if (auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(self->selectorView_->viewWithTag(kSpinnerTag + index)))
        spinner->stopAnimating();
      self->showInfoText(platform::base::format("%@\n%@", flingText("RAZIV_FLING_FLING_FAILED_TEXT"), description), false);
    });
    return;
  }
  flingToSTBDevice(device, data, index);
}

void KLFlingView::flingToSTBDevice(const std::shared_ptr<FlingDeviceProtocol>& device, const std::shared_ptr<KLFlingData>& data,
                                   std::int64_t index) {
  auto manager = flingToolbox_ ? flingToolbox_->flingManager() : nullptr;
  auto box = std::dynamic_pointer_cast<UserDevice>(device);
  std::weak_ptr<KLFlingView> weak = std::static_pointer_cast<KLFlingView>(shared_from_this());
  // One ending for all outcomes: it stops the spinner, then bounces the button on success or shows
  // the failure text. If the picker has closed, nothing is done.
  auto done = [weak, index](bool success, const ErrorPtr& error) {
    auto self = weak.lock();
    if (!self || !self->selectorView_) return;
    if (auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(self->selectorView_->viewWithTag(kSpinnerTag + index)))
      spinner->stopAnimating();
    if (success) {
      if (auto button = std::dynamic_pointer_cast<ui::Button>(self->selectorView_->viewWithTag(kButtonTag + index)))
        self->animateButton(button);
      return;
    }
    KLLog(3, "Fling to STB failed. Error: %@", error ? error->localizedDescription() : std::string());
    self->showInfoText(flingText("RAZIV_FLING_FLING_FAILED_TEXT"), false);
  };
  // A missing manager or a device that is not a UserDevice takes the same path as a fling that
  // failed.
  if (!manager || !box) return done(false, platform::base::Error::make("Kol.Cast", 1, "Could not fling to STB"));
  manager->flingToStb(data, box, done);
}

void KLFlingView::flingToCastDevice(const std::shared_ptr<KLFlingData>& data, const std::shared_ptr<FlingDeviceProtocol>& device) {
  if (!flingToolbox_) return;
  std::weak_ptr<KLFlingView> weak = std::static_pointer_cast<KLFlingView>(shared_from_this());
  flingToolbox_->playContent(data, device, [weak](bool, const ErrorPtr& error) {
    auto self = weak.lock();
    if (!self) return;
    // The error alone decides; the success flag is ignored. Without an error the delegate hears
    // that the cast started before it is asked to close the picker.
    if (error) {
      KLLogger::log(3, "-[KLFlingView flingToCastDevice:device:]_block_invoke", __LINE__, "Failed to fling content. Error: %@",
                    error->localizedDescription());
      self->showInfoText(platform::base::format("%@\n%@", flingText("RAZIV_FLING_FLING_FAILED_TEXT"), error->localizedDescription()),
                         false);
      return;
    }
    self->castStarted();
    self->hideMe();
  });
}

void KLFlingView::castStarted() {
  if (auto delegate = delegateAnswering(KLFlingViewDelegate::Operation::castDidStart)) delegate->castDidStart();
}

// Shrinks the button to half, overshoots to 1.2 and settles at full size in 0.4 seconds. The
// picker closes when the transaction completes, so the bounce is seen first.
void KLFlingView::animateButton(const std::shared_ptr<ui::Button>& button) {
  std::weak_ptr<KLFlingView> weak = std::static_pointer_cast<KLFlingView>(shared_from_this());
  ui::Transaction::begin();
  ui::Transaction::setCompletionBlock([weak] {
    if (auto self = weak.lock()) self->hideMe();
  });
  button->layer()->setTransform(ui::Transform3D::makeScale(0.5, 0.5, 1));
  auto bounce = ui::KeyframeAnimation::animationWithKeyPath("transform.scale");
  bounce->setValues({0.5, 1.2, 1.0});
  bounce->setDuration(0.4);
  bounce->setRemovedOnCompletion(false);
  button->layer()->addAnimation(bounce, "bounce");
  // The layer's own transform ends at full size, matching the animation's last value, so the
  // button does not jump afterwards.
  button->layer()->setTransform(ui::Transform3D::identity());
  ui::Transaction::commit();
}

// Only asks the delegate to close; the view does not remove itself, so without a delegate that
// answers it stays.
void KLFlingView::hideMe() {
  if (auto delegate = delegateAnswering(KLFlingViewDelegate::Operation::closeFlingView)) delegate->closeFlingView();
}

void KLFlingView::gestureTapped(ui::GestureRecognizer& recognizer) {
  const ui::Point point = recognizer.locationInView(this);
  // The test uses the box around the fan, so taps on its clear parts are ignored too. While a
  // message has hidden the selector, a tap anywhere closes the picker.
  if (selectorView_ && !selectorView_->isHidden() && selectorView_->frame().containsPoint(point)) return;
  hideMe();
}

// Replaces the fan by a message in the middle of the view, with or without the spinner. Label and
// spinner are made when first needed and reused until hideLoader drops them.
void KLFlingView::showInfoText(const std::string& message, bool withLoader) {
  if (selectorView_) selectorView_->setHidden(true);
  const double width = bounds().size.width;
  const double height = bounds().size.height;
  if (!infoLabel_) {
    infoLabel_ = std::make_shared<ui::Label>(ui::Rect(width / 2 - 160, height / 2 - 15, 320, 30));
    infoLabel_->setFont(theme().fontWithFontSize(2, 0));
    infoLabel_->setTextAlignment(ui::TextAlignment::center);
    infoLabel_->setTextColor(theme().colorText());
    infoLabel_->setBackgroundColor(ui::Color::clearColor());
    addSubview(infoLabel_);
  }
  if (withLoader && !loaderView_) {
    loaderView_ = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::whiteLarge);
    loaderView_->setFrame(ui::Rect(width / 2 - 25, infoLabel_->frame().maxY(), 50, 50));
    loaderView_->startAnimating();
    addSubview(loaderView_);
  }
  infoLabel_->setText(message);
  // A failure with its reason takes two lines: the label grows about its middle.
  infoLabel_->setNumberOfLines(0);
  const ui::Size needed = infoLabel_->sizeThatFits(ui::Size(320, 10000));
  // The label is at least 30 high and stays centred: text needing 41.2 gives a height of 42,
  // starting 21 above the middle.
  infoLabel_->setFrame(ui::Rect(width / 2 - 160, height / 2 - std::max(30.0, std::ceil(needed.height)) / 2, 320,
                                std::max(30.0, std::ceil(needed.height))));
  infoLabel_->setHidden(false);
  if (loaderView_) loaderView_->setHidden(!withLoader);
}

void KLFlingView::hideLoader() {
  if (infoLabel_) {
    infoLabel_->setHidden(true);
    infoLabel_->removeFromSuperview();
  }
  // Must be cleared, not just hidden: showInfoText adds a label to the view only when none is
  // held, so a later failure text would otherwise go to a label no longer on screen.
  infoLabel_.reset();
  if (loaderView_) {
    loaderView_->setHidden(true);
    loaderView_->removeFromSuperview();
  }
  loaderView_.reset();
}

}  // namespace lumidor
