/*
 * Draws one channel row and passes taps on its button to the table that holds it. The constructor
 * creates the subviews and awakeFromNib styles them, so make runs both in that order; setData then
 * fills a row and may do so again when the cell is reused. Selection recolours the texts and swaps
 * the button's image. The cell does not store its row or its table: both are looked up at the
 * moment of the tap.
 */
#include "playback/KLPlayerChannelListTableViewCell.h"

#include <algorithm>
#include <cmath>

#include "channeldata/ChannelViewModel.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLThemeManager.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDelegate.h"
#include "core/KLImageHelper.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;

std::shared_ptr<KLPlayerChannelListTableViewCell> KLPlayerChannelListTableViewCell::make() {
  auto cell = std::make_shared<KLPlayerChannelListTableViewCell>();
  // Must follow the constructor, since it works on the subviews made there, and must come before
  // the first setSelected, which uses the two images loaded there.
  cell->awakeFromNib();
  return cell;
}

KLPlayerChannelListTableViewCell::KLPlayerChannelListTableViewCell() {
  const bool pad = Pavkit::isPad();
  setFrame(Rect(0, 0, pad ? 315 : 212, pad ? 70 : 40));
  channelNumberLabel_ = std::make_shared<Label>(Rect());
  channelNameLabel_ = std::make_shared<Label>(Rect());
  channelImageView_ = std::make_shared<ImageView>(Rect());
  channelDetailButton_ = std::make_shared<Button>(ButtonType::custom, Rect());
  channelDetailButton_->setAccessibilityLabel("show programmes");
  for (std::shared_ptr<View> v : std::initializer_list<std::shared_ptr<View>>{
           channelNumberLabel_, channelImageView_, channelNameLabel_, channelDetailButton_}) {
    contentView()->addSubview(v);
  }
}

void KLPlayerChannelListTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  // Number, logo, name, and the button at the trailing end of the row.
  const Rect b = contentView()->bounds();
  const bool pad = Pavkit::isPad();
  const double numberWidth = pad ? 40 : 28;
  const double logoWidth = pad ? 72 : 44;
  const double logoHeight = b.height() - (pad ? 20 : 12);
  const double buttonWidth = pad ? 50 : 34;
  channelNumberLabel_->setFrame(Rect(4, 0, numberWidth, b.height()));
  channelImageView_->setFrame(Rect(8 + numberWidth, (b.height() - logoHeight) / 2, logoWidth, logoHeight));
  // The name takes the space between logo and button. In a phone row 212 wide the logo ends at 80,
  // the name starts at 86 and the button at 178, which leaves 92 for the name; a row too narrow
  // for that gives 0, not a negative width.
  const double nameX = channelImageView_->frame().maxX() + 6;
  channelDetailButton_->setFrame(Rect(b.width() - buttonWidth, 0, buttonWidth, b.height()));
  channelNameLabel_->setFrame(Rect(nameX, 0, std::max(0.0, b.width() - buttonWidth - nameX), b.height()));
}

void KLPlayerChannelListTableViewCell::awakeFromNib() {
  auto& theme = KLThemeManager::sharedInstance();
  const bool rtl = Pavkit::isRTL();
  showNextProgramImage_ = KLImageHelper::getImageForKey(rtl ? "showNextProgramIconRtl" : "showNextProgramIcon");
  showNextProgramSelectedImage_ =
      KLImageHelper::getImageForKey(rtl ? "showNextProgramIconSelectedRtl" : "showNextProgramIconSelected");
  channelNumberLabel_->setTextColor(theme.colorText());
  channelNumberLabel_->setFont(theme.fontWithFontSize(3, 0));
  channelNameLabel_->setTextColor(theme.colorText());
  channelNameLabel_->setFont(theme.fontWithFontSize(2, 0));
  channelNameLabel_->setTextAlignment(TextAlignment::natural);
  channelImageView_->setContentMode(ContentMode::scaleToFill);
  channelImageView_->setClipsToBounds(true);
  channelDetailButton_->setImage(showNextProgramImage_, ControlStateNormal);
  // The handler holds a plain pointer to the cell; a shared one would make the cell and its own
  // button keep each other alive.
  channelDetailButton_->addTarget(
      this,
      [this](Control&, const Event*) { accessoryButtonTapped(); },
      ControlEventTouchUpInside);
  auto selected = std::make_shared<View>(bounds());
  selected->setBackgroundColor(theme.colorSelected());
  setSelectedBackgroundView(selected);
  // The channel list mirrors its whole column right to left, so the content is mirrored once more
  // here to read normally.
  if (rtl) contentView()->setTransform(AffineTransform::makeScale(-1, 1));
}

namespace {

// The contrast of two opaque colours, from 1 (the same) to 21 (black on white).
double contrast(const Color& a, const Color& b) {
  // Relative luminance, from 0 for black to 1 for white: the gamma curve is undone for each
  // channel before weighting. Alpha is not looked at, hence the need for opaque colours.
  auto luminance = [](const Color& c) {
    auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
  };
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05 keeps
  // black from dividing by zero: white against black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

void KLPlayerChannelListTableViewCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  auto& theme = KLThemeManager::sharedInstance();
  // The selected row lies on the selection colour, which themes often make
  // of the selected text's own hue (orange on orange): the one of the two
  // text colours that stands out more from it is taken.
  auto color = theme.colorText();
  if (selected) {
    const auto selectedText = theme.colorTextSelected();
    const auto under = theme.colorSelected();
    // With orange text on orange the selected text's contrast is 1, so the normal text colour
    // stays if it does better. A tie goes to the selected text colour, as does a missing colour,
    // where nothing can be compared.
    if (!color || !selectedText || !under || contrast(*selectedText, *under) >= contrast(*color, *under)) color = selectedText;
  }
  channelNumberLabel_->setTextColor(color);
  channelNameLabel_->setTextColor(color);
  channelDetailButton_->setImage(selected ? showNextProgramSelectedImage_ : showNextProgramImage_, ControlStateNormal);
}

void KLPlayerChannelListTableViewCell::setData(const std::shared_ptr<KLUserChannel>& channel) {
  // Without a channel the cell keeps what it showed before.
  if (!channel) return;
  channelNumberLabel_->setText(ChannelViewModel::initWithChannel(channel)->channelNumber());
  channelNameLabel_->setText(channel->name().value_or(""));
  KLImageHelper::loadImage(channel->iconUrl(), channelImageView_, 1);
}

void KLPlayerChannelListTableViewCell::accessoryButtonTapped() {
  // Climbs to the nearest table, however many views lie between. The row is asked for now because
  // a reused cell may have moved to another one; a cell that has no row in the table reports
  // nothing.
  for (auto v = superview(); v; v = v->superview()) {
    auto* table = dynamic_cast<TableView*>(v.get());
    if (!table) continue;
    const auto indexPath = table->indexPathForCell(this);
    if (auto delegate = table->tableDelegate(); delegate && indexPath) {
      delegate->accessoryButtonTappedForRowWithIndexPath(*table, *indexPath);
    }
    return;
  }
}

}  // namespace lumidor
