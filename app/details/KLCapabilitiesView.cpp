#include "details/KLCapabilitiesView.h"

#include <cmath>
#include <vector>

#include "channeldata/ProgramViewModel.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;

KLCapabilitiesView::KLCapabilitiesView(ui::Rect frame) : View(frame) {
  setClipsToBounds(true);
  setBackgroundColor(ui::Color::clearColor());
}

std::shared_ptr<KLCapabilitiesView> KLCapabilitiesView::fromCellLayout() {
  auto view = std::make_shared<KLCapabilitiesView>(ui::Rect{0, 0, 48, 10});
  for (const double x : {0.0, 12.0}) view->addSlot(x);
  view->awakeFromNib();
  // Right to left the marks fill from the right, as every row of the app
  // mirrors: the first slot sits at the view's right end, the others follow
  // leftwards in their order, so the view placed against a cell's leading
  // edge has its first mark there.
  if (pavkit::Pavkit::isRTL()) {
    const double width = view->bounds().size.width;
    for (const auto& slot : view->subviews()) {
      ui::Rect frame = slot->frame();
      frame.origin.x = width - frame.maxX();
      slot->setFrame(frame);
    }
  }
  view->setHidden(true);
  return view;
}

void KLCapabilitiesView::awakeFromNib() {
  View::awakeFromNib();
  const double width = bounds().size.width;
  for (const double offset : {12.0, 24.0}) addSlot(std::floor(width - offset));
}

void KLCapabilitiesView::addSlot(double x) {
  auto slot = std::make_shared<ui::ImageView>(ui::Rect{x, 0, 10, 10});
  slot->setContentMode(ui::ContentMode::scaleAspectFit);
  slot->setBackgroundColor(ui::Color::clearColor());
  slot->setHidden(true);
  addSubview(slot);
}

std::shared_ptr<ui::Image> KLCapabilitiesView::capabilityImageForType(std::uint64_t type) {
  switch (type) {
    case catchup: return KLImageHelper::getImageForKey("epgCapabilitiesPlayIcon");
    case payPerView: return KLImageHelper::getImageForKey("epgCapabilitiesPurchasedIcon");
    case recording: return KLImageHelper::getImageForKey("epgCapabilitiesRecordingIcon");
    case reminder: return KLImageHelper::getImageForKey("epgCapabilitiesReminderIcon");
    default: return nullptr;
  }
}

std::string KLCapabilitiesView::accessibilityLabelForType(std::uint64_t type) {
  switch (type) {
    case catchup: return "epg mark catch-up";
    case payPerView: return "epg mark pay per view";
    case recording: return "epg mark recording";
    case reminder: return "epg mark reminder";
    default: return "";
  }
}

void KLCapabilitiesView::loadCapabilitiesForProgram(const std::shared_ptr<KLProgram>& program) {
  const std::uint64_t generation = ++generation_;
  // Another programme's marks go at once; the same programme's stay until
  // its answer, so a redraw does not flicker.
  const std::string id = program ? program->id().stringValue() : std::string();
  if (!program || id != shownProgramId_) setHidden(true);
  shownProgramId_ = id;
  if (!program) return;
  std::weak_ptr<ui::View> weak = shared_from_this();
  dispatch::global()->async([weak, program, generation] {
    auto model = ProgramViewModel::initWithProgram(program);
    std::vector<std::uint64_t> kinds;
    if (model->hasTimeshift() && !model->isBarred()) kinds.push_back(catchup);
    if (program->isScheduledForRecording()) kinds.push_back(recording);
    if (program->hasValidReminder()) kinds.push_back(reminder);
    std::vector<std::pair<std::uint64_t, std::shared_ptr<ui::Image>>> images;
    for (const auto kind : kinds) images.emplace_back(kind, capabilityImageForType(kind));
    dispatch::main()->async([weak, program, id = program->id().stringValue(), generation, images] {
      auto self = std::static_pointer_cast<KLCapabilitiesView>(weak.lock());
      // An answer for a programme this view no longer shows is dropped, and
      // so is one older than an answer already shown. A redraw of the same
      // programme while its answer is on the way does not drop it: a grid
      // redrawn more often than a busy machine answers would show no marks.
      if (!self || id != self->shownProgramId_ || generation <= self->appliedGeneration_) return;
      self->appliedGeneration_ = generation;
      auto shown = images;
      if (program->isPayPerView()) shown.emplace_back(payPerView, capabilityImageForType(payPerView));
      const auto slots = self->subviews();
      std::size_t slot = 0;
      for (; slot < slots.size() && slot < shown.size(); ++slot) {
        if (auto imageView = std::dynamic_pointer_cast<ui::ImageView>(slots[slot])) imageView->setImage(shown[slot].second);
        slots[slot]->setAccessibilityLabel(accessibilityLabelForType(shown[slot].first));
        slots[slot]->setHidden(false);
      }
      for (; slot < slots.size(); ++slot) {
        slots[slot]->setHidden(true);
        slots[slot]->setAccessibilityLabel(std::nullopt);
      }
      self->setHidden(shown.empty());
    });
  });
}

}  // namespace lumidor
