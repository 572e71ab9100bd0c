/*
 * Fills one grid cell with a recording, a programme and its channel, or a video-site hit, and
 * reports long presses on it. Each setter clears the ids of the previous content and takes a new
 * number from configuration_. Records that must be looked up are fetched on the global queue and
 * brought back to the main queue, where they are applied only if the cell still has the number
 * they were asked under. Bookmarks end in setRecording; channels, search results and reminders end
 * in applyProgram. The id left in recordingId_ or programId_ decides which event a long press
 * posts.
 */
#include "shell/controls/KLMyContentRecordingCollectionViewCell.h"

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLSearchResult.h"
#include "middleware/records/KLYoutubeResultItem.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KLUserReminder.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLRecordingImageView.h"
#include "shell/KLShellText.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::Any;
using platform::base::Date;
using platform::base::ErrorPtr;
using platform::base::format;
using pavkit::Pavkit;

namespace {
// Passed with every picture the cell loads, the channel logos included.
constexpr std::uint64_t kImageType = KLImageHelper::kDefaultImageProgram;
// A recording of this type is shown by its channel's name and logo, and no programme is looked up
// for it.
constexpr std::uint64_t kInstantRecording = 2;
}  // namespace

KLMyContentRecordingCollectionViewCell::KLMyContentRecordingCollectionViewCell()
    : KLMyContentRecordingCollectionViewCell(ui::Rect()) {}

KLMyContentRecordingCollectionViewCell::KLMyContentRecordingCollectionViewCell(ui::Rect frame)
    : CollectionViewCell(frame) {
  // buildViews must come before awakeFromNib, which uses the views without testing them for null.
  setup();
  buildViews();
  awakeFromNib();
}

void KLMyContentRecordingCollectionViewCell::setup() {
  longPressGestureRecognizer_ = std::make_shared<ui::LongPressGestureRecognizer>(
      this, [this](ui::GestureRecognizer& recognizer) { longPressEvent(recognizer); });
  addGestureRecognizer(longPressGestureRecognizer_);
}

void KLMyContentRecordingCollectionViewCell::buildViews() {
  // The cell's layout (its nib's role): the wide picture on top, below it
  // the title and subtitle on the leading side and the logo at the
  // trailing end, the separator along the right edge.
  recordingImageView = std::make_shared<KLRecordingImageView>(ui::Rect{0, 0, 320, 180});
  contentView()->addSubview(recordingImageView);
  recordingTitle = std::make_shared<ui::Label>();
  contentView()->addSubview(recordingTitle);
  recordingSubtitle = std::make_shared<ui::Label>();
  contentView()->addSubview(recordingSubtitle);
  channelImageView = std::make_shared<ui::ImageView>();
  contentView()->addSubview(channelImageView);
  rightSeparatorView = std::make_shared<ui::View>();
  contentView()->addSubview(rightSeparatorView);
  setNeedsLayout();
}

// Fonts and colours are set only here; the configurations change texts, pictures and the
// separator's visibility, so a reused cell keeps its style.
void KLMyContentRecordingCollectionViewCell::awakeFromNib() {
  CollectionViewCell::awakeFromNib();
  auto& theme = KLThemeManager::sharedInstance();
  recordingTitle->setText("");
  recordingSubtitle->setText("");
  recordingTitle->setFont(theme.fontWithFontSize(2, 0));
  recordingTitle->setTextColor(theme.colorText());
  recordingTitle->setTextAlignment(ui::TextAlignment::natural);
  recordingSubtitle->setFont(theme.fontWithFontSize(0, 0));
  recordingSubtitle->setTextColor(theme.colorText());
  recordingSubtitle->setTextAlignment(ui::TextAlignment::natural);
  channelImageView->setContentMode(ui::ContentMode::scaleAspectFit);
  rightSeparatorView->setBackgroundColor(theme.colorSeparator());
}

void KLMyContentRecordingCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  const ui::Size size = contentView()->bounds().size;
  const double margin = 10;
  const double width = std::max(0.0, size.width - 2 * margin);
  const double textHeight = 22, subtitleHeight = 18;
  // The picture is 16:9 unless the height left after margins and texts is smaller. In a cell of
  // 340 x 260 the width is 320 and the height 180, below the limit of 200; in one of 340 x 220 the
  // limit of 160 wins.
  const double imageHeight = std::max(0.0, std::min(width * 9 / 16, size.height - 2 * margin - textHeight - subtitleHeight));
  recordingImageView->setFrame({margin, margin, width, imageHeight});
  // The logo is as high as both text lines together, 22 + 18 = 40.
  const double logoWidth = 48, logoHeight = textHeight + subtitleHeight;
  const bool rtl = Pavkit::isRTL();
  // The gap of 4 is not part of the height limit above, so when that limit applies it comes out of
  // the bottom margin: in a cell 220 high the subtitle ends at 214.
  const double textY = margin + imageHeight + 4;
  const double textWidth = std::max(0.0, width - logoWidth - 8);
  // In a cell 340 wide the texts are 320 - 48 - 8 = 264 wide. They start at 10 with the logo at
  // 282, or, right to left, at 66 with the logo at 10.
  const double textX = rtl ? margin + logoWidth + 8 : margin;
  channelImageView->setFrame({rtl ? margin : margin + width - logoWidth, textY, logoWidth, logoHeight});
  recordingTitle->setFrame({textX, textY, textWidth, textHeight});
  recordingSubtitle->setFrame({textX, textY + textHeight, textWidth, subtitleHeight});
  // The separator stays on the right edge in both layout directions.
  rightSeparatorView->setFrame({size.width - 1, margin, 1, std::max(0.0, size.height - 2 * margin)});
}

std::weak_ptr<KLMyContentRecordingCollectionViewCell> KLMyContentRecordingCollectionViewCell::weakSelf() {
  // shared_from_this needs an owning shared_ptr, so the setters that look records up cannot be
  // used on a cell without one, nor from the constructor.
  return std::static_pointer_cast<KLMyContentRecordingCollectionViewCell>(shared_from_this());
}

// Starts new content. The returned number goes along with any lookup, and the next configuration
// makes it stale.
std::uint64_t KLMyContentRecordingCollectionViewCell::beginConfiguration(bool withSeparator) {
  layoutIfNeeded();  // pictures are asked for at their sizes
  rightSeparatorView->setHidden(!withSeparator);
  // The ids of what the cell showed before: a long press must not report them.
  recordingId_.reset();
  programId_ = Any();
  return ++configuration_;
}

// False means either unlocked or not checked because there is no current user; a caller that must
// tell these apart has to pass `error` and test it.
bool KLMyContentRecordingCollectionViewCell::parentalCheckForContent(const KLParentalLockable* content,
                                                                     ErrorPtr* error) {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  if (!user) {
    if (error) *error = KLError::errorWithCode(20011);
    KLLogger::log(3, "-[KLMyContentRecordingCollectionViewCell parentalCheckForContent:error:]", __LINE__,
                  "Could not found active user!");
    return false;
  }
  return user->isParentalyLockedForContent(content);
}

// ---- recording ----

void KLMyContentRecordingCollectionViewCell::setRecording(const std::shared_ptr<KLRecording>& recording,
                                                          bool withSeparator) {
  const std::uint64_t configuration = beginConfiguration(withSeparator);
  // setBookmark also arrives here when its recording is not found. Both ids are already cleared,
  // so a long press on the cell posts nothing.
  if (!recording) {
    recordingTitle->setText("");
    recordingSubtitle->setText("");
    recordingImageView->setImage(nullptr);
    recordingImageView->setTime(std::nullopt);
    return;
  }
  // Set after beginConfiguration, which clears it.
  recordingId_ = recording->id();
  // The time text needs both ends; with one missing, the time of the previous content is removed.
  if (recording->startDate() && recording->endDate()) {
    setTimeWithStartDate(*recording->startDate(), *recording->endDate());
  } else {
    recordingImageView->setTime(std::nullopt);
  }
  // The title waits for the channel's lock when there is a channel, so a
  // locked title never shows, even briefly.
  const bool hasChannel = !recording->channelId().isNull();
  recordingTitle->setText(hasChannel ? "" : recording->title().value_or(""));
  recordingSubtitle->setText("");
  channelImageView->setImage(nullptr);
  // Shown while the lookup runs, and left in place when no programme or channel is found to take a
  // picture from.
  recordingImageView->setDefaultImage();
  auto weak = weakSelf();
  // This block only reads records and never touches the cell; the views change in the block sent
  // back to the main queue.
  dispatch::global()->async([weak, recording, hasChannel, configuration] {
    std::shared_ptr<KLUserChannel> channel;
    bool locked = false;
    std::string title = recording->title().value_or("");
    // Without a channel there is no lock to check, and the recording's own title is already on
    // screen.
    if (hasChannel) {
      channel = KLChannelManager::getChannelById(recording->channelId(), nullptr);
      ErrorPtr error;
      locked = parentalCheckForContent(channel.get(), &error);
      // The check fails when nobody is signed in. The title was left blank above and stays blank,
      // so an unchecked title is not shown.
      if (error) {
        KLLogger::log(3, "-[KLMyContentRecordingCollectionViewCell setRecording:withSeparator:]", __LINE__,
                      "Failed to check channel: (%@) for parental lock. Error: %@",
                      channel ? channel->name().value_or("") : std::string(), error->localizedDescription());
        return;  // the rest of the cell stays as it is
      }
      // Replaced before the title leaves this block, so the main queue gets only the text that may
      // be shown.
      if (locked) title = shellText("RAZIV_PARENTAL_LOCK_VOD_TITLE");
    }
    std::shared_ptr<KLProgram> program;
    const bool instant = recording->type() == kInstantRecording;
    if (!instant && !recording->programId().isNull()) {
      program = KLEpgManager::getProgramById(recording->programId(), nullptr);
    }
    dispatch::main()->async([weak, channel, program, locked, instant, title, configuration] {
      auto cell = weak.lock();
      // A cell reused for other content since keeps that content.
      if (!cell || cell->configuration_ != configuration) return;
      cell->recordingTitle->setText(title);
      // The channel's name replaces the title just set; if the channel was not found, that title
      // stays. When the channel is locked, the picture is the lock image.
      if (instant) {
        if (!channel) return;
        cell->recordingTitle->setText(channel->name().value_or(""));
        KLImageHelper::loadImage(locked ? std::optional<std::string>(KLImageHelper::kParentalLockProgramImage)
                                        : std::nullopt,
                                 cell->recordingImageView, kImageType);
        KLImageHelper::loadImage(channel->iconUrl(), cell->channelImageView, kImageType);
        return;
      }
      // Without its programme the recording keeps the title and the default picture, and the logo
      // is not loaded.
      if (!program) return;
      // The lock image takes the place of the cover, while the channel's logo is loaded either
      // way.
      KLImageHelper::loadImage(locked ? std::optional<std::string>(KLImageHelper::kParentalLockProgramImage)
                                      : std::optional<std::string>(program->coverUrl()),
                               cell->recordingImageView, kImageType);
      KLImageHelper::loadImage(channel ? channel->iconUrl() : std::nullopt, cell->channelImageView, kImageType);
    });
  });
}

// ---- programme with its channel ----

void KLMyContentRecordingCollectionViewCell::setProgram(const std::shared_ptr<KLProgram>& program,
                                                        const std::shared_ptr<KLUserChannel>& channel,
                                                        bool withSeparator) {
  // The number is not needed, as both records are at hand, but taking it still makes the cell
  // ignore lookups pending for earlier content.
  beginConfiguration(withSeparator);
  applyProgram(program, channel);
}

// The common end of setProgram and of the lookups. It neither takes nor checks a configuration
// number, so the caller must make sure that the cell still wants this content.
void KLMyContentRecordingCollectionViewCell::applyProgram(const std::shared_ptr<KLProgram>& program,
                                                          const std::shared_ptr<KLUserChannel>& channel) {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  // False without a user or a channel. It is used only when there is no programme; otherwise the
  // title comes from the view model and the picture from the view model or the channel.
  const bool locked = user && channel && user->isParentalyLockedForContent(channel.get());
  const bool programImages = KLThemeManager::sharedInstance().epgImagesOption() != 0;
  if (program) {
    auto viewModel = ProgramViewModel::initWithProgram(program);
    programId_ = program->id();
    recordingTitle->setText(viewModel->title());
    recordingSubtitle->setText("");
    setTimeWithStartDate(program->startDate(), program->endDate());
    recordingImageView->setDefaultImage();
    // With programme pictures turned off in the theme, the channel's picture is used, or none if
    // there is no channel.
    std::optional<std::string> url = programImages ? viewModel->coverUrl()
                                                   : (channel ? channel->iconUrlOrParentalLockedImage() : std::nullopt);
    // A programme without a cover gets its channel's picture even when programme pictures are
    // turned on.
    if (program->coverUrl().empty() && channel) url = channel->iconUrlOrParentalLockedImage();
    KLImageHelper::loadImage(url, recordingImageView, kImageType);
  } else {
    // With no id here, a long press on an empty slot posts nothing.
    programId_ = Any();
    recordingTitle->setText(shellText("RAZIV_EPG_NO_PROGRAM_AVAILABLE"));
    recordingSubtitle->setText("");
    recordingImageView->setTime(std::nullopt);
    // The lock takes precedence: its picture and title replace the text about a missing programme
    // set just above.
    if (locked) {
      KLImageHelper::loadImage(std::string(KLImageHelper::kParentalLockProgramImage), recordingImageView, kImageType);
      recordingTitle->setText(shellText("RAZIV_PARENTAL_LOCK_CHANNEL_TITLE"));
    } else {
      recordingImageView->setDefaultImage();
    }
  }
  // Cleared first, so the logo of earlier content does not stay when there is no channel or while
  // the new one loads.
  channelImageView->setImage(nullptr);
  if (channel) KLImageHelper::loadImage(channel->iconUrl(), channelImageView, kImageType);
}

// ---- configurations that look their records up ----

void KLMyContentRecordingCollectionViewCell::setChannel(const std::shared_ptr<KLUserChannel>& channel,
                                                        bool withSeparator) {
  // The lambda holds its own reference to the channel, which keeps it alive until the lookup has
  // run. A null channel gives an empty pair, shown as no programme available.
  showProgramLookedUp(beginConfiguration(withSeparator), [channel] {
    return ProgramAndChannel{channel ? KLEpgManager::getCurrentProgramForChannelId(channel->id()) : nullptr, channel};
  });
}

void KLMyContentRecordingCollectionViewCell::setSearchResult(const std::shared_ptr<KLSearchResult>& searchResult,
                                                             bool withSeparator) {
  const std::uint64_t configuration = beginConfiguration(withSeparator);
  // There is nothing to look up, so the cell is emptied at once and both ids stay clear.
  if (!searchResult) {
    recordingTitle->setText("");
    recordingSubtitle->setText("");
    recordingImageView->setTime(std::nullopt);
    recordingImageView->setDefaultImage();
    return;
  }
  // The programme is taken from the result right here; only its channel is looked up in the
  // background.
  showProgramLookedUp(configuration, [program = searchResult->program()] {
    return ProgramAndChannel{program, program ? KLChannelManager::getChannelById(program->channelId(), nullptr) : nullptr};
  });
}

void KLMyContentRecordingCollectionViewCell::setReminder(const std::shared_ptr<KLUserReminder>& reminder,
                                                         bool withSeparator) {
  showProgramLookedUp(beginConfiguration(withSeparator), [reminder] {
    // An empty pair makes applyProgram show that no programme is available. Otherwise programme
    // and channel are found by separate ids, and either may be missing.
    if (!reminder) return ProgramAndChannel{};
    return ProgramAndChannel{KLEpgManager::getProgramById(reminder->programId(), nullptr),
                             KLChannelManager::getChannelById(reminder->channelId(), nullptr)};
  });
}

// `lookUp` runs on the global queue, so it must not touch the cell. If it was started under number
// 5 and the cell has since been given other content under 6, its result is dropped.
void KLMyContentRecordingCollectionViewCell::showProgramLookedUp(std::uint64_t configuration,
                                                                 std::function<ProgramAndChannel()> lookUp) {
  // A weak pointer, so a pending lookup does not keep a discarded cell alive.
  auto weak = weakSelf();
  dispatch::global()->async([weak, configuration, lookUp = std::move(lookUp)] {
    const ProgramAndChannel found = lookUp();
    dispatch::main()->async([weak, found, configuration] {
      auto cell = weak.lock();
      if (cell && cell->configuration_ == configuration) cell->applyProgram(found.program, found.channel);
    });
  });
}

void KLMyContentRecordingCollectionViewCell::setBookmark(const std::shared_ptr<KLBookmark>& bookmark,
                                                         bool withSeparator) {
  const std::uint64_t configuration = beginConfiguration(withSeparator);
  // The id is copied here, so the background block works on its own string and not on the
  // bookmark. A missing bookmark gives an empty id, which skips the lookup.
  const std::string contentUid = bookmark ? bookmark->contentUid().value_or("") : "";
  auto weak = weakSelf();
  dispatch::global()->async([weak, contentUid, withSeparator, configuration] {
    auto recording = contentUid.empty() ? nullptr : KLRecordingManager::getRecordingById(contentUid, nullptr);
    dispatch::main()->async([weak, recording, withSeparator, configuration] {
      // The number is checked before setRecording, which takes a new one: a bookmark asked for
      // under 7 goes on as recording 8, and the recording's own lookup is then compared with 8.
      auto cell = weak.lock();
      // A bookmark whose recording is gone clears the cell.
      if (cell && cell->configuration_ == configuration) cell->setRecording(recording, withSeparator);
    });
  });
}

void KLMyContentRecordingCollectionViewCell::setYoutubeMovie(const KLYoutubeResultItem& item) {
  // Does the work of beginConfiguration except for the separator, which has no argument here and
  // stays as it was last set.
  layoutIfNeeded();
  // A video-site hit is neither a recording nor a programme.
  recordingId_.reset();
  programId_ = Any();
  // Makes lookups still running for earlier content stale, so they cannot overwrite this item.
  ++configuration_;
  recordingTitle->setText(item.title.value_or(""));
  recordingSubtitle->setText(item.movieDescription.value_or(""));
  KLImageHelper::loadImage(item.thumbnail, recordingImageView, kImageType);
  channelImageView->setImage(ui::imageNamed("youtubeLogo"));
}

// ---- day and time ----

std::string KLMyContentRecordingCollectionViewCell::timeText(Date startDate, Date endDate) {
  // The day is taken from the start alone: a programme from 23:30 to 00:15 that starts today is
  // marked as today.
  const auto calendar = platform::foundation::Calendar::current();
  auto& util = Util::sharedUtil();
  std::string day;
  if (calendar.isDateInToday(startDate)) {
    day = shellText("RAZIV_CHANNEL_LIST_PROGRAM_TODAY");
  } else if (calendar.isDateInYesterday(startDate)) {
    day = shellText("RAZIV_CHANNEL_LIST_PROGRAM_YESTERDAY");
  } else if (calendar.isDateInTomorrow(startDate)) {
    day = shellText("RAZIV_CHANNEL_LIST_PROGRAM_TOMORROW");
  } else {
    day = util.localizedDate(startDate);
  }
  // The day moves to the end in this layout: 20:00 to 21:30 today gives "20:00 - 21:30, " and then
  // the word for today.
  if (Pavkit::isRTL()) {
    const std::string hours = Util::hourWithMinuteFormat();
    // From start to end, as the text is laid out as written.
    return format("%@ - %@, %@", util.stringFromDate(startDate, false, hours), util.stringFromDate(endDate, false, hours),
                  day);
  }
  // The same programme gives the word for today first, then both times in the locale's own form.
  return format("%@, %@ - %@", day, util.localizedTime(startDate), util.localizedTime(endDate));
}

void KLMyContentRecordingCollectionViewCell::setTimeWithStartDate(Date startDate, Date endDate) {
  recordingImageView->setTime(timeText(startDate, endDate));
}

// ---- long press ----

void KLMyContentRecordingCollectionViewCell::longPressEvent(ui::GestureRecognizer& recognizer) {
  // A long press goes on to report further states as the finger moves and lifts; taking only the
  // first gives one event for each press.
  if (recognizer.state() != ui::GestureRecognizerState::began) return;
  // At most one of the two ids is set, since every configuration clears both before setting its
  // own. With neither set, as for a video-site hit, nothing is posted.
  if (recordingId_) {
    KLEventManager::postEvent(KLEventMyContentCellViewLongPressed,
                              platform::base::Dictionary{{"recordingId", Any(*recordingId_)}});
  } else if (!programId_.isNull()) {
    KLEventManager::postEvent(KLEventMyTvCellViewProgramLongPressed,
                              platform::base::Dictionary{{"programId", programId_}});
  }
}

}  // namespace lumidor
