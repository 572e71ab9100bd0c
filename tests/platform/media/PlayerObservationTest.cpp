// Key-value observation of the player and its item ("rate", "currentItem",
// "status", "timeControlStatus") and replacing the current item.
#include <gtest/gtest.h>

#include "tests/platform/media/MediaTestSupport.h"

namespace platform::media {
namespace {

using testing::MediaTest;

// Observes the player and its item by key path and checks which changes are delivered, in what
// order and with which old and new values. Callbacks made by record() append to the shared
// changes_, so the order across different objects and keys can be compared. Notifications arrive
// inside the call that causes them, with no drain needed, except for status changes that wait for
// the clock. Tests take their observers off again with the same observer, key path and context
// they registered.
constexpr unsigned kNewInitial = KeyValueObservingOptionNew | KeyValueObservingOptionInitial;

class PlayerObservation : public MediaTest {
 protected:
  std::vector<KeyValueChange> changes_;
  KeyValueObservable::Callback record() {
    return [this](const KeyValueChange& c) { changes_.push_back(c); };
  }
};

TEST_F(PlayerObservation, InitialDeliversTheCurrentValueAtOnce) {
  auto item = itemFor("http://cdn.test/a.mp4", StreamScript{});
  player_ = Player::playerWithPlayerItem(item);
  // Just the address matters: it comes back in each change and identifies the registration on
  // removal.
  int context = 0;
  item->addObserver(this, "status", kNewInitial, &context, record());
  player_->addObserver(this, "rate", kNewInitial, &context, record());
  player_->addObserver(this, "currentItem", kNewInitial, &context, record());
  // All three initial values arrive during addObserver, before any time has passed.
  ASSERT_EQ(changes_.size(), 3u);
  EXPECT_TRUE(changes_[0].initial);
  EXPECT_EQ(changes_[0].newValue.intValue(), static_cast<int>(PlayerItem::Status::Unknown));
  EXPECT_EQ(changes_[0].object, item.get());
  EXPECT_EQ(changes_[0].context, &context);
  EXPECT_EQ(changes_[1].newValue.doubleValue(), 0.0);
  EXPECT_EQ(changes_[2].newValue.getObject<PlayerItem>(), item);

  changes_.clear();
  advance(0.25);
  // Loading changes the item's status but neither the rate nor the current item, so a single
  // change is expected from three observers.
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].keyPath, "status");
  EXPECT_FALSE(changes_[0].initial);
  EXPECT_EQ(changes_[0].newValue.intValue(), static_cast<int>(PlayerItem::Status::ReadyToPlay));
  item->removeObserver(this, "status", &context);
  player_->removeObserver(this, "rate", &context);
  player_->removeObserver(this, "currentItem", &context);
}

TEST_F(PlayerObservation, RateIsNotifiedOnEverySetAndStatusOnlyOnChange) {
  player_ = Player::make();
  player_->addObserver(this, "rate", KeyValueObservingOptionNew | KeyValueObservingOptionOld, nullptr, record());
  player_->addObserver(this, "timeControlStatus", KeyValueObservingOptionNew, nullptr, record());
  player_->play();
  player_->play();
  player_->pause();
  std::vector<std::string> keys;
  for (const auto& c : changes_) keys.push_back(c.keyPath);
  // The first play() reports the rate and then the status. The second sets the same rate and still
  // reports it, but the status did not change. pause() changes both.
  EXPECT_EQ(keys, (std::vector<std::string>{"rate", "timeControlStatus", "rate", "rate", "timeControlStatus"}));
  EXPECT_EQ(changes_[0].oldValue.doubleValue(), 0.0);
  EXPECT_EQ(changes_[0].newValue.doubleValue(), 1.0);
  // Without an item the player accepts rate 1 but can only wait, so the status is not Playing.
  EXPECT_EQ(changes_[1].newValue.intValue(), static_cast<int>(Player::TimeControlStatus::WaitingToPlayAtSpecifiedRate));
  player_->removeObserver(this, "rate");
  player_->removeObserver(this, "timeControlStatus");
}

TEST_F(PlayerObservation, ReplacingTheItemNotifiesOldAndNewAndMayLeaveNoItem) {
  auto first = itemFor("http://cdn.test/a.mp4", StreamScript{});
  auto second = itemFor("http://cdn.test/b.mp4", StreamScript{});
  player_ = Player::playerWithPlayerItem(first);
  advance(0.25);
  player_->play();
  // Gives the first item a position of 10 seconds, which it must still have after being replaced.
  advance(10);
  player_->addObserver(this, "currentItem", KeyValueObservingOptionNew | KeyValueObservingOptionOld, nullptr,
                       record());

  player_->replaceCurrentItemWithPlayerItem(second);
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].oldValue.getObject<PlayerItem>(), first);
  EXPECT_EQ(changes_[0].newValue.getObject<PlayerItem>(), second);
  advance(10);
  EXPECT_NEAR(first->currentTime().seconds(), 10, 1e-6);  // the item keeps its place
  // The rate survives the swap, so the second item starts by itself once loaded. Loading uses up
  // part of the ten seconds, and the tolerance accepts 9.65 to 10.15.
  EXPECT_NEAR(second->currentTime().seconds(), 10 - 0.1, 0.25);

  player_->replaceCurrentItemWithPlayerItem(nullptr);
  ASSERT_EQ(changes_.size(), 2u);
  EXPECT_TRUE(changes_[1].newValue.isNull());
  EXPECT_EQ(player_->currentItem(), nullptr);
  // Removing the item does not reset the rate, so the player waits for another item instead of
  // being paused.
  EXPECT_EQ(player_->timeControlStatus(), Player::TimeControlStatus::WaitingToPlayAtSpecifiedRate);

  // The first item, no longer on a player, may go to another one.
  auto other = Player::playerWithPlayerItem(first);
  EXPECT_EQ(other->currentItem(), first);
  player_->removeObserver(this, "currentItem");
}

TEST_F(PlayerObservation, AnotherPlayersItemIsRefused) {
  auto item = itemFor("http://cdn.test/a.mp4", StreamScript{});
  player_ = Player::playerWithPlayerItem(item);
  auto other = Player::make();
  // An item belongs to one player at a time. The request is dropped quietly: the other player
  // stays empty and the owner keeps its item.
  other->replaceCurrentItemWithPlayerItem(item);
  EXPECT_EQ(other->currentItem(), nullptr);
  EXPECT_EQ(player_->currentItem(), item);
}

TEST_F(PlayerObservation, ObserversMayRemoveThemselvesAndUnbalancedRemovalIsHarmless) {
  player_ = Player::make();
  int calls = 0;
  player_->addObserver(this, "rate", KeyValueObservingOptionNew, nullptr, [&](const KeyValueChange&) {
    ++calls;
    player_->removeObserver(this, "rate");
  });
  // The address of calls serves as a second observer identity, so both registrations on the same
  // key can be told apart.
  player_->addObserver(&calls, "rate", KeyValueObservingOptionNew, nullptr, [&](const KeyValueChange&) { ++calls; });
  player_->play();
  player_->pause();
  // play() reaches both observers, although the first removes itself during delivery, making 2.
  // pause() reaches just the second, making 3.
  EXPECT_EQ(calls, 3);
  // The return value tells whether a registration was found: the first observer is already gone,
  // "status" was never observed here, and the second is still registered.
  EXPECT_FALSE(player_->removeObserver(this, "rate"));
  EXPECT_FALSE(player_->removeObserver(this, "status"));
  EXPECT_TRUE(player_->removeObserver(&calls, "rate"));
}

TEST_F(PlayerObservation, TheSameObserverIsToldApartByContext) {
  player_ = Player::make();
  int a = 0, b = 0;
  player_->addObserver(this, "rate", KeyValueObservingOptionNew, &a, record());
  // Same observer and key path as the line above, but a different context makes it a separate
  // registration instead of replacing the first.
  player_->addObserver(this, "rate", KeyValueObservingOptionNew, &b, record());
  EXPECT_TRUE(player_->removeObserver(this, "rate", &a));
  player_->play();
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].context, &b);
  // Removing context a again finds nothing and must not take away the registration for b, which
  // the next line still finds.
  EXPECT_FALSE(player_->removeObserver(this, "rate", &a));
  EXPECT_TRUE(player_->removeObserver(this, "rate", &b));
}

}  // namespace
}  // namespace platform::media
