#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace platform::ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace platform::ui

namespace lumidor {

class KLRecording;

// A row of the live player's running recordings: the recorded channel's
// name; the first row also carries the heading (record picture, label and a
// separator).
class KLPlayerRecordingListTableViewCell : public platform::ui::TableViewCell {
 public:
  // Loaded as the nib "KLPlayerRecordingListTableViewCell" would be.
  static std::shared_ptr<KLPlayerRecordingListTableViewCell> make();
  KLPlayerRecordingListTableViewCell();

  void awakeFromNib() override;
  void setHighlighted(bool highlighted, bool animated = false) override;
  void setRecording(const std::shared_ptr<KLRecording>& recording, long forIndex);
  void layoutSubviews() override;
  // The row's width that shows the channel's name whole, and on the first
  // row the heading too, in the row's fonts.
  static double widthFittingChannelName(const std::string& name, bool first);

  std::shared_ptr<platform::ui::ImageView> recordImageView() const { return recordImageView_.lock(); }
  std::shared_ptr<platform::ui::Label> recordLabel() const { return recordLabel_.lock(); }
  std::shared_ptr<platform::ui::Label> channelLabel() const { return channelLabel_.lock(); }
  std::shared_ptr<platform::ui::View> separatorView() const { return separatorView_.lock(); }
  bool isFirst() const { return isFirst_; }
  double contentPadding() const { return contentPadding_; }
  const std::shared_ptr<platform::ui::LayoutConstraint>& channelLabelWidthConstraint() const {
    return channelLabelWidthConstraint_;
  }

 private:
  std::weak_ptr<platform::ui::ImageView> recordImageView_;
  std::weak_ptr<platform::ui::Label> recordLabel_;
  std::weak_ptr<platform::ui::Label> channelLabel_;
  std::weak_ptr<platform::ui::View> separatorView_;
  bool isFirst_ = false;
  double contentPadding_ = 0;
  std::shared_ptr<platform::ui::LayoutConstraint> channelLabelWidthConstraint_;
  // Each fill numbers itself: a late channel lookup of an earlier fill of
  // this reused row is dropped.
  std::uint64_t fillGeneration_ = 0;
};

}  // namespace lumidor
