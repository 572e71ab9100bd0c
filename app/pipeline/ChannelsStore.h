#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/ChannelCategory.h"
#include "pipeline/ChannelResponseData.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/NetworkController.h"
#include "pipeline/Response.h"
#include "pipeline/Result.h"

namespace lumidor {

using ChannelResponseDataList = std::vector<ChannelResponseDataPtr>;
using ChannelCategories = std::vector<std::shared_ptr<ChannelCategory>>;

// What the channel data collector asks of a channels store.
class ChannelsStoreProtocol {
 public:
  using ChannelsCompletion = std::function<void(Result<ResourceResponse<ChannelResponseDataList>>)>;
  using ChangeCompletion = std::function<void(Result<bool>)>;
  virtual ~ChannelsStoreProtocol() = default;
  virtual void fetchChannelsWithExpiration(ChannelsCompletion completion) const = 0;
  virtual void changeChannel(const std::string& channelId, const std::string& deviceUid,
                             const std::optional<std::string>& audioLanguage,
                             const std::optional<std::string>& subtitleLanguage, ChangeCompletion completion) const = 0;
};

// Fetches the channel list with the user's hidden channels and channel
// changes, and sends one channel's chosen languages. Keeps no state between
// calls: each fetch has its own working state, kept by its completions.
class ChannelsStore : public ChannelsStoreProtocol {
 public:
  ChannelsStore(std::shared_ptr<NetworkControllerProtocol> networkController,
                std::optional<KolvaneSdk::UserData> userData)
      : networkController(std::move(networkController)), userData(std::move(userData)) {}

  const std::shared_ptr<NetworkControllerProtocol> networkController;
  const std::optional<KolvaneSdk::UserData> userData;

  // Hidden channels, then the channel list, then the channel changes, each
  // after the one before has finished; reports once, with the list (changes
  // attached to the first channel of their id) and the shortest max-age of
  // the answers (0 when none had one), or with the first failure. Without
  // user data nothing is sent. The report comes on the thread the last
  // request finished on.
  void fetchChannelsWithExpiration(ChannelsCompletion completion) const override;
  // A PUT of the channel's languages; success with true for any answer the
  // operation takes as success. Reports on the request's thread.
  void changeChannel(const std::string& channelId, const std::string& deviceUid,
                     const std::optional<std::string>& audioLanguage,
                     const std::optional<std::string>& subtitleLanguage, ChangeCompletion completion) const override;
};

// What the channels API asks of a categories store.
class ChannelsCategoriesStoreProtocol {
 public:
  using CategoriesCompletion = std::function<void(Result<ChannelCategories>)>;
  virtual ~ChannelsCategoriesStoreProtocol() = default;
  virtual void fetchCategories(CategoriesCompletion completion) const = 0;
};

// Fetches the operator's channel categories and the user's own, and copies
// the user's name and channel list onto the category of the same id.
class ChannelsCategories : public ChannelsCategoriesStoreProtocol {
 public:
  explicit ChannelsCategories(std::shared_ptr<NetworkControllerProtocol> networkController)
      : networkController(std::move(networkController)) {}

  const std::shared_ptr<NetworkControllerProtocol> networkController;

  // Reports once on the main queue: a failure of either request wins (the
  // later one), else the merged categories, else "Could not get channels
  // categories".
  void fetchCategories(CategoriesCompletion completion) const override;
};

}  // namespace lumidor
