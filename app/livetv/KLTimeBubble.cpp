/*
 * The marker is built from a transparent view in two layers: drawRect paints the coloured body and
 * its point, and the text label created in the constructor lies over the body as a subview.
 */
#include "livetv/KLTimeBubble.h"

#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Label.h"

namespace lumidor {

namespace ui = platform::ui;

KLTimeBubble::KLTimeBubble(ui::Rect frame) : View(frame) {
  setBackgroundColor(ui::Color::clearColor());
  setClipsToBounds(true);
  setUserInteractionEnabled(false);
  auto& theme = KLThemeManager::sharedInstance();
  timeLabel = std::make_shared<ui::Label>(ui::Rect{0, 0, frame.size.width, 20});
  timeLabel->setFont(theme.fontWithFontSize(0, 4));
  timeLabel->setTextColor(theme.colorText());
  timeLabel->setTextAlignment(ui::TextAlignment::center);
  timeLabel->setText(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_TIME_NOW", std::nullopt));
  addSubview(timeLabel);
}

// The body fills the top 20 points, matching the label's height, and the point hangs from y 20 to
// 23, so a shorter frame cuts off the tip. At width 40 its base runs from x 17 to 23.
void KLTimeBubble::drawRect(ui::Rect rect) {
  const double w = rect.size.width;
  const ui::Color colour = KLThemeManager::sharedInstance().colorProgress().value_or(ui::Color::redColor());
  colour.setFill();
  ui::BezierPath::bezierPathWithRoundedRect({0, 0, w, 20}, 3).fill();
  ui::BezierPath point;
  point.moveToPoint({w / 2, 23});
  point.addLineToPoint({w / 2 - 3, 20});
  point.addLineToPoint({w / 2 + 3, 20});
  point.closePath();
  point.fill();
}

}  // namespace lumidor
