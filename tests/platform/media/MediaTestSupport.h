// A manual clock, a clean stream catalogue and notification recording for
// the native player model's tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/StreamCatalogue.h"
#include "platform/net/URL.h"

namespace platform::media::testing {

// Records every notification of one name.
class NotificationRecorder {
 public:
  explicit NotificationRecorder(std::string name) {
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, std::move(name), nullptr, [this](const foundation::Notification& n) { received.push_back(n); });
  }
  ~NotificationRecorder() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }
  std::vector<foundation::Notification> received;
};

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Clock::setCurrent(clock_);
    StreamCatalogue::shared().reset();
  }
  void TearDown() override {
    player_.reset();
    dispatch::drainMain();
    base::Clock::setCurrent(nullptr);
    StreamCatalogue::shared().reset();
  }

  static net::URL url(const std::string& s) { return *net::URL::parse(s); }

  // An item for `address`, scripted as given.
  PlayerItemPtr itemFor(const std::string& address, const StreamScript& script) {
    StreamCatalogue::shared().setScript(address, script);
    return PlayerItem::playerItemWithURL(url(address));
  }

  // Moves the clock on and runs what became due, in `step` slices so every
  // timer on the way fires at its own time.
  void advance(double seconds, double step = 0.25) {
    while (seconds > 1e-12) {
      double d = std::min(step, seconds);
      clock_->advance(d);
      dispatch::drainMain();
      seconds -= d;
    }
  }

  // A player on `item`, advanced until the item is ready.
  PlayerPtr readyPlayer(const PlayerItemPtr& item) {
    player_ = Player::playerWithPlayerItem(item);
    advance(item->asset()->script().loadDelay);
    EXPECT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
    return player_;
  }

  std::shared_ptr<base::ManualClock> clock_ = std::make_shared<base::ManualClock>();
  PlayerPtr player_;
};

}  // namespace platform::media::testing
