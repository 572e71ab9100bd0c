/*
 * Fits the picture of the player's current item into the layer's bounds and hands out its frames.
 * The item is looked up on every call, so a replaced item takes effect at once; without a player,
 * an item or a known size the results are null, false or empty.
 */
#include "platform/media/PlayerLayer.h"

#include <algorithm>

#include "platform/media/MediaConstants.h"
#include "platform/media/Player.h"

namespace platform::media {

namespace {

ui::Size pictureSize(const std::shared_ptr<Player>& player) {
  if (!player || !player->currentItem()) return {};
  return player->currentItem()->presentationSize();
}

}  // namespace

std::shared_ptr<PlayerLayer> PlayerLayer::playerLayerWithPlayer(std::shared_ptr<Player> player) {
  auto layer = std::make_shared<PlayerLayer>();
  layer->setPlayer(std::move(player));
  return layer;
}

VideoFramePtr PlayerLayer::currentFrame() const {
  if (!player_ || !player_->currentItem()) return nullptr;
  return player_->currentItem()->currentVideoFrame();
}

VideoFramePtr PlayerLayer::frameAfter(std::uint64_t serial) const {
  if (!player_ || !player_->currentItem()) return nullptr;
  return player_->currentItem()->videoFrameAfter(serial);
}

bool PlayerLayer::isReadyForDisplay() const {
  ui::Size size = pictureSize(player_);
  return size.width > 0 && size.height > 0;
}

ui::Rect PlayerLayer::videoRect() const {
  ui::Size picture = pictureSize(player_);
  if (picture.width <= 0 || picture.height <= 0) return {};
  const ui::Rect bounds = this->bounds();
  double width = bounds.width();
  double height = bounds.height();
  if (videoGravity_ == AVLayerVideoGravityResize) return ui::Rect(bounds.minX(), bounds.minY(), width, height);
  double sx = width / picture.width;
  double sy = height / picture.height;
  // Aspect fill takes the larger scale and covers the bounds; gravities other than the two named
  // here take the smaller and fit inside. A 1920x1080 picture in 400x400 fits as 400x225, starting
  // 87.5 down, or fills as about 711x400, starting about 156 left of the bounds.
  double scale = videoGravity_ == AVLayerVideoGravityResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
  double w = picture.width * scale;
  double h = picture.height * scale;
  return ui::Rect(bounds.minX() + (width - w) / 2, bounds.minY() + (height - h) / 2, w, h);
}

}  // namespace platform::media
