#pragma once
#include <cstdint>
#include <memory>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "playback/KLPlayerChannelListView.h"
#include "playback/KLPlayerProgramListView.h"
#include "shell/KLBaseViewController.h"

namespace platform::ui {
class Button;
}

namespace lumidor {

class KLUserChannel;
class KLUserChannelCategory;

class KLLivePlayerChannelListViewControllerDelegate {
 public:
  virtual ~KLLivePlayerChannelListViewControllerDelegate() = default;
  virtual bool respondsToPlayChannel() const { return true; }
  virtual void playChannel(const std::shared_ptr<KLUserChannel>& channel,
                           const std::shared_ptr<KLUserChannelCategory>& inCategory) = 0;
};

// The live player's channel panel: a title bar over the category and
// channel list, and a channel's programme list opened beside it. It loads
// every level and day itself: the managers are asked on a global queue and
// the answers applied on the main queue, the panel held weakly. Its view
// lies in the live player's view (it is not a contained screen).
class KLLivePlayerChannelListViewController : public KLBaseViewController,
                                              public KLPlayerChannelListViewDelegate,
                                              public KLPlayerProgramListViewDelegate {
 public:
  using ChannelPtr = std::shared_ptr<KLUserChannel>;
  using CategoryPtr = std::shared_ptr<KLUserChannelCategory>;

  KLLivePlayerChannelListViewController();

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void setChannelListDelegate(std::weak_ptr<KLLivePlayerChannelListViewControllerDelegate> delegate) {
    channelListDelegate_ = std::move(delegate);
  }
  void setupWithWaveOffset(double offset);
  void setChannel(const ChannelPtr& channel, const CategoryPtr& andCategory);
  void setTitleText(const std::string& text);
  void setTitleButtonsEnabled(bool enabled);
  void goBackButtonTouchEvent();
  void reloadData();
  void showProgramList();
  void hideProgramList();

  // KLPlayerChannelListViewDelegate
  void loadParentChannelCategories() override;
  void loadChildCategoriesForCategoryId(const platform::base::Any& categoryId) override;
  void loadChannelsForCategoryId(const platform::base::Any& categoryId) override;
  void showProgramForChannelId(const platform::base::Any& channelId) override;
  void hideProgram() override { hideProgramList(); }
  void playSelectedChannel(const ChannelPtr& channel) override;
  // KLPlayerProgramListViewDelegate
  void loadProgramForChannelId(const platform::base::Any& channelId, platform::base::Date andDate) override;

  const std::shared_ptr<KLPlayerChannelListView>& channelListView() const { return channelListView_; }
  const std::shared_ptr<KLPlayerProgramListView>& programListView() const { return programListView_; }
  const std::shared_ptr<platform::ui::View>& titleView() const { return titleView_; }
  const ChannelPtr& currentChannel() const { return currentChannel_; }
  const platform::base::Any& selectedChannelId() const { return selectedChannelId_; }
  const CategoryPtr& currentChannelCategory() const { return currentChannelCategory_; }
  const std::shared_ptr<platform::ui::Button>& backButton() const { return backButton_; }
  const std::shared_ptr<platform::ui::Button>& titleButton() const { return titleButton_; }
  long viewOriginX() const { return viewOriginX_; }

  static double columnWidth();
  static double extraWidth();

 private:
  std::weak_ptr<KLLivePlayerChannelListViewController> weakSelf();
  void setViewX(double x);
  void setListX(double x);
  // The width with the programme list closed, and the column where it was.
  void narrow();

  std::weak_ptr<KLLivePlayerChannelListViewControllerDelegate> channelListDelegate_;
  std::shared_ptr<KLPlayerChannelListView> channelListView_;
  std::shared_ptr<KLPlayerProgramListView> programListView_;
  std::shared_ptr<platform::ui::View> titleView_;
  ChannelPtr currentChannel_;
  platform::base::Any selectedChannelId_;
  CategoryPtr currentChannelCategory_;
  std::shared_ptr<platform::ui::Button> backButton_;
  std::shared_ptr<platform::ui::Button> titleButton_;
  long viewOriginX_ = -1;
  // Each programme-list opening numbers itself: only the latest one's
  // programme on air and days are applied.
  std::uint64_t programListGeneration_ = 0;
};

}  // namespace lumidor
