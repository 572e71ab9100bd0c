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

void KLLivePlayerViewController::showShareView(const View*) {
  KLBasePlayerViewController::showShareView(shareButton(), p_shareItemsForProgram());
}

std::vector<Any> KLLivePlayerViewController::p_shareItemsForProgram() {
  std::vector<Any> items;
  if (!currentProgram_) return items;
  // The programme as the guide has it now (it may have been refreshed).
  auto program = KLEpgManager::getProgramById(currentProgram_->id(), nullptr);
  if (!program) program = currentProgram_;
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
  if (!currentProgram_) {
    if (currentChannel_ && !currentChannel_->isParentalLocked() && currentChannel_->isAvailableForWatching()) {
      KLBasePlayerViewController::showFlingView();
    } else {
      refuse(false);
    }
    return;
  }
  Util::showLoaderBlocking(true, false);
  auto weak = std::weak_ptr<KLLivePlayerViewController>(selfAs<KLLivePlayerViewController>());
  p_enhancedProgramForProgram(currentProgram_, [weak, refuse](ProgramPtr program) {
    Util::hideLoader();
    auto s = weak.lock();
    if (!s || !program) return;
    bool refused = (s->currentProgram_ && s->currentProgram_->isParentalLocked()) || program->isParentalLocked() ||
                   !program->isAvailableForWatching() || !p_isProgramAvaialble(program);
    refused = refused || p_isUnpaidPayPerView(program);
    if (!refused) {
      s->KLBasePlayerViewController::showFlingView();
      return;
    }
    consolePrint("Could not show fling view. Content parentaly locked");
    refuse(true);
  });
}

std::shared_ptr<KLFlingData> KLLivePlayerViewController::getFlingData() {
  auto data = std::make_shared<KLFlingData>();
  std::shared_ptr<KLProgram> program;
  auto lookUp = [&] {
    if (!currentProgram_) return;
    platform::base::ErrorPtr error;
    program = KLEpgManager::getProgramById(currentProgram_->id(), &error);
    if (!program) KLLog(3, "Failed to get program by id. Error: %@", error ? error->localizedDescription() : std::string());
  };
  const std::int64_t seconds = static_cast<std::int64_t>(playingProgramProgress_);
  if (playerState_ == 1 && currentChannel_) {
    data->contentId = currentChannel_->id();
    data->contentType = 1;
    data->seekPosition = 0;
    program = KLEpgManager::getCurrentProgramForChannelId(currentChannel_->id());
  } else if ((playerState_ == 2 || playerState_ == 3) && currentChannel_) {
    data->contentId = currentChannel_->id();
    data->contentType = 1;
    data->seekPosition = seconds;
    lookUp();
  } else if ((playerState_ == 4 || playerState_ == 5) && currentProgram_) {
    data->contentId = currentProgram_->id();
    data->contentType = 4;
    data->seekPosition = seconds;
    lookUp();
  }
  // The address the player took for this content, signed as it plays (a
  // receiver plays only a signed address); else the content's first.
  // A recording's streams are those of the programme's time-shift
  // recording: the resource manager serves type 4 by uid only.
  const std::uint64_t resourceType = data->contentType == 4 ? 3 : data->contentType;
  if (mediaPlayerManager_ && mediaPlayerManager_->currentMediaResource() && data->contentType != 0) {
    data->contentSourceUrl = mediaPlayerManager_->currentMediaResource()->src();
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
  KLLog(1, "%@", data->description());
  return data;
}

}  // namespace lumidor