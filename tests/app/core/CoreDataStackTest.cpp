/*
 * Exercises the Core Data style stack against a real store file in the documents folder. Building
 * a stack loads the model, adds the store and opens a context, and the captured log shows how far
 * that got. Several tests build a second stack on the same file, either to read back what the
 * first one saved or to provoke a conflict. Others prepare a damaged file, a blocking folder or a
 * missing model beforehand, since the constructor is where these are met.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/KOLCoreDataStack.h"
#include "platform/base/FileUtil.h"
#include "platform/base/ScopedEnv.h"
#include "platform/base/Paths.h"
#include "platform/records/ManagedObjectContext.h"
#include "platform/records/PersistentStoreCoordinator.h"
#include "support/LogCapture.h"

using lumidor::KOLCoreDataStack;
namespace base = platform::base;
namespace records = platform::records;
using base::Any;

namespace {

class CoreDataStackTest : public ::testing::Test {
 protected:
  // Where the stack is expected to keep its file; tests that sabotage the store must do so here
  // before they build a stack.
  static std::string storeFile() { return base::Paths::join(base::Paths::documents(), "PersistentStore"); }

  // Name, size and modification time of every file in the documents folder.
  static std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> documentsState() {
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> out;
    for (const auto& entry : std::filesystem::directory_iterator(base::Paths::documents())) {
      out[entry.path().filename().string()] = {entry.file_size(), entry.last_write_time()};
    }
    return out;
  }

  // Inserts a filled cache record but does not save it, so the context is left with a pending
  // change. The hash is the part that callers vary: the model has a unique index on it, so two
  // stored records may not share one.
  static std::shared_ptr<records::ManagedObject> cachedResponse(KOLCoreDataStack& stack, const std::string& hash) {
    auto r = stack.context()->insertNewObject("CachedURLResponse");
    EXPECT_TRUE(r);
    r->setValue("https://mw.example/restapi/rest/channels", "url");
    r->setValue(hash, "urlHash");
    r->setValue(Any(Any::Data{'{', '}'}), "data");
    r->setValue("max-age=60", "cacheControl");
    r->setValue(1500000060.0, "expires");
    return r;
  }

  // A plain member, so the capture is already running when a test body builds its stack and the
  // constructor's own lines are caught.
  platform::testing::LogCapture log_;
};

TEST_F(CoreDataStackTest, FirstStartCreatesTheStoreFileAndLogsIt) {
  // The test is only meaningful without an earlier store file, so a leftover stops it here.
  ASSERT_FALSE(base::FileUtil::fileExists(storeFile()));
  KOLCoreDataStack stack;
  // The whole list is compared, so an extra line at first start fails the test as well.
  EXPECT_EQ(log_.lines(),
            (std::vector<std::string>{"Persistent store at: file://" + storeFile(), "Persistent store created"}));
  EXPECT_TRUE(base::FileUtil::fileExists(storeFile()));
  ASSERT_TRUE(stack.store());
  EXPECT_EQ(stack.store()->type(), records::kSQLiteStoreType);
  // Both migration options must be on for the store to follow a changed model automatically.
  EXPECT_EQ(stack.store()->options()[records::kMigratePersistentStoresAutomaticallyOption], Any(true));
  EXPECT_EQ(stack.store()->options()[records::kInferMappingModelAutomaticallyOption], Any(true));
  ASSERT_TRUE(stack.context());
  EXPECT_EQ(stack.context()->concurrencyType(), records::ManagedObjectContext::ConcurrencyType::PrivateQueue);
  // Context, coordinator and model must be the same objects that the stack hands out, not equal
  // copies.
  EXPECT_EQ(stack.context()->persistentStoreCoordinator(), stack.psc());
  EXPECT_EQ(stack.psc()->managedObjectModel(), stack.model());
}

TEST_F(CoreDataStackTest, ModelHoldsTheEntitiesOfTheCacheAndTheChannelList) {
  KOLCoreDataStack stack;
  auto model = stack.model();
  ASSERT_TRUE(model);
  using T = records::AttributeType;
  struct Expect {
    const char* entity;
    const char* attribute;
    T type;
  };
  // Each row names an entity, an attribute and its stored type. Extra attributes in the model go
  // unnoticed, but a removed, renamed or retyped one fails with its entity and name in the
  // message.
  const std::vector<Expect> table = {
      {"CachedURLResponse", "cacheControl", T::String}, {"CachedURLResponse", "data", T::Binary},
      {"CachedURLResponse", "encoding", T::String},     {"CachedURLResponse", "mimeType", T::String},
      {"CachedURLResponse", "timestamp", T::Double},    {"CachedURLResponse", "url", T::String},
      {"CachedURLResponse", "lastModified", T::String}, {"CachedURLResponse", "urlHash", T::String},
      {"CachedURLResponse", "eTag", T::String},         {"CachedURLResponse", "expires", T::Double},
      {"ResourceMeta", "createdAt", T::Double},         {"ResourceMeta", "expiresAt", T::Double},
      {"ResourceMeta", "updatedAt", T::Double},         {"ResourceMeta", "resource", T::String},
      {"ResourcesExpirations", "createdAt", T::Double}, {"ResourcesExpirations", "expiresAt", T::Double},
      {"ResourcesExpirations", "updatedAt", T::Double}, {"Channel", "id", T::Integer64},
      {"Channel", "uid", T::String},                    {"Channel", "name", T::String},
      {"Channel", "number", T::Integer64},              {"Channel", "type", T::Integer16},
      {"Channel", "isHd", T::Boolean},                  {"Channel", "isBroadcasting", T::Boolean},
      {"Channel", "activated", T::Double},              {"Channel", "deactivated", T::Double},
      {"Channel", "isProgramRecordable", T::Boolean},   {"Channel", "hasTimeshift", T::Boolean},
      {"Channel", "hasPauseAndResume", T::Boolean},     {"Channel", "isInstantRecordable", T::Boolean},
      {"Channel", "hasVoidEpgPopup", T::Boolean},       {"Channel", "ageRating", T::Integer64},
      {"Channel", "icon", T::String},                   {"Channel", "poster", T::String},
      {"Channel", "isLocalRecordable", T::Boolean},     {"Channel", "previewDuration", T::Double},
      {"Channel", "isPurchased", T::Boolean},           {"Channel", "userChanges", T::Binary},
      {"Channel", "isHidden", T::Boolean},              {"Channel", "idx", T::Integer64},
      {"MediaResource", "src", T::String},              {"MediaResource", "provider", T::Integer16},
      {"MediaResource", "protocolStack", T::Integer16}, {"MediaResource", "profiles", T::Integer16},
      {"MediaResource", "capabilities", T::String},     {"MediaResource", "other", T::String},
      {"MediaResource", "duration", T::Double},         {"MediaResource", "offset", T::Double},
      {"MediaResource", "streamProtocol", T::String},   {"MediaResource", "dialect", T::String},
      {"MediaResource", "oTag", T::String},             {"MediaResource", "signOAuth", T::Boolean},
  };
  for (const auto& e : table) {
    auto entity = model->entityNamed(e.entity);
    // An assertion rather than an expectation, because the next line goes through the pointer.
    ASSERT_TRUE(entity) << e.entity;
    const auto* attribute = entity->attributeNamed(e.attribute);
    ASSERT_TRUE(attribute) << e.entity << "." << e.attribute;
    EXPECT_EQ(attribute->type, e.type) << e.entity << "." << e.attribute;
    EXPECT_TRUE(attribute->optional) << e.entity << "." << e.attribute;  // every field may be absent
  }
  auto channel = model->entityNamed("Channel");
  for (const char* name : {"mediaResources", "pipMediaResources"}) {
    const auto* rel = channel->relationshipNamed(name);
    ASSERT_TRUE(rel) << name;
    EXPECT_EQ(rel->destinationEntity, "MediaResource");
    // Cascade makes a deleted channel take its media resources along; the read-back test below
    // relies on it.
    EXPECT_EQ(rel->deleteRule, records::DeleteRule::Cascade);
  }
  const auto& indexes = model->entityNamed("CachedURLResponse")->indexes();
  ASSERT_EQ(indexes.size(), 1u);
  EXPECT_EQ(indexes[0].attributes, std::vector<std::string>{"urlHash"});
  // Uniqueness of the hash is what makes the second save fail in the conflict test further down.
  EXPECT_TRUE(indexes[0].unique);
}

TEST_F(CoreDataStackTest, SaveContextWithoutChangesLogsAndWritesNothing) {
  KOLCoreDataStack stack;
  // Taken after the stack is built, because building it creates the store file. Comparing size and
  // modification time as well as names also reveals a rewrite of the same length.
  auto before = documentsState();
  log_.clear();
  stack.saveContext();
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"-[KOLCoreDataStack saveContext] No changes in context"});
  EXPECT_EQ(documentsState(), before);
}

TEST_F(CoreDataStackTest, SavedRecordsAreFoundByAStackBuiltAfterwards) {
  {
    KOLCoreDataStack first;
    // A 32-character hash that the second stack searches for later.
    cachedResponse(first, "0123456789abcdef0123456789abcdef");
    auto meta = first.context()->insertNewObject("ResourceMeta");
    meta->setValue("Channel", "resource");
    meta->setValue(1500003600.0, "expiresAt");
    auto channel = first.context()->insertNewObject("Channel");
    channel->setValue(42, "id");
    channel->setValue("News", "name");
    channel->setValue(true, "isPurchased");
    for (const char* src : {"http://a/hls.m3u8", "http://a/dash.mpd"}) {
      auto resource = first.context()->insertNewObject("MediaResource");
      resource->setValue(src, "src");
      resource->setValue(4, "protocolStack");
      // The resources are linked under one of the two relationships only, which lets the reader
      // check that the other stays empty.
      ASSERT_TRUE(channel->addObject(resource, "mediaResources"));
    }
    // Drops the start-up lines, so that whatever is left comes from the save.
    log_.clear();
    first.saveContext();
    EXPECT_TRUE(log_.lines().empty());  // a good save logs nothing
    EXPECT_FALSE(first.context()->hasChanges());
  }

  // The first stack is gone with its scope, so what this one finds must have come from the store
  // file and not from a shared context.
  KOLCoreDataStack second;
  auto context = second.context();
  records::FetchRequest byHash("CachedURLResponse");
  // The two predicates in this test use "==" and "=" for equality, so both spellings are covered.
  byHash.predicate = records::Predicate::withFormat("urlHash == %@", {"0123456789abcdef0123456789abcdef"});
  byHash.fetchLimit = 1;
  auto responses = context->executeFetchRequest(byHash);
  ASSERT_TRUE(responses);
  ASSERT_EQ(responses->size(), 1u);
  EXPECT_EQ(responses->front()->stringForKey("cacheControl"), "max-age=60");
  EXPECT_EQ(responses->front()->dataForKey("data"), (Any::Data{'{', '}'}));

  records::FetchRequest byName("ResourceMeta");
  byName.predicate = records::Predicate::withFormat("resource = %@", {"Channel"});
  auto metas = context->executeFetchRequest(byName);
  // The pointer is tested before the size, since a failed fetch gives nothing to ask for a size.
  ASSERT_TRUE(metas && metas->size() == 1);
  EXPECT_EQ(metas->front()->doubleForKey("expiresAt"), 1500003600.0);

  auto channels = context->executeFetchRequest(records::FetchRequest("Channel"));
  ASSERT_TRUE(channels && channels->size() == 1);
  EXPECT_EQ(channels->front()->integerForKey("id"), 42);
  EXPECT_EQ(channels->front()->objectsForKey("mediaResources").size(), 2u);
  EXPECT_TRUE(channels->front()->objectsForKey("pipMediaResources").empty());

  // Clearing the channel list takes its media resources with it.
  context->deleteObject(channels->front());
  // The fetch after this save asks for media resources, although only the channel was deleted by
  // hand.
  second.saveContext();
  auto left = context->executeFetchRequest(records::FetchRequest("MediaResource"));
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->empty());
}

TEST_F(CoreDataStackTest, FailedSaveIsLoggedAndTheChangesStay) {
  KOLCoreDataStack first;
  // Both stacks are open on the same file before either saves. Each context accepts its own
  // "same-hash" record, and the clash only appears when the second save meets the row the first
  // has written.
  KOLCoreDataStack second;
  cachedResponse(first, "same-hash");
  cachedResponse(second, "same-hash");
  first.saveContext();
  log_.clear();
  second.saveContext();
  auto written = log_.lines();
  ASSERT_EQ(written.size(), 1u);
  // A match at position 0 makes this a prefix check, leaving the wording of the underlying error
  // free.
  EXPECT_EQ(written[0].rfind("Failed to save context. Error: ", 0), 0u) << written[0];
  // The rejected insert stays pending in the context instead of being dropped.
  EXPECT_TRUE(second.context()->hasChanges());
}

TEST_F(CoreDataStackTest, DamagedStoreFileIsReplacedWithAnEmptyStore) {
  // Must be written before the stack is built, as the constructor is what opens the file.
  ASSERT_TRUE(base::FileUtil::writeFileAtomically(storeFile(), "not a database at all"));
  KOLCoreDataStack stack;
  auto written = log_.lines();
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0], "Persistent store at: file://" + storeFile());
  EXPECT_NE(written[1].find("not a readable database"), std::string::npos) << written[1];
  EXPECT_EQ(written[2], "Persistent store created");
  // The unreadable content is kept under a ".corrupt" name next to the store, byte for byte.
  EXPECT_EQ(base::FileUtil::readFile(storeFile() + ".corrupt"), "not a database at all");
  // A silent save shows that the replacement store takes records and is more than an empty file.
  cachedResponse(stack, "h");
  log_.clear();
  stack.saveContext();
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(CoreDataStackTest, StoreThatCannotBeAddedLeavesAStackThatFailsSafely) {
  // A folder where the file should be: nothing to move aside, nothing to open.
  ASSERT_TRUE(base::FileUtil::createDirectories(storeFile()));
  KOLCoreDataStack stack;
  auto written = log_.lines();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0], "Persistent store at: file://" + storeFile());
  EXPECT_EQ(written[1].rfind("Failed to add persistent store. Error: ", 0), 0u) << written[1];
  EXPECT_FALSE(stack.store());
  // The context exists even without a store, so callers get errors from their requests rather than
  // a null context.
  ASSERT_TRUE(stack.context());

  base::ErrorPtr error;
  // The fetch reports failure through an empty result plus an error, which callers can tell apart
  // from a successful fetch that found nothing.
  EXPECT_FALSE(stack.context()->executeFetchRequest(records::FetchRequest("CachedURLResponse"), &error));
  EXPECT_TRUE(error);
  // Inserting works because the model is loaded; only the save needs the store, so the failure
  // shows up there.
  cachedResponse(stack, "h");
  log_.clear();
  stack.saveContext();
  written = log_.lines();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].rfind("Failed to save context. Error: ", 0), 0u) << written[0];
}

TEST_F(CoreDataStackTest, MissingModelIsLoggedAndNothingCrashes) {
  platform::testenv::ScopedEnv env;
  std::string empty = base::Paths::join(base::Paths::tmp(), "no-resources");
  ASSERT_TRUE(base::FileUtil::createDirectories(empty));
  // The stack looks for its model through this variable, so it has to point at the empty folder
  // before the stack is built.
  env.set("LUMIDOR_RESOURCES", empty.c_str());
  KOLCoreDataStack stack;
  auto written = log_.lines();
  ASSERT_EQ(written.size(), 3u);
  // The missing model is reported first, and the store then fails as well because there is no
  // model to open it with.
  EXPECT_NE(written[0].find("managed object model"), std::string::npos) << written[0];
  EXPECT_EQ(written[1], "Persistent store at: file://" + storeFile());
  EXPECT_EQ(written[2].rfind("Failed to add persistent store. Error: ", 0), 0u) << written[2];
  EXPECT_FALSE(stack.model());
  base::ErrorPtr error;
  EXPECT_FALSE(stack.context()->insertNewObject("CachedURLResponse", &error));
  EXPECT_TRUE(error);
  log_.clear();
  stack.saveContext();
  // With no model the insert fails and leaves no change behind, so saving takes the quiet path
  // instead of reporting a failed save.
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"-[KOLCoreDataStack saveContext] No changes in context"});
}

TEST_F(CoreDataStackTest, ContextIsSharedByThreadsThatInsertAndSave) {
  KOLCoreDataStack stack;
  constexpr int kThreads = 4, kEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing it; the rest may be
    // references, as the threads are joined before those variables go away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Thread and loop number together make each hash distinct, for example "t2-13", so the
        // unique index cannot reject a record.
        cachedResponse(stack, "t" + std::to_string(t) + "-" + std::to_string(i));
        // True for i = 4, 9, 14 and 19, which gives four saves per thread, mixed with the inserts
        // of the others.
        if (i % 5 == 4) stack.saveContext();
      }
    });
  }
  for (auto& t : threads) t.join();
  stack.saveContext();
  // Counting through a new stack checks the stored rows rather than the shared context: 4 threads
  // with 20 records each make 80.
  KOLCoreDataStack reader;
  auto all = reader.context()->countForFetchRequest(records::FetchRequest("CachedURLResponse"));
  EXPECT_EQ(all, static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
