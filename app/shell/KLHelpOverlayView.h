#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace lumidor {

struct KLHelpDataObject;
class KLHelpOverlayViewDelegate;

// The dimmed help overlay: a pager of tip bubbles moved by taps and swipes
// (its collection view takes no touches itself) and a close-all button.
// After the last tip, or on close-all, it removes itself and marks its
// screen's help as shown for good (KLHelpSettings).
class KLHelpOverlayView : public platform::ui::View {
 public:
  using Tips = std::vector<std::shared_ptr<KLHelpDataObject>>;

  // Builds the overlay over `frame` with the tips sorted by index, for the
  // help screen number (1 to 6).
  static std::shared_ptr<KLHelpOverlayView> make(platform::ui::Rect frame, Tips data, std::uint64_t forScreen);

  explicit KLHelpOverlayView(platform::ui::Rect frame);
  ~KLHelpOverlayView() override;

  const Tips& itemsDataArray() const { return itemsDataArray_; }
  std::uint64_t helpForScreen() const { return helpForScreen_; }
  // Told before each tip is shown. Held weakly: the live player is the
  // delegate and its container keeps the overlay.
  std::shared_ptr<KLHelpOverlayViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLHelpOverlayViewDelegate>& delegate) { delegate_ = delegate; }

  // Paging and closing.
  void tapGestureMethod();
  void swipeLeftHandler();
  void swipeRightHandler();
  void closeAllButtonTouchUp();

 private:
  void build(Tips data, std::uint64_t forScreen);
  void close();

  Tips itemsDataArray_;
  std::uint64_t helpForScreen_ = 0;
  std::weak_ptr<KLHelpOverlayViewDelegate> delegate_;
};

}  // namespace lumidor
