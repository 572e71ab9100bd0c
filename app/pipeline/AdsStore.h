// The advertising data of the film player: the region's ad blocks joined
// with the ads they show.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/Result.h"

namespace lumidor {

class Ad;
class AdBlock;
class NetworkControllerProtocol;

using AdBlocks = std::vector<std::shared_ptr<AdBlock>>;
using AdBlocksCompletion = std::function<void(Result<AdBlocks>)>;

class AdsStoreProtocol {
 public:
  virtual ~AdsStoreProtocol() = default;
  virtual void fetchAdBlocks(AdBlocksCompletion completion) const = 0;
};

// The network store of the two advertising resources.
class AdsStore : public AdsStoreProtocol {
 public:
  explicit AdsStore(std::shared_ptr<NetworkControllerProtocol> networkController)
      : networkController(std::move(networkController)) {}

  const std::shared_ptr<NetworkControllerProtocol> networkController;

  // Every ad block of the region with its ad chosen (AdsManager::attachAds).
  // The ads request runs after the ad-blocks request and both go to the
  // controller in one call. A failure of either is passed on as it came;
  // answers that cannot be read fail with "Ads or AdBlocks are missing."
  // ("KOL", -1). The completion runs once, on the finishing request's
  // thread: a failed ad-blocks request is reported and the ads request is
  // not sent.
  void fetchAdBlocks(AdBlocksCompletion completion) const override;
};

// The join of ads to the blocks that name them.
struct AdsManager {
  // Each block gets the first ad whose id is its fixed video clip id and
  // whose validity window holds now (both ends included), or none; an ad
  // without a whole window is skipped with "Ad has no time frame
  // available. Will skip it!". Every block is returned, in order.
  static AdBlocks attachAds(const std::vector<std::shared_ptr<Ad>>& ads, const AdBlocks& blocks);
};

// What the advertising module talks to: the store's blocks of some content.
class AdsApi {
 public:
  explicit AdsApi(std::shared_ptr<const AdsStoreProtocol> adsStore) : adsStore(std::move(adsStore)) {}

  const std::shared_ptr<const AdsStoreProtocol> adsStore;

  // The blocks whose content ids share one with `contentIds` (exact text),
  // in order; blocks without content ids are left out. A failure is passed
  // on. On the store's completion thread.
  void adBlocksForContentIds(const std::vector<std::string>& contentIds, AdBlocksCompletion completion) const;
};

}  // namespace lumidor
