// The live player's mosaic: the grid of tiles over a mosaic channel's
// picture, a tile's channel shown on focus and played on a pick.
#include <charconv>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLMosaicData.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLLogger.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "playback/KLLivePlayerViewController.h"

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
namespace dispatch = platform::dispatch;

namespace {
// The channel of a mosaic's tile; none when the mosaic's data names none there.
std::optional<Any> mosaicTileChannelId(const std::shared_ptr<KLUserChannel>& mosaic, long index) {
  if (!mosaic || !mosaic->mosaicData()) return std::nullopt;
  const auto ids = mosaic->mosaicData()->channelIds();
  if (index < 0 || index >= static_cast<long>(ids.size())) return std::nullopt;
  const std::string& id = ids[static_cast<std::size_t>(index)];
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
  if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
  return Any(value);
}
}  // namespace

void KLLivePlayerViewController::addMosaicMatrix(const std::string& matrix) {
  if (mosaicMatrixView_) return;
  const Rect frame = mediaPlayerManager_->videoFrame();
  KLLog(0, "VideoFrame: %@",
        platform::base::format("{{%g, %g}, {%g, %g}}", frame.minX(), frame.minY(), frame.width(), frame.height()));
  if (frame.width() <= 0 || frame.height() <= 0) return;
  mosaicMatrixView_ = std::make_shared<KLPlayerMosaicMatrixView>(frame);
  mosaicMatrixView_->setDelegate(selfAs<KLPlayerMosaicMatrixViewDelegate>());
  view()->insertSubviewBelowSubview(mosaicMatrixView_, infoBarBottomView_);
  mosaicMatrixView_->setMatrix(matrix);
}

void KLLivePlayerViewController::removeMosaicMatrix() {
  if (mosaicMatrixView_) mosaicMatrixView_->removeFromSuperview();
  mosaicMatrixView_.reset();
}

void KLLivePlayerViewController::mosaicMatrixViewDidFocusItemAtIndex(long index) {
  const std::uint64_t focus = ++mosaicFocusSerial_;
  if (isChannelListVisible()) {
    hideChannelListWithInfoBarTimerEnabled(true);
  } else if (infoBarBottomView_->isHidden()) {
    infoBarMode_ = 1;
    showInfoBar();
  }
  initInfoBarTimer();
  // A tile the mosaic's data names no channel for shows nothing new.
  const auto tile = mosaicTileChannelId(currentChannel_, index);
  if (!tile) return;
  const Any channelId = *tile;
  const Any mosaicId = currentChannel_ ? currentChannel_->id() : Any();
  auto weak = std::weak_ptr<KLLivePlayerViewController>(selfAs<KLLivePlayerViewController>());
  dispatch::global()->async([weak, channelId, mosaicId, focus] {
    auto channel = KLChannelManager::getChannelById(channelId, nullptr);
    auto program = channel ? KLEpgManager::getCurrentProgramForChannelId(channelId) : nullptr;
    dispatch::main()->async([weak, channelId, mosaicId, channel, program, focus] {
      auto s = weak.lock();
      if (!s || !channel) return;
      // The lookups run side by side: an earlier tile's landing after a
      // later focus would name the tile no longer focused.
      if (focus != s->mosaicFocusSerial_) return;
      // Only while the grid is still up or the tile's channel plays: landed
      // after another channel was asked for, the bars name that one.
      const bool onGrid = s->mosaicMatrixView_ && s->isCurrentChannelId(mosaicId);
      if (!onGrid && !s->isCurrentChannelId(channelId)) return;
      s->infoBarTopView_->setChannel(channel, 0);
      if (program) s->infoBarBottomView_->setContentData(s->contentDataForProgram(program), 0);
    });
  });
}

void KLLivePlayerViewController::mosaicMatrixViewDidSelectAtIndex(long index) {
  mosaicMatrixViewDidFocusItemAtIndex(index);
  if (const auto tile = mosaicTileChannelId(currentChannel_, index)) contentOptionActionWatchLiveWithChannelId(*tile, Any());
}

}  // namespace lumidor
