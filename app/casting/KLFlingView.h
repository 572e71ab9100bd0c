#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {
class ActivityIndicatorView;
class Button;
class GestureRecognizer;
class Label;
}  // namespace platform::ui

namespace lumidor {

class FlingDeviceProtocol;
class FlingToolbox;
struct KLFlingData;

// The screen behind the device picker. The picker asks before each call
// (respondsTo), as an optional protocol is asked.
class KLFlingViewDelegate {
 public:
  enum class Operation { getFlingData, castDidStart, closeFlingView };
  virtual ~KLFlingViewDelegate() = default;
  virtual bool respondsTo(Operation) const { return true; }
  virtual void castDidStart() = 0;
  virtual void closeFlingView() = 0;
  virtual std::shared_ptr<KLFlingData> getFlingData() = 0;
};

// The device picker a long press opens: up to five televisions fanned out on
// an arc around the finger (turned to fit the nearest screen edge), each
// with its description; lifting the finger on one flings what the screen
// shows there: a set-top box through the middleware, a cast receiver by
// connecting and casting. Built at its first draw. Main thread only.
class KLFlingView : public platform::ui::View {
 public:
  static constexpr std::int64_t kButtonTag = 100;
  static constexpr std::int64_t kLabelTag = 200;
  static constexpr std::int64_t kSpinnerTag = 300;

  KLFlingView(platform::ui::Rect frame, platform::ui::Point touchPoint);
  // Builds at once, around the middle of the frame.
  explicit KLFlingView(platform::ui::Rect frame);
  ~KLFlingView() override;

  void setFlingToolbox(std::shared_ptr<FlingToolbox> toolbox) { flingToolbox_ = std::move(toolbox); }
  const std::shared_ptr<FlingToolbox>& flingToolbox() const { return flingToolbox_; }
  void setDelegate(std::weak_ptr<KLFlingViewDelegate> delegate) { delegate_ = std::move(delegate); }
  bool isPresented() const { return isPresented_; }

  void setMiddleTouchPoint(platform::ui::Point point);
  void setEndTouchPoint(platform::ui::Point point);
  void showInfoText(const std::string& text, bool withLoader);
  void hideLoader();

  void drawRect(platform::ui::Rect rect) override;
  void removeFromSuperview() override;

  // What tests and the screens read.
  platform::ui::Point touchPoint() const { return touchPoint_; }
  const std::shared_ptr<platform::ui::View>& selectorView() const { return selectorView_; }
  const std::shared_ptr<platform::ui::Button>& startButton() const { return startButton_; }
  const std::shared_ptr<platform::ui::Label>& infoLabel() const { return infoLabel_; }
  const std::shared_ptr<platform::ui::ActivityIndicatorView>& loaderView() const { return loaderView_; }
  const std::vector<platform::ui::Point>& itemsPosition() const { return itemsPosition_; }
  const std::vector<std::shared_ptr<FlingDeviceProtocol>>& deviceList() const { return deviceList_; }
  platform::ui::Size arcViewSize() const { return arcViewSize_; }
  std::uint64_t flingOrientation() const { return flingOrientation_; }
  platform::ui::Rect centerAreaFrame() const { return centerAreaFrame_; }
  // The button radius r: 35 on tablets, 20 on phones.
  static double buttonRadius();

 private:
  void setup();
  void showDevices();
  void deviceListArrived(const std::vector<std::shared_ptr<FlingDeviceProtocol>>& devices);
  void generateFlingBgImageWithButtonPlaceholders(bool placeholders);
  void addButtonsForDevices();
  void calculateConstraints();
  std::vector<std::shared_ptr<platform::ui::Button>> deviceButtons() const;
  void setSelectedBackgroundForItem(const std::shared_ptr<platform::ui::Button>& button);
  void setDefaultBackgroundForItem(const std::shared_ptr<platform::ui::Button>& button);
  void itemSelected(const std::shared_ptr<platform::ui::Button>& button);
  void setSelectorSubviewsEnabled(bool enabled);
  void flingToSTBDevice(const std::shared_ptr<FlingDeviceProtocol>& device, const std::shared_ptr<KLFlingData>& data,
                        std::int64_t index);
  void flingToCastDevice(const std::shared_ptr<KLFlingData>& data, const std::shared_ptr<FlingDeviceProtocol>& device);
  void castStarted();
  void animateButton(const std::shared_ptr<platform::ui::Button>& button);
  void hideMe();
  void gestureTapped(platform::ui::GestureRecognizer& recognizer);
  std::shared_ptr<KLFlingViewDelegate> delegateAnswering(KLFlingViewDelegate::Operation operation) const;

  std::shared_ptr<platform::ui::View> selectorView_;
  std::shared_ptr<platform::ui::Button> startButton_;
  std::shared_ptr<platform::ui::Label> infoLabel_;
  std::shared_ptr<platform::ui::ActivityIndicatorView> loaderView_;
  std::vector<platform::ui::Point> itemsPosition_;
  std::vector<std::shared_ptr<FlingDeviceProtocol>> deviceList_;
  platform::ui::Point touchPoint_;
  platform::ui::Size arcViewSize_;
  platform::ui::Rect centerAreaFrame_, topLeftAreaFrame_, topRightAreaFrame_, bottomLeftAreaFrame_, bottomRightAreaFrame_;
  std::uint64_t flingOrientation_ = 0;
  bool isPresented_ = false;
  bool built_ = false;
  bool selecting_ = false;  // a device was chosen: the fan takes no more touches
  std::shared_ptr<FlingToolbox> flingToolbox_;
  std::weak_ptr<KLFlingViewDelegate> delegate_;
};

}  // namespace lumidor
