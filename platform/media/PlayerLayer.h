#pragma once
#include <memory>
#include <string>

#include "platform/media/MediaConstants.h"
#include "platform/media/MediaEngine.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"

namespace platform::media {

class Player;

// The layer that shows a player's picture: where the picture falls inside
// its bounds for the video gravity and the current item's presentation size.
// A layer like the others (a view's layer takes it as a sublayer); the
// renderer draws it as its stream's name and position. It holds its player
// strongly, as the platform's does. Main thread only.
class PlayerLayer : public ui::Layer {
 public:
  static std::shared_ptr<PlayerLayer> playerLayerWithPlayer(std::shared_ptr<Player> player);
  PlayerLayer() = default;

  const std::shared_ptr<Player>& player() const { return player_; }
  void setPlayer(std::shared_ptr<Player> player) { player_ = std::move(player); }

  // AVLayerVideoGravityResizeAspect by default; a value the layer does not
  // know is kept and drawn as resize-aspect.
  const std::string& videoGravity() const { return videoGravity_; }
  void setVideoGravity(std::string gravity) { videoGravity_ = std::move(gravity); }

  // The picture's rectangle in the layer's coordinates: centred and
  // letterboxed (resize-aspect), centred and overflowing the bounds
  // (resize-aspect-fill) or the bounds (resize). The zero rectangle while
  // there is no picture (no player, no item, no video, item not ready).
  ui::Rect videoRect() const;
  // True once the current item is ready and has a picture.
  bool isReadyForDisplay() const;
  // The picture a real engine decoded last for the current item (the
  // layer's content, which the renderer draws in videoRect()); null with
  // the scripted model, which the renderer draws as its stream's name and
  // position.
  VideoFramePtr currentFrame() const;
  // The earliest picture still kept after the one with `serial` (the
  // latest when none is): a display that takes its pictures so shows a
  // picture late by one of its frames rather than not at all.
  VideoFramePtr frameAfter(std::uint64_t serial) const;

  std::string className() const override { return "PlayerLayer"; }

 private:
  std::shared_ptr<Player> player_;
  std::string videoGravity_ = AVLayerVideoGravityResizeAspect;
};

}  // namespace platform::media
