#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "livetv/KLEpgChannelEntry.h"
#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"
#include "platform/ui/CollectionViewController.h"

namespace lumidor {

class KLProgram;
class KLUserChannel;

// What the vertical guide tells the guide screen.
class KLVerticalEpgChannelsCollectionViewControllerDelegate {
 public:
  virtual ~KLVerticalEpgChannelsCollectionViewControllerDelegate() = default;
  virtual void didLoadProgramsData() = 0;
  // The day shown could not be had or read: nothing of it is shown.
  virtual void didFailToLoadProgramsData(const platform::base::ErrorPtr&) {}
};

// The vertical guide: pages of three channels side by side, endlessly (a
// copy of the last page before the first and of the first after the last,
// sharing their programme lists). Programmes are loaded for the page shown
// and its neighbours; an answer that arrives after the day or the channel
// list changed is dropped (a request generation), and a page without
// channels asks for nothing. Main thread only.
class KLVerticalEpgChannelsCollectionViewController : public platform::ui::CollectionViewController {
 public:
  using Date = platform::base::Date;
  using Any = platform::base::Any;
  using Channels = std::vector<std::shared_ptr<KLUserChannel>>;
  using Page = std::shared_ptr<std::vector<KLEpgChannelEntry>>;

  explicit KLVerticalEpgChannelsCollectionViewController(std::shared_ptr<platform::ui::CollectionViewLayout> layout);

  std::shared_ptr<KLVerticalEpgChannelsCollectionViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLVerticalEpgChannelsCollectionViewControllerDelegate>& delegate) {
    delegate_ = delegate;
  }
  const Any& categoryId() const { return categoryId_; }
  void setCategoryId(const Any& categoryId) { categoryId_ = categoryId; }
  // The day shown (one object per day set, so a perspective switch can tell
  // whether the day changed).
  const std::shared_ptr<const Date>& date() const { return currentDate_; }
  const std::vector<Page>& channelsData() const { return channelsData_; }
  long currentPage() const { return currentPage_; }
  long numberOfPages() const { return numberOfPages_; }
  const Any& selectedChannelId() const { return selectedChannelId_; }
  std::uint64_t requestGeneration() const { return generation_; }
  // Requests sent so far (the empty pages send none).
  long requestsSent() const { return requestsSent_; }
  // Of those, the ones whose answer (or failure) has come back.
  long answersReceived() const { return answersReceived_; }

  void viewDidLoad() override;
  // A new size (the window resized) puts the current page back at the left
  // edge, whole, at the new page width.
  void viewDidLayoutSubviews() override;
  void setChannelsList(const Channels& channels, const Any& selectedChannelId, const std::shared_ptr<const Date>& date);
  void setDate(const std::shared_ptr<const Date>& date);
  void scrollToNextPage();
  void scrollToPreviousPage();
  void reloadData();
  void loadProgramsForPage(long page, bool reload);
  void loadDataForNextPage(bool forward);

  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;

 private:
  void scrollToPage(long page, bool animated);
  void receive(std::uint64_t generation, const Page& page, bool reload, const std::vector<std::shared_ptr<KLProgram>>& programs,
               const platform::base::ErrorPtr& error);

  bool onFirstReload_ = true;
  std::weak_ptr<KLVerticalEpgChannelsCollectionViewControllerDelegate> delegate_;
  Any categoryId_;
  std::vector<Page> channelsData_;
  std::shared_ptr<const Date> currentDate_;
  long currentPage_ = 0;
  long numberOfPages_ = 0;
  Any selectedChannelId_;
  std::uint64_t generation_ = 0;
  long requestsSent_ = 0;
  long answersReceived_ = 0;
  // The page width the pages were last placed at. While the collection view
  // has another width (between a resize and its layout pass) or the pages
  // are being put back, a cell asked for is no page change.
  double pageWidth_ = 0;
  bool replacing_ = false;
};

}  // namespace lumidor
