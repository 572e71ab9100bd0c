#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "livetv/KLEpgChannelEntry.h"
#include "livetv/KLHorizontalEpgProgramsCollectionViewLayout.h"
#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/ui/CollectionViewController.h"

namespace lumidor {

class KLProgram;
class KLUserChannel;

// What the grid tells the horizontal guide's container.
class KLHorizontalEpgProgramsCollectionViewControllerDelegate {
 public:
  virtual ~KLHorizontalEpgProgramsCollectionViewControllerDelegate() = default;
  virtual void programsCollectionViewDidScrollVerticallyWithOffset(double offset) = 0;
  virtual void programsCollectionViewDidScrollHorizontallyWithOffset(double offset) = 0;
  virtual void didLoadProgramsData() = 0;
  // The day asked for could not be had or read.
  virtual void didFailToLoadProgramsData(const platform::base::ErrorPtr&) {}
};

// The programme grid of the horizontal guide: one row per channel, one cell
// per programme, as wide as it lasts and where it starts (KLEpgGridGeometry),
// so the rows line up with the timeline. It loads one day for all its
// channels through the guide manager, the rows around the screen first; a tap on a programme posts event 8,
// a long press event 9 (the cell). Drags are locked to the direction they
// mostly take. Main thread only.
class KLHorizontalEpgProgramsCollectionViewController
    : public platform::ui::CollectionViewController,
      public KLHorizontalEpgProgramsCollectionViewLayoutDataSource {
 public:
  using Date = platform::base::Date;
  using Any = platform::base::Any;
  using Programs = std::vector<std::shared_ptr<KLProgram>>;
  using Channels = std::vector<std::shared_ptr<KLUserChannel>>;

  // Scroll directions of a drag.
  enum ScrollDirection : std::uint64_t { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };

  explicit KLHorizontalEpgProgramsCollectionViewController(
      std::shared_ptr<KLHorizontalEpgProgramsCollectionViewLayout> layout);
  ~KLHorizontalEpgProgramsCollectionViewController() override;

  std::shared_ptr<KLHorizontalEpgProgramsCollectionViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLHorizontalEpgProgramsCollectionViewControllerDelegate>& delegate) {
    delegate_ = delegate;
  }
  const std::vector<KLEpgChannelEntry>& channelsData() const { return channelsData_; }
  const std::optional<Date>& selectedTime() const { return selectedTime_; }
  const std::optional<Date>& currentDate() const { return currentDate_; }
  std::uint64_t scrollDirection() const { return scrollDirection_; }
  // The loads made so far; a completion of an older one is dropped.
  std::uint64_t loadGeneration() const { return loadGeneration_; }
  // Whether every row of the newest load has its programmes (those around
  // the screen come first, the others after them).
  bool allRowsLoaded() const { return placedGeneration_ == loadGeneration_; }

  void viewDidLoad() override;
  // Rebuilds the rows and loads the day. The channel id is not used. The
  // rows shown stay until the day's answer replaces them, rows and
  // programmes in one reload, so the collection never counts rows the grid
  // no longer has.
  void setChannelsList(const Channels& channels, const Any& selectedChannelId, Date forDate);
  // Stores the hour and redraws the visible cells.
  void setSelectedTime(Date time);
  void reloadData();
  // The minute width changed: every cell is measured again and redrawn.
  void remeasure();

  void loadProgramsDataForDate(Date date);
  // The start of the loaded range (local midnight of the earliest day) and
  // its end (the end of the latest day).
  Date firstAvailableDate() const;
  Date lastAvailableDate() const;
  Date endOfLoadedRange() const;
  void calculateContentCellsWidthsAndOrigin();

  static std::uint64_t getScrollDirectionForStartPoint(platform::ui::Point start, platform::ui::Point end);

  // Layout data source.
  long widthForCellAtIndexPath(const platform::ui::IndexPath& indexPath) override;
  long positionForCellAtIndexPath(const platform::ui::IndexPath& indexPath) override;

  long numberOfSectionsInCollectionView(platform::ui::CollectionView& collectionView) override;
  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                const platform::ui::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

 private:
  // The part of a cell's leading side that lies outside the grid's view.
  double hiddenLeadingWidth(long section, long item);
  // Every visible cell's title moved into the part of it shown.
  void placeVisibleTitles();
  // A programme on air, as far as its cell shows it: the bar ends at now
  // also when the cell is cut at an end of the day.
  double shownProgress(long section, long item);

  // The channels of one read of the day: each once, and their ids as text.
  struct ChannelsToRead {
    std::vector<Any> ids;
    std::vector<std::string> keys;
    // Adds the channel unless `named` (the channels of every read) has it.
    void add(const Any& channelId, std::unordered_set<std::string>& named);
  };
  // Loads the day for these rows, those around the screen first; the first
  // answer puts the rows in place (and, when they replace the rows shown,
  // forgets the days loaded for those), the second fills the others.
  void loadRows(std::vector<KLEpgChannelEntry> rows, bool replacing, Date date);
  // The rows [first, end) on screen once `rowCount` rows are given, and a
  // screenful on each side.
  std::pair<std::size_t, std::size_t> rowsAroundScreen(std::size_t rowCount);
  void receivePrograms(std::uint64_t generation, Date day, std::vector<KLEpgChannelEntry> rows, bool replacing,
                       const std::vector<std::string>& keys, const Programs& programs);
  // Stores the day's programmes of these channels (ids as text) and lays
  // the rows out again.
  void placeDay(Date day, const std::vector<std::string>& keys, const Programs& programs);
  void failLoad(const platform::base::ErrorPtr& error);
  void mergeProgramList();

  std::weak_ptr<KLHorizontalEpgProgramsCollectionViewControllerDelegate> delegate_;
  std::vector<KLEpgChannelEntry> channelsData_;
  // Channel id (as text) → day (seconds since 1970) → that day's programmes.
  std::map<std::string, std::map<double, Programs>> channelsDataWithIndexedDates_;
  std::map<long, std::map<long, long>> contentSectionCellWidths_;
  std::map<long, std::map<long, long>> contentSectionCellOrigins_;
  // Day → channel ids loaded for it.
  std::map<double, std::vector<std::string>> loadedContentDates_;
  std::optional<Date> selectedTime_;
  std::optional<Date> currentDate_;
  std::uint64_t scrollDirection_ = kDown;
  platform::ui::Point previousScrollPoint_;
  platform::ui::Point lastOffset_;
  std::uint64_t loadGeneration_ = 0;
  // The newest load whose rows are all placed.
  std::uint64_t placedGeneration_ = 0;
  bool adjustingOffset_ = false;
};

}  // namespace lumidor
