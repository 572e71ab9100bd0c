#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableViewCell.h"

namespace platform::ui {
class ImageView;
class Label;
}  // namespace platform::ui

namespace lumidor {

// A row of the horizontal guide's channel column: the channel's number
// above its logo.
class KLHorizontalEpgChannelsTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLHorizontalEpgChannelsTableViewCell";

  KLHorizontalEpgChannelsTableViewCell();

  std::shared_ptr<platform::ui::Label> numberLabel;
  std::shared_ptr<platform::ui::ImageView> logoImageView;

  void awakeFromNib() override;
  void layoutSubviews() override;
  void setChannelNumber(const std::string& number, const std::optional<std::string>& iconUrl);
};

}  // namespace lumidor
