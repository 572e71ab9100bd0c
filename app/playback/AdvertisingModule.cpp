/*
 * Turns playback ticks into ad breaks. A preparation fetches the content's breaks and keeps the
 * fixed video clips; starting requires that list; a tick then looks for the break due, takes it
 * out of the list and hands its ad to the delegate. From that moment ticks are ignored until
 * breakEnded() is called, so a delegate has to report the end of the ad however it came about.
 */
#include "playback/AdvertisingModule.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pipeline/Ad.h"
#include "pipeline/AdBlock.h"
#include "core/Console.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/NetworkController.h"

namespace lumidor {

AdvertisingModule::AdvertisingModule(StoreMaker storeMaker) : storeMaker_(std::move(storeMaker)) {
  if (!storeMaker_) {
    // The network controller is looked up at each preparation, not when the module is made.
    storeMaker_ = [] { return std::make_shared<AdsStore>(KolvaneSdk::sharedInstance().networkController()); };
  }
}

std::shared_ptr<AdvertisingModuleDelegate> AdvertisingModule::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void AdvertisingModule::setDelegate(std::weak_ptr<AdvertisingModuleDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

bool AdvertisingModule::advertisingActive() const {
  std::lock_guard lock(mutex_);
  return advertisingActive_;
}

std::optional<AdBlocks> AdvertisingModule::adBlocks() const {
  std::lock_guard lock(mutex_);
  return adBlocks_;
}

void AdvertisingModule::prepareForContentId(const std::string& contentId, Completion completion) {
  consolePrint("Preparing AdBlocks for contentId: " + contentId);
  // The module is owned by its screen, which may go before the answer.
  auto api = std::make_shared<AdsApi>(storeMaker_());
  std::weak_ptr<AdvertisingModule> weak = weak_from_this();
  // The callback holds the api, which keeps it alive until the answer. The completion is called
  // even when the module is gone; a failed fetch leaves the earlier blocks in place.
  api->adBlocksForContentIds({contentId}, [weak, api, completion = std::move(completion)](Result<AdBlocks> result) {
    auto self = weak.lock();
    if (result.isFailure()) {
      const auto error = result.error();
      consolePrint("Failed to fetch Ad Blocks. Error: " + (error ? error->localizedDescription() : std::string()));
      if (completion) completion(false, error);
      return;
    }
    AdBlocks fixed;
    for (const auto& block : result.value()) {
      if (block && block->contentType == AdBlock::AdType::fixedVideoClip) fixed.push_back(block);
    }
    const auto count = fixed.size();
    if (self) {
      std::lock_guard lock(self->mutex_);
      self->adBlocks_ = std::move(fixed);
    }
    consolePrint("Number of AdBlocks available: " + std::to_string(count));
    if (completion) completion(true, nullptr);
  });
}

void AdvertisingModule::startAdvertising() {
  std::lock_guard lock(mutex_);
  if (!adBlocks_) {
    consolePrint("No Ad Blocks available.");
    return;
  }
  advertisingActive_ = true;
}

void AdvertisingModule::progressTickWithProgress(double progress) {
  std::shared_ptr<AdBlock> block;
  decltype(block->ad) ad;
  std::shared_ptr<AdvertisingModuleDelegate> delegate;
  {
    std::lock_guard lock(mutex_);
    if (!advertisingActive_ || showingBreak_) return;
    // A position that is no finite number of seconds in range is no second
    // of the content.
    if (!std::isfinite(progress) || std::fabs(progress) >= 9.2e18) return;
    const auto second = static_cast<std::int64_t>(progress);
    if (!adBlocks_) return;
    const std::optional<double> previous = std::exchange(lastTick_, progress);
    // Ticks at 10.2 and 13.1 are 2.9 apart, so a break at 12 is due though no tick fell in it.
    // From 10 to 40 is a seek: only a break at 40 itself counts.
    const bool movingOn = previous && progress > *previous && progress - *previous <= kPlaybackStep;
    auto due = [&](const AdBlock& b) {
      if (!b.position) return false;
      const auto at = static_cast<double>(*b.position);
      return *b.position == second || (movingOn && at > *previous && at <= progress);
    };
    // The earliest due break first: the film goes on from it, and meets
    // the others after it again.
    auto found = adBlocks_->end();
    for (auto it = adBlocks_->begin(); it != adBlocks_->end(); ++it) {
      // On equal positions the strict comparison keeps the one listed first.
      if (*it && due(**it) && (found == adBlocks_->end() || *(*it)->position < *(*found)->position)) found = it;
    }
    if (found == adBlocks_->end()) {
      consolePrint("Could not find Ad Block at position: " + std::to_string(second) + ".");
      return;
    }
    block = *found;
    // Removed before its ad is checked, so a break with nothing to play is not looked at again.
    adBlocks_->erase(found);
    ad = block->ad;
    if (!ad || !ad->mediaResources || !ad->playedResource()) return;
    delegate = delegate_.lock();
    // Without a delegate nobody would be showing an ad or reporting its end, so ticks are not held
    // back.
    showingBreak_ = delegate != nullptr;
  }
  consolePrint("[AdvertisingModule] Will show AdBlock " + block->name.value_or("") + " with Ad url: " + ad->mediaResourceUrl());
  // due() admits only blocks with a position, so it can be read here.
  if (delegate) delegate->presentWithAd(ad, static_cast<double>(*block->position));
}

void AdvertisingModule::breakEnded() {
  std::lock_guard lock(mutex_);
  showingBreak_ = false;
  lastTick_.reset();
}

}  // namespace lumidor
