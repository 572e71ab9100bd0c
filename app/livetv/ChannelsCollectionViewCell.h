#pragma once
#include <memory>

#include "livetv/ChannelsData.h"
#include "platform/ui/CollectionViewCell.h"

namespace platform::ui {
class GestureRecognizer;
class TableView;
class TableViewDataSource;
class TableViewDelegate;
}  // namespace platform::ui

namespace lumidor {

// How a page reports a long-pressed row.
class ChannelsCollectionViewCellActions {
 public:
  virtual ~ChannelsCollectionViewCellActions() = default;
  virtual void pageDidLongPress(const ChannelsData& channelsData, long categoryIndex) = 0;
};

// One page of the channel collection: a table of the rows of one category,
// whose index the table keeps in its tag. Main thread only.
class ChannelsCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "channelsCollectionViewCell";

  ChannelsCollectionViewCell();

  std::shared_ptr<platform::ui::TableView> tableView() const { return tableView_.lock(); }
  std::shared_ptr<ChannelsCollectionViewCellActions> actionDelegate() const { return actionDelegate_.lock(); }

  // The controller answers the table's rows and hears its long presses.
  template <class Controller>
  void configure(const std::shared_ptr<Controller>& controller, long categoryIndex) {
    configure(std::static_pointer_cast<platform::ui::TableViewDataSource>(controller),
              std::static_pointer_cast<platform::ui::TableViewDelegate>(controller),
              std::static_pointer_cast<ChannelsCollectionViewCellActions>(controller), categoryIndex);
  }
  void configure(const std::shared_ptr<platform::ui::TableViewDataSource>& dataSource,
                 const std::shared_ptr<platform::ui::TableViewDelegate>& delegate,
                 const std::shared_ptr<ChannelsCollectionViewCellActions>& actions, long categoryIndex);
  // Moves the progress bars of the visible rows.
  void refreshVisibleProgress();
  void didLongPressCell(platform::ui::GestureRecognizer& recognizer);
  void layoutSubviews() override;

 private:
  // The page's table; the page's view tree owns it.
  std::weak_ptr<platform::ui::TableView> tableView_;
  std::shared_ptr<platform::ui::TableView> ownedTable_;
  std::weak_ptr<ChannelsCollectionViewCellActions> actionDelegate_;
  std::shared_ptr<platform::ui::GestureRecognizer> longPress_;
};

}  // namespace lumidor
