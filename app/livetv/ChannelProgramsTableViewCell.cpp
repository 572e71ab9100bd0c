/*
 * Builds, styles, lays out and fills one table row showing a channel, its current programme and
 * its next one. The constructor creates the subviews and then runs awakeFromNib for the one-time
 * styling, so later passes touch frames and content. layoutSubviews derives the frames from the
 * content view's width. configure stores the entry and writes the labels, turning to
 * p_setNoProgramState for a missing programme; refreshProgress later reads that stored entry to
 * move the bar alone. In right-to-left, the transforms set in awakeFromNib and the flipped x
 * positions in layoutSubviews rely on each other.
 */
#include "livetv/ChannelProgramsTableViewCell.h"

#include <algorithm>

#include "channeldata/ChannelViewModel.h"
#include "model/KLChannelProtocol.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLThemeManager.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "core/KLImageHelper.h"
#include "store/DetailsText.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

namespace {

// Stands in for both the start and the end time when there is no current programme.
constexpr const char* kChannelRowNoTime = "-- : --";

std::shared_ptr<ui::Label> addChannelRowLabel(ui::View& parent) {
  auto label = std::make_shared<ui::Label>();
  parent.addSubview(label);
  return label;
}

}  // namespace

ChannelProgramsTableViewCell::ChannelProgramsTableViewCell()
    : TableViewCell(ui::TableViewCellStyle::defaultStyle, std::string(kReuseIdentifier)) {
  // The row's layout (its storyboard's role): the channel, then the
  // programme on air with its times and progress, then the next one.
  auto& content = *contentView();
  channelLogo_ = std::make_shared<ui::ImageView>();
  channelLogo_->setContentMode(ui::ContentMode::scaleAspectFit);
  content.addSubview(channelLogo_);
  channelNumber_ = addChannelRowLabel(content);
  channelName_ = addChannelRowLabel(content);
  currentProgramTitle_ = addChannelRowLabel(content);
  currentProgramGenres_ = addChannelRowLabel(content);
  startTime_ = addChannelRowLabel(content);
  programProgress_ = std::make_shared<ui::ProgressView>();
  content.addSubview(programProgress_);
  endTime_ = addChannelRowLabel(content);
  nextProgramTitle_ = addChannelRowLabel(content);
  nextProgramGenres_ = addChannelRowLabel(content);
  channelName_->setAccessibilityLabel("channel name");
  currentProgramTitle_->setAccessibilityLabel("current program title");
  nextProgramTitle_->setAccessibilityLabel("next program title");
  programProgress_->setAccessibilityLabel("current program progress");
  // This comes last because awakeFromNib dereferences the labels and the bar made above.
  awakeFromNib();
}

void ChannelProgramsTableViewCell::awakeFromNib() {
  TableViewCell::awakeFromNib();
  auto& theme = KLThemeManager::sharedInstance();
  auto font = theme.fontWithFontSize(2, 0);
  const auto text = theme.colorText();
  const auto dimmed = theme.colorTextDisabled();
  for (const auto& label : {startTime_, endTime_}) {
    label->setFont(font);
    label->setTextColor(text);
  }
  for (const auto& label : {channelNumber_, channelName_, currentProgramTitle_, nextProgramTitle_}) {
    label->setFont(font);
    label->setTextColor(text);
    label->setTextAlignment(ui::TextAlignment::center);
  }
  for (const auto& label : {currentProgramGenres_, nextProgramGenres_}) {
    label->setFont(font);
    label->setTextColor(dimmed);
    label->setTextAlignment(ui::TextAlignment::natural);
  }
  if (backgroundView()) backgroundView()->setBackgroundColor(ui::Color::clearColor());
  setBackgroundColor(ui::Color::clearColor());
  contentView()->setBackgroundColor(ui::Color::clearColor());
  setSelectionStyle(ui::TableViewCellSelectionStyle::none);
  programProgress_->setProgressTintColor(theme.colorProgress());
  // The pages are mirrored so that later ones lie to the left; the row
  // mirrors back so its text reads normally.
  if (Pavkit::isRTL()) {
    // The pager's flip and this one cancel out (-1 * -1 = 1), so x grows to the right again inside
    // the row. Moving the channel column to the right-hand side is therefore left to
    // layoutSubviews.
    contentView()->setTransform(ui::AffineTransform::makeScale(-1, 1));
    // The start time stands on the right: the bar fills from there too.
    programProgress_->setTransform(ui::AffineTransform::makeScale(-1, 1));
  }
}

void ChannelProgramsTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const ui::Size size = contentView()->bounds().size;
  const bool pad = Pavkit::isPad();
  const double channelWidth = pad ? 200 : 150;
  const double margin = 8;
  // The next programme takes what is left over instead of its own percentage, so rounding down
  // loses no width. At 390 points on a phone, rest is 240, currentWidth is floor(134.4) = 134 and
  // nextWidth is 106. A row narrower than the channel column gives 0, not a negative rest.
  const double rest = std::max(0.0, size.width - channelWidth);
  const double currentWidth = std::floor(rest * 0.56);
  const double nextWidth = rest - currentWidth;
  // Laid out from the leading edge: in right-to-left the channel is on the right.
  const bool rtl = Pavkit::isRTL();
  auto place = [&](const std::shared_ptr<ui::View>& view, double x, double y, double w, double h) {
    // Callers give x from the leading edge. With a width of 390, the phone logo at x 43 and 64
    // wide lands at 390 - 43 - 64 = 283 in right-to-left.
    view->setFrame({rtl ? size.width - x - w : x, y, std::max(0.0, w), h});
  };
  const double logoHeight = pad ? 34 : 28;
  place(channelLogo_, (channelWidth - 64) / 2, 6, 64, logoHeight);
  const double numberWidth = pad ? 40 : 28;
  place(channelNumber_, margin, 6 + logoHeight + 4, numberWidth, 28);
  place(channelName_, margin + numberWidth, 6 + logoHeight + 4, channelWidth - 2 * margin - numberWidth, 28);

  const double cx = channelWidth + margin;
  const double cw = currentWidth - 2 * margin;
  place(currentProgramTitle_, cx, 6, cw, 24);
  place(currentProgramGenres_, cx, 30, cw, 20);
  const double timeWidth = pad ? 56 : 46;
  place(startTime_, cx, 52, timeWidth, 22);
  // The bar fills the gap between the two times, 4 points clear of each. In the 390 point example
  // cx is 158 and cw 118, so it starts at 208 and is 118 - 92 - 8 = 18 wide, ending 4 before the
  // end time at 230. Its middle, 61 + 2, matches that of the times, 52 + 11.
  place(programProgress_, cx + timeWidth + 4, 61, std::max(0.0, cw - 2 * timeWidth - 8), 4);
  place(endTime_, cx + cw - timeWidth, 52, timeWidth, 22);

  const double nx = channelWidth + currentWidth + margin;
  const double nw = nextWidth - 2 * margin;
  place(nextProgramTitle_, nx, 6, nw, 24);
  place(nextProgramGenres_, nx, 30, nw, 20);
}

// Rows are reused, so both the found and the missing branch write every programme label and the
// bar; a branch that left one out would show the previous channel's content. The stored entry is
// also what taps and long presses read back later.
void ChannelProgramsTableViewCell::configure(const ChannelsData& data) {
  channelsData_ = data;
  auto channelModel = ChannelViewModel::initWithChannel(data.channel);
  channelNumber_->setText(channelModel ? channelModel->channelNumber() : std::string());
  channelName_->setText(data.channel ? data.channel->channelName() : std::nullopt);
  KLImageHelper::loadImage(data.channel ? data.channel->channelIconUrl() : std::nullopt, channelLogo_, 1);
  // A reused row may still have the natural alignment left by p_setNoProgramState.
  startTime_->setTextAlignment(ui::TextAlignment::center);
  endTime_->setTextAlignment(ui::TextAlignment::center);
  if (auto next = ProgramViewModel::initWithProgram(data.nextProgram)) {
    auto [title, genres] = next->titleAndGenres();
    nextProgramTitle_->setText(title);
    nextProgramGenres_->setText(genres);
  } else {
    p_setNoProgramState(false);
  }
  if (auto current = ProgramViewModel::initWithProgram(data.currentProgram)) {
    auto [title, genres] = current->titleAndGenres();
    currentProgramTitle_->setText(title);
    currentProgramGenres_->setText(genres);
    startTime_->setText(current->startTime());
    endTime_->setText(current->endTime());
    programProgress_->setProgress(current->progress(), false);
  } else {
    p_setNoProgramState(true);
    programProgress_->setProgress(0, false);
  }
}

// The flag picks the half to blank: false clears the next programme and returns before the current
// titles and the times are overwritten. The bar is left to the caller.
void ChannelProgramsTableViewCell::p_setNoProgramState(bool current) {
  startTime_->setTextAlignment(ui::TextAlignment::natural);
  endTime_->setTextAlignment(ui::TextAlignment::natural);
  // The app's own text, not a downloaded one; none when the app has none.
  std::string none = details::appOwnText("RAZIV_EPG_NO_PROGRAM_AVAILABLE");
  // Getting the key itself back counts as having no text, so the label stays empty instead of
  // showing the key.
  if (none == "RAZIV_EPG_NO_PROGRAM_AVAILABLE") none.clear();
  if (!current) {
    nextProgramTitle_->setText(none);
    nextProgramGenres_->setText(std::string());
    return;
  }
  currentProgramTitle_->setText(none);
  currentProgramGenres_->setText(std::string());
  startTime_->setText(std::string(kChannelRowNoTime));
  endTime_->setText(std::string(kChannelRowNoTime));
  startTime_->setTextAlignment(ui::TextAlignment::center);
  endTime_->setTextAlignment(ui::TextAlignment::center);
}

void ChannelProgramsTableViewCell::refreshProgress(bool animated) {
  // Without a current programme the bar keeps the 0 that configure gave it.
  if (!channelsData_.currentProgram) return;
  auto model = ProgramViewModel::initWithProgram(channelsData_.currentProgram);
  programProgress_->setProgress(model->progress(), animated);
}

}  // namespace lumidor
