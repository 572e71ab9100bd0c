// Doubles and helpers of the playback tests: a delegate that records what
// a media player or a player manager reports, and a manual clock with the
// scripted streams of the native player model.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/StreamCatalogue.h"
#include "playback/KLMediaPlayer.h"
#include "playback/KLMediaPlayerManager.h"

namespace lumidor::testing {

// What a media player told its delegate, in order: "state 1", "progress 3",
// "error", "view".
class RecordingPlayerDelegate : public KLMediaPlayerDelegate {
 public:
  void mediaPlayerPlaybackStateDidChange(std::uint64_t state) override { events.push_back("state " + std::to_string(state)); }
  void mediaPlayerDidUpdateProgress(double seconds) override {
    progress.push_back(seconds);
    events.push_back("progress");
  }
  void mediaPlayerPlaybackError() override { events.push_back("error"); }
  void mediaPlayerDidInitWithPlayerView(const std::shared_ptr<platform::ui::View>&) override { events.push_back("view"); }
  std::size_t count(const std::string& event) const {
    std::size_t n = 0;
    for (const auto& e : events) n += e == event;
    return n;
  }
  std::vector<std::string> events;
  std::vector<double> progress;
};

// What a player manager told a screen.
class RecordingManagerDelegate : public KLMediaPlayerManagerDelegate {
 public:
  void mediaPlayerManagerDidInitializeWithPlayerView(const std::shared_ptr<platform::ui::View>& v) override {
    view = v;
    events.push_back("view");
  }
  void mediaPlayerManagerDidFail() override { events.push_back("fail"); }
  void mediaPlayerManagerDidFailWithErrorMessage(const std::string& message) override {
    messages.push_back(message);
    events.push_back("message");
  }
  void mediaPlayerManagerOnPlayerStatusChange(std::uint64_t status) override {
    statuses.push_back(status);
    events.push_back("status " + std::to_string(status));
  }
  void mediaPlayerManagerOnProgressChange(double progress, std::uint64_t state, const platform::base::Any&,
                                          std::uint64_t) override {
    lastProgress = progress;
    lastState = state;
    ++progressReports;
  }
  bool has(const std::string& event) const {
    for (const auto& e : events) {
      if (e == event) return true;
    }
    return false;
  }
  std::vector<std::string> events;
  std::vector<std::string> messages;
  std::vector<std::uint64_t> statuses;
  std::shared_ptr<platform::ui::View> view;
  double lastProgress = -1;
  std::uint64_t lastState = 0;
  int progressReports = 0;
};

// Moves a manual clock on in slices, running the main queue and waiting a
// moment for work the slices started on other threads.
inline void advanceClock(platform::base::ManualClock& clock, double seconds, double step = 0.25) {
  while (seconds > 1e-12) {
    const double d = std::min(step, seconds);
    clock.advance(d);
    platform::dispatch::drainMain();
    seconds -= d;
  }
}

}  // namespace lumidor::testing
