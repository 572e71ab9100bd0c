#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "platform/ui/View.h"

namespace platform::ui {
class Button;
class CollectionView;
}  // namespace platform::ui

namespace lumidor {

struct KLHelpDataObject;
class KLHelpOverlayViewDelegate;

// The dimmed help overlay: a pager of tip bubbles moved by taps and swipes
// (its collection view takes no touches itself) and a close-all button.
// After the last tip, or on close-all, it removes itself and marks its
// screen's help as shown for good (KLHelpSettings).
class KLHelpOverlayView : public platform::ui::View,
                          public platform::ui::CollectionViewDataSource,
                          public platform::ui::CollectionViewDelegateFlowLayout {
 public:
  using Tips = std::vector<std::shared_ptr<KLHelpDataObject>>;
  static constexpr const char* kCellIdentifier = "cellIdentifier";

  // Builds the overlay over `frame` with the tips sorted by index, for the
  // help screen number (1 to 6).
  static std::shared_ptr<KLHelpOverlayView> make(platform::ui::Rect frame, Tips data, std::uint64_t forScreen);

  explicit KLHelpOverlayView(platform::ui::Rect frame);
  ~KLHelpOverlayView() override;

  const Tips& itemsDataArray() const { return itemsDataArray_; }
  const std::shared_ptr<platform::ui::CollectionView>& collectionView() const { return collectionView_; }
  const std::shared_ptr<platform::ui::Button>& closeAllButton() const { return closeAllButton_; }
  std::uint64_t helpForScreen() const { return helpForScreen_; }
  // Told before each tip is shown. Held weakly: the live player is the
  // delegate and its container keeps the overlay.
  std::shared_ptr<KLHelpOverlayViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLHelpOverlayViewDelegate>& delegate) { delegate_ = delegate; }

  // The position of the tip on show now (the page at the overlay's centre).
  std::optional<long> currentIndex() const;

  // Paging and closing.
  void tapGestureMethod();
  void swipeLeftHandler();
  void swipeRightHandler();
  void closeAllButtonTouchUp();

  // The pager's data and page size.
  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;

  // A resized overlay (its window's) covers the new size: the close button
  // at its corner, each tip moved as the spot it points at moved, the same
  // tip on show.
  void layoutSubviews() override;

 private:
  void build(Tips data, std::uint64_t forScreen);
  void buildCollectionView();
  void buildCloseButton();
  void buildGestures();
  void showNext();
  void close();

  Tips itemsDataArray_;
  std::uint64_t helpForScreen_ = 0;
  std::weak_ptr<KLHelpOverlayViewDelegate> delegate_;
  std::shared_ptr<platform::ui::CollectionView> collectionView_;
  std::shared_ptr<platform::ui::Button> closeAllButton_;
  platform::ui::Size laidOutSize_;
};

}  // namespace lumidor
