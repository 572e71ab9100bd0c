// Util: the curved badge image behind time labels.
#include "core/KLCacheManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageContext.h"

namespace lumidor {

namespace ui = platform::ui;

std::shared_ptr<ui::Image> Util::getTimeImageWithCurveDirection(unsigned long direction) {
  const char* key = direction != 0 ? "timeImageRightCurvedCacheKey" : "timeImageLeftCurvedCacheKey";
  KLCacheManager& cache = KLCacheManager::sharedInstance();
  if (auto cached = cache.getObject<ui::Image>(key)) return cached;

  const bool pad = isPad();
  const double width = pad ? 31 : 61;
  const double curve = pad ? 30 : 60;
  const double height = 25;

  ui::graphicsBeginImageContextWithOptions({width, height}, false, 0);
  auto context = ui::graphicsGetCurrentContext();
  if (direction == 0) {
    // The left badge is the right one mirrored: x becomes width - x.
    context->translateCTM(width, 0);
    context->scaleCTM(-1, 1);
  }
  // A theme without the colour leaves the context's fill as it is.
  if (auto color = KLThemeManager::sharedInstance().colorMetaRibbon()) context->setFillColor(*color);
  ui::BezierPath path;
  path.moveToPoint({0, 0});
  path.addLineToPoint({width, 0});
  path.addCurveToPoint({width - curve, height}, {width - 15, 0}, {width - 10, 26});
  path.addLineToPoint({0, height});
  path.closePath();
  path.fill();
  std::shared_ptr<ui::Image> image = ui::graphicsGetImageFromCurrentImageContext();
  ui::graphicsEndImageContext();

  if (image) cache.setObject(image, key);
  return image;
}

}  // namespace lumidor
