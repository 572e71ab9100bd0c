#pragma once

namespace lumidor {

// What the channels presenter asks of the list that shows its rows: a full
// reload after the categories were fetched again on a favourites change.
class ChannelsModuleDelegate {
 public:
  virtual ~ChannelsModuleDelegate() = default;
  virtual void reloadCollectionView() = 0;
};

}  // namespace lumidor
