/*
 * Exercises the store through whole stacks of coordinator, store and context: opening, saving and
 * reading back, with several coordinators or threads on one file, damaged files, changed models
 * and failing saves, then models and entity classes. Many tests change objects in one context and
 * look at the outcome through another, because a context also shows its own unsaved objects and
 * would prove little about the store. A context from contextOn shares the coordinator, while
 * another openStack opens the same file again.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <thread>

#include "RecordsTestSupport.h"
#include "platform/base/FileUtil.h"
#include "platform/records/RecordsError.h"

namespace platform::records {
namespace {

using base::Any;
using base::FileUtil;
using testing::fetchNames;
using testing::LogCapture;
using testing::makeTestModel;
using testing::openStack;
using testing::storePath;

std::vector<std::string> allNames(ManagedObjectContext& c) { return fetchNames(c, FetchRequest("Item")); }

TEST(RecordsStore, SecondCoordinatorOnTheFileSeesSavedRowsBothWays) {
  auto model = makeTestModel();
  auto first = openStack(model);
  first.context->insertNewObject("Item")->setValue("from-first", "name");
  ASSERT_TRUE(first.context->save());
  // Write-ahead logging is on: the log file sits beside the store.
  EXPECT_TRUE(FileUtil::fileExists(storePath() + "-wal"));

  auto second = openStack(model);
  EXPECT_EQ(allNames(*second.context), std::vector<std::string>{"from-first"});
  second.context->insertNewObject("Item")->setValue("from-second", "name");
  ASSERT_TRUE(second.context->save());
  // The first context is neither refreshed nor replaced: a plain fetch must find the row that
  // another coordinator saved after this context's own save.
  EXPECT_EQ(allNames(*first.context), (std::vector<std::string>{"from-first", "from-second"}));

  // A model read from its JSON form opens the same tables.
  const char* json = R"({"entities": [
      {"name": "Item", "attributes": [
         {"name": "name", "type": "string"}, {"name": "count", "type": "integer32"},
         {"name": "big", "type": "integer64"}, {"name": "small", "type": "integer16"},
         {"name": "flag", "type": "boolean"}, {"name": "score", "type": "double"},
         {"name": "when", "type": "date"}, {"name": "blob", "type": "binary"}],
       "indexes": [{"attributes": ["name"], "unique": true}]},
      {"name": "Bag", "attributes": [{"name": "label", "type": "string"}],
       "relationships": [{"name": "items", "destination": "Item", "toMany": true, "deleteRule": "cascade"},
                         {"name": "spares", "destination": "Item"}]}]})";
  base::ErrorPtr error;
  auto fromJson = ManagedObjectModel::modelFromJSON(json, &error);
  ASSERT_TRUE(fromJson) << error->localizedDescription();
  // The JSON leaves out toMany and deleteRule for spares, and the signatures must agree all the
  // same. Were they to differ, opening the store below without options would be refused as an
  // incompatible model.
  EXPECT_EQ(fromJson->schemaSignature(), model->schemaSignature());
  auto third = openStack(fromJson);  // no migration options: it must match as it is
  EXPECT_EQ(allNames(*third.context).size(), 2u);
}

// What is kept in memory beside the store holds while its entity's count
// stands still: any coordinator's save of the entity's rows moves it (a
// cascade's members too), once per save; other entities' saves and failed
// saves do not.
TEST(RecordsStore, ChangeCountersMoveWithEverySaveOfTheirEntity) {
  auto model = makeTestModel();
  auto first = openStack(model);
  auto second = openStack(model);
  // The counters come from the first coordinator while the second does the saves below, so they
  // move only if both coordinators share them for the same file.
  const auto items = first.coordinator->changeCounter("Item");
  const auto bags = first.coordinator->changeCounter("Bag");
  ASSERT_TRUE(items && bags);
  auto seen = [&] { return std::make_pair(items->load(), bags->load()); };

  auto bag = second.context->insertNewObject("Bag");
  for (const char* name : {"a", "b"}) {
    auto item = second.context->insertNewObject("Item");
    item->setValue(name, "name");
    bag->addObject(item, "items");
  }
  auto before = seen();
  ASSERT_TRUE(second.context->save());  // another coordinator's save, both entities
  // Two items are new in this save, yet the Item count goes up by 1: the step belongs to the save,
  // not to the row.
  EXPECT_EQ(seen(), std::make_pair(before.first + 1, before.second + 1));

  before = seen();
  bag->setValue("renamed", "label");
  ASSERT_TRUE(second.context->save());
  EXPECT_EQ(seen(), std::make_pair(before.first, before.second + 1));

  // A save that fails (a duplicate name) moves nothing.
  before = seen();
  first.context->insertNewObject("Item")->setValue("a", "name");
  EXPECT_FALSE(first.context->save());
  // Without this the rejected item would stay pending in the first context and show up in its
  // fetch further down, which expects no names.
  first.context->rollback();
  EXPECT_EQ(seen(), before);

  // Deleting the bag deletes its items by the cascade: both move.
  before = seen();
  second.context->deleteObject(bag);
  ASSERT_TRUE(second.context->save());
  EXPECT_EQ(seen(), std::make_pair(before.first + 1, before.second + 1));
  EXPECT_TRUE(allNames(*first.context).empty());

  // A store in memory counts for itself alone.
  auto memory = std::make_shared<PersistentStoreCoordinator>(model);
  ASSERT_TRUE(memory->addPersistentStore(kInMemoryStoreType, std::nullopt, ""));
  EXPECT_NE(memory->changeCounter("Item"), items);
}

TEST(RecordsStore, UnreadableFileIsMovedAsideAndReplaced) {
  // Must exist before the store is opened, since the line about the moved file is logged during
  // that call.
  LogCapture log;
  std::string path = storePath();
  ASSERT_TRUE(FileUtil::writeFileAtomically(path, "this is not a database, just some text that is long enough"));
  ASSERT_TRUE(FileUtil::writeFileAtomically(path + "-wal", "stale log"));

  auto stack = openStack(makeTestModel());
  ASSERT_TRUE(stack.store);
  EXPECT_EQ(FileUtil::readFile(path + ".corrupt"), "this is not a database, just some text that is long enough");
  // The suffix follows .corrupt, as SQLite names a log after its database, so the two kept files
  // still form a pair and the new database does not start with the stale log.
  EXPECT_EQ(FileUtil::readFile(path + ".corrupt-wal"), "stale log");
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("not a readable database"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(path + ".corrupt"), std::string::npos) << lines[0];

  stack.context->insertNewObject("Item")->setValue("works", "name");
  ASSERT_TRUE(stack.context->save());
  stack = {};

  // A damaged file with a database's header is found by SQLite itself, and
  // it does not overwrite the first one kept aside.
  ASSERT_TRUE(FileUtil::removeItem(path));
  FileUtil::removeItem(path + "-wal");
  FileUtil::removeItem(path + "-shm");
  // The explicit length of 16 keeps the zero byte that ends the header, which a plain C string
  // would lose. With 4080 filler bytes the file is 4096 long: its header looks right, and the
  // damage shows only when SQLite reads further.
  ASSERT_TRUE(FileUtil::writeFileAtomically(path, std::string("SQLite format 3\0", 16) + std::string(4080, '\xff')));
  auto again = openStack(makeTestModel());
  ASSERT_TRUE(again.store);
  EXPECT_TRUE(FileUtil::fileExists(path + ".corrupt.2"));
  EXPECT_EQ(FileUtil::readFile(path + ".corrupt"), "this is not a database, just some text that is long enough");
  EXPECT_TRUE(allNames(*again.context).empty());
}

TEST(RecordsStore, StoreThatCannotBeOpenedIsAnErrorNotACrash) {
  auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeTestModel());
  base::ErrorPtr error;
  // The parent folder does not exist, so there is no file to judge as damaged. The failure must be
  // reported as an open error and leave nothing renamed.
  std::string path = base::Paths::join(base::Paths::documents(), "missing-folder/store.sqlite");
  EXPECT_FALSE(coordinator->addPersistentStore(kSQLiteStoreType, std::nullopt, path, {}, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kPersistentStoreOpenError);
  EXPECT_TRUE(coordinator->persistentStores().empty());
  EXPECT_FALSE(FileUtil::fileExists(path + ".corrupt"));

  // No model, an unknown type, a foreign configuration, a second store.
  auto noModel = std::make_shared<PersistentStoreCoordinator>(nullptr);
  EXPECT_FALSE(noModel->addPersistentStore(kSQLiteStoreType, std::nullopt, storePath(), {}, &error));
  EXPECT_FALSE(coordinator->addPersistentStore("XML", std::nullopt, storePath(), {}, &error));
  EXPECT_FALSE(coordinator->addPersistentStore(kSQLiteStoreType, std::string("Other"), storePath(), {}, &error));
  // Succeeds only because the refused calls above left this coordinator without a store. Once this
  // one is in, the next call fails although its path is new: one coordinator takes one store.
  EXPECT_TRUE(coordinator->addPersistentStore(kSQLiteStoreType, std::string("Default"), storePath(), {}, &error));
  EXPECT_FALSE(coordinator->addPersistentStore(kSQLiteStoreType, std::nullopt, storePath("b.sqlite"), {}, &error));
}

TEST(RecordsStore, InMemoryStoreKeepsNothingOnDisk) {
  auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeTestModel());
  auto store = coordinator->addPersistentStore(kInMemoryStoreType, std::nullopt, "", {});
  ASSERT_TRUE(store);
  EXPECT_EQ(store->path(), "");
  auto context = ManagedObjectContext::make();
  context->setPersistentStoreCoordinator(coordinator);
  context->insertNewObject("Item")->setValue("mem", "name");
  ASSERT_TRUE(context->save());
  EXPECT_EQ(allNames(*context), std::vector<std::string>{"mem"});
}

// Version 1 has Thing with a name. Version 2 differs in three ways at once: a new attribute with
// the default 7, a unique index on the existing name, and a second entity. One migration therefore
// has to deal with a column, an index and a table.
std::shared_ptr<ManagedObjectModel> versionedModel(int version) {
  using T = AttributeType;
  std::vector<AttributeDescription> attributes{{"name", T::String}};
  std::vector<EntityDescription> entities;
  if (version >= 2) attributes.push_back({"extra", T::Integer32, true, 7});
  std::vector<IndexDescription> indexes;
  if (version >= 2) indexes.push_back({{"name"}, true});
  entities.emplace_back("Thing", attributes, std::vector<RelationshipDescription>{}, indexes);
  if (version >= 2) entities.emplace_back("Other", std::vector<AttributeDescription>{{"v", T::Double}});
  return ManagedObjectModel::make(std::move(entities));
}

TEST(RecordsStore, ChangedModelMigratesOnlyWhenAsked) {
  std::string path = storePath("versions.sqlite");
  {
    // The stack lives only in this block, so the test lets go of the version 1 coordinator before
    // a version 2 one opens the file.
    auto v1 = openStack(versionedModel(1), path);
    v1.context->insertNewObject("Thing")->setValue("old", "name");
    ASSERT_TRUE(v1.context->save());
  }
  auto coordinator = std::make_shared<PersistentStoreCoordinator>(versionedModel(2));
  base::ErrorPtr error;
  EXPECT_FALSE(coordinator->addPersistentStore(kSQLiteStoreType, std::nullopt, path, {}, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kPersistentStoreIncompatibleVersionHashError);
  EXPECT_FALSE(FileUtil::fileExists(path + ".corrupt"));  // an old model's file is kept, not thrown away

  base::Dictionary migrate{{kMigratePersistentStoresAutomaticallyOption, true},
                           {kInferMappingModelAutomaticallyOption, true}};
  auto v2 = openStack(versionedModel(2), path, migrate);
  ASSERT_TRUE(v2.store);
  auto things = v2.context->executeFetchRequest(FetchRequest("Thing"));
  ASSERT_TRUE(things);
  ASSERT_EQ(things->size(), 1u);
  EXPECT_EQ(things->front()->integerForKey("extra"), 7);  // earlier rows take the new attribute's default
  v2.context->insertNewObject("Other")->setValue(1.5, "v");
  v2.context->insertNewObject("Thing")->setValue("old", "name");  // the new unique index holds
  // The clash is with the row written under version 1, so the index must also cover rows that were
  // there before the migration.
  EXPECT_FALSE(v2.context->save(&error));
  EXPECT_EQ(error->code(), kManagedObjectConstraintMergeError);
}

TEST(RecordsStore, ValuesNeverBecomeSQL) {
  auto stack = openStack(makeTestModel());
  // Pasted into an INSERT, the quote and bracket would end the value and the rest would drop the
  // table.
  const std::string nasty = "x'); DROP TABLE \"Item\"; --";
  stack.context->insertNewObject("Item")->setValue(nasty, "name");
  ASSERT_TRUE(stack.context->save());
  FetchRequest r("Item");
  // Pasted into a WHERE clause this would read name = '' OR 1=1 and match the stored row, so an
  // empty result shows that the value was compared as text.
  r.predicate = Predicate::equal("name", "' OR 1=1 --");
  EXPECT_TRUE(fetchNames(*stack.context, r).empty());
  r.predicate = Predicate::equal("name", nasty);
  EXPECT_EQ(fetchNames(*openStack(makeTestModel()).context, r), std::vector<std::string>{nasty});
}

TEST(RecordsStore, ThreadsInsertIntoOneContextThenSave) {
  auto stack = openStack(makeTestModel());
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto o = stack.context->insertNewObject("Item");
        o->setValue("t" + std::to_string(t) + "-" + std::to_string(i), "name");
        // The thread's number goes into count, and the fetch below filters on it. An object that
        // another thread has inserted but not yet filled has no count, so it cannot match and
        // upset the expected i + 1.
        o->setValue(t, "count");
        // Reads interleave with other threads' inserts.
        FetchRequest r("Item");
        r.predicate = Predicate::equal("count", t);
        auto mine = stack.context->executeFetchRequest(r);
        EXPECT_TRUE(mine && mine->size() == static_cast<std::size_t>(i + 1));
      }
    });
  }
  // The threads use stack by reference, and the save must see all 8 * 25 = 200 objects, so every
  // thread has to finish first.
  for (auto& t : threads) t.join();
  base::ErrorPtr error;
  ASSERT_TRUE(stack.context->save(&error)) << error->localizedDescription();
  EXPECT_EQ(allNames(*openStack(makeTestModel()).context).size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(RecordsStore, StacksOnSeveralThreadsSaveToOneFile) {
  auto model = makeTestModel();
  openStack(model);  // the tables exist before the race starts in some runs, not in others: both are fine
  constexpr int kThreads = 6, kSaves = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread its own stack, as each load of the URL protocol has.
      auto s = openStack(model);
      for (int i = 0; i < kSaves; ++i) {
        s.context->insertNewObject("Item")->setValue("s" + std::to_string(t) + "-" + std::to_string(i), "name");
        base::ErrorPtr error;
        EXPECT_TRUE(s.context->save(&error)) << (error ? error->localizedDescription() : "");
        // Other threads may have saved rows of their own by now, so only a lower bound is certain:
        // after pass i this thread alone has stored i + 1 rows.
        EXPECT_GE(allNames(*s.context).size(), static_cast<std::size_t>(i + 1));
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(allNames(*openStack(model).context).size(), static_cast<std::size_t>(kThreads * kSaves));
}

// Leaves the object pending in c; nothing is stored until the caller saves. A repeated name is
// accepted here and fails at that save, because of the unique index. Without a count argument the
// value 0 is set, not left absent.
std::shared_ptr<ManagedObject> newItem(ManagedObjectContext& c, const std::string& name, int count = 0) {
  auto o = c.insertNewObject("Item");
  o->setValue(name, "name");
  o->setValue(count, "count");
  return o;
}

// A new context on the same coordinator shows what was saved, and not what stack.context still has
// pending.
std::shared_ptr<ManagedObjectContext> contextOn(const testing::Stack& stack) {
  auto c = ManagedObjectContext::make();
  c->setPersistentStoreCoordinator(stack.coordinator);
  return c;
}

std::vector<std::string> sortedNames(const std::vector<std::shared_ptr<ManagedObject>>& objects) {
  auto out = testing::names(objects);
  std::sort(out.begin(), out.end());
  return out;
}

// Many new rows of a save go into the store together: each object must
// still be handed the key of its own row, with rows of another entity, a
// deletion and keys already used (gaps) in the same save.
TEST(RecordsStore, SavedObjectsTakeTheKeysOfTheirOwnRows) {
  auto stack = openStack(makeTestModel());
  auto& c = *stack.context;
  std::vector<std::shared_ptr<ManagedObject>> old;
  for (int i = 0; i < 5; ++i) old.push_back(newItem(c, "old" + std::to_string(i)));
  ASSERT_TRUE(c.save());
  c.deleteObjects({old[1], old[3]});
  ASSERT_TRUE(c.save());
  // Gone from the store, not from this context: a link to it is skipped.
  auto elsewhere = contextOn(stack);
  elsewhere->deleteObject(elsewhere->existingObjectWithID(old[4]->objectID()));
  ASSERT_TRUE(elsewhere->save());

  c.deleteObject(old[0]);
  std::vector<std::shared_ptr<ManagedObject>> items, bags;
  for (int i = 0; i < 37; ++i) {
    items.push_back(newItem(c, "new" + std::to_string(i), i));
    // Bags come at i = 0, 6, 12 and so on to 36, which makes 7. Each holds its own new item and
    // points its spares at old[2], which is stored, and old[4], which no longer is.
    if (i % 6 == 0) {
      auto b = c.insertNewObject("Bag");
      b->setValue("bag" + std::to_string(i), "label");
      b->addObject(items.back(), "items");
      b->addObject(old[2], "spares");
      b->addObject(old[4], "spares");
      bags.push_back(b);
    }
  }
  base::ErrorPtr error;
  ASSERT_TRUE(c.save(&error)) << error->localizedDescription();

  auto fresh = contextOn(stack);
  for (int i = 0; i < 37; ++i) {
    // After the save, objectID names the stored row. Looking it up in a fresh context shows
    // whether new17, say, was given the key of the row that really holds new17 and the count 17.
    auto row = fresh->existingObjectWithID(items[i]->objectID());
    ASSERT_TRUE(row) << i;
    EXPECT_EQ(row->stringForKey("name"), "new" + std::to_string(i));
    EXPECT_EQ(row->integerForKey("count"), i);
  }
  for (std::size_t b = 0; b < bags.size(); ++b) {
    auto row = fresh->existingObjectWithID(bags[b]->objectID());
    ASSERT_TRUE(row) << b;
    // The bag at position b was made at i = b * 6: b = 3 gives bag18, whose only item is new18.
    EXPECT_EQ(row->stringForKey("label"), "bag" + std::to_string(b * 6));
    EXPECT_EQ(testing::names(row->objectsForKey("items")), std::vector<std::string>{"new" + std::to_string(b * 6)});
    EXPECT_EQ(testing::names(row->objectsForKey("spares")), std::vector<std::string>{"old2"});
  }
  // 37 new items and old2; of the other old rows, three were deleted through c and old4 through
  // the other context.
  EXPECT_EQ(allNames(*fresh).size(), 38u);
}

// Enough rows and links to cross every group the store writes them in.
TEST(RecordsStore, FailureAmongManyNewRowsWritesNothing) {
  auto stack = openStack(makeTestModel());
  auto& c = *stack.context;
  newItem(c, "taken");
  ASSERT_TRUE(c.save());
  std::vector<std::shared_ptr<ManagedObject>> items;
  // Row 200 repeats the stored name, so the failure comes with many valid rows before and after it
  // in the same save.
  for (int i = 0; i < 300; ++i) items.push_back(newItem(c, i == 200 ? "taken" : "n" + std::to_string(i), i));
  auto b = c.insertNewObject("Bag");
  for (const auto& i : items) b->addObject(i, "items");

  base::ErrorPtr error;
  EXPECT_FALSE(c.save(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kManagedObjectConstraintMergeError);
  EXPECT_NE(error->localizedDescription().find("Cannot insert into Item"), std::string::npos)
      << error->localizedDescription();
  EXPECT_EQ(allNames(*contextOn(stack)), std::vector<std::string>{"taken"});
  EXPECT_TRUE(contextOn(stack)->executeFetchRequest(FetchRequest("Bag"))->empty());
  // A failed save must leave the objects as they were, unsaved and with temporary ids; the second
  // save below depends on that to insert them all again.
  for (const auto& i : items) {
    EXPECT_TRUE(i->isInserted());
    EXPECT_TRUE(i->objectID().isTemporary());
  }

  items[200]->setValue("free", "name");
  ASSERT_TRUE(c.save(&error)) << error->localizedDescription();
  auto fresh = contextOn(stack);
  for (int i = 0; i < 300; ++i) {
    auto row = fresh->existingObjectWithID(items[i]->objectID());
    ASSERT_TRUE(row) << i;
    EXPECT_EQ(row->integerForKey("count"), i);
  }
  auto bag = fresh->existingObjectWithID(b->objectID());
  EXPECT_EQ(bag->objectsForKey("items").size(), 300u);
  fresh->deleteObject(bag);
  ASSERT_TRUE(fresh->save(&error)) << error->localizedDescription();
  EXPECT_EQ(allNames(*contextOn(stack)), std::vector<std::string>{"taken"});
}

// Contexts that never read the sets delete rows at either end of links:
// no link may be left naming a row that is gone.
TEST(RecordsStore, NoLinkOutlivesEitherOfItsRows) {
  auto stack = openStack(makeTestModel());
  auto& c = *stack.context;
  auto a = c.insertNewObject("Bag"), b = c.insertNewObject("Bag");
  for (const char* name : {"a1", "a2"}) a->addObject(newItem(c, name), "items");
  for (const char* name : {"as1", "as2"}) a->addObject(newItem(c, name), "spares");
  b->addObject(newItem(c, "b1"), "items");
  b->addObject(newItem(c, "bs1"), "spares");
  ASSERT_TRUE(c.save());
  // Finds a member by walking the sets of a and b as c holds them. A name that is not found gives
  // a default ObjectID.
  auto byName = [&](const std::string& name) {
    for (const auto& bag : {a, b}) {
      for (const char* rel : {"items", "spares"}) {
        for (const auto& m : bag->objectsForKey(rel)) {
          if (m->stringForKey("name") == name) return m->objectID();
        }
      }
    }
    return ObjectID{};
  };
  // The three ids are worked out before the loop starts, so earlier deletions cannot affect the
  // lookup. as1 goes as a nullify member; b as an owner, taking b1 by cascade and leaving bs1; and
  // a1 as a cascade member.
  for (const auto& id : {byName("as1"), b->objectID(), byName("a1")}) {
    auto other = contextOn(stack);
    other->deleteObject(other->existingObjectWithID(id));
    ASSERT_TRUE(other->save());
  }
  auto fresh = contextOn(stack);
  EXPECT_EQ(sortedNames(*fresh->executeFetchRequest(FetchRequest("Item"))),
            (std::vector<std::string>{"a2", "as2", "bs1"}));

  sqlite3* db = nullptr;
  // Reads the file with SQLite directly, past the records layer, because the link tables
  // themselves have to be checked and not just the objects.
  ASSERT_EQ(sqlite3_open_v2(storePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  auto rows = [&](const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      // The text belongs to the statement and is valid only until the next step, hence the copy. A
      // NULL column gives a null pointer and is kept as an empty string.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      out.emplace_back(text ? text : "");
    }
    sqlite3_finalize(stmt);
    return out;
  };
  EXPECT_TRUE(rows("PRAGMA foreign_key_check").empty());
  const std::string names = "SELECT i.\"name\" FROM \"Item\" i JOIN ";
  // The join alone would hide a link whose item is gone, since it finds no partner row. The plain
  // count shows it: one link must remain, from a to a2.
  EXPECT_EQ(rows("SELECT count(*) FROM \"Z_Bag.items\""), std::vector<std::string>{"1"});
  EXPECT_EQ(rows(names + "\"Z_Bag.items\" l ON l.\"Z_MEMBER\" = i.\"Z_PK\""), std::vector<std::string>{"a2"});
  EXPECT_EQ(rows("SELECT count(*) FROM \"Z_Bag.spares\""), std::vector<std::string>{"1"});
  EXPECT_EQ(rows(names + "\"Z_Bag.spares\" l ON l.\"Z_MEMBER\" = i.\"Z_PK\""), std::vector<std::string>{"as2"});
  sqlite3_close(db);
}

TEST(RecordsStore, FreshFileRacedByManyOpeners) {
  auto model = makeTestModel();
  std::string path = storePath("race.sqlite");
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      auto s = openStack(model, path);
      EXPECT_TRUE(s.store);
    });
  }
  for (auto& t : threads) t.join();
  // A half-made file seen by one opener must not be taken for damage and moved aside under the
  // others.
  EXPECT_FALSE(FileUtil::fileExists(path + ".corrupt"));
}

TEST(RecordsModel, ModelsThatCannotBeUsedAreRefused) {
  struct Bad {
    const char* what;
    const char* json;
  };
  // Where a relationship is wrong in some other way, its destination is the entity A itself, so
  // that an unknown destination cannot be the cause of the refusal.
  const std::vector<Bad> table = {
      {"not JSON", "{"},
      {"no entities", R"({"x": 1})"},
      {"entity without name", R"({"entities": [{"attributes": []}]})"},
      {"unknown type", R"({"entities": [{"name": "A", "attributes": [{"name": "a", "type": "float"}]}]})"},
      {"repeated attribute",
       R"({"entities": [{"name": "A", "attributes": [{"name": "a", "type": "string"}, {"name": "a", "type": "double"}]}]})"},
      {"reserved name", R"({"entities": [{"name": "A", "attributes": [{"name": "Z_PK", "type": "string"}]}]})"},
      {"not an identifier", R"({"entities": [{"name": "A b"}]})"},
      {"quote in a name", R"({"entities": [{"name": "A\"b"}]})"},
      {"repeated entity", R"({"entities": [{"name": "A"}, {"name": "A"}]})"},
      {"unknown destination", R"({"entities": [{"name": "A", "relationships": [{"name": "r", "destination": "B"}]}]})"},
      {"to-one relationship",
       R"({"entities": [{"name": "A", "relationships": [{"name": "r", "destination": "A", "toMany": false}]}]})"},
      {"unknown delete rule",
       R"({"entities": [{"name": "A", "relationships": [{"name": "r", "destination": "A", "deleteRule": "deny"}]}]})"},
      {"index of no attribute", R"({"entities": [{"name": "A", "indexes": [{"attributes": ["x"]}]}]})"},
      {"default of the wrong type",
       R"({"entities": [{"name": "A", "attributes": [{"name": "a", "type": "integer32", "default": "x"}]}]})"},
      {"property named like a relationship",
       R"({"entities": [{"name": "A", "attributes": [{"name": "r", "type": "string"}], "relationships": [{"name": "r", "destination": "A"}]}]})"},
  };
  for (const auto& c : table) {
    base::ErrorPtr error;
    EXPECT_FALSE(ManagedObjectModel::modelFromJSON(c.json, &error)) << c.what;
    EXPECT_TRUE(error) << c.what;
  }
  base::ErrorPtr error;
  EXPECT_FALSE(ManagedObjectModel::modelWithContentsOfFile(storePath("none.json"), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), base::kFileReadNoSuchFileError);
}

TEST(RecordsModel, DescribesItsEntities) {
  auto model = makeTestModel();
  auto bag = model->entityNamed("Bag");
  ASSERT_TRUE(bag);
  EXPECT_EQ(bag->managedObjectClassName(), "Bag");
  ASSERT_TRUE(bag->relationshipNamed("items"));
  EXPECT_EQ(bag->relationshipNamed("items")->deleteRule, DeleteRule::Cascade);
  EXPECT_EQ(bag->destinationOf(0)->name(), "Item");
  EXPECT_EQ(model->entityNamed("Item")->attributeNamed("when")->type, AttributeType::Date);
  EXPECT_FALSE(model->entityNamed("Nope"));
  auto stack = openStack(model);
  EXPECT_EQ(EntityDescription::entityForName("Bag", *stack.context), bag);
  // A context without a coordinator has no model to look in, so the lookup gives null.
  EXPECT_FALSE(EntityDescription::entityForName("Bag", *ManagedObjectContext::make()));
}

// Entity classes: a registered subclass is what the context makes.
class Item : public ManagedObject {
 public:
  using ManagedObject::ManagedObject;
  std::string label() const { return stringForKey("name").value_or("?"); }
};

TEST(RecordsModel, RegisteredClassIsMadeForItsEntity) {
  // Must come before the first insert of Item here, or that object would be made without the
  // class. Nothing in the test undoes the registration.
  ManagedObject::registerClass<Item>("Item");
  auto stack = openStack(makeTestModel());
  auto made = stack.context->insertNewObject<Item>("Item");
  ASSERT_TRUE(made);
  made->setValue("typed", "name");
  ASSERT_TRUE(stack.context->save());
  // The temporary stack is released at the end of this statement, yet the fetched objects are read
  // further down. The row comes through a new context, so the class must be chosen on reading as
  // well as on inserting.
  auto fresh = openStack(makeTestModel()).context->executeFetchRequest(FetchRequest("Item"));
  ASSERT_TRUE(fresh && fresh->size() == 1);
  auto typed = std::dynamic_pointer_cast<Item>(fresh->front());
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->label(), "typed");
  EXPECT_FALSE(std::dynamic_pointer_cast<Item>(stack.context->insertNewObject("Bag")));
}

}  // namespace
}  // namespace platform::records
