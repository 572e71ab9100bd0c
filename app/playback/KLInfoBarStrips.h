#pragma once
// The small sliding text elements of the player's info bars: the bottom
// bar's time strips and programme title strip, the film title view, and the
// live player's top bar with its channel title strip. A strip holds its
// visible text in the middle cell of a grid of cells the size of the strip;
// a change in a direction copies the old text into the neighbouring cell on
// that side, jumps there without animation, puts the new text in the middle
// and slides back, so the old text leaves on that side.
#include <memory>
#include <optional>
#include <string>

#include "platform/base/Date.h"
#include "platform/ui/View.h"

namespace platform::ui {
class ImageView;
class Label;
class ScrollView;
class ShapeLayer;
}  // namespace platform::ui

namespace lumidor {

class KLUserChannel;

// A label with the same frame, alignment, colour and font, without text.
std::shared_ptr<platform::ui::Label> deepCopyLabel(const platform::ui::Label& label);

// The start or end time of the live programme.
class KLPlayerInfoBarBottomTimeContainerView : public platform::ui::View {
 public:
  explicit KLPlayerInfoBarBottomTimeContainerView(platform::ui::Rect frame);
  void setTime(const std::optional<platform::base::Date>& time);
  void scrollInDirection(std::uint64_t direction, const std::optional<platform::base::Date>& time);
  const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::ui::Label>& centerLabel() const { return centerLabel_; }
  const std::shared_ptr<platform::ui::Label>& leftLabel() const { return leftLabel_; }
  const std::shared_ptr<platform::ui::Label>& rightLabel() const { return rightLabel_; }
  const std::shared_ptr<platform::ui::Label>& topLabel() const { return topLabel_; }
  const std::shared_ptr<platform::ui::Label>& bottomLabel() const { return bottomLabel_; }

 private:
  std::shared_ptr<platform::ui::ScrollView> scrollView_;
  std::shared_ptr<platform::ui::Label> centerLabel_, leftLabel_, rightLabel_, topLabel_, bottomLabel_;
};

class KLPlayerInfoBarBottomTitleContainerViewDelegate {
 public:
  virtual ~KLPlayerInfoBarBottomTitleContainerViewDelegate() = default;
  virtual void didLongPressProgramTitle() = 0;
};

// The live bar's programme title and subtitle. The scroll view's content is
// a grid of three by three cells the size of the view: the middle cell holds
// the pair on show, the side cells (1 right, 2 left, 3 top, 4 bottom) a pair
// used only while a change slides in from that side.
class KLPlayerInfoBarBottomTitleContainerView : public platform::ui::View {
 public:
  explicit KLPlayerInfoBarBottomTitleContainerView(platform::ui::Rect frame);
  ~KLPlayerInfoBarBottomTitleContainerView() override;
  void setDelegate(std::weak_ptr<KLPlayerInfoBarBottomTitleContainerViewDelegate> delegate) { delegate_ = std::move(delegate); }
  void setTitle(const std::string& title, const std::string& subtitle);
  void scrollInDirection(std::uint64_t direction, const std::string& title, const std::string& subtitle);
  // Shows only the pair of that direction's side; other values change nothing.
  void disableLabelsForDirection(std::uint64_t direction);
  const std::shared_ptr<platform::ui::ScrollView>& titleScrollView() const { return scrollView_; }
  const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titles_[0]; }
  const std::shared_ptr<platform::ui::Label>& subtitleLabel() const { return subtitles_[0]; }
  const std::shared_ptr<platform::ui::Label>& programTitleCenter() const { return titles_[0]; }
  const std::shared_ptr<platform::ui::Label>& programSubtitleCenter() const { return subtitles_[0]; }
  // The pair of a side: 1 right, 2 left, 3 top, 4 bottom.
  const std::shared_ptr<platform::ui::Label>& programTitleForDirection(std::uint64_t direction) const;
  const std::shared_ptr<platform::ui::Label>& programSubtitleForDirection(std::uint64_t direction) const;
  const std::shared_ptr<platform::ui::Label>& programTitleLeft() const { return titles_[2]; }
  const std::shared_ptr<platform::ui::Label>& programSubtitleLeft() const { return subtitles_[2]; }
  const std::shared_ptr<platform::ui::Label>& programTitleRight() const { return titles_[1]; }
  const std::shared_ptr<platform::ui::Label>& programSubtitleRight() const { return subtitles_[1]; }
  const std::shared_ptr<platform::ui::Label>& programTitleTop() const { return titles_[3]; }
  const std::shared_ptr<platform::ui::Label>& programSubtitleTop() const { return subtitles_[3]; }
  const std::shared_ptr<platform::ui::Label>& programTitleBottom() const { return titles_[4]; }
  const std::shared_ptr<platform::ui::Label>& programSubtitleBottom() const { return subtitles_[4]; }

 private:
  // Cells: 0 middle, 1 right, 2 left, 3 top, 4 bottom (the direction's number).
  std::shared_ptr<platform::ui::ScrollView> scrollView_;
  std::shared_ptr<platform::ui::Label> titles_[5];
  std::shared_ptr<platform::ui::Label> subtitles_[5];
  std::weak_ptr<KLPlayerInfoBarBottomTitleContainerViewDelegate> delegate_;
};

class KLPlayerInfoBarBottomTitleViewDelegate {
 public:
  virtual ~KLPlayerInfoBarBottomTitleViewDelegate() = default;
  virtual void didLongPressProgramTitle() = 0;
};

// The film bar's title, subtitle and HD badge.
class KLPlayerInfoBarBottomTitleView : public platform::ui::View {
 public:
  explicit KLPlayerInfoBarBottomTitleView(platform::ui::Rect frame);
  void setDelegate(std::weak_ptr<KLPlayerInfoBarBottomTitleViewDelegate> delegate) { delegate_ = std::move(delegate); }
  void setTitle(const std::string& title, const std::string& subtitle, bool isHD);
  const std::shared_ptr<platform::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<platform::ui::Label>& subtitleLabel() const { return subtitleLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& hdImageView() const { return hdImageView_; }

 private:
  std::shared_ptr<platform::ui::Label> titleLabel_, subtitleLabel_;
  std::shared_ptr<platform::ui::ImageView> hdImageView_;
  std::weak_ptr<KLPlayerInfoBarBottomTitleViewDelegate> delegate_;
};

// The channel title of the top bar: a middle row and copies above and below.
class KLPlayerInfoBarTopTitleContainerView : public platform::ui::View {
 public:
  explicit KLPlayerInfoBarTopTitleContainerView(platform::ui::Rect frame);
  void setTitle(const std::string& title, bool isHD, bool animated);
  void scrollInDirection(std::uint64_t direction, const std::string& title, bool isHD);
  const std::shared_ptr<platform::ui::ScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<platform::ui::Label>& channelTitleCenter() const { return channelTitleCenter_; }
  const std::shared_ptr<platform::ui::Label>& channelTitleTop() const { return channelTitleTop_; }
  const std::shared_ptr<platform::ui::Label>& channelTitleBottom() const { return channelTitleBottom_; }
  const std::shared_ptr<platform::ui::ImageView>& isChannelHDCenter() const { return isChannelHDCenter_; }

 private:
  std::shared_ptr<platform::ui::ScrollView> scrollView_;
  std::shared_ptr<platform::ui::Label> channelTitleCenter_, channelTitleTop_, channelTitleBottom_;
  std::shared_ptr<platform::ui::ImageView> isChannelHDCenter_, isChannelHDTop_, isChannelHDBottom_;
};

// The live player's top bar: a band along the top with a tab hanging down
// in the middle that frames the channel's number and name.
class KLPlayerInfoBarTopView : public platform::ui::View {
 public:
  explicit KLPlayerInfoBarTopView(platform::ui::Rect frame);
  void setChannel(const std::shared_ptr<KLUserChannel>& channel, std::uint64_t withDirection);
  const std::shared_ptr<KLPlayerInfoBarTopTitleContainerView>& titleContainerView() const { return titleContainerView_; }
  void layoutSubviews() override;
  void drawRect(platform::ui::Rect rect) override;

 private:
  std::shared_ptr<KLPlayerInfoBarTopTitleContainerView> titleContainerView_;
  std::shared_ptr<platform::ui::ShapeLayer> mask_;
};

}  // namespace lumidor
