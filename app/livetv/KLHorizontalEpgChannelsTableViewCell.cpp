/*
 * Builds one reusable channel row in code: the constructor makes the two views and calls
 * awakeFromNib to style them, layoutSubviews divides the height between them, and setChannelNumber
 * fills them for each channel the row comes to show.
 */
#include "livetv/KLHorizontalEpgChannelsTableViewCell.h"

#include <algorithm>

#include "core/KLThemeManager.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;

KLHorizontalEpgChannelsTableViewCell::KLHorizontalEpgChannelsTableViewCell()
    : TableViewCell(ui::TableViewCellStyle::defaultStyle, std::string(kReuseIdentifier)) {
  // The row's layout (its nib's role): the number along the top, the logo
  // filling the rest.
  numberLabel = std::make_shared<ui::Label>();
  logoImageView = std::make_shared<ui::ImageView>();
  contentView()->addSubview(numberLabel);
  contentView()->addSubview(logoImageView);
  // Called by hand because the row is built in code; both views must exist by now, since
  // awakeFromNib styles them through their pointers.
  awakeFromNib();
}

void KLHorizontalEpgChannelsTableViewCell::awakeFromNib() {
  TableViewCell::awakeFromNib();
  auto& theme = KLThemeManager::sharedInstance();
  numberLabel->setTextColor(theme.colorText());
  numberLabel->setFont(theme.fontWithFontSize(2, 4));
  numberLabel->setTextAlignment(ui::TextAlignment::center);
  logoImageView->setContentMode(ui::ContentMode::scaleAspectFit);
  logoImageView->setClipsToBounds(true);
}

void KLHorizontalEpgChannelsTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const ui::Size size = contentView()->bounds().size;
  // The number takes a third of the height, at most 20 points. At 60 high it gets 20 and the logo
  // 32, starting at y 24 and leaving 4 below; the logo's size is held at 0 or more in very small
  // cells.
  const double numberHeight = std::min(20.0, size.height / 3);
  numberLabel->setFrame({0, 2, size.width, numberHeight});
  logoImageView->setFrame({10, numberHeight + 4, std::max(0.0, size.width - 20), std::max(0.0, size.height - numberHeight - 8)});
}

void KLHorizontalEpgChannelsTableViewCell::setChannelNumber(const std::string& number,
                                                            const std::optional<std::string>& iconUrl) {
  numberLabel->setText(number);
  KLImageHelper::loadImage(iconUrl, logoImageView, KLImageHelper::kDefaultImageProgram);
}

}  // namespace lumidor
