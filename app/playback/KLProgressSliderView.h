#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Any.h"
#include "platform/ui/View.h"

namespace platform::ui {
class Image;
class ProgressView;
class Slider;
class GestureRecognizer;
}  // namespace platform::ui

namespace lumidor {

enum KLProgressSliderType : std::uint64_t { KLProgressSliderTypeLive = 0, KLProgressSliderTypeMovie = 1 };

enum KLProgressSliderEvent : std::uint64_t {
  KLProgressSliderEventStarted = 0,
  KLProgressSliderEventChanged = 1,
  KLProgressSliderEventHandleMoved = 2,
  KLProgressSliderEventEnded = 3,
  KLProgressSliderEventBookmarkSelected = 4,
  KLProgressSliderEventBookmarkLongPressed = 5,
};

class KLProgressSliderViewDelegate {
 public:
  virtual ~KLProgressSliderViewDelegate() = default;
  // The events of KLProgressSliderEvent; the handle's rectangle (event 2) or a
  // mark's id (4, 5) as the value.
  virtual void onProgressViewEventType(std::uint64_t event, const platform::base::Any& withValue) = 0;
  virtual void onProgressChangedWithoutTrackingWithValue(double value) = 0;
};

// The bar's progress control: a thin progress bar, an invisible-track
// slider whose square handle marks the playing position and can be dragged
// or tapped to seek, and a layer of bookmark marks. Fractions of the
// content only (0 start, 1 end). On a live slider the handle never passes
// the progress (the live edge); on a film slider the progress follows it.
class KLProgressSliderView : public platform::ui::View {
 public:
  explicit KLProgressSliderView(platform::ui::Rect frame = {});

  std::shared_ptr<KLProgressSliderViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLProgressSliderViewDelegate> delegate) { delegate_ = std::move(delegate); }
  std::uint64_t type() const { return type_; }
  void setType(std::uint64_t type) { type_ = type; }
  double progress() const { return progress_; }
  void setProgress(double progress);
  double progressHandle() const { return progressHandle_; }
  void setProgressHandle(double handle);
  void setMinimumTrackColor(platform::ui::Color color);
  void setMaximumTrackColor(platform::ui::Color color);
  void setHandleColor(platform::ui::Color color);
  double trackHeight() const { return trackHeight_; }
  void setTrackHeight(double height);
  void setHandleHidden(bool hidden);
  bool isHandleHidden() const;
  void addBookmarkWithOffset(double fraction, const std::string& time, long bookmarkId);
  void removeBookmarkById(long bookmarkId);
  void removeAllBookmarks();
  long bookmarkIdForTapPoint(platform::ui::Point point) const;
  platform::ui::Rect thumbRect() const;
  static std::shared_ptr<platform::ui::Image> generateHandleImageWithColor(platform::ui::Color color,
                                                                           platform::ui::Size size);

  const std::shared_ptr<platform::ui::Slider>& sliderView() const { return sliderView_; }
  const std::shared_ptr<platform::ui::ProgressView>& progressView() const { return progressView_; }
  const std::shared_ptr<platform::ui::View>& bookmarksView() const { return bookmarksView_; }

  void layoutSubviews() override;

 private:
  void sliderEventStarted();
  void sliderEventChanged();
  void sliderEventEnded();
  void sliderTapped(platform::ui::GestureRecognizer& recognizer, bool longPress);
  void send(std::uint64_t event, const platform::base::Any& value = {});

  std::shared_ptr<platform::ui::Slider> sliderView_;
  std::shared_ptr<platform::ui::ProgressView> progressView_;
  std::shared_ptr<platform::ui::View> bookmarksView_;
  std::weak_ptr<KLProgressSliderViewDelegate> delegate_;
  double trackHeight_ = 1;
  std::uint64_t type_ = KLProgressSliderTypeLive;
  double progress_ = 0;
  double progressHandle_ = 0;
};

}  // namespace lumidor
