#include "shell/help/KLHelpItemView.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NibRegistry.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TextMetrics.h"
#include "shell/help/KLHelpDataObject.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {

constexpr const char* kHelpItemNibName = "KLHelpItemView";

// The bubble's outline in the view's own coordinates: rounded bottom
// corners, the notch on the top edge where the pointer sits.
ui::BezierPath bubblePath(std::uint64_t alignment) {
  auto path = ui::BezierPath::bezierPath();
  path.moveToPoint({250, 77.86});
  path.addCurveToPoint({212.75, 104}, {232.74, 77.86}, {233.02, 104});
  path.addCurveToPoint({37.25, 104}, {177.33, 104}, {65.31, 104});
  path.addCurveToPoint({0, 77.86}, {16.98, 104}, {17.26, 77.86});
  path.addLineToPoint({0, 7});
  std::optional<double> notchStart;
  if (alignment == 1) notchStart = 13;
  if (alignment == 2) notchStart = 118;
  if (alignment == 3) notchStart = 225;
  if (notchStart) {
    path.addLineToPoint({*notchStart, 7});
    path.addLineToPoint({*notchStart + 7, 0});
    path.addLineToPoint({*notchStart + 14, 7});
  }
  path.addLineToPoint({250, 7});
  path.addLineToPoint({250, 77.86});
  return path;
}

std::optional<std::string> gestureImageName(std::uint64_t type) {
  switch (type) {
    case 1: return "helpItemTapType";
    case 2: return "helpItemLongPressType";
    case 3: return "helpItemSwifeLeftType";
    case 4: return "helpItemSwifeRightType";
    case 5: return "helpItemSwifeUpDownType";
    default: return std::nullopt;
  }
}

}  // namespace

void KLHelpItemView::registerNib() {
  if (ui::NibRegistry::hasNib(kHelpItemNibName)) return;
  ui::NibRegistry::registerNib(kHelpItemNibName, [](ui::NibOwner*) {
    auto view = std::make_shared<KLHelpItemView>();
    return std::vector<std::shared_ptr<ui::View>>{view};
  });
}

namespace {

// Where the tip's text sits in the bubble.
const ui::Rect kMainTextFrame(12, 38, KLHelpItemView::kWidth - 24, 40);

// Two lines share the words evenly: the label takes the narrowest width that
// keeps the text on as few lines, centred where it stood, so no word is left
// alone on the second line (a larger font on a tablet wraps the last word).
void balanceLines(ui::Label& label, ui::Rect frame) {
  label.setFrame(frame);
  const std::string text = label.text().value_or("");
  if (text.empty() || !label.font()) return;
  auto linesAt = [&](double width) {
    return ui::TextMetrics::layout(text, *label.font(), width, 0, ui::LineBreakMode::byWordWrapping).lines.size();
  };
  const std::size_t lines = linesAt(frame.size.width);
  if (lines != 2) return;
  double fits = frame.size.width, tooNarrow = frame.size.width / 2;
  while (fits - tooNarrow > 1) {
    const double middle = (fits + tooNarrow) / 2;
    (linesAt(middle) <= lines ? fits : tooNarrow) = middle;
  }
  const double width = std::ceil(fits);
  label.setFrame(ui::Rect(frame.midX() - width / 2, frame.minY(), width, frame.size.height));
}

}  // namespace

KLHelpItemView::KLHelpItemView() : View(ui::Rect(0, 0, kWidth, kHeight)) {
  // The nib's contents: the text container over the whole bubble, the tip's
  // text below the gesture icon and the navigation hint under it.
  auto container = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHeight));
  auto mainText = std::make_shared<ui::Label>(kMainTextFrame);
  mainText->setNumberOfLines(2);
  mainText->setTextAlignment(ui::TextAlignment::center);
  mainText->setTextColor(ui::Color::whiteColor());
  auto subtext = std::make_shared<ui::Label>(ui::Rect(12, 78, kWidth - 24, 18));
  subtext->setTextAlignment(ui::TextAlignment::center);
  subtext->setTextColor(ui::Color::colorWithWhite(1, 0.7));
  container->addSubview(mainText);
  container->addSubview(subtext);
  addSubview(container);
  gestureImageView_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 66, 39));
  addSubview(gestureImageView_);
  helpTextContainer_ = container;
  mainTextHelpLabel_ = mainText;
  subtextLabel_ = subtext;
}

void KLHelpItemView::setObjectData(const KLHelpDataObject& tip) {
  auto& theme = KLThemeManager::sharedInstance();
  auto mainText = mainTextHelpLabel();
  auto subtext = subtextLabel();
  auto container = helpTextContainer();
  mainText->setFont(theme.fontWithFontSize(1, 1));
  mainText->setText(tip.text);
  balanceLines(*mainText, kMainTextFrame);
  subtext->setFont(theme.fontWithFontSize(0, 1));
  subtext->setText(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_SWIPE_TO_NAVIGATE", std::nullopt));
  setBackgroundColor(ui::Color::clearColor());

  const auto alignment = tip.helpItemAligment;
  double x = tip.centerPoint.x;
  if (alignment == 2) x -= kWidth / 2;
  if (alignment == 3) x -= kWidth;
  setFrame(ui::Rect(x, tip.centerPoint.y, kWidth, kHeight));

  bubbleLayer_ = std::make_shared<ui::ShapeLayer>();
  bubbleLayer_->setFrame(ui::Rect(0, 0, kWidth, kHeight));
  bubbleLayer_->setPath(bubblePath(alignment));
  bubbleLayer_->setStrokeColor(ui::Color::colorWithWhite(1, 0.5));
  bubbleLayer_->setLineWidth(2);
  bubbleLayer_->setFillColor(ui::Color::blackColor());
  container->setBackgroundColor(ui::Color::clearColor());
  container->layer()->insertSublayerAtIndex(bubbleLayer_, 0);

  switch (alignment) {
    case 1:
      gestureImageView_->setFrame(ui::Rect(0, 0, 66, 39));
      gestureImageView_->setContentMode(ui::ContentMode::left);
      break;
    case 2:
      gestureImageView_->setFrame(ui::Rect(92, 0, 66, 39));
      gestureImageView_->setContentMode(ui::ContentMode::center);
      break;
    case 3:
      gestureImageView_->setFrame(ui::Rect(184, 0, 66, 39));
      gestureImageView_->setContentMode(ui::ContentMode::right);
      break;
    default:
      gestureImageView_->setFrame(ui::Rect());
  }
  auto imageName = gestureImageName(tip.helpItemType);
  gestureImageView_->setImage(imageName ? ui::imageNamed(*imageName) : nullptr);

  if (tip.upsidedown) {
    // Half a turn about the top-left corner (top-right for a pointer at the
    // right end): the bubble hangs above the spot with its pointer below.
    const double halfWidth = std::trunc(kWidth / 2);
    const double halfHeight = std::trunc(kHeight / 2);
    const ui::Point pivotOffset{alignment == 3 ? halfWidth : -halfWidth, -halfHeight};
    const ui::Point centre = center();
    setTransform(ui::AffineTransform::makeRotation(std::numbers::pi));
    setCenter({centre.x + 2 * pivotOffset.x, centre.y + 2 * pivotOffset.y});
    // The labels turn back so their text reads upright.
    mainText->setTransform(ui::AffineTransform::makeRotation(std::numbers::pi));
    subtext->setTransform(ui::AffineTransform::makeRotation(std::numbers::pi));
  }
}

}  // namespace lumidor
