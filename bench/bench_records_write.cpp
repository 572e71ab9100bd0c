// The record store's two large writes, as a channel list refresh makes them
// on the app's own model (resources/PersistentStore.momd), in a file store:
// (1) saving 1,000 new channels, each with a stream and a picture-in-picture
//     stream (3,000 rows and 2,000 links) through a context (goal: 5 ms or
//     less);
// (2) deleting the same channels, their streams going with them by the
//     cascade, as the cached list is cleared: the objects marked deleted
//     and saved (goal: 5 ms or less for the save; the marking is shown).
// (3) the step a channel list refresh takes once its answers are in: 1,000
//     parsed channels with 2 streams each built into entities (the builder
//     of the channel data provider) and stored with their expiry, right
//     after the earlier list was deleted (goal: 8 ms or less for the two,
//     half a frame at 60 Hz: both run on the main queue, under the
//     context's lock, and must not cost the screen a frame; each is shown).
// Only the named step is timed; the objects are built, or saved, before it.
// A round is one save, and the figure is the median of many rounds: every
// few rounds a commit also copies the write-ahead log into the file (SQLite
// does once the log holds a thousand pages), which costs what the file
// system makes it cost, up to twice a save on this machine; the mean shows
// it.
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "RatioReporter.h"
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "middleware/rest/CachedDataStore.h"
#include "pipeline/ChannelsDataProvider.h"
#include "platform/base/LogOutput.h"
#include "platform/base/Paths.h"
#include "platform/records/ManagedObjectContext.h"
#include "platform/records/Model.h"
#include "platform/records/PersistentStoreCoordinator.h"

namespace {

using platform::base::Any;
using platform::records::ManagedObject;
using platform::records::ManagedObjectContext;
using platform::records::ManagedObjectModel;
using platform::records::PersistentStoreCoordinator;
using Objects = std::vector<std::shared_ptr<ManagedObject>>;
using Clock = std::chrono::steady_clock;

constexpr int kChannels = 1000;

std::shared_ptr<PersistentStoreCoordinator>& coordinator() {
  static auto* instance = new std::shared_ptr<PersistentStoreCoordinator>();
  return *instance;
}

std::shared_ptr<ManagedObject> resource(ManagedObjectContext& context, int c, bool pip) {
  auto r = context.insertNewObject("MediaResource");
  r->setValue(Any("http://127.0.0.1:8080/live/" + std::to_string(c) + (pip ? "/pip" : "") +
                  "/index.m3u8?token=0123456789abcdef0123456789abcdef"),
              "src");
  r->setValue(Any(1), "provider");
  r->setValue(Any(pip ? 2 : 3), "protocolStack");
  r->setValue(Any(3), "profiles");
  r->setValue(Any("timeshift,catchup"), "capabilities");
  r->setValue(Any(pip ? 0.0 : 3600.0), "duration");
  r->setValue(Any("hls"), "streamProtocol");
  r->setValue(Any(true), "signOAuth");
  return r;
}

// The channels, inserted and not saved, each with its two streams.
Objects insertChannels(ManagedObjectContext& context) {
  Objects channels;
  channels.reserve(kChannels);
  for (int c = 0; c < kChannels; ++c) {
    auto ch = context.insertNewObject("Channel");
    ch->setValue(Any(100000 + c), "id");
    ch->setValue(Any("uid-" + std::to_string(c)), "uid");
    ch->setValue(Any("Channel " + std::to_string(c)), "name");
    ch->setValue(Any(c + 1), "number");
    ch->setValue(Any(1), "type");
    ch->setValue(Any(c % 3 == 0), "isHd");
    ch->setValue(Any(true), "isBroadcasting");
    ch->setValue(Any(1577836800.0), "activated");
    ch->setValue(Any(c % 2 == 0), "isProgramRecordable");
    ch->setValue(Any(true), "hasTimeshift");
    ch->setValue(Any(false), "hasPauseAndResume");
    ch->setValue(Any(false), "isInstantRecordable");
    ch->setValue(Any(false), "hasVoidEpgPopup");
    ch->setValue(Any(c % 18), "ageRating");
    ch->setValue(Any("http://127.0.0.1:8080/images/channels/" + std::to_string(c) + ".png"), "icon");
    ch->setValue(Any(false), "isLocalRecordable");
    ch->setValue(Any(false), "isHidden");
    ch->setValue(Any(c), "idx");
    ch->addObject(resource(context, c, false), "mediaResources");
    ch->addObject(resource(context, c, true), "pipMediaResources");
    channels.push_back(std::move(ch));
  }
  return channels;
}

std::shared_ptr<ManagedObjectContext> newContext() {
  auto context = ManagedObjectContext::make();
  context->setPersistentStoreCoordinator(coordinator());
  return context;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each iteration saves a new list; the list is then deleted untimed, so the
// store holds the same rows before every iteration.
void BM_SaveNewChannels(benchmark::State& state) {
  for (auto _ : state) {
    auto context = newContext();
    auto channels = insertChannels(*context);
    const auto start = Clock::now();
    platform::base::ErrorPtr error;
    const bool saved = context->save(&error);
    state.SetIterationTime(msSince(start) / 1000.0);
    if (!saved) {
      state.SkipWithError(error ? error->localizedDescription().c_str() : "save failed");
      break;
    }
    context->deleteObjects(channels);
    context->save();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChannels * 3);
}
BENCHMARK(BM_SaveNewChannels)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(4 * lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Saved untimed, then the whole list marked deleted (timed apart) and the
// deletion saved.
void BM_SaveDeletedChannels(benchmark::State& state) {
  double marking = 0;
  for (auto _ : state) {
    auto context = newContext();
    auto channels = insertChannels(*context);
    if (!context->save()) {
      state.SkipWithError("save failed");
      break;
    }
    auto start = Clock::now();
    context->deleteObjects(channels);
    marking += msSince(start);
    start = Clock::now();
    platform::base::ErrorPtr error;
    const bool saved = context->save(&error);
    state.SetIterationTime(msSince(start) / 1000.0);
    if (!saved) {
      state.SkipWithError(error ? error->localizedDescription().c_str() : "save failed");
      break;
    }
  }
  state.counters["mark_ms"] = marking / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChannels * 3);
}
BENCHMARK(BM_SaveDeletedChannels)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(4 * lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The three lists as the collector hands them on: 1,000 channels shaped as
// the middleware sends them (every 10th with a change of the user's, as the
// first page of the user's changes names them), one product of a public
// subscription selling them all.
lumidor::ChannelBuildItems buildItems() {
  using namespace lumidor;
  std::string list, items;
  for (int c = 0; c < kChannels; ++c) {
    const std::string id = std::to_string(100000 + c);
    const std::string stream =
        R"({"src":"http://127.0.0.1:8080/streams/live/)" + id + R"(/index.m3u8","protocolStack":"hls",)" +
        R"("profiles":"mobile-device,tablet","capabilities":")" + (c % 3 ? "sd" : "hd") +
        R"(","offset":0,"signOauth":true})";
    const std::string dash = R"({"src":"http://127.0.0.1:8080/streams/live/)" + id +
                             R"(/manifest.mpd","protocolStack":"dash","profiles":"stb,smart-tv","capabilities":"sd",)" +
                             R"("offset":0,"signOauth":false})";
    list += (c ? "," : "") + std::string(R"({"id":)") + id + R"(,"uid":"lumidor-channel-)" + id +
            R"(","name":"Channel )" + id + R"(","number":)" + std::to_string(c + 1) +
            R"(,"activated":1483228800000,"deactivated":null,"broadcasting":true,"pauseAndResume":true,)" +
            R"("voidEpgPopup":false,"localRecordable":false,"previewDuration":0,"type":"video","hd":)" +
            (c % 3 ? "false" : "true") + R"(,"timeshift":true,"instantRecordable":false,"programRecordable":true,)" +
            R"("ageRating":)" + std::to_string(c % 18) + R"(,"poster":"http://127.0.0.1:8080/images/channels/)" + id +
            R"(-poster.jpg","icon":"http://127.0.0.1:8080/images/channels/)" + id + R"(.png","streams":[)" + stream +
            "," + dash + "]}";
    items += (c ? "," : "") + std::string(R"({"id":")") + id + "\"}";
  }
  const std::string body = "[" + list + "]";
  ChannelBuildItems out;
  out.channels = *ChannelResponseData::mapResponse(platform::net::Data(body.begin(), body.end()));
  for (std::size_t c = 0; c < out.channels.size(); c += 10) {
    auto change = std::make_shared<ChannelChange>();
    change->parse(*JSON::parse(R"({"id":)" + std::to_string(out.channels[c]->id) + R"(,"name":"Channel )" +
                               std::to_string(c) + R"(","number":)" + std::to_string(c + 1) +
                               R"(,"parentalHidden":false,"audioLanguage":"slv","subtitleLanguage":""})"));
    out.channels[c]->userChanges = change;
  }
  auto product = std::make_shared<Product>();
  product->parse(*JSON::parse(R"({"id":"live","type":"live","items":[)" + items +
                              R"(],"purchaseInfo":[{"subscriptionId":"1"}]})"));
  auto subscription = std::make_shared<Subscription>();
  subscription->parse(*JSON::parse(R"({"id":"1","isActive":true})"));
  out.products = {product};
  out.subscriptions = {subscription};
  return out;
}

double buildMs = 0, storeMs = 0;

// This thread's processor time: on a busy machine it says what the step
// itself cost where the clock on the wall says little.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// As the data provider does it under the context's lock: the list built,
// then stored with its expiry and kept. Before each round the list of the
// round before is deleted and saved, untimed, as the provider's load does
// while the answers are on their way.
void BM_BuildAndStoreChannelList(benchmark::State& state) {
  using namespace lumidor;
  const auto items = buildItems();
  auto context = newContext();
  auto store = std::make_shared<CachedDataStore<Channel>>(context);
  std::vector<double> builds, stores, buildsCpu, storesCpu;
  for (auto _ : state) {
    store->clear();
    std::vector<ChannelPtr> channels;
    double built = 0, stored = 0;
    context->performBlockAndWait([&] {
      const auto start = Clock::now();
      const double startCpu = threadCpuMs();
      channels = ChannelsBuilder(items, context).managedObjects();
      built = msSince(start);
      const double builtCpu = threadCpuMs();
      buildsCpu.push_back(builtCpu - startCpu);
      const auto storing = Clock::now();
      store->setExpiration(4e9);
      store->keep(channels, 4e9);
      stored = msSince(storing);
      storesCpu.push_back(threadCpuMs() - builtCpu);
    });
    if (channels.size() != static_cast<std::size_t>(kChannels) || context->hasChanges()) {
      state.SkipWithError("the list was not built or not stored");
      break;
    }
    builds.push_back(built);
    stores.push_back(stored);
    state.SetIterationTime((built + stored) / 1000.0);
  }
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  buildMs = median(builds);
  storeMs = median(stores);
  state.counters["build_ms"] = buildMs;
  state.counters["store_ms"] = storeMs;
  state.counters["build_cpu_ms"] = median(buildsCpu);
  state.counters["store_cpu_ms"] = median(storesCpu);
  store->clear();
}
BENCHMARK(BM_BuildAndStoreChannelList)
    ->UseManualTime()
    ->Iterations(4 * lumidor::bench::kGoalRepetitions)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::string home = (std::filesystem::temp_directory_path() / "lumidor-bench-XXXXXX").string();
  if (!mkdtemp(home.data())) return 1;
  setenv("LUMIDOR_HOME", home.c_str(), 1);
  platform::base::LogOutput::discard();
  platform::base::ErrorPtr error;
  auto model = ManagedObjectModel::modelWithContentsOfFile(
      platform::base::Paths::join(platform::base::Paths::resourcesDir(), "PersistentStore.momd"), &error);
  if (!model) {
    std::fprintf(stderr, "no model: %s\n", error ? error->localizedDescription().c_str() : "");
    return 1;
  }
  coordinator() = std::make_shared<PersistentStoreCoordinator>(model);
  const std::string path = platform::base::Paths::join(platform::base::Paths::documents(), "records.sqlite");
  if (!coordinator()->addPersistentStore(platform::records::kSQLiteStoreType, std::nullopt, path, {}, &error)) {
    std::fprintf(stderr, "no store: %s\n", error ? error->localizedDescription().c_str() : "");
    return 1;
  }

  lumidor::bench::RatioReporter reporter(lumidor::bench::RatioReporter::Clock::Real);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A round's median is kept as "<name>/iterations:1/manual_time_median".
  auto timeOf = [&reporter](const std::string& name) {
    if (auto it = reporter.times.find(name + "/iterations:1/manual_time_median"); it != reporter.times.end())
      return it->second;
    return 0.0;
  };
  const double save = timeOf("BM_SaveNewChannels"), remove = timeOf("BM_SaveDeletedChannels");
  std::printf("%d channels with 2 streams each: save new %.2f ms, save deleted %.2f ms\n", kChannels, save, remove);
  using lumidor::bench::reportGoal;
  using lumidor::bench::Want;
  reportGoal("save 1,000 new channels with 2 streams each", save, Want::AtMost, 5, " ms");
  reportGoal("save the deletion of 1,000 channels with their streams", remove, Want::AtMost, 5, " ms");
  std::printf("1,000 parsed channels with 2 streams each: built into entities %.2f ms, stored %.2f ms\n", buildMs,
              storeMs);
  reportGoal("build and store a list of 1,000 channels with 2 streams each", buildMs + storeMs, Want::AtMost, 8,
             " ms");
  coordinator().reset();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  benchmark::Shutdown();
  return 0;
}
