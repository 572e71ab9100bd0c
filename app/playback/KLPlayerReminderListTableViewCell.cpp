/*
 * Builds, lays out and fills one row of the reminder panel. setReminder writes the title at once,
 * then looks up the channel, and the programme if its picture is wanted, on a global queue, and
 * sets the logo, the picture and the start line back on the main queue. It also stores
 * withProgramImage_, from which layoutSubviews picks its arrangement. Rows come from make, because
 * setReminder calls shared_from_this and so needs a cell owned by a shared_ptr.
 */
#include "playback/KLPlayerReminderListTableViewCell.h"

#include <cmath>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLUserReminder.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "core/KLImageHelper.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
using platform::base::Date;
namespace dispatch = platform::dispatch;

namespace {

std::string reminderText(const std::string& key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which gives one per code
// point: "é" is the two bytes C3 A9 and counts as 1. A byte count would shift the red run in any
// text beyond ASCII.
std::size_t codePoints(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

// Calls awakeFromNib itself, since no nib is loaded here; a cell that is only constructed has
// neither its fonts and colours nor its delete picture.
std::shared_ptr<KLPlayerReminderListTableViewCell> KLPlayerReminderListTableViewCell::make() {
  auto cell = std::make_shared<KLPlayerReminderListTableViewCell>();
  cell->awakeFromNib();
  return cell;
}

KLPlayerReminderListTableViewCell::KLPlayerReminderListTableViewCell() {
  titleLabel_ = std::make_shared<Label>(Rect());
  expirationLabel_ = std::make_shared<Label>(Rect());
  channelImageView_ = std::make_shared<ImageView>(Rect());
  programImageView_ = std::make_shared<ImageView>(Rect());
  // Added from back to front, so the logo and the labels are drawn over the programme's picture.
  for (std::shared_ptr<View> v : std::initializer_list<std::shared_ptr<View>>{programImageView_, channelImageView_,
                                                                             titleLabel_, expirationLabel_}) {
    contentView()->addSubview(v);
  }
}

void KLPlayerReminderListTableViewCell::awakeFromNib() {
  auto& theme = KLThemeManager::sharedInstance();
  titleLabel_->setFont(theme.fontWithFontSize(2, 0));
  titleLabel_->setTextColor(theme.colorText());
  channelImageView_->setContentMode(ContentMode::scaleAspectFit);
  programImageView_->setContentMode(ContentMode::scaleAspectFill);
  // Aspect fill lets the picture run over its frame, so it has to be clipped.
  programImageView_->setClipsToBounds(true);
  programImageView_->setBackgroundColor(Color(75 / 255.0, 76 / 255.0, 76 / 255.0, 1));
  deleteImageView_ = std::make_shared<ImageView>(Rect());
  deleteImageView_->setImage(KLImageHelper::getImageForKey("closePopupIconWhite"));
  deleteImageView_->setContentMode(ContentMode::center);
  setFirstTrigger(0.15);
}

void KLPlayerReminderListTableViewCell::layoutSubviews() {
  SwipeableTableViewCell::layoutSubviews();
  // Alone in the list, the programme's picture fills the top; then the
  // logo on the leading side, the title over the start line beside it.
  const Rect b = contentView()->bounds();
  const bool pad = Pavkit::isPad();
  const bool rtl = Pavkit::isRTL();
  // Turns a distance from the leading edge into an x. In a row 300 wide, x 6 and width 40 stay at
  // 6 from left to right and become 300 - 6 - 40 = 254 from right to left.
  auto lead = [&](double x, double w) { return rtl ? b.width() - x - w : x; };
  double top = 0;
  programImageView_->setHidden(!withProgramImage_);
  // On a tablet the bottom 64 points are kept for the logo and text: a 270 high row gives a
  // picture from 6 to 206 and a line that starts at 206.
  if (withProgramImage_ && pad) {
    programImageView_->setFrame(Rect(8, 6, b.width() - 16, b.height() - 70));
    top = b.height() - 64;
  } else if (withProgramImage_) {
    // On the trailing side, away from the logo, in either direction.
    programImageView_->setFrame(Rect(lead(b.width() - 70, 62), 6, 62, b.height() - 12));
  }
  const double line = b.height() - top;
  const double logo = pad ? 56 : 40;
  const double textX = logo + 14;
  // On a phone with the picture, the text stops short of the 62 points it takes at the trailing
  // side: 300 wide leaves 300 - 76 - 54 = 170. The maximum keeps a very narrow row from getting a
  // negative width.
  const double textWidth = std::max(0.0, (withProgramImage_ && !pad ? b.width() - 76 : b.width() - 8) - textX);
  channelImageView_->setFrame(Rect(lead(6, logo), top + 4, logo, line - 8));
  titleLabel_->setFrame(Rect(lead(textX, textWidth), top + 2, textWidth, line / 2 - 2));
  expirationLabel_->setFrame(Rect(lead(textX, textWidth), top + line / 2, textWidth, line / 2 - 2));
}

void KLPlayerReminderListTableViewCell::setReminder(const std::shared_ptr<KLUserReminder>& reminder, bool withImage) {
  withProgramImage_ = withImage;
  setNeedsLayout();
  if (!reminder) return;
  titleLabel_->setText(reminder->title().value_or(""));
  // Numbers this fill. The main queue step compares the number it captured with the cell's current
  // one, so a slow lookup for an earlier reminder cannot overwrite a newer one.
  const std::uint64_t generation = ++fillGeneration_;
  std::weak_ptr<KLPlayerReminderListTableViewCell> weak =
      std::static_pointer_cast<KLPlayerReminderListTableViewCell>(shared_from_this());
  const auto channelId = reminder->channelId();
  const auto programId = reminder->programId();
  const Date start = reminder->startDate().value_or(platform::base::Clock::currentDate());
  dispatch::global()->async([weak, channelId, programId, withImage, start, generation] {
    auto channel = KLChannelManager::getChannelById(channelId, nullptr);
    auto program = withImage ? KLEpgManager::getProgramById(programId, nullptr) : nullptr;
    dispatch::main()->async([weak, channel, program, withImage, start, generation] {
      auto cell = weak.lock();
      if (!cell || cell->fillGeneration_ != generation) return;
      if (channel) KLImageHelper::loadImage(channel->iconUrl(), cell->channelImageView_, 1);
      if (withImage && program) KLImageHelper::loadImage(program->coverUrl(), cell->programImageView_, 1);
      cell->setExpirationTexReminderStartDate(start, channel ? channel->name() : std::nullopt);
    });
  });
}

// The start line is worked out against the clock at the time of the call and does not count down
// by itself; it changes when the row is filled again.
AttributedString KLPlayerReminderListTableViewCell::expirationText(Date start, const std::optional<std::string>& channelName) {
  const double d = platform::base::Clock::currentDate().timeIntervalSinceDate(start);
  const std::string templateText =
      reminderText(d < 0 ? "RAZIV_REMINDERS_STARTS_IN_X_MINUTES_ON_CHANNEL" : "RAZIV_REMINDERS_STARTED_X_MINUTES_AGO_ON_CHANNEL");
  // Rounded up, so 61 seconds either way reads as 2 minutes. A start at exactly this moment has d
  // = 0, takes the "started" text and reads 0.
  const long minutes = static_cast<long>(std::ceil(std::fabs(d) / 60.0));
  const std::string minutesText = std::to_string(minutes) + " " + reminderText("RAZIV_TIME_MINUTES_SHORT");
  const std::string name = channelName.value_or("");
  // Every "{#m}" then every "{#c}"; the first minutes text is the red run.
  std::string result;
  std::optional<std::size_t> redAt;
  // One pass over the template, copying what is not a placeholder byte by byte. Inserted text is
  // not scanned again, so a channel name that contains "{#m}" stays as it is.
  for (std::size_t i = 0; i < templateText.size();) {
    if (templateText.compare(i, 4, "{#m}") == 0) {
      // With the template "In {#m} on {#c}" and the minutes text "5 min", the red run starts at 3
      // and is 5 long. A template without "{#m}" gets no red run.
      if (!redAt) redAt = codePoints(result);
      result += minutesText;
      i += 4;
    } else if (templateText.compare(i, 4, "{#c}") == 0) {
      result += name;
      i += 4;
    } else {
      result += templateText[i++];
    }
  }
  auto& theme = KLThemeManager::sharedInstance();
  TextAttributes attributes;
  attributes.font = theme.fontWithFontSize(1, 0);
  attributes.foregroundColor = theme.colorText();
  AttributedString text(result, attributes);
  if (redAt) text.addAttribute(AttributeName::foregroundColor, Color::redColor(), TextRange{*redAt, codePoints(minutesText)});
  return text;
}

void KLPlayerReminderListTableViewCell::setExpirationTexReminderStartDate(Date start,
                                                                          const std::optional<std::string>& forChannelName) {
  expirationLabel_->setAttributedText(expirationText(start, forChannelName));
}

}  // namespace lumidor
