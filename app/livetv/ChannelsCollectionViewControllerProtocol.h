#pragma once
#include <memory>

namespace lumidor {

class ChannelCategory;
class KLChannelProtocol;
class KLProgram;

// What the channel collection reports to the screen that shows it.
class ChannelsCollectionViewControllerProtocol {
 public:
  virtual ~ChannelsCollectionViewControllerProtocol() = default;
  virtual void didSwipeToPageIndex(long pageIndex) = 0;
  // The programme is the one on air, or none.
  virtual void didSelectChannel(const std::shared_ptr<KLChannelProtocol>& channel,
                                const std::shared_ptr<KLProgram>& program,
                                const std::shared_ptr<ChannelCategory>& inCategory) = 0;
  virtual void didLongPressChannel(const std::shared_ptr<KLChannelProtocol>& channel,
                                   const std::shared_ptr<KLProgram>& program,
                                   const std::shared_ptr<ChannelCategory>& inCategory) = 0;
};

}  // namespace lumidor
