/*
 * Builds and fills a banner for the coming programme: a picture on top, below it a caption, a thin
 * line and a title of up to two lines. The title comes from the reminder at once, while the
 * picture needs the programme, which is looked up in the background and brought back to the main
 * queue. A counter ties each answer to the call that asked for it.
 */
#include "playback/KLPlayerAutomaticReminder.h"

#include "channeldata/KLEpgManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLUserReminder.h"
#include "pavkit/NSString+Pavkit.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "core/KLImageHelper.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
namespace dispatch = platform::dispatch;

KLPlayerAutomaticReminder::KLPlayerAutomaticReminder(Rect frame) : View(frame) {
  auto& theme = KLThemeManager::sharedInstance();
  view_ = std::make_shared<View>(bounds());
  view_->setBackgroundColor(theme.colorPlayer());
  imageView_ = std::make_shared<ImageView>(Rect());
  imageView_->setContentMode(ContentMode::scaleAspectFill);
  imageView_->setClipsToBounds(true);
  nextLabel_ = std::make_shared<Label>(Rect());
  titleLabel_ = std::make_shared<Label>(Rect());
  separatorView_ = std::make_shared<View>(Rect());
  separatorView_->setBackgroundColor(theme.colorSeparator());
  for (std::shared_ptr<View> v : std::initializer_list<std::shared_ptr<View>>{imageView_, nextLabel_, separatorView_, titleLabel_}) {
    view_->addSubview(v);
  }
  addSubview(view_);
  const auto font = theme.fontWithFontSize(2, 0);
  nextLabel_->setText(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_REMINDERS_NEXT_PROGRAM", std::nullopt));
  nextLabel_->setFont(font);
  nextLabel_->setTextColor(theme.colorText());
  titleLabel_->setFont(font);
  titleLabel_->setTextColor(theme.colorText());
  titleLabel_->setNumberOfLines(2);
  const double captionHeight = Pavkit::isPad() ? 30 : 24;
  // The caption's text is fixed, so its width is measured once here; without a font 100 is taken.
  // layoutSubviews reads the width back from the constraint's constant.
  const double width = font ? pavkit::string::textSizeWithFont(nextLabel_->text().value_or(""), font.get(), Size(300, captionHeight)).width : 100;
  nextLabelWidthConstraint_ = LayoutConstraint::constraintWithItem(nextLabel_, LayoutAttribute::width, LayoutRelation::equal,
                                                                  nullptr, LayoutAttribute::notAnAttribute, 1, width);
  setAccessibilityLabel("next programme");
  titleLabel_->setAccessibilityLabel("next programme title");
}

void KLPlayerAutomaticReminder::layoutSubviews() {
  View::layoutSubviews();
  // The picture above; the caption, a line and the title below it.
  const Rect b = bounds();
  view_->setFrame(b);
  const double captionHeight = Pavkit::isPad() ? 30 : 24;
  const double titleHeight = Pavkit::isPad() ? 56 : 44;
  // The picture gets what the two text rows leave. On a phone, 200 by 150 gives a picture 82 high,
  // the caption from 82 to 106, the line at 105 and the title from 106 to 150.
  imageView_->setFrame(Rect(0, 0, b.width(), b.height() - captionHeight - titleHeight));
  // Capped so that a long caption keeps 8 points free on both sides.
  const double captionWidth = std::min(nextLabelWidthConstraint_->constant(), b.width() - 16);
  const bool rtl = Pavkit::isRTL();
  const double y = imageView_->frame().maxY();
  nextLabel_->setFrame(Rect(rtl ? b.width() - 8 - captionWidth : 8, y, captionWidth, captionHeight));
  separatorView_->setFrame(Rect(8, y + captionHeight - 1, b.width() - 16, 1));
  titleLabel_->setFrame(Rect(8, y + captionHeight, b.width() - 16, titleHeight));
}

void KLPlayerAutomaticReminder::setAutomaticReminder(const std::shared_ptr<KLUserReminder>& reminder) {
  if (!reminder) return;
  titleLabel_->setText(reminder->title().value_or(""));
  // Counted up before the lookup starts, so an answer still on its way for an earlier reminder no
  // longer matches.
  const std::uint64_t generation = ++fillGeneration_;
  // Weak, so a lookup under way does not keep a removed banner alive.
  std::weak_ptr<KLPlayerAutomaticReminder> weak = std::static_pointer_cast<KLPlayerAutomaticReminder>(shared_from_this());
  const auto programId = reminder->programId();
  dispatch::global()->async([weak, programId, generation] {
    auto program = KLEpgManager::getProgramById(programId, nullptr);
    dispatch::main()->async([weak, program, generation] {
      auto banner = weak.lock();
      // Checked on the main queue, where the answer is used: the banner may be gone, a newer
      // reminder may have been set, or the programme may not have been found. In each case the
      // picture is left alone.
      if (!banner || banner->fillGeneration_ != generation || !program) return;
      KLImageHelper::loadImage(program->coverUrl(), banner->imageView_, 1);
    });
  });
}

}  // namespace lumidor
