#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Date.h"
#include "platform/components/SwipeableTableViewCell.h"
#include "platform/ui/AttributedString.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

namespace lumidor {

class KLUserReminder;

// A reminder of the live player's reminder panel: the programme's title, how
// many minutes until (or since) it starts and on which channel, the
// channel's logo and, alone in the list, the programme's picture. A reminder
// the user set can be swiped away.
class KLPlayerReminderListTableViewCell : public platform::components::SwipeableTableViewCell {
 public:
  // Loaded as the nib "KLPlayerReminderListTableViewCell" would be.
  static std::shared_ptr<KLPlayerReminderListTableViewCell> make();
  KLPlayerReminderListTableViewCell();

  void awakeFromNib() override;
  void setReminder(const std::shared_ptr<KLUserReminder>& reminder, bool withProgramImage);
  void setExpirationTexReminderStartDate(platform::base::Date start, const std::optional<std::string>& forChannelName);
  // The start line for a start and a channel, with its minutes in red.
  static platform::ui::AttributedString expirationText(platform::base::Date start,
                                                       const std::optional<std::string>& channelName);
  void layoutSubviews() override;

  const std::shared_ptr<platform::ui::ImageView>& deleteImageView() const { return deleteImageView_; }
  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::Label>& expirationLabel() const { return expirationLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& channelImageView() const { return channelImageView_; }
  const std::shared_ptr<platform::ui::ImageView>& programImageView() const { return programImageView_; }

 private:
  std::shared_ptr<platform::ui::ImageView> deleteImageView_;
  std::shared_ptr<platform::ui::Label> titleLabel_;
  std::shared_ptr<platform::ui::Label> expirationLabel_;
  std::shared_ptr<platform::ui::ImageView> channelImageView_;
  std::shared_ptr<platform::ui::ImageView> programImageView_;
  bool withProgramImage_ = false;
  // A late lookup of an earlier reminder of this reused row is dropped.
  std::uint64_t fillGeneration_ = 0;
};

}  // namespace lumidor
