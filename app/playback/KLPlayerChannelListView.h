#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/Any.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/View.h"

namespace platform::ui {
class ScrollView;
class TableView;
}  // namespace platform::ui

namespace lumidor {

class KLUserChannel;
class KLUserChannelCategory;

class KLPlayerChannelListViewDelegate {
 public:
  enum class Operation {
    loadParentChannelCategories,
    loadChildCategoriesForCategoryId,
    loadChannelsForCategoryId,
    showProgramForChannelId,
    hideProgram,
    playSelectedChannel,
  };
  virtual ~KLPlayerChannelListViewDelegate() = default;
  // Every operation is asked before it is called.
  virtual bool respondsTo(Operation) const { return true; }
  virtual void loadParentChannelCategories() {}
  virtual void loadChildCategoriesForCategoryId(const platform::base::Any& categoryId) {}
  virtual void loadChannelsForCategoryId(const platform::base::Any& categoryId) {}
  virtual void showProgramForChannelId(const platform::base::Any& channelId) {}
  virtual void hideProgram() {}
  virtual void playSelectedChannel(const std::shared_ptr<KLUserChannel>& channel) {}
};

// A row of the channel panel: a channel or a category.
struct KLPlayerChannelListRow {
  std::shared_ptr<KLUserChannel> channel;
  std::shared_ptr<KLUserChannelCategory> category;
  platform::base::Any id() const;
};

// The body of the live player's channel panel: one level of the category
// tree at a time (categories or channels) on the right page of a two-page
// horizontal pager. Going down slides the level tapped in out to the left;
// a swipe towards the left page shows the level above while it is loaded.
// The outline is cut by a mask with a wave at the wave offset, where the
// column joins the info bar. Main thread only.
class KLPlayerChannelListView : public platform::ui::View,
                                public platform::ui::TableViewDataSource,
                                public platform::ui::TableViewDelegate {
 public:
  using Rows = std::vector<KLPlayerChannelListRow>;
  static std::shared_ptr<KLPlayerChannelListView> make(platform::ui::Rect frame, double andWaveOffset);
  KLPlayerChannelListView(platform::ui::Rect frame, double andWaveOffset);

  void setDelegate(std::weak_ptr<KLPlayerChannelListViewDelegate> delegate) { delegate_ = std::move(delegate); }
  void shapeViewWithMask();
  // nothing: both pages emptied and the right page shown.
  void setData(const std::optional<Rows>& list, bool forParent, bool isTopLevel,
               const platform::base::Any& withSelectedChannelId);
  void scrollToParent();
  void reloadData();

  bool isTopLevel() const { return isTopLevel_; }
  bool scrollingActive() const { return scrollingActive_; }
  bool scrollingCanceled() const { return scrollingCanceled_; }
  bool onFirstLoad() const { return onFirstLoad_; }
  double waveOffset() const { return waveOffset_; }
  std::uint64_t lastScrollViewDirection() const { return lastScrollViewDirection_; }
  const std::shared_ptr<platform::ui::ScrollView>& contentScrollView() const { return contentScrollView_; }
  const std::shared_ptr<platform::ui::TableView>& tableView1() const { return tableView1_; }
  const std::shared_ptr<platform::ui::TableView>& tableView2() const { return tableView2_; }
  const Rows& bufferData1() const { return bufferData1_; }
  const Rows& bufferData2() const { return bufferData2_; }
  // The table on the page the pager shows: the current level.
  std::shared_ptr<platform::ui::TableView> shownTableView() const;
  const std::shared_ptr<platform::ui::View>& gradientView() const { return gradientView_; }

  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  void willDisplayCell(platform::ui::TableView& tableView, const std::shared_ptr<platform::ui::TableViewCell>& cell,
                       const platform::ui::IndexPath&) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  void accessoryButtonTappedForRowWithIndexPath(platform::ui::TableView& tableView,
                                                const platform::ui::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

 private:
  void awake();
  Rows* bufferFor(const platform::ui::TableView& tableView);
  const KLPlayerChannelListRow* rowAt(platform::ui::TableView& tableView, long row);
  template <class F>
  void tellDelegate(KLPlayerChannelListViewDelegate::Operation operation, F&& call) {
    if (auto d = delegate_.lock(); d && d->respondsTo(operation)) call(*d);
  }

  bool isTopLevel_ = false;
  bool scrollingActive_ = false;
  bool scrollingCanceled_ = false;
  bool onFirstLoad_ = true;
  std::weak_ptr<KLPlayerChannelListViewDelegate> delegate_;
  std::shared_ptr<platform::ui::ScrollView> contentScrollView_;
  std::shared_ptr<platform::ui::TableView> tableView1_;
  std::shared_ptr<platform::ui::TableView> tableView2_;
  Rows bufferData1_;
  Rows bufferData2_;
  double waveOffset_ = 0;
  double lastContentOffset_ = 0;
  std::uint64_t lastScrollViewDirection_ = 0;
  std::shared_ptr<platform::ui::View> gradientView_;
};

}  // namespace lumidor
