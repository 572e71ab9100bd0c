// What screens show of one programme: texts hidden behind the parental lock, times, time-shift reach, sharing.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/Any.h"
#include "platform/ui/ActivityViewController.h"

namespace lumidor {

class KLProgram;
class KLUserChannel;

// Wraps one programme. Nothing is cached: every property is computed anew
// from the programme and the services it asks (the signed-in profile, the
// channel manager, the recording manager, the texts of the current
// language). On the main thread the channel comes from the channel list
// already held (fresh or not), so filling a cell never asks the middleware
// nor waits on the channel-list lock; elsewhere it is built when stale. The
// time-shift information may block while its manager asks the middleware.
//
// With nobody signed in nothing is locked: there is no profile whose lock
// could apply.
//
// It is also the share sheet's item source for the programme: social
// destinations get the link alone, every other destination the link with
// the share title as its subject.
class ProgramViewModel : public platform::ui::ActivityItemSource {
 public:
  using Any = platform::base::Any;

  // Nothing for a missing programme: a view model always has one.
  static std::shared_ptr<ProgramViewModel> initWithProgram(std::shared_ptr<KLProgram> program);

  const std::shared_ptr<KLProgram>& program() const { return program_; }

  // The profile locks the programme itself, or its channel.
  bool isParentalyLocked() const;
  // "defaultImageParentalLockProgram" while locked; else the programme's
  // cover, nothing when it has none or an empty one.
  std::optional<std::string> coverUrl() const;
  // The parental-lock text while locked; else the programme's own ("" when
  // it has none).
  std::string title() const;
  std::string subtitle() const;
  std::string programDescription() const;
  // Times of day in the current language.
  std::string startTime() const;
  std::string endTime() const;
  bool isBarred() const;
  // The programme has started and started no earlier than the channel's
  // time-shift window (its depth in whole minutes) reaches back from now.
  bool hasTimeshift() const;
  // The programme's channel from the channel manager (on the main thread
  // from the list it holds), or nullptr (printed).
  std::shared_ptr<KLUserChannel> channel() const;

  // (now - start) / duration, not bounded to 0..1; 0 for a zero duration.
  float progress() const;
  // The genres joined with ", ".
  std::string genresText() const;
  // Texts of a title label and a genres label: (lock text, "") while locked;
  // else (title, the genres, or the description when there are none).
  std::pair<std::string, std::string> titleAndGenres() const;

  // ---- Share sheet ----
  Any activityViewControllerPlaceholderItem(platform::ui::ActivityViewController& activityViewController) override;
  // The link for the two social destinations; for any other destination
  // the link, with the share title set as the controller's "subject"; no
  // item when there is no share title.
  Any activityViewController(platform::ui::ActivityViewController& activityViewController,
                             const platform::ui::ActivityType& itemForActivityType) override;
  // "RAZIV_SHARE_TITLE_PROGRAM" filled with the programme's title, the
  // channel's name and the app's name; nothing when the channel, its name
  // or the app's name is missing. The text is a translation that may come
  // from the middleware: only its object directives are filled.
  std::optional<std::string> shareTitle() const;
  // MIDDLEWARE_ADDRESS, "/content/content-info/live-programs/" and the id.
  std::string shareLink() const;


 private:
  explicit ProgramViewModel(std::shared_ptr<KLProgram> program) : program_(std::move(program)) {}
  static std::string parentalLockText();

  const std::shared_ptr<KLProgram> program_;
};

}  // namespace lumidor
