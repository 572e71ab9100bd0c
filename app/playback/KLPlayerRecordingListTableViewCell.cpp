#include "playback/KLPlayerRecordingListTableViewCell.h"

#include <algorithm>
#include <cmath>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "middleware/records/KLRecording.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "shell/controls/KLImageHelper.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
namespace dispatch = platform::dispatch;

namespace {
constexpr double kHeadingWidth = 110;
}

std::shared_ptr<KLPlayerRecordingListTableViewCell> KLPlayerRecordingListTableViewCell::make() {
  auto cell = std::make_shared<KLPlayerRecordingListTableViewCell>();
  cell->awakeFromNib();
  return cell;
}

KLPlayerRecordingListTableViewCell::KLPlayerRecordingListTableViewCell() {
  setFrame(Rect(0, 0, Pavkit::isPad() ? 300 : 250, Pavkit::isPad() ? 44 : 40));
  auto image = std::make_shared<ImageView>(Rect());
  auto record = std::make_shared<Label>(Rect());
  auto channel = std::make_shared<Label>(Rect());
  auto separator = std::make_shared<View>(Rect());
  for (std::shared_ptr<View> v : std::initializer_list<std::shared_ptr<View>>{image, record, separator, channel}) {
    contentView()->addSubview(v);
  }
  recordImageView_ = image;
  recordLabel_ = record;
  channelLabel_ = channel;
  separatorView_ = separator;
  channelLabelWidthConstraint_ =
      LayoutConstraint::constraintWithItem(channel, LayoutAttribute::width, LayoutRelation::equal, nullptr,
                                           LayoutAttribute::notAnAttribute, 1, bounds().width() - kHeadingWidth - 15);
}

void KLPlayerRecordingListTableViewCell::awakeFromNib() {
  auto& theme = KLThemeManager::sharedInstance();
  setSelectionStyle(TableViewCellSelectionStyle::none);
  setAccessoryType(TableViewCellAccessoryType::none);
  contentPadding_ = 15;
  if (auto label = recordLabel()) {
    label->setFont(theme.fontWithFontSize(3, 4));
    label->setTextColor(theme.colorText());
    label->setText(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_MY_CONTENT_CATEGORY_RECORDED",
                                                                                std::nullopt));
  }
  if (auto label = channelLabel()) {
    label->setFont(theme.fontWithFontSize(3, 0));
    label->setTextColor(theme.colorText());
    label->setTextAlignment(TextAlignment::natural);
  }
  if (auto separator = separatorView()) separator->setBackgroundColor(Color::lightGrayColor());
  if (auto image = recordImageView()) {
    image->setImage(KLImageHelper::getImageForKey("contentOptionsRecordAction"));
    image->setContentMode(ContentMode::scaleAspectFit);
  }
}

void KLPlayerRecordingListTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  // The heading (picture, label, separator) on the leading side of the first
  // row; the channel's name after it, or from the padding on other rows.
  const Rect b = contentView()->bounds();
  const double h = b.height();
  // The heading is as wide as its text needs (the tablet's font is larger),
  // at least the fixed width, at most half the row.
  double heading = kHeadingWidth;
  if (auto label = recordLabel()) {
    const double needed = 26 + std::ceil(label->intrinsicContentSize().width) + 8;
    heading = std::min(std::max(heading, needed), b.width() / 2);
  }
  if (auto image = recordImageView()) image->setFrame(Rect(contentPadding_, (h - 20) / 2, 20, 20));
  if (auto label = recordLabel()) label->setFrame(Rect(contentPadding_ + 26, 0, heading - 26 - 8, h));
  if (auto separator = separatorView()) separator->setFrame(Rect(contentPadding_ + heading - 4, 8, 1, h - 16));
  if (auto label = channelLabel()) {
    const double x = isFirst_ ? contentPadding_ + heading + 4 : contentPadding_;
    const double width = isFirst_ ? std::max(0.0, b.width() - x - contentPadding_) : channelLabelWidthConstraint_->constant();
    label->setFrame(Rect(x, 0, width, h));
  }
  if (Pavkit::isRTL()) {
    for (const auto& v : contentView()->subviews()) {
      Rect f = v->frame();
      v->setFrame(Rect(b.width() - f.maxX(), f.minY(), f.width(), f.height()));
    }
  }
}

void KLPlayerRecordingListTableViewCell::setHighlighted(bool highlighted, bool animated) {
  TableViewCell::setHighlighted(highlighted, animated);
  if (auto label = channelLabel()) {
    label->setTextColor(highlighted ? Color::lightGrayColor() : KLThemeManager::sharedInstance().colorText());
  }
}

void KLPlayerRecordingListTableViewCell::setRecording(const std::shared_ptr<KLRecording>& recording, long forIndex) {
  isFirst_ = forIndex == 0;
  for (std::shared_ptr<View> v : {std::shared_ptr<View>(recordLabel()), std::shared_ptr<View>(separatorView()),
                                  std::shared_ptr<View>(recordImageView())}) {
    if (v) v->setHidden(!isFirst_);
  }
  if (auto label = channelLabel()) label->setText(std::string());
  setNeedsLayout();
  if (!recording) return;
  const std::uint64_t generation = ++fillGeneration_;
  std::weak_ptr<KLPlayerRecordingListTableViewCell> weak =
      std::static_pointer_cast<KLPlayerRecordingListTableViewCell>(shared_from_this());
  const auto channelId = recording->channelId();
  dispatch::global()->async([weak, channelId, generation] {
    auto channel = KLChannelManager::getChannelById(channelId, nullptr);
    dispatch::main()->async([weak, channel, generation] {
      auto cell = weak.lock();
      if (!cell || cell->fillGeneration_ != generation) return;
      if (auto label = cell->channelLabel()) label->setText(channel ? channel->name().value_or("") : std::string());
      if (!cell->isFirst_) {
        cell->channelLabelWidthConstraint_->setConstant(cell->bounds().width() - 2 * cell->contentPadding_);
      }
      cell->setNeedsLayout();
    });
  });
}

}  // namespace lumidor
