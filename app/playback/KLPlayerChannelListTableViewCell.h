#pragma once
#include <memory>

#include "platform/ui/TableViewCell.h"

namespace platform::ui {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace platform::ui

namespace lumidor {

class KLUserChannel;

// A channel in the live player's channel list: number, logo, name and the
// button that opens the channel's programme list. The button reports to the
// table's delegate as a row's detail button does.
class KLPlayerChannelListTableViewCell : public platform::ui::TableViewCell {
 public:
  // Loaded as the nib "KLPlayerChannelListTableViewCell" (tablet) or its
  // "~iPhone" form would be.
  static std::shared_ptr<KLPlayerChannelListTableViewCell> make();
  KLPlayerChannelListTableViewCell();

  void awakeFromNib() override;
  void setSelected(bool selected, bool animated = false) override;
  void setData(const std::shared_ptr<KLUserChannel>& channel);
  void accessoryButtonTapped();

  const std::shared_ptr<platform::ui::Label>& channelNumberLabel() const { return channelNumberLabel_; }
  const std::shared_ptr<platform::ui::Label>& channelNameLabel() const { return channelNameLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& channelImageView() const { return channelImageView_; }
  const std::shared_ptr<platform::ui::Button>& channelDetailButton() const { return channelDetailButton_; }
  const std::shared_ptr<platform::ui::Image>& showNextProgramImage() const { return showNextProgramImage_; }
  const std::shared_ptr<platform::ui::Image>& showNextProgramSelectedImage() const { return showNextProgramSelectedImage_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::Label> channelNumberLabel_;
  std::shared_ptr<platform::ui::Label> channelNameLabel_;
  std::shared_ptr<platform::ui::ImageView> channelImageView_;
  std::shared_ptr<platform::ui::Button> channelDetailButton_;
  std::shared_ptr<platform::ui::Image> showNextProgramImage_;
  std::shared_ptr<platform::ui::Image> showNextProgramSelectedImage_;
};

}  // namespace lumidor
