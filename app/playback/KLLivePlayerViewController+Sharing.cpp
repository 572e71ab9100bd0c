// The live player's sharing of the programme and its fling to a television:
// when fling is allowed and what the receiver is handed.
#include "model/KLFlingData.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/Util.h"
#include "middleware/records/KLProgram.h"
#include "core/Console.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Button.h"
#include "playback/KLLivePlayerViewController.h"
#include "middleware/records/KLMediaResource.h"
#include "playback/KLMediaResourceManager.h"

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;
namespace dispatch = platform::dispatch;

namespace {
bool sameProgramme(const std::shared_ptr<KLProgram>& a, const std::shared_ptr<KLProgram>& b) {
  return a == b || (a && b && !a->id().isNull() && a->id().stringValue() == b->id().stringValue());
}
}  // namespace

void KLLivePlayerViewController::showShareView(const View*) {
  // The guide may ask the middleware for the programme: never on the main queue.
  const ProgramPtr program = currentProgram_;
  std::weak_ptr<KLLivePlayerViewController> weak = selfAs<KLLivePlayerViewController>();
  dispatch::global()->async([weak, program] {
    auto items = p_shareItemsForProgram(program);
    dispatch::main()->async([weak, items = std::move(items)] {
      if (auto s = weak.lock()) s->KLBasePlayerViewController::showShareView(s->shareButton(), items);
    });
  });
}

std::vector<Any> KLLivePlayerViewController::p_shareItemsForProgram(const ProgramPtr& current) {
  std::vector<Any> items;
  if (!current) return items;
  // The programme as the guide has it now (it may have been refreshed).
  auto program = KLEpgManager::getProgramById(current->id(), nullptr);
  if (!program) program = current;
  items.push_back(Any::object(ProgramViewModel::initWithProgram(program)));
  return items;
}

void KLLivePlayerViewController::showFlingView() {
  auto refuse = [](bool hideLater) {
    Util::showStatus(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_FLING_OF_CONTENT_NOT_POSSIBLE_TEXT",
                                                                                   std::nullopt));
    if (hideLater) dispatch::after(1, dispatch::main(), [] { Util::hideLoader(); });
  };
  if (playerState_ == 0) {
    refuse(true);
    return;
  }
  // Whether the content is bought may have to be asked of the middleware
  // (its purchases read again once their cache ran out): the look-ups run
  // on a worker, the answer comes back to the main queue, and one that
  // comes after the channel or the programme changed is dropped.
  auto weak = std::weak_ptr<KLLivePlayerViewController>(selfAs<KLLivePlayerViewController>());
  if (!currentProgram_) {
    const auto channel = currentChannel_;
    if (!channel || channel->isParentalLocked()) {
      refuse(false);
      return;
    }
    dispatch::global()->async([weak, channel, refuse] {
      const bool available = channel->isAvailableForWatching();
      dispatch::main()->async([weak, channel, available, refuse] {
        auto s = weak.lock();
        if (!s || s->currentChannel_ != channel || s->currentProgram_) return;
        if (available) {
          s->p_openFlingViewWithData();
        } else {
          refuse(false);
        }
      });
    });
    return;
  }
  Util::showLoaderBlocking(true, false);
  const ProgramPtr shown = currentProgram_;
  p_enhancedProgramForProgram(shown, [weak, refuse, shown](ProgramPtr program) {
    auto s = weak.lock();
    if (!s || !program) {
      Util::hideLoader();
      return;
    }
    auto decide = [weak, refuse, shown](bool refused) {
      Util::hideLoader();
      auto s = weak.lock();
      if (!s || !s->currentProgram_ || !sameProgramme(s->currentProgram_, shown)) return;
      if (!refused) {
        s->p_openFlingViewWithData();
        return;
      }
      consolePrint("Could not show fling view. Content parentaly locked");
      refuse(true);
    };
    if ((s->currentProgram_ && s->currentProgram_->isParentalLocked()) || program->isParentalLocked()) {
      decide(true);
      return;
    }
    dispatch::global()->async([program, decide] {
      const bool refused =
          !program->isAvailableForWatching() || !p_isProgramAvaialble(program) || p_isUnpaidPayPerView(program);
      dispatch::main()->async([decide, refused] { decide(refused); });
    });
  });
}

namespace {

// What the fling data is made of, as the screen knows it on the main queue.
struct FlingSubject {
  std::uint64_t playerState = 0;
  Any channelId;
  Any programId;
  std::int64_t seconds = 0;
  std::optional<std::string> playingAddress;
};

// The data for the receiver. The guide and the resource manager may ask the
// middleware: called off the main queue.
std::shared_ptr<KLFlingData> flingDataFor(const FlingSubject& subject) {
  auto data = std::make_shared<KLFlingData>();
  std::shared_ptr<KLProgram> program;
  auto lookUp = [&] {
    if (subject.programId.isNull()) return;
    platform::base::ErrorPtr error;
    program = KLEpgManager::getProgramById(subject.programId, &error);
    if (!program) KLLog(3, "Failed to get program by id. Error: %@", error ? error->localizedDescription() : std::string());
  };
  const bool channel = !subject.channelId.isNull();
  if (subject.playerState == 1 && channel) {
    data->contentId = subject.channelId;
    data->contentType = 1;
    data->seekPosition = 0;
    program = KLEpgManager::getCurrentProgramForChannelId(subject.channelId);
  } else if ((subject.playerState == 2 || subject.playerState == 3) && channel) {
    data->contentId = subject.channelId;
    data->contentType = 1;
    data->seekPosition = subject.seconds;
    lookUp();
  } else if ((subject.playerState == 4 || subject.playerState == 5) && !subject.programId.isNull()) {
    data->contentId = subject.programId;
    data->contentType = 4;
    data->seekPosition = subject.seconds;
    lookUp();
  }
  // The address the player took for this content, signed as it plays (a
  // receiver plays only a signed address); else the content's first.
  // A recording's streams are those of the programme's time-shift
  // recording: the resource manager serves type 4 by uid only.
  const std::uint64_t resourceType = data->contentType == 4 ? 3 : data->contentType;
  if (subject.playingAddress && data->contentType != 0) {
    data->contentSourceUrl = subject.playingAddress;
  } else if (auto resources = KLMediaResourceManager::sharedInstance().getMediaResourcesForContentType(resourceType, data->contentId, nullptr);
             resources && !resources->empty() && resources->front()) {
    data->contentSourceUrl = resources->front()->src();
  }
  if (program) {
    auto model = ProgramViewModel::initWithProgram(program);
    data->title = model->title();
    data->flingDataDescription = model->programDescription();
    if (auto cover = model->coverUrl(); cover && !cover->empty()) data->contentImageUrl = *cover;
  }
  return data;
}

}  // namespace

void KLLivePlayerViewController::p_openFlingViewWithData() {
  FlingSubject subject;
  subject.playerState = playerState_;
  if (currentChannel_) subject.channelId = currentChannel_->id();
  if (currentProgram_) subject.programId = currentProgram_->id();
  subject.seconds = static_cast<std::int64_t>(playingProgramProgress_);
  if (mediaPlayerManager_ && mediaPlayerManager_->currentMediaResource()) {
    subject.playingAddress = mediaPlayerManager_->currentMediaResource()->src();
  }
  std::weak_ptr<KLLivePlayerViewController> weak = selfAs<KLLivePlayerViewController>();
  dispatch::global()->async([weak, subject] {
    auto data = flingDataFor(subject);
    dispatch::main()->async([weak, data] {
      auto s = weak.lock();
      if (!s) return;
      s->flingData_ = data;
      s->KLBasePlayerViewController::showFlingView();
      s->setPanelsUnderPickerFaded(true);
    });
  });
}

void KLLivePlayerViewController::closeFlingView() {
  KLBasePlayerViewController::closeFlingView();
  setPanelsUnderPickerFaded(false);
}

// The running recordings and the reminders at the trailing side go while
// the device picker is up: its devices' names were drawn over them.
void KLLivePlayerViewController::setPanelsUnderPickerFaded(bool faded) {
  if (faded && flingView() && !panelsUnderPicker_) {
    panelsUnderPicker_ = {recordingListView_ ? recordingListView_->alpha() : 1.0,
                          reminderListView_ ? reminderListView_->alpha() : 1.0};
    if (recordingListView_) recordingListView_->setAlpha(0);
    if (reminderListView_) reminderListView_->setAlpha(0);
  } else if (!faded && panelsUnderPicker_) {
    if (recordingListView_) recordingListView_->setAlpha(panelsUnderPicker_->first);
    if (reminderListView_) reminderListView_->setAlpha(panelsUnderPicker_->second);
    panelsUnderPicker_.reset();
  }
}

std::shared_ptr<KLFlingData> KLLivePlayerViewController::getFlingData() {
  if (!flingData_) return nullptr;
  KLLog(1, "%@", flingData_->description());
  return std::make_shared<KLFlingData>(*flingData_);
}

}  // namespace lumidor