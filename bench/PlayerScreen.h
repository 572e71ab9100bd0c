#pragma once
// A screen that is only a player's picture, letterboxed: what the benches
// that open the desktop window put under what they measure.
#include <memory>
#include <utility>

#include "platform/media/PlayerLayer.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace lumidor::bench {

class PlayerScreen : public platform::ui::ViewController {
 public:
  explicit PlayerScreen(std::shared_ptr<platform::media::PlayerLayer> layer) : layer_(std::move(layer)) {}
  void viewDidLoad() override {
    view()->setBackgroundColor(platform::ui::Color::blackColor());
    view()->layer()->addSublayer(layer_);
  }
  void viewDidLayoutSubviews() override { layer_->setFrame(view()->bounds()); }

 private:
  std::shared_ptr<platform::media::PlayerLayer> layer_;
};

}  // namespace lumidor::bench
