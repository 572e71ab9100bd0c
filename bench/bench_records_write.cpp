// The record store's two large writes, as a channel list refresh makes them
// on the app's own model (resources/PersistentStore.momd), in a file store,
// each against its floor: the same rows written by bare prepared
// statements on a connection of its own to a file of the same tables
// (inserted as the store inserts them, rows in groups of 16 a statement and
// links in groups, and deleted one row a statement by its key):
// (1) saving 1,000 new channels, each with a stream and a picture-in-picture
//     stream (3,000 rows and 2,000 links) through a context, against the bare
//     insert of those rows and links (goal: 1.5 times or less);
// (2) deleting the same channels, their streams going with them by the
//     cascade, as the cached list is cleared: the objects marked deleted
//     and saved, against the bare delete of the rows and links by key (goal:
//     1.75 times or less for the save: its cascade looks the streams and
//     their links up, where the bare side knows their keys; the marking is
//     shown);
// (3) the step a channel list refresh takes once its answers are in: 1,000
//     parsed channels with 2 streams each built into entities (the builder
//     of the channel data provider) and stored with their expiry, right
//     after the earlier list was deleted, against the bare insert of (1)
//     (goal: 1.5 times or less: the store is about the bare insert, so the
//     build must stay within half of it; each of the two is shown, and their
//     sum in milliseconds: both run on the main queue, under the context's
//     lock).
// Only the named step is timed; the objects are built, or saved, before it.
// The two sides of a goal are timed in turn, round after round: one after
// the other they met different shares of a busy machine, and a save on this
// machine took 5 ms when it was quiet and 8 to 16 ms beside other builds.
// Every few rounds a commit also copies the write-ahead log into the file
// (SQLite does once the log holds a thousand pages), on both sides.
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "InTurn.h"
#include <sqlite3.h>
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
constexpr int kRounds = 80;
constexpr double kSaveGoal = 1.5, kDeleteGoal = 1.75, kBuildGoal = 1.5;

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

// The app's side of (1): a new list saved; the list is then deleted
// untimed, so the store holds the same rows before every round.
double saveNewChannels() {
  auto context = newContext();
  auto channels = insertChannels(*context);
  const auto start = Clock::now();
  const bool saved = context->save();
  const double took = lumidor::bench::microsecondsSince(start);
  context->deleteObjects(channels);
  return saved && context->save() ? took : -1;
}

// The app's side of (2): saved untimed, then the whole list marked deleted
// (timed apart, into `marking`) and the deletion saved.
double saveDeletedChannels(std::vector<double>& marking) {
  auto context = newContext();
  auto channels = insertChannels(*context);
  if (!context->save()) return -1;
  auto start = Clock::now();
  context->deleteObjects(channels);
  marking.push_back(lumidor::bench::microsecondsSince(start));
  start = Clock::now();
  const bool saved = context->save();
  return saved ? lumidor::bench::microsecondsSince(start) : -1;
}

// The floor: the same rows as plain values in each table's column order,
// written and deleted through statements prepared once, on a connection
// kept open to a file whose tables the same model made, in write-ahead
// logging with the store's synchronous setting.
class BareRows {
 public:
  static constexpr std::size_t kRowsPerInsert = 16;
  static constexpr std::size_t kLinksPerInsert = 125;

  bool open(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    const auto model = coordinator()->managedObjectModel();
    for (const std::size_t n : {std::size_t{1}, kRowsPerInsert}) {
      channelInsert_[n > 1] = prepare(insertText(*model->entityNamed("Channel"), n));
      resourceInsert_[n > 1] = prepare(insertText(*model->entityNamed("MediaResource"), n));
    }
    for (int pip = 0; pip < 2; ++pip) {
      const std::string links = quoted(std::string("Z_Channel.") + (pip ? "pipMediaResources" : "mediaResources"));
      std::string pairs = "(?, ?)";
      for (std::size_t i = 1; i < kLinksPerInsert; ++i) pairs += ", (?, ?)";
      linkInsert_[pip] = prepare("INSERT INTO " + links + " (\"Z_OWNER\", \"Z_MEMBER\") VALUES " + pairs);
      linkDelete_[pip] = prepare("DELETE FROM " + links + " WHERE \"Z_OWNER\" = ?");
    }
    channelDelete_ = prepare("DELETE FROM \"Channel\" WHERE \"Z_PK\" = ?");
    resourceDelete_ = prepare("DELETE FROM \"MediaResource\" WHERE \"Z_PK\" = ?");
    // The values, read once from objects made as the app's side makes them.
    auto scratch = ManagedObjectContext::make();
    scratch->setPersistentStoreCoordinator(coordinator());
    for (const auto& channel : insertChannels(*scratch)) {
      Row row{valuesOf(*channel), {}};
      for (int pip = 0; pip < 2; ++pip) {
        row.resources[pip] = valuesOf(*channel->objectsForKey(pip ? "pipMediaResources" : "mediaResources").front());
      }
      rows_.push_back(std::move(row));
    }
    for (auto* statement : statements_) {
      if (!statement) return false;
    }
    return rows_.size() % kLinksPerInsert == 0;  // links go in whole groups only
  }

  // Every channel, then every stream, then their links, in one transaction,
  // as the store writes them: rows in groups of kRowsPerInsert a statement
  // (the rest one by one), whose keys follow one another; links in groups
  // of kLinksPerInsert.
  bool insert() {
    keys_.assign(rows_.size(), Keys{});
    bool ok = exec("BEGIN IMMEDIATE");
    ok = ok && insertRows(channelInsert_, [&](std::size_t i) -> const std::vector<Any>& { return rows_[i].channel; },
                          [&](std::size_t i, std::int64_t key) { keys_[i].channel = key; });
    for (int pip = 0; pip < 2; ++pip) {
      ok = ok && insertRows(
                     resourceInsert_, [&](std::size_t i) -> const std::vector<Any>& { return rows_[i].resources[pip]; },
                     [&](std::size_t i, std::int64_t key) { keys_[i].resources[pip] = key; });
    }
    for (int pip = 0; pip < 2 && ok; ++pip) {
      for (std::size_t at = 0; at < keys_.size() && ok; at += kLinksPerInsert) {
        for (std::size_t i = 0; i < kLinksPerInsert; ++i) {
          sqlite3_bind_int64(linkInsert_[pip], static_cast<int>(2 * i + 1), keys_[at + i].channel);
          sqlite3_bind_int64(linkInsert_[pip], static_cast<int>(2 * i + 2), keys_[at + i].resources[pip]);
        }
        ok = done(linkInsert_[pip]);
      }
    }
    return commit(ok);
  }

  // The rows and links inserted last, by key, in one transaction.
  bool remove() {
    bool ok = exec("BEGIN IMMEDIATE");
    for (const auto& keys : keys_) {
      for (int pip = 0; pip < 2 && ok; ++pip) {
        sqlite3_bind_int64(linkDelete_[pip], 1, keys.channel);
        sqlite3_bind_int64(resourceDelete_, 1, keys.resources[pip]);
        ok = done(linkDelete_[pip]) && done(resourceDelete_);
      }
      sqlite3_bind_int64(channelDelete_, 1, keys.channel);
      ok = ok && done(channelDelete_);
    }
    keys_.clear();
    return commit(ok);
  }

 private:
  struct Row {
    std::vector<Any> channel;
    std::vector<Any> resources[2];
  };
  struct Keys {
    std::int64_t channel;
    std::int64_t resources[2];
  };

  static std::string quoted(const std::string& name) { return "\"" + name + "\""; }
  static std::string insertText(const platform::records::EntityDescription& entity, std::size_t rows) {
    std::string columns, marks;
    for (const auto& attribute : entity.attributes()) {
      columns += (columns.empty() ? "" : ", ") + quoted(attribute.name);
      marks += marks.empty() ? "?" : ", ?";
    }
    std::string values = "(" + marks + ")";
    for (std::size_t i = 1; i < rows; ++i) values += ", (" + marks + ")";
    return "INSERT INTO " + quoted(entity.name()) + " (" + columns + ") VALUES " + values;
  }
  // The rows `valuesAt` gives, each one's key handed to `keyed`.
  template <class Values, class Keyed>
  bool insertRows(sqlite3_stmt* const (&statements)[2], Values&& valuesAt, Keyed&& keyed) {
    const std::size_t count = rows_.size();
    for (std::size_t at = 0; at < count;) {
      const std::size_t n = count - at >= kRowsPerInsert ? kRowsPerInsert : 1;
      sqlite3_stmt* statement = statements[n > 1];
      int index = 1;
      for (std::size_t i = at; i < at + n; ++i) index = bind(statement, index, valuesAt(i));
      if (!done(statement)) return false;
      const std::int64_t last = sqlite3_last_insert_rowid(db_);
      for (std::size_t i = 0; i < n; ++i) keyed(at + i, last - static_cast<std::int64_t>(n - 1 - i));
      at += n;
    }
    return true;
  }
  static std::vector<Any> valuesOf(const ManagedObject& object) {
    std::vector<Any> values;
    for (const auto& attribute : object.entity().attributes()) values.push_back(object.valueForKey(attribute.name));
    return values;
  }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
    statements_.push_back(statement);
    return statement;
  }
  bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  static bool done(sqlite3_stmt* statement) {
    const bool ok = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    return ok;
  }
  // Binds `values` from `index` on; answers the index after them.
  static int bind(sqlite3_stmt* statement, int index, const std::vector<Any>& values) {
    for (const Any& v : values) {
      const int at = index++;
      if (const bool* b = v.getBool()) {
        sqlite3_bind_int64(statement, at, *b ? 1 : 0);
      } else if (const std::int64_t* n = v.getInt()) {
        sqlite3_bind_int64(statement, at, *n);
      } else if (const double* d = v.getDouble()) {
        sqlite3_bind_double(statement, at, *d);
      } else if (const std::string* t = v.getString()) {
        sqlite3_bind_text(statement, at, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
      } else {
        sqlite3_bind_null(statement, at);
      }
    }
    return index;
  }
  bool commit(bool ok) {
    if (ok && exec("COMMIT")) return true;
    exec("ROLLBACK");
    return false;
  }

  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
  sqlite3_stmt* channelInsert_[2] = {};   // one row, kRowsPerInsert rows
  sqlite3_stmt* resourceInsert_[2] = {};
  sqlite3_stmt* linkInsert_[2] = {};
  sqlite3_stmt* linkDelete_[2] = {};
  sqlite3_stmt* channelDelete_ = nullptr;
  sqlite3_stmt* resourceDelete_ = nullptr;
  std::vector<Row> rows_;
  std::vector<Keys> keys_;
};

// The floor's two steps, each timed alone: the other is done untimed, so
// the file holds the same rows before every round.
double bareInsert(BareRows& bare) {
  const auto start = Clock::now();
  const bool ok = bare.insert();
  const double took = lumidor::bench::microsecondsSince(start);
  return ok && bare.remove() ? took : -1;
}

double bareDelete(BareRows& bare) {
  if (!bare.insert()) return -1;
  const auto start = Clock::now();
  return bare.remove() ? lumidor::bench::microsecondsSince(start) : -1;
}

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

// This thread's processor time: on a busy machine it says what the step
// itself cost where the clock on the wall says little.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The app's side of (3), as the data provider does it under the context's
// lock: the list built, then stored with its expiry and kept. Before each
// round the list of the round before is deleted and saved, untimed, as the
// provider's load does while the answers are on their way. Each part's
// time on the wall and on the processor is kept, to be shown.
struct BuildAndStore {
  lumidor::ChannelBuildItems items = buildItems();
  std::shared_ptr<ManagedObjectContext> context = newContext();
  std::shared_ptr<lumidor::CachedDataStore<lumidor::Channel>> store =
      std::make_shared<lumidor::CachedDataStore<lumidor::Channel>>(context);
  std::vector<double> builds, stores, buildsCpu, storesCpu;

  double operator()() {
    using namespace lumidor;
    store->clear();
    std::vector<ChannelPtr> channels;
    double built = 0, stored = 0;
    context->performBlockAndWait([&] {
      const auto start = Clock::now();
      const double startCpu = threadCpuMs();
      channels = ChannelsBuilder(items, context).managedObjects();
      built = lumidor::bench::microsecondsSince(start);
      const double builtCpu = threadCpuMs();
      buildsCpu.push_back(builtCpu - startCpu);
      const auto storing = Clock::now();
      store->setExpiration(4e9);
      store->keep(channels, 4e9);
      stored = lumidor::bench::microsecondsSince(storing);
      storesCpu.push_back(threadCpuMs() - builtCpu);
    });
    if (channels.size() != static_cast<std::size_t>(kChannels) || context->hasChanges()) return -1;
    builds.push_back(built);
    stores.push_back(stored);
    return built + stored;
  }
};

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

  // The floor's file: the same tables, made by the same model.
  const std::string barePath = platform::base::Paths::join(platform::base::Paths::documents(), "bare.sqlite");
  {
    auto made = std::make_shared<PersistentStoreCoordinator>(model);
    if (!made->addPersistentStore(platform::records::kSQLiteStoreType, std::nullopt, barePath, {}, &error)) {
      std::fprintf(stderr, "no bare store: %s\n", error ? error->localizedDescription().c_str() : "");
      return 1;
    }
  }
  BareRows bare;
  if (!bare.open(barePath)) {
    std::fprintf(stderr, "no bare statements\n");
    return 1;
  }

  using lumidor::bench::reportGoal;
  using lumidor::bench::timeStepsInTurn;
  using lumidor::bench::Want;
  const auto save = timeStepsInTurn(saveNewChannels, [&] { return bareInsert(bare); }, kRounds);
  std::printf("%d channels with 2 streams each: save new %.2f ms, bare insert %.2f ms (medians of %d rounds in turn)\n",
              kChannels, save.first / 1000, save.second / 1000, save.rounds);
  reportGoal("save 1,000 new channels with 2 streams each / bare insert", save.ratio(), Want::AtMost, kSaveGoal);

  std::vector<double> marking;
  const auto remove =
      timeStepsInTurn([&] { return saveDeletedChannels(marking); }, [&] { return bareDelete(bare); }, kRounds);
  std::printf("the same deleted: marked %.2f ms, saved %.2f ms, bare delete %.2f ms\n",
              lumidor::bench::median(marking) / 1000, remove.first / 1000, remove.second / 1000);
  reportGoal("save the deletion of 1,000 channels with their streams / bare delete", remove.ratio(), Want::AtMost,
             kDeleteGoal);

  BuildAndStore buildAndStore;
  const auto built = timeStepsInTurn(std::ref(buildAndStore), [&] { return bareInsert(bare); }, kRounds);
  using lumidor::bench::median;
  std::printf("1,000 parsed channels with 2 streams each: built into entities %.2f ms (processor %.2f), stored "
              "%.2f ms (processor %.2f), together %.2f ms; bare insert %.2f ms\n",
              median(buildAndStore.builds) / 1000, median(buildAndStore.buildsCpu), median(buildAndStore.stores) / 1000,
              median(buildAndStore.storesCpu), built.first / 1000, built.second / 1000);
  reportGoal("build and store a list of 1,000 channels with 2 streams each / bare insert", built.ratio(), Want::AtMost,
             kBuildGoal);
  buildAndStore.store->clear();
  coordinator().reset();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  benchmark::Shutdown();
  return 0;
}
