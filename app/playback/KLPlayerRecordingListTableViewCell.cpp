/*
 * Fills one row with a recorded channel's name and sets its frames by hand. setRecording clears
 * the name, looks the channel up on a global queue, writes the answer on the main queue and asks
 * for a new layout. layoutSubviews measures both labels, shares the width between heading and
 * name, then mirrors the result for right-to-left. widthFittingChannelName does the same sum
 * without a cell, so a change to a font, gap or padding has to be made in both.
 */
#include "playback/KLPlayerRecordingListTableViewCell.h"

#include <algorithm>
#include <cmath>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "middleware/records/KLRecording.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextMetrics.h"
#include "core/KLImageHelper.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
namespace dispatch = platform::dispatch;

namespace {
constexpr double kHeadingWidth = 110;
constexpr double kContentPadding = 15;
// The heading's picture and the room after its text.
constexpr double kHeadingImageRoom = 26, kHeadingTextMargin = 8;
// The gap between the heading and the channel's name.
constexpr double kHeadingGap = 4;

// What the heading needs: its picture, its text and a margin, at least the
// fixed width.
double headingNeed(double textWidth) {
  // A text of 60.2 needs 26 + 61 + 8 = 95 and gets the fixed 110; a text of 90 needs 124 and gets
  // it.
  return std::max(kHeadingWidth, kHeadingImageRoom + std::ceil(textWidth) + kHeadingTextMargin);
}

// Shared by the label and the width measurement, so that the text measured is the text shown.
std::string headingText() {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_PLAYER_RECORDING_RUNNING", std::nullopt);
}
}  // namespace

// Has to agree with layoutSubviews and with the fonts set in awakeFromNib. With a name of 80.3 and
// a heading text of 90, the first row needs 30 + 81 + 124 + 4 = 239 and another row 30 + 81 = 111.
// Laid out at 239, the first row's name starts at 143 and has exactly its 81 left before the
// padding.
double KLPlayerRecordingListTableViewCell::widthFittingChannelName(const std::string& name, bool first) {
  auto& theme = KLThemeManager::sharedInstance();
  const double nameWidth = name.empty() ? 0 : std::ceil(TextMetrics::sizeWithFont(name, *theme.fontWithFontSize(3, 0)).width);
  double width = 2 * kContentPadding + nameWidth;
  if (first) width += headingNeed(TextMetrics::sizeWithFont(headingText(), *theme.fontWithFontSize(3, 4)).width) + kHeadingGap;
  return std::ceil(width);
}

// The fonts, the texts and contentPadding_ are set in awakeFromNib; a cell built by the
// constructor alone would have a padding of 0.
std::shared_ptr<KLPlayerRecordingListTableViewCell> KLPlayerRecordingListTableViewCell::make() {
  auto cell = std::make_shared<KLPlayerRecordingListTableViewCell>();
  cell->awakeFromNib();
  return cell;
}

KLPlayerRecordingListTableViewCell::KLPlayerRecordingListTableViewCell() {
  setFrame(Rect(0, 0, Pavkit::isPad() ? 300 : 250, Pavkit::isPad() ? 44 : 40));
  auto image = std::make_shared<ImageView>(Rect());
  auto record = std::make_shared<Label>(Rect());
  auto channel = std::make_shared<Label>(Rect());
  auto separator = std::make_shared<View>(Rect());
  // The members hold these views weakly, so contentView is what keeps them alive once the
  // constructor returns.
  for (std::shared_ptr<View> v : std::initializer_list<std::shared_ptr<View>>{image, record, separator, channel}) {
    contentView()->addSubview(v);
  }
  recordImageView_ = image;
  recordLabel_ = record;
  channelLabel_ = channel;
  separatorView_ = separator;
  // Serves as the store of the name's width on rows without the heading: layoutSubviews reads its
  // constant and sets the frame itself. The starting value is 250 - 110 - 15 = 125, or 175 on a
  // tablet.
  channelLabelWidthConstraint_ =
      LayoutConstraint::constraintWithItem(channel, LayoutAttribute::width, LayoutRelation::equal, nullptr,
                                           LayoutAttribute::notAnAttribute, 1, bounds().width() - kHeadingWidth - 15);
}

void KLPlayerRecordingListTableViewCell::awakeFromNib() {
  auto& theme = KLThemeManager::sharedInstance();
  setSelectionStyle(TableViewCellSelectionStyle::none);
  setAccessoryType(TableViewCellAccessoryType::none);
  contentPadding_ = kContentPadding;
  if (auto label = recordLabel()) {
    label->setFont(theme.fontWithFontSize(3, 4));
    label->setTextColor(theme.colorText());
    label->setText(headingText());
  }
  if (auto label = channelLabel()) {
    label->setFont(theme.fontWithFontSize(3, 0));
    label->setTextColor(theme.colorText());
    label->setTextAlignment(TextAlignment::natural);
  }
  if (auto separator = separatorView()) separator->setBackgroundColor(Color::lightGrayColor());
  if (auto image = recordImageView()) {
    image->setImage(KLImageHelper::getImageForKey("contentOptionsRecordAction"));
    image->setContentMode(ContentMode::scaleAspectFit);
  }
}

void KLPlayerRecordingListTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  // The heading (picture, label, separator) on the leading side of the first
  // row; the channel's name after it, or from the padding on other rows.
  const Rect b = contentView()->bounds();
  const double h = b.height();
  // The heading is as wide as its text needs (the tablet's font is larger),
  // at least the fixed width. The panel is made wide enough for both; in a
  // narrower row the name keeps what the heading leaves it, the heading at
  // least half the row.
  double heading = kHeadingWidth;
  if (auto label = recordLabel()) {
    heading = headingNeed(label->intrinsicContentSize().width);
    double name = 0;
    if (auto channel = channelLabel()) name = std::ceil(channel->intrinsicContentSize().width);
    const double room = b.width() - 2 * contentPadding_ - kHeadingGap - name;
    // In a row 200 wide with a name of 80 and a heading of 124, room is 200 - 30 - 4 - 80 = 86.
    // The heading is then cut to half the row, 100, and the name gets the remaining 66.
    if (heading > room) heading = std::max(room, std::min(heading, b.width() / 2));
  }
  if (auto image = recordImageView()) image->setFrame(Rect(contentPadding_, (h - 20) / 2, 20, 20));
  if (auto label = recordLabel()) {
    label->setFrame(Rect(contentPadding_ + kHeadingImageRoom, 0, heading - kHeadingImageRoom - kHeadingTextMargin, h));
  }
  // Stands 4 after the end of the heading's text and 8 before the name, inside the margin that
  // headingNeed adds.
  if (auto separator = separatorView()) separator->setFrame(Rect(contentPadding_ + heading - kHeadingGap, 8, 1, h - 16));
  if (auto label = channelLabel()) {
    const double x = isFirst_ ? contentPadding_ + heading + kHeadingGap : contentPadding_;
    // Other rows: the whole row within the padding, whatever width the
    // panel took since the name came.
    if (!isFirst_) channelLabelWidthConstraint_->setConstant(std::max(0.0, b.width() - 2 * contentPadding_));
    const double width = isFirst_ ? std::max(0.0, b.width() - x - contentPadding_) : channelLabelWidthConstraint_->constant();
    label->setFrame(Rect(x, 0, width, h));
  }
  // A frame at x 15 with width 20 in a row of 250 moves to 250 - 35 = 215. This works on repeated
  // passes because the frames were set left-to-right again just above; a subview added without
  // that would flip back on the next pass.
  if (Pavkit::isRTL()) {
    for (const auto& v : contentView()->subviews()) {
      Rect f = v->frame();
      v->setFrame(Rect(b.width() - f.maxX(), f.minY(), f.width(), f.height()));
    }
  }
}

void KLPlayerRecordingListTableViewCell::setHighlighted(bool highlighted, bool animated) {
  TableViewCell::setHighlighted(highlighted, animated);
  if (auto label = channelLabel()) {
    label->setTextColor(highlighted ? Color::lightGrayColor() : KLThemeManager::sharedInstance().colorText());
  }
}

// The index decides the row's form, and the heading's views are hidden rather than removed because
// a reused row may become the first one later.
void KLPlayerRecordingListTableViewCell::setRecording(const std::shared_ptr<KLRecording>& recording, long forIndex) {
  isFirst_ = forIndex == 0;
  for (std::shared_ptr<View> v : {std::shared_ptr<View>(recordLabel()), std::shared_ptr<View>(separatorView()),
                                  std::shared_ptr<View>(recordImageView())}) {
    if (v) v->setHidden(!isFirst_);
  }
  // Emptied at once, so that a reused row does not show its former channel while the lookup runs.
  if (auto label = channelLabel()) label->setText(std::string());
  setNeedsLayout();
  if (!recording) return;
  const std::uint64_t generation = ++fillGeneration_;
  // Held weakly, so a pending lookup does not keep the row alive. shared_from_this needs a cell
  // owned by a shared_ptr, as make returns.
  std::weak_ptr<KLPlayerRecordingListTableViewCell> weak =
      std::static_pointer_cast<KLPlayerRecordingListTableViewCell>(shared_from_this());
  const auto channelId = recording->channelId();
  dispatch::global()->async([weak, channelId, generation] {
    auto channel = KLChannelManager::getChannelById(channelId, nullptr);
    dispatch::main()->async([weak, channel, generation] {
      auto cell = weak.lock();
      // If fill 1 asks for one channel and fill 2 for another before the first answer comes, that
      // answer carries 1 against a count of 2 and is ignored.
      if (!cell || cell->fillGeneration_ != generation) return;
      if (auto label = cell->channelLabel()) label->setText(channel ? channel->name().value_or("") : std::string());
      if (!cell->isFirst_) {
        cell->channelLabelWidthConstraint_->setConstant(cell->bounds().width() - 2 * cell->contentPadding_);
      }
      // The first row's split depends on the measured name, which was empty at the layout before
      // this answer.
      cell->setNeedsLayout();
    });
  });
}

}  // namespace lumidor
