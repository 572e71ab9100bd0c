/*
 * Fetches ad blocks and ads as two network operations, pairs blocks with ads and filters the
 * result by content id. AdsApi asks the store, whose second operation waits for the first and then
 * passes both decoded lists to AdsManager::attachAds. The two completions share one state object,
 * which carries the blocks across and records that an outcome was reported.
 */
#include "pipeline/AdsStore.h"

#include <mutex>
#include <optional>
#include <set>

#include "pipeline/Ad.h"
#include "pipeline/AdBlock.h"
#include "core/Console.h"
#include "pipeline/NetworkController.h"
#include "pipeline/NetworkRequest.h"
#include "pipeline/RequestOperation.h"
#include "platform/base/Clock.h"

namespace lumidor {

void AdsStore::fetchAdBlocks(AdBlocksCompletion completion) const {
  platform::ErrorPtr error;
  const auto blocksRequest = NetworkRequest(NetworkRequest::Resource::adBlocks()).urlRequest(&error);
  // Skipped when the first request could not be built, so that request's error is the one
  // reported.
  const auto adsRequest = blocksRequest ? NetworkRequest(NetworkRequest::Resource::ads()).urlRequest(&error) : std::nullopt;
  // Nothing has been sent yet, and the completion runs on the caller's thread before this method
  // returns.
  if (!blocksRequest || !adsRequest) return completion(Result<AdBlocks>::failure(error));

  // Written by the ad-blocks operation's completion, read by the ads
  // operation's, which the dependency starts only afterwards; the lock
  // makes that order plain to any reader.
  struct Join {
    std::mutex mutex;
    std::optional<AdBlocks> blocks;
    bool reported = false;
  };
  auto join = std::make_shared<Join>();
  auto blocksOperation = RequestOperation::initWithRequest(*blocksRequest);
  auto adsOperation = RequestOperation::initWithRequest(*adsRequest);
  // Weak because the ads operation gets blocksOperation as a dependency below; an owning pointer
  // back could keep both alive.
  std::weak_ptr<RequestOperation> weakAds = adsOperation;
  blocksOperation->setOnFinished([join, completion, weakAds](Result<Response> result) {
    if (result.isFailure()) {
      {
        // Set before the cancel, so that an ads completion that still runs finds it and returns.
        // The lock is released first because cancel might run that completion on this thread,
        // where locking again would deadlock.
        std::lock_guard lock(join->mutex);
        join->reported = true;
      }
      // Nothing the ads could add would make this a success.
      if (auto ads = weakAds.lock()) ads->cancel();
      return completion(Result<AdBlocks>::failure(result.error()));
    }
    // An unreadable answer is stored as nullopt and not reported here; the ads completion turns it
    // into the failure.
    auto blocks = AdBlock::mapResponse(result.value().data);
    std::lock_guard lock(join->mutex);
    join->blocks = std::move(blocks);
  });
  adsOperation->setOnFinished([join, completion](Result<Response> result) {
    std::optional<AdBlocks> blocks;
    {
      // Covers only the check and the copy, so the caller's completion runs without the lock.
      std::lock_guard lock(join->mutex);
      if (join->reported) return;
      join->reported = true;
      blocks = join->blocks;
    }
    if (result.isFailure()) return completion(Result<AdBlocks>::failure(result.error()));
    const auto ads = Ad::mapResponse(result.value().data);
    if (!ads || !blocks) {
      return completion(Result<AdBlocks>::failure(platform::base::Error::make("KOL", -1, "Ads or AdBlocks are missing.")));
    }
    completion(Result<AdBlocks>::success(AdsManager::attachAds(*ads, *blocks)));
  });
  // Must come before the operations are handed over, or the ads could finish before the blocks are
  // stored.
  adsOperation->addDependency(blocksOperation);
  networkController->addOperations({blocksOperation, adsOperation});
}

AdBlocks AdsManager::attachAds(const std::vector<std::shared_ptr<Ad>>& ads, const AdBlocks& blocks) {
  for (const auto& block : blocks) {
    if (!block) continue;
    std::shared_ptr<Ad> chosen;
    for (const auto& ad : ads) {
      if (!ad || !block->fixedVideoClipId || *block->fixedVideoClipId != ad->id) continue;
      if (!ad->activeFrom || !ad->activeTo) {
        consolePrint("Ad has no time frame available. Will skip it!");
        continue;
      }
      // The window is in milliseconds, so 1700000000 seconds becomes 1700000000000 before the
      // comparison.
      const double now = platform::base::Clock::currentDate().timeIntervalSince1970() * 1000.0;
      if (*ad->activeFrom <= now && now <= *ad->activeTo) {
        chosen = ad;
        break;
      }
    }
    // Assigned even when nothing matched, which clears an ad set earlier.
    block->ad = chosen;
  }
  return blocks;
}

void AdsApi::adBlocksForContentIds(const std::vector<std::string>& contentIds, AdBlocksCompletion completion) const {
  // The ids are copied because the answer may arrive after the caller's vector is gone.
  adsStore->fetchAdBlocks([wanted = std::set<std::string>(contentIds.begin(), contentIds.end()),
                           completion = std::move(completion)](Result<AdBlocks> result) {
    if (result.isFailure()) return completion(std::move(result));
    AdBlocks kept;
    for (const auto& block : result.value()) {
      if (!block || !block->contentIds) continue;
      for (const auto& id : *block->contentIds) {
        if (wanted.count(id)) {
          kept.push_back(block);
          // One shared id is enough; going on would add a block once per shared id.
          break;
        }
      }
    }
    completion(Result<AdBlocks>::success(std::move(kept)));
  });
}

}  // namespace lumidor
