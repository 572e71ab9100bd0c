#pragma once
#include <memory>
#include <vector>

#include "livetv/KLEpgChannelEntry.h"
#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/ui/CollectionViewCell.h"

namespace platform::ui {
class Button;
class Label;
}  // namespace platform::ui

namespace lumidor {

class KLVerticalEpgProgramsCollectionViewController;

// A page of the vertical guide: three channel logos with their numbers,
// and below them the channels' programme columns. A tap on a logo posts
// event 7 with the channel's id.
class KLVerticalEpgChannelsCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLVerticalEpgChannelsCollectionViewCell";

  KLVerticalEpgChannelsCollectionViewCell();
  explicit KLVerticalEpgChannelsCollectionViewCell(platform::ui::Rect frame);

  const std::shared_ptr<KLVerticalEpgProgramsCollectionViewController>& programsCollectionViewController() const {
    return programsCollectionViewController_;
  }
  const std::vector<KLEpgChannelEntry>& channelData() const { return channelData_; }
  std::shared_ptr<platform::ui::Button> buttonAt(long index) const;

  void layoutSubviews() override;
  void setData(const std::vector<KLEpgChannelEntry>& entries, const platform::base::Any& selectedChannelId,
               platform::base::Date forDate);
  void didSelectChannel(const platform::ui::Button& button);
  std::shared_ptr<platform::ui::Label> p_channelInfoLabelForButton(const std::shared_ptr<platform::ui::Button>& button);

 private:
  void build();

  std::shared_ptr<KLVerticalEpgProgramsCollectionViewController> programsCollectionViewController_;
  std::vector<KLEpgChannelEntry> channelData_;
  std::vector<std::shared_ptr<platform::ui::Button>> buttons_;
};

}  // namespace lumidor
