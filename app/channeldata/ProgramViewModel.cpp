/*
 * Turns one programme record into the strings, flags and share items a screen asks for. The texts
 * and the cover first pass through the parental lock check, which tries the programme and then its
 * channel. The channel lookup also feeds the share title, and it picks its source by the calling
 * thread. Time-shift reach and progress compare the programme's start with the clock at the moment
 * of the call, so two calls can give different answers. The object changes no state of its own,
 * and its getters need no order of calls.
 */
#include "channeldata/ProgramViewModel.h"

#include <cstdint>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLRecordingManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/Util.h"
#include "middleware/records/KLChannelTimeshiftInfo.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/Pavkit.h"
#include "core/Console.h"
#include "platform/base/Clock.h"
#include "platform/base/ObjectFormat.h"
#include "platform/dispatch/Dispatch.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {

constexpr const char* kParentalLockImage = "defaultImageParentalLockProgram";

double nowSince1970() { return platform::base::Clock::currentDate().timeIntervalSince1970(); }

}  // namespace

std::shared_ptr<ProgramViewModel> ProgramViewModel::initWithProgram(std::shared_ptr<KLProgram> program) {
  // Later methods use program_ without a null check, so this test is what makes that valid.
  if (!program) return nullptr;
  return std::shared_ptr<ProgramViewModel>(new ProgramViewModel(std::move(program)));
}

std::string ProgramViewModel::parentalLockText() {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_PARENTAL_LOCK_CHANNEL_TITLE",
                                                                       std::nullopt);
}

// The cheaper answers come first: the channel is looked up only when a signed-in profile has its
// lock closed and the programme itself is not locked. A channel that cannot be found counts as not
// locked.
bool ProgramViewModel::isParentalyLocked() const {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  if (!user) return false;
  // An open lock locks nothing: no channel needs looking up.
  if (user->parentalyUnlocked()) return false;
  if (user->isParentalyLockedForContent(program_.get())) return true;
  auto channel = this->channel();
  if (!channel) return false;
  return user->isParentalyLockedForContent(channel.get());
}

std::optional<std::string> ProgramViewModel::coverUrl() const {
  // The result here is an image name rather than an address, so callers must be ready for both
  // kinds of text.
  if (isParentalyLocked()) return std::string(kParentalLockImage);
  std::string cover = program_->coverUrl();
  if (cover.empty()) return std::nullopt;
  return cover;
}

std::string ProgramViewModel::title() const { return isParentalyLocked() ? parentalLockText() : program_->title(); }

std::string ProgramViewModel::subtitle() const {
  return isParentalyLocked() ? parentalLockText() : program_->subtitle();
}

std::string ProgramViewModel::programDescription() const {
  return isParentalyLocked() ? parentalLockText() : program_->programDescription().value_or("");
}

std::string ProgramViewModel::startTime() const { return Util::sharedUtil().localizedTime(program_->startDate()); }

std::string ProgramViewModel::endTime() const { return Util::sharedUtil().localizedTime(program_->endDate()); }

bool ProgramViewModel::isBarred() const { return program_->barred(); }

// With a maxOffset of 7259 seconds, the division gives 120 minutes and the window opens 7200
// seconds before now. A programme that started exactly then still counts, one second earlier does
// not. A missing maxOffset counts as 0.
bool ProgramViewModel::hasTimeshift() const {
  const double now = nowSince1970();
  const double start = program_->startDate().timeIntervalSince1970();
  // A future programme is answered before the time-shift information is asked for, which may
  // block.
  if (start > now) return false;
  const Any channelId = program_->channelId();
  auto info = KLRecordingManager::getTimeshiftInfoForChannelId(channelId, nullptr);
  if (!info) {
    consolePrint("Failed to get timeshift info for channel " + channelId.stringValue());
    return false;
  }
  // The window is counted in whole minutes: a depth of 59 seconds reaches
  // back no further than now.
  const std::uint64_t minutes = info->maxOffset().value_or(0) / 60;
  const double windowStart = now - static_cast<double>(minutes) * 60.0;
  return !(start < windowStart);
}

std::shared_ptr<KLUserChannel> ProgramViewModel::channel() const {
  // Screens fill their cells on the main thread: there the channel comes from
  // the list already held, since building it may ask the middleware or wait
  // while another thread does.
  auto channel = platform::dispatch::isMainThread() ? KLChannelManager::heldChannelById(program_->channelId())
                                                    : KLChannelManager::getChannelById(program_->channelId(), nullptr);
  if (!channel) consolePrint("Failed to fetch channel by id");
  return channel;
}

// A programme of 3600 seconds that began 900 seconds ago gives 0.25. Before its start the result
// is negative, and after its end it exceeds 1, so a progress bar must clamp it.
float ProgramViewModel::progress() const {
  const std::int64_t duration = program_->duration();
  // A programme without a duration has made no progress (and must not
  // divide by zero).
  if (duration == 0) return 0.0f;
  const double elapsed = nowSince1970() - program_->startDate().timeIntervalSince1970();
  return static_cast<float>(elapsed / static_cast<double>(duration));
}

std::string ProgramViewModel::genresText() const {
  std::string text;
  for (const std::string& genre : program_->genres()) {
    // The test looks at the text built so far, not at the position: an empty first genre adds no
    // separator, while an empty later one leaves a trailing ", ".
    if (!text.empty()) text += ", ";
    text += genre;
  }
  return text;
}

// The lock is checked once for both texts; going through title() would repeat the check and
// perhaps the channel lookup.
std::pair<std::string, std::string> ProgramViewModel::titleAndGenres() const {
  if (isParentalyLocked()) return {parentalLockText(), ""};
  std::string genres = genresText();
  if (genres.empty()) genres = program_->programDescription().value_or("");
  return {program_->title(), std::move(genres)};
}

// ---- Share sheet ----

platform::base::Any ProgramViewModel::activityViewControllerPlaceholderItem(ui::ActivityViewController&) {
  return Any(std::string());
}

platform::base::Any ProgramViewModel::activityViewController(ui::ActivityViewController& activityViewController,
                                                             const ui::ActivityType& itemForActivityType) {
  // Answered before the share title is built, so these two destinations get their link even when
  // the channel is unknown.
  if (itemForActivityType == ui::ActivityTypePostToFacebook || itemForActivityType == ui::ActivityTypePostToTwitter) {
    return Any(shareLink());
  }
  auto title = shareTitle();
  if (!title) return Any();
  activityViewController.setValue(Any(*title), "subject");
  return Any(shareLink());
}

std::optional<std::string> ProgramViewModel::shareTitle() const {
  auto channel = this->channel();
  if (!channel) return std::nullopt;
  auto channelName = channel->name();
  if (!channelName) return std::nullopt;
  auto appName = pavkit::Pavkit::appName();
  if (!appName) return std::nullopt;
  const std::string format =
      KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_SHARE_TITLE_PROGRAM", std::nullopt);
  // The translation's directives are filled in this order: programme title, channel name, app
  // name.
  return platform::base::formatObjectsOnly(format, {program_->title(), *channelName, *appName});
}

std::string ProgramViewModel::shareLink() const {
  return KLConfigurationManager::sharedInstance().MIDDLEWARE_ADDRESS() + "/content/content-info/live-programs/" +
         std::to_string(program_->id().intValue());
}

}  // namespace lumidor
