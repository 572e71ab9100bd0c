#pragma once
#include <memory>

#include "shell/home/KLWidget.h"

namespace platform::components {
class ProgressBar;
}

namespace lumidor {

class KLProgram;

// A favourite channel's card: the programme on air on the left (cover,
// title, subtitle, progress band and a bubble with the channel's name and
// the start time) and, behind a slanted cut, the next programme on the
// right (darkened cover, title, subtitle and a "next" bubble).
class KLFavouriteChannelsWidgetItem : public KLWidgetItem {
 public:
  explicit KLFavouriteChannelsWidgetItem(platform::ui::Rect frame);

  std::shared_ptr<platform::ui::ImageView> currentChannelImageView;
  std::shared_ptr<platform::components::ProgressBar> progressView;
  std::shared_ptr<platform::ui::Label> currentChannelTitleLabel;
  std::shared_ptr<platform::ui::Label> currentChannelSubtitleLabel;
  std::shared_ptr<platform::ui::View> currentChannelBubbleView;
  std::shared_ptr<platform::ui::Label> currentChannelNameLabel;
  std::shared_ptr<platform::ui::Label> currentChannelTimeLabel;
  std::shared_ptr<platform::ui::View> nextChannelContainerView;
  std::shared_ptr<platform::ui::ImageView> nextChannelImageView;
  std::shared_ptr<platform::ui::Label> nextChannelTitleLabel;
  std::shared_ptr<platform::ui::Label> nextChannelSubtitleLabel;
  std::shared_ptr<platform::ui::View> nextChannelBubbleView;
  std::shared_ptr<platform::ui::Label> nextChannelNameLabel;
  std::shared_ptr<platform::ui::Label> nextChannelTimeLabel;

 private:
  void setLayout();
};

// The dashboard's top row: one card per favourite channel (records are
// KLFavouriteChannel), scrolling sideways. The cards' progress bands move
// every 5 seconds; when a programme in view has ended the widget asks its
// delegate for new data, and the 5-second refresh starts again with the
// data that comes back. A tap plays the channel, a long press opens its
// programme's options.
class KLFavouriteChannelsWidget : public KLWidget {
 public:
  KLFavouriteChannelsWidget();

  bool isRTL() const { return isRTL_; }

  void setWidgetData(Any data) override;
  void setStructure() override;
  void noDataAvailable() override;
  // "Something went wrong. Please try again." in place of "no favourites".
  void loadFailed() override;
  // A repeating 5 s timer of updateProgress, unless one is running.
  void activateRefreshTimer();
  void updateProgress();
  void updateProgress(platform::components::ProgressBar& progressView, const std::shared_ptr<KLProgram>& forProgram);
  // The visible card at that position among the visible cards, or nullptr.
  std::shared_ptr<platform::ui::View> getViewForIndex(long index) const;

  std::shared_ptr<platform::ui::View> viewForItemAtIndex(platform::components::SwipeView& swipeView, long index,
                                                         std::shared_ptr<platform::ui::View> reusingView) override;
  void didSelectItemAtIndex(platform::components::SwipeView& swipeView, long index) override;

 private:
  bool isRTL_ = false;
};

}  // namespace lumidor
