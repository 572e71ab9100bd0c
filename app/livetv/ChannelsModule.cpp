/*
 * Fetches the categories, channels and programmes of the channels screen and keeps them as rows
 * per category index. A load starts from a stored category, asks for its channels, then for their
 * programmes, then for missing details, and ends by storing the rows and calling back. Categories
 * must therefore be fetched before rows can be loaded. A later refresh replaces rows whose
 * programme has ended, and a favourites event fetches the categories again and tells the delegate
 * to reload. Requests go through a set of replaceable source functions that each module copies
 * when it is made.
 */
#include "livetv/ChannelsModule.h"

#include <algorithm>
#include <mutex>

#include "model/KLChannelProtocol.h"
#include "channeldata/KLProgramService.h"
#include "store/KOLSdk.h"
#include "core/KLEventManager.h"
#include "livetv/ChannelsModuleDelegate.h"
#include "middleware/records/KLProgram.h"
#include "pipeline/ChannelsApi.h"
#include "core/Console.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

namespace lumidor {

namespace dispatch = platform::dispatch;
using platform::base::Error;
using platform::foundation::NotificationCenter;

namespace {

// Allocated once and never deleted, so it can still be locked while other statics are being
// destroyed at exit.
std::mutex& channelsModuleSourcesMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
// The replacement shared by modules made later. It is handed out by reference, so the caller must
// hold the mutex above for as long as it uses it.
std::optional<ChannelsModule::Sources>& channelsModuleReplacedSources() {
  static auto* sources = new std::optional<ChannelsModule::Sources>;
  return *sources;
}

// How long after it was asked an answer's current and next programmes can
// still be picked from it.
constexpr double kProgramsPickedWithin = 3600;

std::string channelsCategoryNameOf(const ChannelCategory& category) { return category.name.value_or(""); }

std::string channelsErrorText(const platform::base::ErrorPtr& error) {
  return error ? error->localizedDescription() : std::string("Unknown");
}

}  // namespace

ChannelsModule::Sources ChannelsModule::defaultSources() {
  Sources sources;
  sources.categories = [](std::function<void(Result<ChannelCategories>)> completion) {
    auto api = KolvaneSdk::sharedInstance().channelsApi();
    api->categories([api, completion = std::move(completion)](Result<ChannelCategories> result) {
      completion(std::move(result));
    });
  };
  sources.channelsForCategories = [](const ChannelCategories& categories,
                                     std::function<void(Result<Channels>)> completion) {
    auto api = KolvaneSdk::sharedInstance().channelsApi();
    api->channelsForCategories(categories, [api, completion = std::move(completion)](ChannelsApi::ChannelsResult result) {
      if (result.isFailure()) {
        completion(Result<Channels>::failure(result.error()));
        return;
      }
      // The API answers with its own result type, so the channels are copied into a list of
      // protocol pointers.
      Channels channels(result.value().begin(), result.value().end());
      completion(Result<Channels>::success(std::move(channels)));
    });
  };
  sources.programsForChannels = [](const Channels& channels, Date date, std::function<void(Programs, ErrorPtr)> completion) {
    // Only the current and next programmes are picked from the answer, at
    // its arrival: the day's programmes that can be on air within the hour
    // and those after them are all it needs (the rest of a 1,000-channel
    // day was most of the screen's first picture).
    KOLSdk::sharedInstance().programs()->programsOnAirAndNextForChannelList(channels, date, kProgramsPickedWithin,
                                                                            std::move(completion));
  };
  sources.programsWithIds = [](const std::vector<Any>& ids, std::function<void(Programs, ErrorPtr)> completion) {
    KOLSdk::sharedInstance().programs()->programs(ids, std::move(completion));
  };
  return sources;
}

void ChannelsModule::setSources(std::optional<Sources> sources) {
  std::lock_guard lock(channelsModuleSourcesMutex());
  channelsModuleReplacedSources() = std::move(sources);
}

ChannelsModule::ChannelsModule() {
  std::lock_guard lock(channelsModuleSourcesMutex());
  // The sources are copied, so a later setSources leaves this module with the ones it started
  // with.
  sources_ = channelsModuleReplacedSources() ? *channelsModuleReplacedSources() : defaultSources();
}

// Registration needs shared_from_this, which works only once a shared_ptr owns the object. It
// therefore cannot happen in the constructor and follows here as a second step.
std::shared_ptr<ChannelsModule> ChannelsModule::make() {
  auto module = std::shared_ptr<ChannelsModule>(new ChannelsModule());
  module->registerForEvents();
  return module;
}

ChannelsModule::~ChannelsModule() {
  KLEventManager::removeListener(this);
  NotificationCenter::defaultCenter().removeObserver(this);
}

// The handlers hold the module weakly. A strong reference would let the registrations keep it
// alive, and the destructor that removes them would never run.
void ChannelsModule::registerForEvents() {
  std::weak_ptr<ChannelsModule> weak = shared_from_this();
  auto handler = [weak](const platform::foundation::Notification& notification) {
    if (auto self = weak.lock()) self->onEventReceived(notification);
  };
  KLEventManager::listenForEvent(KLEventFavouritesRefreshed, this, handler);
  NotificationCenter::defaultCenter().addObserver(this, KolvaneSdk::kChannelsUpdatedNotification, nullptr, handler);
}

void ChannelsModule::fetchCategories(CategoriesCompletion completion) { p_fetchCategories(std::move(completion)); }

// A failed fetch returns before categories_ is touched and hands on nothing, which differs from an
// empty list of categories.
void ChannelsModule::p_fetchCategories(CategoriesCompletion completion) {
  auto self = shared_from_this();
  sources_.categories([self, completion = std::move(completion)](Result<ChannelCategories> result) {
    if (result.isFailure()) {
      consolePrint("Failed to get channel categories. Error:" + channelsErrorText(result.error()));
      if (completion) completion(std::nullopt);
      return;
    }
    ChannelCategories leaves;
    for (const auto& category : result.value()) {
      // A category that does not say whether it is a leaf is treated as not being one and gets no
      // page.
      if (category && category->leaf.value_or(false)) leaves.push_back(category);
    }
    self->categories_ = orderedCategories(leaves);
    if (completion) completion(self->categories_);
  });
}

std::optional<ChannelsModule::Rows> ChannelsModule::dataForCategory(long index, bool checkFavorites) {
  auto stored = channelsDataCache_.find(index);
  if (stored == channelsDataCache_.end()) {
    consolePrint("No data found for category at index " + std::to_string(index));
    return std::nullopt;
  }
  // Rows kept under an index the categories no longer reach are still
  // answered: there is no category left to check.
  const bool inCategories = index >= 0 && index < static_cast<long>(categories_.size());
  if (inCategories && categories_[static_cast<std::size_t>(index)] &&
      categories_[static_cast<std::size_t>(index)]->type == CategoryType::favorites && checkFavorites &&
      shouldReloadFavorites_) {
    // Clearing the flag makes the refusal happen once: the first call after a favourites change
    // answers nothing, so the caller loads again, and the next call gets the stored rows. The flag
    // stays set while no rows are stored or checkFavorites is false.
    shouldReloadFavorites_ = false;
    return std::nullopt;
  }
  return stored->second;
}

// The two requests run one after the other, and a failure of either ends the load with an error
// and stores nothing. An index out of range is reported before this method returns, without any
// request.
void ChannelsModule::fetchDataForCategory(long index, DataCompletion callback) {
  if (index < 0 || index >= static_cast<long>(categories_.size())) {
    auto error = Error::make("kol", 1, "No category at given index (" + std::to_string(index) + ")");
    if (callback) callback(false, std::nullopt, error);
    return;
  }
  // The category itself is carried through the requests, not its index, because the list may be
  // replaced or reordered before the answers arrive. p_storeRows works out the index at the end.
  auto category = categories_[static_cast<std::size_t>(index)];
  auto self = shared_from_this();
  fetchChannelsFor(category, [self, category, callback](std::optional<Channels> channels, ErrorPtr) {
    if (!channels) {
      consolePrint("No categoryChannels found!");
      if (callback) callback(false, std::nullopt, Error::make("Kol", 0, "No categoryChannels found!"));
      return;
    }
    self->fetchCurrentAndNextPrograms(*channels, [self, category, channels, callback](std::optional<Programs> programs) {
      if (!programs) {
        consolePrint("Programs for Channels not found");
        if (callback) callback(false, std::nullopt, Error::make("Kol", 0, "Programs for Channels not found"));
        return;
      }
      Rows rows;
      rows.reserve(channels->size());
      // One row per channel in the channels' order, so a channel without programmes still has its
      // row.
      for (const auto& channel : *channels) rows.push_back(channelData(channel, *programs));
      self->p_storeRows(category, std::move(rows), callback);
    });
  });
}

void ChannelsModule::p_storeRows(const std::shared_ptr<ChannelCategory>& category, Rows rows, DataCompletion callback) {
  // Compares the shared pointers, not names or ids. A category that moved from index 2 to 4 during
  // the load is found at 4, and its rows are stored and reported under 4.
  auto found = std::find(categories_.begin(), categories_.end(), category);
  if (found == categories_.end()) {
    // The categories were fetched again meanwhile: these rows belong to a
    // list that is gone. Nothing is stored; the caller is told, so nothing
    // waits for it, and asks again for the page it shows.
    consolePrint("fetchDataForCategory(atIndex:callback:) Category " + channelsCategoryNameOf(*category) + " is no longer listed");
    if (callback) callback(true, std::nullopt, nullptr);
    return;
  }
  const long position = static_cast<long>(found - categories_.begin());
  consolePrint("fetchDataForCategory(atIndex:callback:) Caching data for category: " + channelsCategoryNameOf(*category));
  channelsDataCache_[position] = std::move(rows);
  if (callback) callback(true, position, nullptr);
}

// Both the category and the callback are used without a check, so neither may be empty, unlike the
// optional callbacks of the loading methods.
void ChannelsModule::fetchChannelsFor(const std::shared_ptr<ChannelCategory>& category,
                                      std::function<void(std::optional<Channels>, ErrorPtr)> callback) {
  consolePrint("fetchChannelsFor(category:callback:) Fetching channels for category: " + channelsCategoryNameOf(*category));
  sources_.channelsForCategories({category}, [category, callback = std::move(callback)](Result<Channels> result) {
    if (result.isFailure()) {
      consolePrint("Failed to get channels for category: " + channelsCategoryNameOf(*category) + ". Error: " + channelsErrorText(result.error()));
      callback(std::nullopt, result.error());
      return;
    }
    callback(orderedChannels(*category, result.value()), nullptr);
  });
}

// Up to two requests: the programmes, then the full records of those lacking a description. The
// closures hold a copy of the sources and not the module, so the second request does not depend on
// the module still existing. The callback must not be empty.
void ChannelsModule::fetchCurrentAndNextPrograms(const Channels& channels, ProgramsCompletion callback) {
  consolePrint("[DEBUG] Fetching current and next programs");
  auto sources = sources_;
  sources.programsForChannels(
      channels, platform::base::Clock::currentDate(),
      [sources, callback = std::move(callback)](Programs programs, ErrorPtr error) {
        if (error) {
          consolePrint("[DEBUG] Got Error: " + error->localizedDescription());
          callback(std::nullopt);
          return;
        }
        consolePrint("[DEBUG] Got Programs count: " + std::to_string(programs.size()));
        // The clock is read again here, when the answer arrives. A programme that began while the
        // request was under way is thus picked as the current one.
        Programs reduced = currentAndNextPrograms(programs);
        consolePrint("[DEBUG] Current and next programs count: " + std::to_string(reduced.size()));
        std::vector<Any> ids;
        for (const auto& program : reduced) {
          if (needsDetails(*program)) ids.push_back(program->id());
        }
        // Nothing lacks a description, so the second request is skipped.
        if (ids.empty()) {
          callback(std::move(reduced));
          return;
        }
        // The error is ignored on purpose of the result: programmes without details are still
        // usable, so a failed or partial answer keeps the records already picked.
        sources.programsWithIds(ids, [reduced, callback](Programs detailed, ErrorPtr) mutable {
          for (auto& program : reduced) {
            const std::int64_t id = program->id().intValue();
            auto found = std::find_if(detailed.begin(), detailed.end(),
                                      [id](const auto& d) { return d && d->id().intValue() == id; });
            // The whole record is replaced in place, matched by id, so the list keeps its length
            // and order.
            if (found != detailed.end()) program = *found;
          }
          callback(std::move(reduced));
        });
      });
}

// Completes with nothing both when no row is due and when the request failed. An empty list means
// that the refresh worked but no row changed.
void ChannelsModule::updateEndedPrograms(UpdateCompletion callback) {
  Channels channels = channelsToRefresh(channelsDataCache_, platform::base::Clock::currentDate());
  if (channels.empty()) {
    if (callback) callback(std::nullopt);
    return;
  }
  auto self = shared_from_this();
  fetchCurrentAndNextPrograms(channels, [self, channels, callback](std::optional<Programs> programs) {
    if (!programs) {
      consolePrint("Programs for Channels not found");
      if (callback) callback(std::nullopt);
      return;
    }
    Rows refreshed;
    refreshed.reserve(channels.size());
    // A channel with nothing on air now gets a row with empty programmes. That differs from the
    // stored row with the ended programme, so the ended one is cleared and the row reported as
    // changed.
    for (const auto& channel : channels) refreshed.push_back(channelData(channel, *programs));
    // The cache is read when the answer arrives, not when the request was made, so rows stored in
    // between are kept.
    auto [cache, pairs] = updateChannelsDataCache(self->channelsDataCache_, refreshed);
    self->channelsDataCache_ = std::move(cache);
    if (callback) callback(std::move(pairs));
  });
}

void ChannelsModule::onEventReceived(const platform::foundation::Notification& notification) {
  if (KLEventManager::getTypeForEvent(notification) != KLEventFavouritesRefreshed) return;
  // Posted on any thread: the flag and the categories belong to the main queue.
  std::weak_ptr<ChannelsModule> weak = shared_from_this();
  dispatch::main()->async([weak] {
    auto self = weak.lock();
    if (!self) return;
    // Set before the fetch, so that it is already in place when the delegate reloads and asks for
    // the favourites rows.
    self->shouldReloadFavorites_ = true;
    self->p_fetchCategories([weak](std::optional<ChannelCategories>) {
      auto self = weak.lock();
      if (!self) return;
      // Runs after a failed fetch too, since the result is not looked at: the favourites rows need
      // reloading even if the categories stayed the same.
      if (auto delegate = self->delegate()) delegate->reloadCollectionView();
    });
  });
}

}  // namespace lumidor
