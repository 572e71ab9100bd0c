/*
 * Shows one recommended programme as a picture above two lines of text. The constructor creates
 * the views without a size, layoutSubviews divides the cell among them, and setProgram fills them
 * each time the cell is given a programme. The subtitle is built separately from the programme's
 * start and the channel name.
 */
#include "details/KLContentOptionsEpgRecommendationsCollectionViewCell.h"

#include "channeldata/ProgramViewModel.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "store/DetailsText.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/TextICU.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;

KLContentOptionsEpgRecommendationsCollectionViewCell::KLContentOptionsEpgRecommendationsCollectionViewCell() {
  auto& theme = KLThemeManager::sharedInstance();
  setBackgroundColor(ui::Color::clearColor());
  imageView_ = std::make_shared<ui::ImageView>(ui::Rect{});
  imageView_->setContentMode(ui::ContentMode::scaleAspectFill);
  imageView_->setClipsToBounds(true);
  imageView_->setBackgroundColor(theme.colorBackgroundDefaultImage());
  titleLabel_ = std::make_shared<ui::Label>(ui::Rect{});
  titleLabel_->setFont(theme.fontWithFontSize(1, 0));
  titleLabel_->setTextColor(theme.colorText());
  subtitleLabel_ = std::make_shared<ui::Label>(ui::Rect{});
  subtitleLabel_->setFont(theme.fontWithFontSize(0, 0));
  subtitleLabel_->setTextColor(theme.colorText());
  contentView()->addSubview(imageView_);
  contentView()->addSubview(titleLabel_);
  contentView()->addSubview(subtitleLabel_);
}

void KLContentOptionsEpgRecommendationsCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  const ui::Size size = bounds().size;
  // The picture takes the top 80 percent and the two labels 10 percent each: a cell 200 high gives
  // 160, 20 and 20.
  imageView_->setFrame({0, 0, size.width, size.height * 0.8});
  titleLabel_->setFrame({0, size.height * 0.8, size.width, size.height * 0.1});
  subtitleLabel_->setFrame({0, size.height * 0.9, size.width, size.height * 0.1});
}

std::string KLContentOptionsEpgRecommendationsCollectionViewCell::subtitleFor(
    const KLProgram& program, const std::optional<std::string>& channelName) {
  std::string channel = channelName.value_or("");
  // A channel name that arrives as the text "null" is treated as no name.
  if (channel == "null") channel.clear();
  const auto start = program.startDate();
  // A programme starting today shows the upper-cased word for today in place of a short date.
  const std::string day = platform::foundation::Calendar::current().isDateInToday(start)
                              ? platform::foundation::uppercase(details::localized("RAZIV_CHANNEL_LIST_PROGRAM_TODAY"))
                              : Util::sharedUtil().localizedShortDate(start);
  const std::string time = Util::sharedUtil().localizedTime(start);
  const std::string dot = "\u00B7";
  // The order is reversed by hand for right-to-left languages. Both dots stay when the channel is
  // empty, so the text then begins, or ends, with a dot.
  return pavkit::Pavkit::isRTL() ? time + dot + day + dot + channel : channel + dot + day + dot + time;
}

void KLContentOptionsEpgRecommendationsCollectionViewCell::setProgram(const std::shared_ptr<KLProgram>& program,
                                                                      const std::optional<std::string>& channelName) {
  // A cell may have shown another programme before, so its texts and picture are cleared rather
  // than left.
  if (!program) {
    titleLabel_->setText("");
    subtitleLabel_->setText("");
    imageView_->setImage(nullptr);
    return;
  }
  auto model = ProgramViewModel::initWithProgram(program);
  titleLabel_->setText(model->title());
  subtitleLabel_->setText(subtitleFor(*program, channelName));
  // The default picture goes in before the load is requested, replacing whatever a reused cell
  // last showed.
  imageView_->setImage(KLImageHelper::getImageForKey("default_image_program_landscape"));
  std::optional<std::string> picture;
  // The theme chooses the source: any non-zero option uses the programme's cover, and zero uses
  // the channel's icon or its locked image. With zero and no channel, the picture stays unset and
  // is passed on that way.
  if (KLThemeManager::sharedInstance().epgImagesOption() != 0) {
    picture = model->coverUrl();
  } else if (auto channel = model->channel()) {
    picture = channel->iconUrlOrParentalLockedImage();
  }
  KLImageHelper::loadImage(picture, imageView_, KLImageHelper::kDefaultImageProgram);
}

}  // namespace lumidor
