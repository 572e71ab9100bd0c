/*
 * Shows up to three channels side by side, with a row of logo buttons above an embedded programme
 * grid. The constructor builds the views once, layoutSubviews places them, and setData refills
 * them for each new set of entries. The entries are kept in channelData_, so a later tap can be
 * traced from the button's tag back to its channel and posted as an event. The grid gets the same
 * entries, which keeps its data in step with the header.
 */
#include "livetv/KLVerticalEpgChannelsCollectionViewCell.h"

#include <cmath>

#include "channeldata/ChannelViewModel.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "livetv/KLVerticalEpgProgramsCollectionViewController.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Format.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

namespace {
double headerHeight() { return Pavkit::isPad() ? 70 : 50; }
}  // namespace

KLVerticalEpgChannelsCollectionViewCell::KLVerticalEpgChannelsCollectionViewCell()
    : KLVerticalEpgChannelsCollectionViewCell(ui::Rect()) {}

KLVerticalEpgChannelsCollectionViewCell::KLVerticalEpgChannelsCollectionViewCell(ui::Rect frame)
    : CollectionViewCell(frame) {
  build();
}

// Runs once, from the constructor, and leaves exactly three buttons in buttons_. The fixed loops
// in layoutSubviews and setData index the vector without checking and depend on that.
void KLVerticalEpgChannelsCollectionViewCell::build() {
  for (long i = 0; i < 3; ++i) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect());
    // The tag carries the column: didSelectChannel subtracts 100 again, so 102 means the third
    // column. It also stays clear of 99, the tag that marks the number label.
    button->setTag(100 + i);
    if (button->imageView()) button->imageView()->setContentMode(ui::ContentMode::scaleAspectFit);
    button->setClipsToBounds(true);
    button->addTarget(this, [this](ui::Control& sender, const ui::Event*) {
      didSelectChannel(static_cast<const ui::Button&>(sender));
    }, ui::ControlEventTouchUpInside);
    button->setAccessibilityLabel(platform::base::format("channel button %d", std::to_string(i)));
    contentView()->addSubview(button);
    buttons_.push_back(button);
  }
  programsCollectionViewController_ = std::make_shared<KLVerticalEpgProgramsCollectionViewController>(
      std::make_shared<KLVerticalEpgProgramsCollectionViewLayout>());
  contentView()->addSubview(programsCollectionViewController_->view());
  setNeedsLayout();
}

void KLVerticalEpgChannelsCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  contentView()->setFrame(bounds());
  const ui::Size size = contentView()->bounds().size;
  // Truncation keeps the columns on whole points: a width of 320 gives 106 for each and leaves 2
  // over.
  const double w = std::trunc(size.width / 3), h = headerHeight();
  const double notch = Util::isPhoneX() ? 44 : 0;
  for (long i = 0; i < 3; ++i)
    buttons_[static_cast<std::size_t>(i)]->setFrame(ui::Rect{static_cast<double>(i) * w + notch, 0, w, h}.insetBy(10, 10));
  // The clamp keeps the grid's height from going negative while the cell is shorter than its
  // header.
  programsCollectionViewController_->view()->setFrame({notch, h, size.width, std::max(0.0, size.height - h)});
}

std::shared_ptr<ui::Button> KLVerticalEpgChannelsCollectionViewCell::buttonAt(long index) const {
  return index >= 0 && index < 3 ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

// Looks for the label by tag 99 and creates it only when the button has none, so repeated setData
// calls reuse one label instead of stacking new ones.
std::shared_ptr<ui::Label> KLVerticalEpgChannelsCollectionViewCell::p_channelInfoLabelForButton(
    const std::shared_ptr<ui::Button>& button) {
  for (const auto& subview : button->subviews())
    if (subview->tag() == 99) return std::dynamic_pointer_cast<ui::Label>(subview);
  auto& theme = KLThemeManager::sharedInstance();
  auto label = std::make_shared<ui::Label>(Pavkit::isPhone() ? ui::Rect{0, 6, 50, 18} : ui::Rect{56, 15, 50, 24});
  label->setTextColor(theme.colorText());
  label->setFont(theme.fontWithFontSize(2, 0));
  label->setTextAlignment(ui::TextAlignment::right);
  label->setTag(99);
  button->addSubview(label);
  if (Util::phoneScreenSize() == 1) label->setCenter({label->center().x - 10, label->center().y});
  return label;
}

void KLVerticalEpgChannelsCollectionViewCell::setData(const std::vector<KLEpgChannelEntry>& entries,
                                                      const platform::base::Any& selectedChannelId,
                                                      platform::base::Date forDate) {
  channelData_ = entries;
  layoutIfNeeded();
  for (long i = 0; i < 3; ++i) {
    auto button = buttons_[static_cast<std::size_t>(i)];
    // Image and text are cleared before the entry is checked, so a column without a channel does
    // not keep what an earlier call put there. With two entries the third column ends up blank.
    button->setImage(nullptr, ui::ControlStateNormal);
    auto label = p_channelInfoLabelForButton(button);
    label->setText("");
    if (i < static_cast<long>(entries.size()) && entries[static_cast<std::size_t>(i)].channel) {
      const auto& channel = entries[static_cast<std::size_t>(i)].channel;
      KLImageHelper::loadImage(channel->iconUrl(), button, KLImageHelper::kDefaultImageProgram);
      label->setText(ChannelViewModel::initWithChannel(channel)->channelNumber());
    }
  }
  programsCollectionViewController_->setData(entries, selectedChannelId, forDate);
}

void KLVerticalEpgChannelsCollectionViewCell::didSelectChannel(const ui::Button& button) {
  const long index = button.tag() - 100;
  // Checked against the entries held, not the three buttons: with two entries, a tap on the third
  // button gives index 2 and is ignored. A missing channel or null id also posts nothing.
  if (index < 0 || index >= static_cast<long>(channelData_.size())) return;
  const auto& channel = channelData_[static_cast<std::size_t>(index)].channel;
  if (!channel || channel->id().isNull()) return;
  KLEventManager::postEvent(KLEventEpgHeaderViewChannelSelected, platform::base::Dictionary{{"channelId", channel->id()}});
}

}  // namespace lumidor
