#pragma once
#include <memory>

#include "livetv/ChannelsData.h"
#include "platform/ui/TableViewCell.h"

namespace platform::ui {
class ImageView;
class Label;
class ProgressView;
}  // namespace platform::ui

namespace lumidor {

// One row of a channels page: the channel's logo, number and name, the
// programme on air (title, second line, start and end, progress) and the
// next one (title, second line). Styled once when made, filled from a
// channels-data entry at every reuse. Main thread only.
class ChannelProgramsTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "channelProgramsTableViewCell";
  static constexpr double kRowHeight = 80;

  ChannelProgramsTableViewCell();

  const std::shared_ptr<platform::ui::ImageView>& channelLogo() const { return channelLogo_; }
  const std::shared_ptr<platform::ui::Label>& channelName() const { return channelName_; }
  const std::shared_ptr<platform::ui::Label>& channelNumber() const { return channelNumber_; }
  const std::shared_ptr<platform::ui::Label>& currentProgramTitle() const { return currentProgramTitle_; }
  const std::shared_ptr<platform::ui::Label>& currentProgramGenres() const { return currentProgramGenres_; }
  const std::shared_ptr<platform::ui::Label>& endTime() const { return endTime_; }
  const std::shared_ptr<platform::ui::Label>& nextProgramTitle() const { return nextProgramTitle_; }
  const std::shared_ptr<platform::ui::Label>& nextProgramGenres() const { return nextProgramGenres_; }
  const std::shared_ptr<platform::ui::ProgressView>& programProgress() const { return programProgress_; }
  const std::shared_ptr<platform::ui::Label>& startTime() const { return startTime_; }
  // The entry shown; empty until the row is first filled.
  const ChannelsData& channelsData() const { return channelsData_; }

  void awakeFromNib() override;
  void layoutSubviews() override;
  // Shows the entry.
  void configure(const ChannelsData& data);
  // Moves the bar to how far the programme on air has run; nothing without one.
  void refreshProgress(bool animated);

 private:
  void p_setNoProgramState(bool current);

  std::shared_ptr<platform::ui::ImageView> channelLogo_;
  std::shared_ptr<platform::ui::Label> channelName_;
  std::shared_ptr<platform::ui::Label> channelNumber_;
  std::shared_ptr<platform::ui::Label> currentProgramTitle_;
  std::shared_ptr<platform::ui::Label> currentProgramGenres_;
  std::shared_ptr<platform::ui::Label> endTime_;
  std::shared_ptr<platform::ui::Label> nextProgramTitle_;
  std::shared_ptr<platform::ui::Label> nextProgramGenres_;
  std::shared_ptr<platform::ui::ProgressView> programProgress_;
  std::shared_ptr<platform::ui::Label> startTime_;
  ChannelsData channelsData_;
};

}  // namespace lumidor
