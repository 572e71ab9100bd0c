// Schedules the advertising breaks of one film for the film player.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pipeline/AdsStore.h"
#include "platform/base/Error.h"

namespace lumidor {

class Ad;

class AdvertisingModuleDelegate {
 public:
  virtual ~AdvertisingModuleDelegate() = default;
  // The break at `offset` seconds is due: show `ad`.
  virtual void presentWithAd(const std::shared_ptr<Ad>& ad, double offset) = 0;
};

// Prepared with a content media id, it fetches that content's fixed video
// clip breaks; once started, a tick of the playback position takes the break
// due at it (each is offered once) and asks the delegate to show its ad. A
// break is due at a tick in its whole second, or at a tick a few seconds
// after the one before it when it lies between the two: playback reports
// its position on a wall-clock timer that skips seconds on a busy machine,
// and a skipped second must not lose a paid break. A seek (a longer step,
// or one back) passes breaks by. While a break's ad shows, ticks start
// nothing.
//
// Threads: the blocks arrive on the request pipeline's delivery queue and
// ticks come on the main queue; the module's state is kept under its lock,
// and the delegate is called with the lock released.
class AdvertisingModule : public std::enable_shared_from_this<AdvertisingModule> {
 public:
  using StoreMaker = std::function<std::shared_ptr<const AdsStoreProtocol>()>;
  using Completion = std::function<void(bool success, platform::base::ErrorPtr error)>;

  // Fetches through a new ads store over the SDK's network controller for
  // every preparation, or through `storeMaker`'s. Made shared: an answer
  // that comes after the module is gone is dropped.
  explicit AdvertisingModule(StoreMaker storeMaker = {});
  static std::shared_ptr<AdvertisingModule> make(StoreMaker storeMaker = {}) {
    return std::make_shared<AdvertisingModule>(std::move(storeMaker));
  }

  std::shared_ptr<AdvertisingModuleDelegate> delegate() const;
  void setDelegate(std::weak_ptr<AdvertisingModuleDelegate> delegate);

  // The content's id stays the text it is: an id that is no number (or a
  // recording's absent one) never gets another content's breaks.
  void prepareForContentId(const std::string& contentId, Completion completion);
  // Active once blocks are known (even none).
  void startAdvertising();
  // May start the break due at this position.
  void progressTickWithProgress(double progress);
  // The break's ad ended (played, skipped or failed): ticks may start the
  // next one, counted afresh from where the film goes on.
  void breakEnded();

  // The longest step between two ticks that is still playback moving on.
  static constexpr double kPlaybackStep = 5;

  bool advertisingActive() const;
  std::optional<AdBlocks> adBlocks() const;

 private:
  StoreMaker storeMaker_;
  mutable std::mutex mutex_;
  bool advertisingActive_ = false;
  std::optional<AdBlocks> adBlocks_;
  std::optional<double> lastTick_;
  bool showingBreak_ = false;
  std::weak_ptr<AdvertisingModuleDelegate> delegate_;
};

}  // namespace lumidor
