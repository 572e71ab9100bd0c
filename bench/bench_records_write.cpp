// The record store's two large writes, as a channel list refresh makes them
// on the app's own model (resources/PersistentStore.momd), in a file store:
// (1) saving 1,000 new channels, each with a stream and a picture-in-picture
//     stream (3,000 rows and 2,000 links) through a context (goal: 5 ms or
//     less);
// (2) deleting the same channels, their streams going with them by the
//     cascade, as the cached list is cleared: the objects marked deleted
//     and saved (goal: 5 ms or less for the save; the marking is shown).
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

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
  coordinator().reset();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  benchmark::Shutdown();
  return 0;
}
