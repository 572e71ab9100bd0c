/*
 * Declares the selection overlay and the delegate through which its choices leave it. The owner
 * creates the view with make(), sets a delegate and calls setSubtitles() whenever the content or
 * its streams change. Row taps then come back as a language tag with a language code, and a tap on
 * the veil as a close request. The content id links successive calls: while it stays the same, the
 * selected rows carry over.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/View.h"
#include "playback/KLStream.h"

namespace platform::ui {
class Label;
class TableView;
}  // namespace platform::ui

namespace lumidor {

// The view holds its delegate weakly, so the implementer must be kept alive elsewhere. All three
// callbacks have to be implemented.
class KLPlayerSubtitlesAndAudioSelectionViewDelegate {
 public:
  virtual ~KLPlayerSubtitlesAndAudioSelectionViewDelegate() = default;
  // The tag is the stream's language field, the same value setSubtitles() matches its defaults
  // against; the second argument is derived from the stream's title.
  virtual void subtitlesAndAudioSelectionViewDidSelectSubtitleStreamWithTag(const std::string& tag,
                                                                           const std::string& lanuageIsoCode) = 0;
  virtual void subtitlesAndAudioSelectionViewDidSelectAudioStreamWithTag(const std::string& tag,
                                                                        const std::string& lanuageIsoCode) = 0;
  // The view does not remove itself when it has a delegate, so the implementer decides how it goes
  // away.
  virtual void subtitlesAndAudioSelectionViewClose() = 0;
};

// The overlay in which the viewer picks a subtitle and an audio stream: a
// dark veil over the player and two lists side by side, the stream in use
// highlighted. A row reports its stream; the veil asks to close.
class KLPlayerSubtitlesAndAudioSelectionView : public platform::ui::View,
                                               public platform::ui::TableViewDataSource,
                                               public platform::ui::TableViewDelegate {
 public:
  // Loaded as the nib "KLPlayerSubtitlesAndAudioSelectionView" would be.
  static std::shared_ptr<KLPlayerSubtitlesAndAudioSelectionView> make(platform::ui::Rect frame);
  // Builds the subviews only; colours, texts, data sources and the tap handler are added by
  // awake(), which make() calls.
  explicit KLPlayerSubtitlesAndAudioSelectionView(platform::ui::Rect frame);

  void setDelegate(std::weak_ptr<KLPlayerSubtitlesAndAudioSelectionViewDelegate> delegate) { delegate_ = std::move(delegate); }
  void resetContent();
  // The two defaults are language tags, audio before subtitle, although the lists come in the
  // opposite order. An empty tag means no preference.
  void setSubtitles(const std::vector<KLStream>& subtitles, const std::vector<KLStream>& andAudio,
                    const platform::base::Any& forContentId, const std::string& defaultAudio,
                    const std::string& defaultSubtitle);
  void closeView();

  const platform::base::Any& contentId() const { return contentId_; }
  // Row of the highlighted stream, or -1 for none. It starts from the defaults and follows the
  // viewer's taps.
  long subtitlesDefaultIndex() const { return subtitlesDefaultIndex_; }
  long audioDefaultIndex() const { return audioDefaultIndex_; }
  // Height worked out by the last setSubtitles(), at most 280, and 0 before the first call.
  double containerHeight() const;
  const std::shared_ptr<platform::ui::TableView>& subtitlesTableView() const { return subtitlesTableView_; }
  const std::shared_ptr<platform::ui::TableView>& audioTableView() const { return audioTableView_; }
  const std::shared_ptr<platform::ui::View>& tapView() const { return tapView_; }
  const std::shared_ptr<platform::ui::View>& containerView() const { return containerView_; }

  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                                const platform::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  void layoutSubviews() override;

 private:
  // Must run after a shared_ptr owns the view, because it hands the view to the tables as data
  // source and delegate.
  void awake();
  std::shared_ptr<platform::ui::View> tapView_, containerView_, separatorView_;
  std::shared_ptr<platform::ui::Label> subtitlesLabel_, audioLabel_;
  std::shared_ptr<platform::ui::TableView> subtitlesTableView_, audioTableView_;
  double containerViewHeight_ = 0;
  platform::base::Any contentId_;
  // Copies of the caller's lists; table rows index straight into them, so a change here needs a
  // reload of the tables.
  std::vector<KLStream> subtitlesList_, audioList_;
  long subtitlesDefaultIndex_ = -1;
  long audioDefaultIndex_ = -1;
  std::weak_ptr<KLPlayerSubtitlesAndAudioSelectionViewDelegate> delegate_;
};

}  // namespace lumidor
