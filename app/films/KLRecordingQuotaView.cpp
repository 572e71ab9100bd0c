/*
 * Turns a quota record into a line of text and a thin progress bar, both kept hidden until the
 * first record arrives. Setting a new kind or asking for an update starts a fetch on a global
 * queue; its answer hops back to the main queue, where the kind set at that moment picks which
 * limit and free amount to show. Two static helpers turn those seconds into the text and the bar's
 * share. If the text does not fit, the view widens itself and then tells its owner, who can lay
 * out the neighbours again.
 */
#include "films/KLRecordingQuotaView.h"

#include <algorithm>
#include <cmath>

#include "channeldata/KLRecordingManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLQuota.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "shell/KLShellText.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::format;
using pavkit::Pavkit;

KLRecordingQuotaView::KLRecordingQuotaView(ui::Rect frame) : View(frame) {
  auto& theme = KLThemeManager::sharedInstance();
  setBackgroundColor(theme.colorDeselected());
  const double W = frame.size.width;
  const double H = frame.size.height;
  const double inset = Util::isPhone() ? 8 : 15;
  // The label and the bar stack without a gap: on a phone with a height of 44 the label starts at
  // 6 and is 27 high, so the bar sits at 33. Both have flexible widths, so they follow when show
  // widens the view.
  quotaLabel_ = std::make_shared<ui::Label>(ui::Rect{xPadding(), inset - 2, W - 2 * xPadding(), H - 2 * inset - 1});
  quotaLabel_->setFont(theme.fontWithFontSize(1, 0));
  quotaLabel_->setTextColor(theme.colorText());
  quotaLabel_->setTextAlignment(Pavkit::isRTL() ? ui::TextAlignment::left : ui::TextAlignment::right);
  quotaLabel_->setAccessibilityLabel("recording quota");
  quotaLabel_->setHidden(true);
  quotaLabel_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  addSubview(quotaLabel_);
  const ui::Rect label = quotaLabel_->frame();
  quotaProgressView_ = std::make_shared<ui::ProgressView>(
      ui::Rect{xPadding(), label.origin.y + label.size.height, W - 2 * xPadding(), 1});
  quotaProgressView_->setTrackTintColor(ui::Color::whiteColor());
  quotaProgressView_->setProgressTintColor(theme.colorProgress());
  quotaProgressView_->setProgress(0);
  // Right to left the bar fills from the right.
  if (Pavkit::isRTL()) quotaProgressView_->setTransform(ui::AffineTransform::makeScale(-1, 1));
  quotaProgressView_->setHidden(true);
  quotaProgressView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  addSubview(quotaProgressView_);
}

void KLRecordingQuotaView::setRecordingQuotaType(std::uint64_t quotaType) {
  if (quotaType == quotaType_) return;
  quotaType_ = quotaType;
  loadQuotaData();
}

// Fetches again even though the kind is unchanged, which setRecordingQuotaType would ignore.
void KLRecordingQuotaView::update() { loadQuotaData(); }

void KLRecordingQuotaView::loadQuotaData() {
  // Each fetch takes its own number, so a late answer can be told from the latest one. The
  // counters need no lock because they are touched on the main thread alone.
  const std::uint64_t generation = ++fetchGeneration_;
  ++fetchesInFlight_;
  // The fetch holds the view weakly, so a slow answer does not keep a dismissed view alive.
  // shared_from_this needs the view to be owned by a shared_ptr already, so no load can start from
  // the constructor.
  std::weak_ptr<KLRecordingQuotaView> weak = std::static_pointer_cast<KLRecordingQuotaView>(shared_from_this());
  dispatch::global()->async([weak, generation] {
    auto quota = KLRecordingManager::getQuota();
    dispatch::main()->async([weak, generation, quota] {
      auto self = weak.lock();
      if (!self) return;
      // Counted down before the generation check, so that dropped answers leave the count too.
      --self->fetchesInFlight_;
      // An earlier fetch answering late is not shown over a later one.
      if (generation != self->fetchGeneration_) return;
      self->show(quota);
    });
  });
}

namespace {

std::int64_t seconds(const platform::base::Any& value) { return value.isNull() ? 0 : value.intValue(); }

}  // namespace

void KLRecordingQuotaView::show(const std::shared_ptr<KLQuota>& quota) {
  // With no quota in the answer, whatever was shown before stays as it is.
  if (!quota) return;
  recordingsQuota_ = quota;
  std::int64_t limit = 0, free = 0;
  switch (quotaType_) {
    case 1: limit = seconds(quota->pernamentLimit()); free = seconds(quota->pernamentFree()); break;
    case 2: limit = seconds(quota->temporaryLimit()); free = seconds(quota->temporaryFree()); break;
    case 3: limit = seconds(quota->seriesLimit()); free = seconds(quota->seriesFree()); break;
    // A kind outside 1 to 3 leaves both amounts at 0, which reads as "0m", the words between, and
    // "0h" over an empty bar.
    default: break;
  }
  quotaLabel_->setText(quotaText(limit, free, shellText("RAZIV_MY_CONTENT_QUOTA_LEFT_OF")));
  quotaLabel_->setHidden(false);
  quotaProgressView_->setHidden(false);
  quotaProgressView_->setProgress(usedShare(limit, free));
  // The whole text shows: the view grows to it, its trailing edge kept (at
  // most half its superview's width); it never shrinks below its first width.
  const ui::Rect label = quotaLabel_->frame();
  // Measured at a practically unlimited width, to learn what the text would take on one line.
  const double needed = std::ceil(quotaLabel_->sizeThatFits({1e6, label.size.height}).width);
  if (needed <= label.size.width) return;
  ui::Rect frame = this->frame();
  // Only the shortfall is added, which keeps the padding: a view of 120 with a label of 100 and a
  // text needing 150 becomes 170. In a superview 300 wide it stops at 150.
  double width = frame.size.width + needed - label.size.width;
  if (auto* outer = superviewPointer()) width = std::min(width, std::max(frame.size.width, outer->bounds().size.width / 2));
  if (width <= frame.size.width) return;
  // Left to right, the origin moves back so the right edge stays put. Right to left, the trailing
  // edge is the left one, so the origin is kept.
  if (!Pavkit::isRTL()) frame.origin.x = frame.maxX() - width;
  frame.size.width = width;
  setFrame(frame);
  // Called after setFrame, so the listener reads the new frame.
  if (widthDidChange_) widthDidChange_();
}

std::string KLRecordingQuotaView::quotaText(std::int64_t limit, std::int64_t free, const std::string& leftOf) {
  const int Lh = static_cast<int>(static_cast<float>(limit) / 3600.0f);
  const int Fh = static_cast<int>(static_cast<float>(free) / 3600.0f);
  const int Lm = static_cast<int>((limit % 3600) / 60);
  const int Fm = static_cast<int>((free % 3600) / 60);
  // One text for both directions: the label lays it out for a right-to-left
  // reader itself, so "1h" stays "1h" (written backwards it read "h1").
  std::string text;
  if (Fh >= 1) text += format("%ih", Fh);
  // Minutes are left out when 0 unless there are no hours either, so the free part is never blank:
  // 7200 gives "2h", 5400 gives "1h 30m" and 0 gives "0m".
  if (Fm > 0 || Fh == 0) text += format("%@%im", std::string(Fh > 0 ? " " : ""), Fm);
  text += format(" %@ ", leftOf);
  if (Lh >= 1) text += format("%ih", Lh);
  if (Lm >= 1) text += format("%@%im", std::string(Lh > 0 ? " " : ""), Lm);
  // A limit under one minute would otherwise leave nothing after the words.
  if (Lh == 0 && Lm == 0) text += "0h";
  return text;
}

float KLRecordingQuotaView::usedShare(std::int64_t limit, std::int64_t free) {
  // Avoids dividing by zero. Otherwise a limit of 36000 with 5400 free gives 0.85.
  if (limit == 0) return 0.0f;
  return (static_cast<float>(limit) - static_cast<float>(free)) / static_cast<float>(limit);
}

}  // namespace lumidor
