#pragma once
#include <memory>
#include <vector>

#include "platform/ui/TableViewController.h"

namespace lumidor {

class KLUserChannel;

// What the channel column tells the horizontal guide's container.
class KLHorizontalEpgChannelsTableViewControllerDelegate {
 public:
  virtual ~KLHorizontalEpgChannelsTableViewControllerDelegate() = default;
  virtual void channelsTableViewDidScrollVerticallyWithOffset(double offset) = 0;
};

// The channels down the leading edge of the horizontal guide, one row per
// grid row. It does not scroll by touch: the container moves it with the
// grid. A tap on a channel posts event 7 with its id. Main thread only.
class KLHorizontalEpgChannelsTableViewController : public platform::ui::TableViewController {
 public:
  using Channels = std::vector<std::shared_ptr<KLUserChannel>>;

  KLHorizontalEpgChannelsTableViewController();

  std::shared_ptr<KLHorizontalEpgChannelsTableViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLHorizontalEpgChannelsTableViewControllerDelegate>& delegate) {
    delegate_ = delegate;
  }
  const Channels& channelsList() const { return channelsList_; }

  void viewDidLoad() override;
  void setChannelsList(const Channels& channels);
  void reloadData();

  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                                const platform::ui::IndexPath& indexPath) override;
  void willDisplayCell(platform::ui::TableView& tableView, const std::shared_ptr<platform::ui::TableViewCell>& cell,
                       const platform::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

 private:
  std::weak_ptr<KLHorizontalEpgChannelsTableViewControllerDelegate> delegate_;
  Channels channelsList_;
};

}  // namespace lumidor
