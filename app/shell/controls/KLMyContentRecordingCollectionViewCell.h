#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/ui/CollectionViewCell.h"

namespace platform::ui {
class GestureRecognizer;
class ImageView;
class Label;
class LongPressGestureRecognizer;
}  // namespace platform::ui

namespace lumidor {

class KLBookmark;
class KLParentalLockable;
class KLProgram;
class KLRecording;
class KLRecordingImageView;
class KLSearchResult;
class KLUserChannel;
class KLUserReminder;
struct KLYoutubeResultItem;

// The landscape cell of programme-like items (recordings, bookmarks,
// reminders, guide hits, channels with their programme, video-site hits):
// a wide picture with a day-and-time ribbon, a title, a subtitle, the
// channel's logo and a separator on its right. Registered under
// "KLMyContentRecordingCollectionViewCell". Titles and pictures respect
// the parental lock of the programme's channel. A long press posts event
// 15 for the recording shown, else 13 for the programme shown.
//
// Every look-up of a record (channel, programme, recording) runs on a
// global queue; its answer is applied on the main queue only while the
// cell still shows what asked for it, so a reused cell never takes a late
// answer. Each configuration clears the ids of what the cell showed
// before. Main thread only.
class KLMyContentRecordingCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLMyContentRecordingCollectionViewCell";

  KLMyContentRecordingCollectionViewCell();
  explicit KLMyContentRecordingCollectionViewCell(platform::ui::Rect frame);

  std::shared_ptr<KLRecordingImageView> recordingImageView;
  std::shared_ptr<platform::ui::Label> recordingTitle;
  std::shared_ptr<platform::ui::Label> recordingSubtitle;
  std::shared_ptr<platform::ui::ImageView> channelImageView;
  std::shared_ptr<platform::ui::View> rightSeparatorView;
  const std::optional<std::string>& recordingId() const { return recordingId_; }
  const platform::base::Any& programId() const { return programId_; }
  const std::shared_ptr<platform::ui::LongPressGestureRecognizer>& longPressGestureRecognizer() const {
    return longPressGestureRecognizer_;
  }

  void awakeFromNib() override;
  void layoutSubviews() override;

  void setRecording(const std::shared_ptr<KLRecording>& recording, bool withSeparator);
  void setProgram(const std::shared_ptr<KLProgram>& program, const std::shared_ptr<KLUserChannel>& channel,
                  bool withSeparator);
  void setChannel(const std::shared_ptr<KLUserChannel>& channel, bool withSeparator);
  void setSearchResult(const std::shared_ptr<KLSearchResult>& searchResult, bool withSeparator);
  void setReminder(const std::shared_ptr<KLUserReminder>& reminder, bool withSeparator);
  void setBookmark(const std::shared_ptr<KLBookmark>& bookmark, bool withSeparator);
  void setYoutubeMovie(const KLYoutubeResultItem& item);
  void setTimeWithStartDate(platform::base::Date startDate, platform::base::Date endDate);
  // The day-and-time text: "Today, 20:00 - 21:30" left to right,
  // "21:30 - 20:00, Today" right to left.
  static std::string timeText(platform::base::Date startDate, platform::base::Date endDate);

  // Whether the signed-in profile's parental settings lock the content;
  // without a signed-in profile: false, the error of code 20011 and a log
  // line. Any thread.
  static bool parentalCheckForContent(const KLParentalLockable* content, platform::base::ErrorPtr* error);

  void longPressEvent(platform::ui::GestureRecognizer& recognizer);

 private:
  void setup();
  void buildViews();
  // A new configuration: answers asked for by earlier ones are dropped.
  std::uint64_t beginConfiguration(bool withSeparator);
  void applyProgram(const std::shared_ptr<KLProgram>& program, const std::shared_ptr<KLUserChannel>& channel);
  struct ProgramAndChannel {
    std::shared_ptr<KLProgram> program;
    std::shared_ptr<KLUserChannel> channel;
  };
  // The look-up on a global queue, its programme and channel shown on the
  // main queue while the configuration is still the cell's.
  void showProgramLookedUp(std::uint64_t configuration, std::function<ProgramAndChannel()> lookUp);
  void applyRecording(const std::shared_ptr<KLRecording>& recording);
  std::weak_ptr<KLMyContentRecordingCollectionViewCell> weakSelf();

  std::optional<std::string> recordingId_;
  platform::base::Any programId_;
  std::uint64_t configuration_ = 0;
  std::shared_ptr<platform::ui::LongPressGestureRecognizer> longPressGestureRecognizer_;
};

}  // namespace lumidor
