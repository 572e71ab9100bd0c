#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "details/KLContentOptionsRecommendationViewDelegate.h"
#include "platform/base/Any.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/View.h"

namespace platform::ui {
class CollectionView;
class CollectionViewCell;
class Label;
}  // namespace platform::ui

namespace lumidor {

class KLUserChannel;

// The titled, horizontally scrolling strip of related items under a
// details screen: programmes (kinds 1, 3, 4), films (2, 5) or products (8),
// whatever list its screen hands it, with a loading and a no-content text.
// A chosen item goes to the delegate. Right to left, the list is shown
// reversed and starts scrolled to its end. Main thread only; the parental
// lock events reload it on the main queue.
class KLContentOptionsRecommendationView : public platform::ui::View,
                                           public platform::ui::CollectionViewDataSource,
                                           public platform::ui::CollectionViewDelegateFlowLayout {
 public:
  using Any = platform::base::Any;
  using Channels = std::map<std::int64_t, std::shared_ptr<KLUserChannel>>;
  static constexpr double kTitleHeight = 30;

  explicit KLContentOptionsRecommendationView(platform::ui::Rect frame);
  ~KLContentOptionsRecommendationView() override;

  std::uint64_t optionsType() const { return optionsType_; }
  const platform::base::Array& recommendationsData() const { return recommendationsData_; }
  const Channels& allChannels() const { return allChannels_; }
  const std::optional<std::string>& subscriptionId() const { return subscriptionId_; }
  std::shared_ptr<KLContentOptionsRecommendationViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLContentOptionsRecommendationViewDelegate>& delegate) { delegate_ = delegate; }
  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::Label>& loadingLabel() const { return loadingLabel_; }
  const std::shared_ptr<platform::ui::CollectionView>& collectionView() const { return collectionView_; }

  // Programme strips keep the programmes of channels with mobile HLS.
  void setContentData(const platform::base::Array& items, const Channels& channels, std::uint64_t type);
  void setContentData(const platform::base::Array& items, const Channels& channels, std::uint64_t type,
                      const std::optional<std::string>& subscriptionId);
  void showLoader();
  void showNoData();
  std::uint64_t currentRecommendationsType() const { return optionsType_; }
  // The visible cell at that position among the visible cells; nothing past them.
  std::shared_ptr<platform::ui::CollectionViewCell> getViewForIndex(std::size_t index);

  void layoutSubviews() override;

  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                const platform::ui::IndexPath& indexPath) override;

 private:
  void makeCollectionView();
  void listenForParentalChanges();

  std::uint64_t optionsType_ = 0;
  platform::base::Array recommendationsData_;
  Channels allChannels_;
  std::optional<std::string> subscriptionId_;
  std::weak_ptr<KLContentOptionsRecommendationViewDelegate> delegate_;
  std::shared_ptr<platform::ui::View> separatorView_;
  std::shared_ptr<platform::ui::Label> loadingLabel_;
  std::shared_ptr<platform::ui::Label> titleLabel_;
  std::shared_ptr<platform::ui::CollectionView> collectionView_;
  bool listening_ = false;
};

}  // namespace lumidor
