/*
 * Lays out two stream tables over a full-size tap layer, fills them for a piece of content and
 * reports the chosen row to a weakly held delegate. make() builds the view in two steps, since
 * awake() needs an owning shared_ptr before it can register the view as data source and delegate.
 * setSubtitles() then copies the lists, works out which rows to highlight, sizes the container and
 * selects those rows, in that order. Both tables share the same callbacks, which compare the
 * table's address with subtitlesTableView_ to pick the list. A tapped row overwrites the stored
 * index, so the choice outlives a refresh for the same content.
 */
#include "playback/KLPlayerSubtitlesAndAudioSelectionView.h"

#include <algorithm>

#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/KOLLanguage.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace lumidor {

using namespace platform::ui;

namespace {

// Used both for the rows themselves and for the container height in setSubtitles(); the two must
// agree or the lists would be cut short or leave a gap.
constexpr double kStreamRowHeight = 34;
constexpr const char* kSubtitleCell = "KLPlayerSubtitleTableViewCell";
constexpr const char* kAudioCell = "KLPlayerAudioTableViewCell";

// A row of either list: one title, right-aligned for subtitles and
// left-aligned for audio, in the progress colour while selected.
class KLPlayerStreamTableViewCell : public TableViewCell {
 public:
  // The label tracks the content view through its autoresizing mask, so it needs no layout code.
  // The selection style is none because the title's colour marks the selected row.
  explicit KLPlayerStreamTableViewCell(TextAlignment alignment) {
    titleLabel_ = std::make_shared<Label>(contentView()->bounds());
    titleLabel_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    titleLabel_->setFont(KLThemeManager::sharedInstance().fontWithFontSize(1, 1));
    titleLabel_->setTextColor(KLThemeManager::sharedInstance().colorText());
    titleLabel_->setTextAlignment(alignment);
    contentView()->addSubview(titleLabel_);
    setSelectionStyle(TableViewCellSelectionStyle::none);
  }
  // The colour is set in both directions, so a row that loses its selection returns to the normal
  // text colour.
  void setSelected(bool selected, bool animated) override {
    TableViewCell::setSelected(selected, animated);
    auto& theme = KLThemeManager::sharedInstance();
    titleLabel_->setTextColor(selected ? theme.colorProgress() : theme.colorText());
  }
  // A null stream clears the title, which keeps a reused cell from showing its former text.
  void setStream(const KLStream* stream) { titleLabel_->setText(stream ? stream->title : std::string()); }
  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }

 private:
  std::shared_ptr<Label> titleLabel_;
};

}  // namespace

// Use this rather than the constructor alone: awake() calls shared_from_this(), which works only
// once a shared_ptr owns the view.
std::shared_ptr<KLPlayerSubtitlesAndAudioSelectionView> KLPlayerSubtitlesAndAudioSelectionView::make(Rect frame) {
  auto view = std::make_shared<KLPlayerSubtitlesAndAudioSelectionView>(frame);
  view->awake();
  return view;
}

// Creates the hierarchy with empty frames; layoutSubviews() gives the real ones. tapView_ is added
// first so that the container lies above it.
KLPlayerSubtitlesAndAudioSelectionView::KLPlayerSubtitlesAndAudioSelectionView(Rect frame) : View(frame) {
  tapView_ = std::make_shared<View>(bounds());
  containerView_ = std::make_shared<View>(Rect());
  separatorView_ = std::make_shared<View>(Rect());
  subtitlesLabel_ = std::make_shared<Label>(Rect());
  audioLabel_ = std::make_shared<Label>(Rect());
  subtitlesTableView_ = std::make_shared<TableView>(Rect(), TableViewStyle::plain);
  audioTableView_ = std::make_shared<TableView>(Rect(), TableViewStyle::plain);
  addSubview(tapView_);
  addSubview(containerView_);
  // The element type is spelled out because labels, tables and plain views must be converted to
  // one common pointer type.
  for (std::shared_ptr<View> v : std::initializer_list<std::shared_ptr<View>>{
           subtitlesLabel_, audioLabel_, separatorView_, subtitlesTableView_, audioTableView_}) {
    containerView_->addSubview(v);
  }
  setAccessibilityLabel("subtitles and audio");
}

void KLPlayerSubtitlesAndAudioSelectionView::awake() {
  auto& theme = KLThemeManager::sharedInstance();
  auto& texts = KLLocalizationManager::sharedInstance();
  setBackgroundColor(Color::colorWithWhite(0, 0.8));
  tapView_->setBackgroundColor(Color::clearColor());
  containerView_->setBackgroundColor(Color::clearColor());
  separatorView_->setBackgroundColor(theme.colorSeparator());
  for (auto [label, key, alignment] : {std::tuple{subtitlesLabel_, "RAZIV_SUBTITLES", TextAlignment::right},
                                       std::tuple{audioLabel_, "RAZIV_AUDIO", TextAlignment::left}}) {
    label->setBackgroundColor(Color::clearColor());
    label->setFont(theme.fontWithFontSize(2, 4));
    label->setTextColor(theme.colorText());
    label->setTextAlignment(alignment);
    label->setText(texts.getLocalisationForKey(key, std::nullopt));
  }
  auto self = std::static_pointer_cast<KLPlayerSubtitlesAndAudioSelectionView>(shared_from_this());
  for (auto [table, identifier, alignment] : {std::tuple{subtitlesTableView_, kSubtitleCell, TextAlignment::right},
                                              std::tuple{audioTableView_, kAudioCell, TextAlignment::left}}) {
    table->setBackgroundColor(Color::clearColor());
    table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    table->setShowsVerticalScrollIndicator(false);
    table->setSeparatorStyle(TableViewCellSeparatorStyle::none);
    // A structured binding cannot be captured by a lambda in C++17, hence the plain copy. The
    // factory runs later, whenever the table needs a new cell.
    const TextAlignment a = alignment;
    table->registerClassForCellReuseIdentifier([a] { return std::make_shared<KLPlayerStreamTableViewCell>(a); },
                                               identifier);
  }
  // The view owns tapView_, which holds the recognizer; a strong pointer in the handler would
  // close a cycle and keep the view alive for good.
  std::weak_ptr<KLPlayerSubtitlesAndAudioSelectionView> weak = self;
  auto tap = std::make_shared<TapGestureRecognizer>(this, [weak](GestureRecognizer&) {
    if (auto view = weak.lock()) view->closeView();
  });
  tapView_->addGestureRecognizer(tap);
  resetContent();
}

// Centres the container and splits it into two columns with a 40-point gap around the separator.
// With W = 1000 the width is 560 and half is 280, so the columns are 260 wide, starting at 0 and
// 300. With W = 400 the width is 360 and the columns shrink to 160.
void KLPlayerSubtitlesAndAudioSelectionView::layoutSubviews() {
  const double W = bounds().width();
  const double H = bounds().height();
  tapView_->setFrame(bounds());
  const double labelHeight = 40;
  // Before the first setSubtitles() the stored height is 0; the label height as a minimum keeps
  // the table heights from going negative.
  const double height = std::max(containerViewHeight_, labelHeight);
  const double width = std::min(W - 40, 560.0);
  containerView_->setFrame(Rect(W / 2 - width / 2, H / 2 - height / 2, width, height));
  const double half = width / 2;
  subtitlesLabel_->setFrame(Rect(0, 0, half - 20, labelHeight));
  audioLabel_->setFrame(Rect(half + 20, 0, half - 20, labelHeight));
  separatorView_->setFrame(Rect(half - 0.5, 6, 1, height - 12));
  subtitlesTableView_->setFrame(Rect(0, labelHeight, half - 20, height - labelHeight));
  audioTableView_->setFrame(Rect(half + 20, labelHeight, half - 20, height - labelHeight));
}

// Forgets the content and both selected rows, -1 meaning none. The lists and the container height
// stay as they are until the next setSubtitles().
void KLPlayerSubtitlesAndAudioSelectionView::resetContent() {
  contentId_ = platform::base::Any();
  subtitlesDefaultIndex_ = -1;
  audioDefaultIndex_ = -1;
}

double KLPlayerSubtitlesAndAudioSelectionView::containerHeight() const { return containerViewHeight_; }

// Order matters here: indexes are settled against the new lists, the tables are reloaded, the
// container is sized and laid out, and only then are rows selected.
void KLPlayerSubtitlesAndAudioSelectionView::setSubtitles(const std::vector<KLStream>& subtitles,
                                                          const std::vector<KLStream>& audio,
                                                          const platform::base::Any& contentId,
                                                          const std::string& defaultAudio,
                                                          const std::string& defaultSubtitle) {
  // The selection is kept only when the same non-null content comes again, for example when its
  // streams are refreshed. With a null stored id, the indexes start afresh.
  if (contentId_.isNull() || contentId_ != contentId) resetContent();
  contentId_ = contentId;
  subtitlesList_ = subtitles;
  audioList_ = audio;
  // Returns the first stream whose language equals the tag, so with duplicates the earlier row
  // wins. An empty tag or no match gives -1.
  auto indexOf = [](const std::vector<KLStream>& list, const std::string& tag) -> long {
    if (tag.empty()) return -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].language == tag) return static_cast<long>(i);
    }
    return -1;
  };
  // Only a match replaces the index; otherwise a row chosen earlier for this content stays
  // selected.
  if (long i = indexOf(subtitlesList_, defaultSubtitle); i >= 0) subtitlesDefaultIndex_ = i;
  if (long i = indexOf(audioList_, defaultAudio); i >= 0) audioDefaultIndex_ = i;
  subtitlesTableView_->reloadData();
  audioTableView_->reloadData();
  // The longer list decides the height: 3 subtitles and 2 audio streams give 34 * 3 + 40 = 142.
  // Eight rows would need 312 and are held at 280, so that list scrolls.
  const double longer = static_cast<double>(std::max(subtitlesList_.size(), audioList_.size()));
  containerViewHeight_ = std::min(280.0, kStreamRowHeight * longer + 40);
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  // With neither a match nor an earlier choice, the first row is taken if the user has the
  // matching automatic setting on. Without a current user nothing is preselected.
  if (subtitlesDefaultIndex_ == -1 && !subtitlesList_.empty() && user && user->autoSubtitle()) subtitlesDefaultIndex_ = 0;
  if (audioDefaultIndex_ == -1 && !audioList_.empty() && user && user->autoAudio()) audioDefaultIndex_ = 0;
  // Layout is forced now so that the tables have their final height before a row is scrolled to
  // the middle.
  setNeedsLayout();
  layoutIfNeeded();
  if (subtitlesDefaultIndex_ >= 0) {
    subtitlesTableView_->selectRowAtIndexPath(IndexPath::indexPathForRow(subtitlesDefaultIndex_, 0), false,
                                              TableViewScrollPosition::middle);
  }
  if (audioDefaultIndex_ >= 0) {
    audioTableView_->selectRowAtIndexPath(IndexPath::indexPathForRow(audioDefaultIndex_, 0), false,
                                          TableViewScrollPosition::middle);
  }
}

// With a delegate, the view stays in place and leaves the closing to it; without one it removes
// itself.
void KLPlayerSubtitlesAndAudioSelectionView::closeView() {
  if (auto d = delegate_.lock()) {
    d->subtitlesAndAudioSelectionViewClose();
  } else {
    removeFromSuperview();
  }
}

long KLPlayerSubtitlesAndAudioSelectionView::numberOfRowsInSection(TableView& tableView, long) {
  return static_cast<long>(&tableView == subtitlesTableView_.get() ? subtitlesList_.size() : audioList_.size());
}

std::shared_ptr<TableViewCell> KLPlayerSubtitlesAndAudioSelectionView::cellForRowAtIndexPath(TableView& tableView,
                                                                                             const IndexPath& indexPath) {
  const bool subtitles = &tableView == subtitlesTableView_.get();
  const auto& list = subtitles ? subtitlesList_ : audioList_;
  // The cast relies on awake() having registered the stream cell class under both identifiers.
  auto cell = std::static_pointer_cast<KLPlayerStreamTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(subtitles ? kSubtitleCell : kAudioCell));
  // The unsigned cast turns a negative row into a huge one, so the single comparison below covers
  // both ends of the range.
  const auto row = static_cast<std::size_t>(indexPath.row());
  cell->setStream(row < list.size() ? &list[row] : nullptr);
  cell->setBackgroundColor(Color::clearColor());
  cell->setLayoutMargins(EdgeInsets());
  return cell;
}

std::optional<double> KLPlayerSubtitlesAndAudioSelectionView::heightForRowAtIndexPath(TableView&, const IndexPath&) {
  return kStreamRowHeight;
}

// Stores the row before looking for the delegate, so the choice is remembered even when nobody
// listens. A row outside the list changes nothing.
void KLPlayerSubtitlesAndAudioSelectionView::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
  const bool subtitles = &tableView == subtitlesTableView_.get();
  const auto& list = subtitles ? subtitlesList_ : audioList_;
  const auto row = static_cast<std::size_t>(indexPath.row());
  if (row >= list.size()) return;
  (subtitles ? subtitlesDefaultIndex_ : audioDefaultIndex_) = indexPath.row();
  auto d = delegate_.lock();
  if (!d) return;
  // The code is looked up from the stream's title, while the tag passed along is its language
  // field; the delegate gets both.
  const std::string iso = KOLLanguage::sharedInstance().codeForLanguage(list[row].title);
  if (subtitles) {
    d->subtitlesAndAudioSelectionViewDidSelectSubtitleStreamWithTag(list[row].language, iso);
  } else {
    d->subtitlesAndAudioSelectionViewDidSelectAudioStreamWithTag(list[row].language, iso);
  }
}

}  // namespace lumidor
