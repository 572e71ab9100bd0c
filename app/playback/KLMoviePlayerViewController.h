#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "playback/AdvertisingModule.h"
#include "playback/KLBasePlayerViewController.h"
#include "playback/KLInfoBarContentData.h"
#include "playback/KOLAdvertisingViewController.h"
#include "shell/KLRoutedScreens.h"

namespace lumidor {

class KLProduct;

class KLBookmark;
class KLMovie;
class KLRecording;
class KLStatisticsEvent;
class KOLContent;

// The full-screen player of films, trailers and recordings. A film or a
// recording resumes from its automatic bookmark, which pausing and leaving
// write again (while more than SYSTEM_BOOKMARK_END_LIMIT seconds are left)
// and playing consumes. A resume point the middleware did not take is kept
// in memory (per profile) and sent again when the content is next opened,
// where it wins over the middleware's older one; the bar's bookmark tab adds manual bookmarks, whose
// marks jump and, confirmed, delete. A film's advertising breaks play at
// their second in the advertising screen, on that screen's player only,
// and the film goes on from the break's position.
//
// Threads: views and the player manager on the main queue; recordings,
// channels and films are looked up on a global queue, bookmarks are read
// and written on their content's serial queue (so a read follows the
// writes queued before it), and the answers come back to the main queue.
// The bookmarks last loaded are kept under a lock.
class KLMoviePlayerViewController : public KLBasePlayerViewController,
                                    public KLMoviePlayerSetup,
                                    public AdvertisingModuleDelegate,
                                    public KOLAdvertisingViewControllerDelegate {
 public:
  using Bookmarks = std::vector<std::shared_ptr<KLBookmark>>;

  explicit KLMoviePlayerViewController(std::optional<std::string> nibName = std::nullopt);
  ~KLMoviePlayerViewController() override;
  static void registerClass();

  // ---- what to play (the routing) ----
  void setContent(const platform::base::Any& content, std::uint64_t contentType) override;
  void setContentUid(const platform::base::Any& contentUid, std::uint64_t contentType) override;
  void setContentId(const platform::base::Any& contentId, std::uint64_t contentType) override;
  void setUserData(const platform::base::Dictionary& userData) override { KLBasePlayerViewController::setUserData(userData); }

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // ---- state ----
  const platform::base::Any& contentId() const { return contentId_; }
  const std::optional<std::string>& contentUid() const { return contentUid_; }
  const std::shared_ptr<KOLContent>& content() const { return content_; }
  const std::shared_ptr<KLRecording>& recording() const { return recording_; }
  Bookmarks bookmarks() const;
  std::int64_t currentMovieProgress() const { return currentMovieProgress_; }
  const std::vector<std::shared_ptr<KLProduct>>& products() const { return products_; }
  const platform::base::Any& contentObject() const { return contentObject_; }
  std::uint64_t mediaPlayerContentType() const { return mediaPlayerContentType_; }
  const std::shared_ptr<AdvertisingModule>& advertisingModule() const { return advertisingModule_; }
  double adStarted() const { return adStarted_; }
  bool isShowingAd() const { return showingAd_; }
  // The watching event (made on first use).
  std::shared_ptr<KLStatisticsEvent> statisticsEvent();

  // ---- playback and bookmarks ----
  void loadMovieAndPlayFromOffset(double offset, const std::optional<std::string>& subtitleLang,
                                  const std::optional<std::string>& audioLang);
  void loadBookmarksForContentId(const std::string& contentKey, bool playAutoBookmark);
  void addBookmarkType(std::uint64_t type, const std::string& forContentId, double withOffset, bool inBackground);
  void setAutoBookmarkInBackground(bool inBackground);
  void deleteAutoBookmark();
  void playBookmarkWithId(const platform::base::Any& bookmarkId);
  void deleteBookmarkWithId(const platform::base::Any& bookmarkId, bool confirmed);
  KLInfoBarContentData contentDataForContent() const;
  static KLInfoBarContentData contentDataForRecording(const KLRecording& recording);
  void playbackDidReachEnd();
  void p_showRestrictions();
  void recordingRemovedSwitchToLiveChannel();
  // The key of the film's bookmarks: its selected variant's content media id.
  std::optional<std::string> p_contentKey() const;
  // The film of the content as it is held: its content info and selected
  // variant (nothing without a content).
  std::shared_ptr<KLMovie> p_movie() const;
  std::string p_currentMediaId() const;
  std::optional<std::string> p_currentMediaUid() const;

  // ---- options, sharing, casting ----
  void showOptions(const platform::ui::View* sender) override;
  void showShareView(const std::shared_ptr<platform::ui::View>& sender);
  // What a film or trailer shares: its view model (none without a record).
  std::vector<platform::base::Any> p_shareItemsForVOD() const;
  // What a recording shares: its programme's view model; nothing for an
  // instant recording, one of type 0 or one whose programme is not found.
  // Blocks on the middleware: called off the main thread, with the uid.
  static std::optional<std::vector<platform::base::Any>> p_shareItemsForRecording(
      const std::optional<std::string>& recordingUid);
  void showFlingView() override;
  std::shared_ptr<KLFlingData> getFlingData() override;

  // ---- delegates ----
  bool respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const override;
  bool isFilmPlayer() const override { return true; }
  void contentOptionActionWatchWithMovieId(const platform::base::Any& movieId) override;
  void contentOptionActionWatchTrailerWithMovieId(const platform::base::Any& movieId) override;
  void contentOptionActionWatchWithRecordingUid(const platform::base::Any& recordingUid) override;
  void contentOptionActionWatchWithContent(const platform::base::Any& content, const platform::base::Dictionary& userData) override;
  void contentOptionActionWatchTrailerWithContent(const platform::base::Any& content) override;
  void parentalControlDidUnlock() override;
  void mediaPlayerManagerDidInitializeWithPlayerView(const std::shared_ptr<platform::ui::View>& view) override;
  void mediaPlayerManagerDidFail() override;
  // A refusal (the rights check) with its reason: said as the live player
  // says it, the loader stopped.
  void mediaPlayerManagerDidFailWithErrorMessage(const std::string& message) override;
  void mediaPlayerManagerOnPlayerStatusChange(std::uint64_t status) override;
  void mediaPlayerManagerOnProgressChange(double progress, std::uint64_t state, const platform::base::Any& contentId,
                                          std::uint64_t contentType) override;
  void bottomBarViewDidPerformAction(std::uint64_t action, const platform::base::Any& value) override;
  void bottomBarViewDidChangeProgressWithoutTracking(double seconds) override;
  void presentWithAd(const std::shared_ptr<Ad>& ad, double offset) override;
  void didFinishPresentingAds() override;

 private:
  std::shared_ptr<KLMoviePlayerViewController> selfMovie();
  void p_initAdvertising();
  // Plays what the screen holds from `offset` (the film, trailer or recording).
  void p_play(double offset, const std::optional<std::string>& subtitleLang, const std::optional<std::string>& audioLang);
  void setBookmarks(Bookmarks bookmarks);
  // The film comes back at `seconds`: the bar and the position show it now.
  void p_restartAt(double seconds);
  // The film's position is the player's again (a seek, the end, a failure).
  void p_endRestart();
  // Whether userData's "restrictions" keep the content from playing now
  // (outside its period, or unreadable); shows why when they do.
  bool p_restrictionBlocks();
  void p_sendStatisticsEvent(const std::shared_ptr<KLStatisticsEvent>& event);
  // Stops, sends and forgets the watching event, if any.
  void p_endWatching();
  // Deletes the resume point written while a break's ad covered the film.
  void p_takeBackBreakResumePoint();

  platform::base::Any contentId_;
  std::optional<std::string> contentUid_;
  std::shared_ptr<KOLContent> content_;
  std::shared_ptr<KLRecording> recording_;
  mutable std::mutex bookmarksMutex_;
  Bookmarks bookmarks_;
  std::int64_t currentMovieProgress_ = 0;
  std::uint64_t mediaPlayerContentType_ = 0;
  std::shared_ptr<KLStatisticsEvent> statisticsEvent_;
  std::shared_ptr<AdvertisingModule> advertisingModule_;
  double adStarted_ = 0;
  // An advertising break is on: the film's player is stopped and nothing
  // it reports belongs to the film.
  bool showingAd_ = false;
  // The film is coming back at this second (after a break, or started
  // from a bookmark): until the player reports a position there, that
  // second is the film's position, whatever the loading item reports.
  std::optional<double> restartingAt_;
  // Reports below the restart second ignored since the player said it
  // plays; past a few, the player's own position is taken after all.
  int restartReportsIgnored_ = 0;
  bool restartPlaying_ = false;
  // The player was stopped at the end: play starts the content again.
  bool endedAndStopped_ = false;
  // The parental PIN screen is over the player.
  bool overlayPresented_ = false;
  // The products the user bought, fetched at load for a film or trailer
  // (kept only).
  std::vector<std::shared_ptr<KLProduct>> products_;
  // The record the resume point belongs to, resolved while bookmarks load
  // with resume: the recording, or the film (kept only).
  platform::base::Any contentObject_;
};

}  // namespace lumidor
