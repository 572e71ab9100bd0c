#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform::media {
class Player;
class PlayerLayer;
}  // namespace platform::media

namespace lumidor {

// The view that shows the native player's picture: a player layer that
// fills its bounds.
class KLNativeMediaPlayerView : public platform::ui::View {
 public:
  KLNativeMediaPlayerView();

  std::shared_ptr<platform::media::Player> player() const;
  // Also puts the picture back to letterboxed (resize-aspect).
  void setPlayer(std::shared_ptr<platform::media::Player> player);
  std::string videoFillMode() const;
  void setVideoFillMode(std::string mode);
  // Where the picture falls inside the view.
  platform::ui::Rect videoRect() const;
  const std::shared_ptr<platform::media::PlayerLayer>& playerLayer() const { return playerLayer_; }

  void setFrame(platform::ui::Rect frame) override;
  void setBounds(platform::ui::Rect bounds) override;
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::media::PlayerLayer> playerLayer_;
};

}  // namespace lumidor
