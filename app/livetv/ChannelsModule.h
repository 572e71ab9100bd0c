#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "livetv/ChannelsData.h"
#include "pipeline/ChannelCategory.h"
#include "pipeline/ChannelsStore.h"
#include "pipeline/Result.h"
#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

namespace platform::foundation {
struct Notification;
}

namespace lumidor {

class ChannelsModuleDelegate;
class KLChannelProtocol;
class KLProgram;

// The presenter behind the channels screen: the leaf channel categories in
// display order, and per category index the rows (channel, programme on
// air, next programme), loaded one category at a time and kept for the
// module's life; rows whose programme has ended are refreshed in place.
//
// Main thread only: every completion of the services it asks arrives on the
// main queue and every completion it calls runs there. Event 1 (favourites
// refreshed) may be posted on any thread; its handling hops to the main
// queue, so the favourites flag and the categories are only touched there.
// Every load completes exactly once.
class ChannelsModule : public std::enable_shared_from_this<ChannelsModule> {
 public:
  using Any = platform::base::Any;
  using Date = platform::base::Date;
  using ErrorPtr = platform::base::ErrorPtr;
  using Channels = std::vector<std::shared_ptr<KLChannelProtocol>>;
  using Programs = std::vector<std::shared_ptr<KLProgram>>;
  using Rows = std::vector<ChannelsData>;
  using DataCache = std::map<long, Rows>;
  // (row, category index).
  using ChangedPairs = std::vector<std::pair<long, long>>;
  using CategoriesCompletion = std::function<void(std::optional<ChannelCategories>)>;
  using DataCompletion = std::function<void(bool success, std::optional<long> categoryIndex, ErrorPtr error)>;
  using UpdateCompletion = std::function<void(std::optional<ChangedPairs>)>;
  using ProgramsCompletion = std::function<void(std::optional<Programs>)>;

  // Where the module's data comes from; every completion on the main queue.
  // The default asks the SDK facades: the channels API of KolvaneSdk for
  // categories and channels, the programme service of KOLSdk for programmes.
  // `programsForChannels` answers at least the date's programmes of the
  // channels that the current and next ones are picked from.
  struct Sources {
    std::function<void(std::function<void(Result<ChannelCategories>)>)> categories;
    std::function<void(const ChannelCategories&, std::function<void(Result<Channels>)>)> channelsForCategories;
    std::function<void(const Channels&, Date, std::function<void(Programs, ErrorPtr)>)> programsForChannels;
    std::function<void(const std::vector<Any>&, std::function<void(Programs, ErrorPtr)>)> programsWithIds;
  };
  static Sources defaultSources();
  // Replaces the sources of modules made from now on (nothing: the default).
  static void setSources(std::optional<Sources> sources);

  // A new module, listening for event 1 and "kolSdkChannelsUpdated".
  static std::shared_ptr<ChannelsModule> make();
  ~ChannelsModule();
  ChannelsModule(const ChannelsModule&) = delete;
  ChannelsModule& operator=(const ChannelsModule&) = delete;

  const ChannelCategories& categories() const { return categories_; }
  const DataCache& channelsDataCache() const { return channelsDataCache_; }
  bool shouldReloadFavorites() const { return shouldReloadFavorites_; }
  std::shared_ptr<ChannelsModuleDelegate> delegate() const { return delegate_.lock(); }
  // Held weakly: the list that shows the rows owns the module.
  void setDelegate(const std::shared_ptr<ChannelsModuleDelegate>& delegate) { delegate_ = delegate; }

  // The leaf categories in display order, stored and handed on; nothing on
  // failure (the stored ones stay). The pending fetch keeps the module.
  void fetchCategories(CategoriesCompletion completion);
  // The rows stored under the index, or nothing. A FAVORITES category asked
  // with checkFavorites after a favourites change answers nothing once.
  std::optional<Rows> dataForCategory(long index, bool checkFavorites);
  // Loads the rows of the category at the index and stores them under its
  // index in `categories` at the end; completes exactly once.
  void fetchDataForCategory(long index, DataCompletion callback);
  // Refreshes the rows whose programme on air has ended, or that had none;
  // completes with the (row, category index) pairs that changed, or nothing.
  void updateEndedPrograms(UpdateCompletion callback);
  void onEventReceived(const platform::foundation::Notification& notification);

  // The channels of one category, ordered; failures printed.
  void fetchChannelsFor(const std::shared_ptr<ChannelCategory>& category,
                        std::function<void(std::optional<Channels>, ErrorPtr)> callback);
  // The programmes on air on the channels and their successors, completed
  // with details where the description is missing; nothing on failure.
  void fetchCurrentAndNextPrograms(const Channels& channels, ProgramsCompletion callback);

  // ---- Ordering and matching (ChannelsModule+Ordering.cpp) ----

  // ALL categories first, the others in server order.
  static ChannelCategories orderedCategories(const ChannelCategories& categories);
  // FAVORITES: by the position of the id in channelIds (in delivered order
  // without a list); others: by number (stable, channels without one last).
  static Channels orderedChannels(const ChannelCategory& category, const Channels& channels);
  // The programmes on air at `now`, then their successors (a programme
  // starting exactly at the end of one on air, same channel).
  static Programs currentAndNextPrograms(const Programs& programs, Date now);
  static Programs currentAndNextPrograms(const Programs& programs);
  // (channel, on air, next) from a list made by currentAndNextPrograms; no
  // successor leaves the next programme empty.
  static ChannelsData channelData(const std::shared_ptr<KLChannelProtocol>& channel, const Programs& programs);
  // The channels of the stored rows whose programme on air has ended by
  // `now`, or that have none (a programme may have begun since).
  static Channels channelsToRefresh(const DataCache& cache, Date now);
  // Puts refreshed rows in place of the stored rows of their channels.
  // A refreshed row that shows what the stored one shows changes nothing.
  static std::pair<DataCache, ChangedPairs> updateChannelsDataCache(const DataCache& cache, const Rows& refreshed);
  // Whether the description must be completed from the middleware.
  static bool needsDetails(const KLProgram& program);

 private:
  ChannelsModule();
  void registerForEvents();
  void p_fetchCategories(CategoriesCompletion completion);
  void p_storeRows(const std::shared_ptr<ChannelCategory>& category, Rows rows, DataCompletion callback);

  DataCache channelsDataCache_;
  ChannelCategories categories_;
  std::weak_ptr<ChannelsModuleDelegate> delegate_;
  bool shouldReloadFavorites_ = false;
  Sources sources_;
};

}  // namespace lumidor
