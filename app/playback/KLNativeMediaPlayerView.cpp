/*
 * Shows the native player's picture in a layer added to the view's own layer, and hands player,
 * fill mode and picture position straight to that layer, keeping no copies.
 */
#include "playback/KLNativeMediaPlayerView.h"

#include "platform/media/MediaConstants.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerLayer.h"
#include "platform/ui/Layer.h"

namespace lumidor {

namespace media = platform::media;
using platform::ui::Rect;

KLNativeMediaPlayerView::KLNativeMediaPlayerView() : playerLayer_(std::make_shared<media::PlayerLayer>()) {
  layer()->addSublayer(playerLayer_);
}

std::shared_ptr<media::Player> KLNativeMediaPlayerView::player() const { return playerLayer_->player(); }

// The gravity is reset after the player is set, so an earlier fill mode is lost; call
// setVideoFillMode after this, not before.
void KLNativeMediaPlayerView::setPlayer(std::shared_ptr<media::Player> player) {
  playerLayer_->setPlayer(std::move(player));
  playerLayer_->setVideoGravity(media::AVLayerVideoGravityResizeAspect);
}

std::string KLNativeMediaPlayerView::videoFillMode() const { return playerLayer_->videoGravity(); }
void KLNativeMediaPlayerView::setVideoFillMode(std::string mode) { playerLayer_->setVideoGravity(std::move(mode)); }
Rect KLNativeMediaPlayerView::videoRect() const { return playerLayer_->videoRect(); }

// The layer lies in the view's own coordinates, so it takes the bounds; the frame would shift it
// by the view's position.
void KLNativeMediaPlayerView::setFrame(Rect frame) {
  View::setFrame(frame);
  playerLayer_->setFrame(bounds());
}

void KLNativeMediaPlayerView::setBounds(Rect bounds) {
  View::setBounds(bounds);
  playerLayer_->setFrame(this->bounds());
}

void KLNativeMediaPlayerView::layoutSubviews() { playerLayer_->setFrame(bounds()); }

}  // namespace lumidor
