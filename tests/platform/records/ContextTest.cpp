/*
 * Exercises the records layer from outside: values are set on managed objects, saved through a
 * context, and read back through a second context over the same coordinator. That second context
 * starts with no objects of its own, so what it returns shows the store, while the first context
 * also shows its pending inserts, changes and deletes. The fixtures open a stack before a test and
 * offer helpers that insert items and bags and list fetched names. Tests of set membership build
 * on the first fixture. The closing tests cover the node pool, the queues that blocks run on, and
 * attribute positions shared between threads.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "RecordsTestSupport.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/records/RecordsError.h"

namespace platform::records {
namespace {

using base::Any;
using testing::fetchNames;
using testing::makeTestModel;
using testing::names;
using testing::openStack;
using testing::Stack;

// Googletest builds a new fixture object for each test and calls SetUp before its body. The tests
// compare whole fetch results, so they count on a store that starts without rows.
class RecordsContext : public ::testing::Test {
 protected:
  void SetUp() override { stack_ = openStack(makeTestModel()); }

  ManagedObjectContext& context() { return *stack_.context; }
  // Shares the coordinator, and so the store, but none of the objects or pending changes of
  // context(). The returned pointer is the owner the caller must keep: used as a temporary, the
  // context ends with the statement, and objects made in it are left without one.
  std::shared_ptr<ManagedObjectContext> freshContext() {
    auto c = ManagedObjectContext::make();
    c->setPersistentStoreCoordinator(stack_.coordinator);
    return c;
  }
  // An omitted count is set as a null value, so the attribute is absent rather than 0. A null
  // context pointer means the fixture's own context. The checks are EXPECT and not ASSERT because
  // ASSERT returns without a value, which a function with a result cannot do.
  std::shared_ptr<ManagedObject> item(const std::string& name, Any count = Any(), ManagedObjectContext* in = nullptr) {
    auto o = (in ? *in : context()).insertNewObject("Item");
    EXPECT_TRUE(o);
    EXPECT_TRUE(o->setValue(name, "name"));
    EXPECT_TRUE(o->setValue(count, "count"));
    return o;
  }
  // Gives the names in the order the fetch returned them, without sorting. Tests that compare
  // directly therefore also check the order: saved rows as they were inserted, then pending
  // inserts.
  std::vector<std::string> all(ManagedObjectContext& c, std::optional<Predicate> p = std::nullopt) {
    FetchRequest r("Item");
    r.predicate = std::move(p);
    return fetchNames(c, r);
  }

  // Holds the context and the coordinator for the length of a test; contexts from freshContext()
  // work on this same coordinator.
  Stack stack_;
};

// One object goes through the whole table, so each row also overwrites what an earlier row left in
// the same attribute.
TEST_F(RecordsContext, ValuesKeepTheirAttributeTypes) {
  auto o = context().insertNewObject("Item");
  ASSERT_TRUE(o);
  EXPECT_TRUE(o->isInserted());
  EXPECT_TRUE(o->objectID().isTemporary());
  // A row names the value passed in and the value expected back, which differ where the
  // attribute's type converts it.
  struct Set {
    const char* key;
    Any given;
    Any kept;
  };
  // Wrapping keeps the low bits: 40000 - 65536 = -25536 for 16 bits, and 5000000000 - 4294967296 =
  // 705032704 for 32 bits. One past the upper edge lands on the lower edge, so 32768 becomes
  // -32768.
  const std::vector<Set> table = {
      {"count", 7, 7},
      {"count", 2.9, 2},                // reals are cut to the integer
      {"small", 40000, -25536},         // 16-bit integers wrap
      {"count", 5000000000LL, 705032704},  // 32-bit integers wrap
      {"small", 32767, 32767},             // the widths' edges: kept, then wrapped
      {"small", -32768, -32768},
      {"small", 32768, -32768},
      {"count", 2147483647LL, 2147483647LL},
      {"count", -2147483648LL, -2147483648LL},
      {"count", 2147483648LL, -2147483648LL},
      {"big", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
      {"flag", 2, true},
      {"flag", 0.0, false},
      {"score", 3, 3.0},
      {"when", 1500000000, 1500000000.0},
      {"name", "text", "text"},
      {"blob", Any(Any::Data{0, 1}), Any(Any::Data{0, 1})},
      {"name", Any(), Any()},
  };
  for (const auto& s : table) {
    ASSERT_TRUE(o->setValue(s.given, s.key)) << s.key;
    Any kept = o->valueForKey(s.key);
    // The kind is checked besides equality, so that a boolean or real attribute handing back an
    // integer is reported even if the two compare as equal.
    EXPECT_EQ(kept.kind(), s.kept.kind()) << s.key;
    EXPECT_TRUE(kept == s.kept) << s.key << " holds " << kept.stringValue();
  }
  // Values that do not fit, and keys that do not exist, change nothing.
  ASSERT_TRUE(o->setValue(4, "count"));
  // A text is not parsed for a number, even when it reads as one. The attribute holds 4 from the
  // line before, and the read after these refusals shows it untouched.
  EXPECT_FALSE(o->setValue("4", "count"));
  EXPECT_FALSE(o->setValue(4, "name"));
  EXPECT_FALSE(o->setValue("x", "blob"));
  // A finite real such as 2.9 is cut to an integer, but infinity has no integer part to keep and
  // is refused.
  EXPECT_FALSE(o->setValue(std::numeric_limits<double>::infinity(), "count"));
  EXPECT_FALSE(o->setValue(1, "nope"));
  EXPECT_EQ(o->integerForKey("count"), 4);
  EXPECT_TRUE(o->valueForKey("nope").isNull());

  // Dates and plain seconds since 1970 share one attribute type: the table above set the same key
  // from a number.
  EXPECT_TRUE(o->setDate(base::Date::fromTimeIntervalSince1970(12.5), "when"));
  EXPECT_EQ(o->dateForKey("when")->timeIntervalSince1970(), 12.5);
  // Typed reads convert between number kinds, so the integer 4 reads as 4.0 and as true. They do
  // not cross between numbers and text: those reads come back empty.
  EXPECT_EQ(o->doubleForKey("count"), 4.0);
  EXPECT_EQ(o->boolForKey("count"), true);
  EXPECT_FALSE(o->stringForKey("count"));
  EXPECT_FALSE(o->integerForKey("name"));
}

// Values set in one run under one lock behave as values set one by one:
// the same checks, and a saved object's first change noted once.
TEST_F(RecordsContext, ValuesSetInOneRunAsEachAlone) {
  // The object must be saved first: it is then no longer an insert, so a change marks it as
  // updated and rollback has stored values to return to.
  auto saved = item("saved", 1);
  ASSERT_TRUE(context().save());
  // The setter takes positions in the entity's attribute list instead of names, so they are looked
  // up once here and used for the other Item objects below as well.
  const int count = saved->entity().attributeIndex("count");
  const int name = saved->entity().attributeIndex("name");
  {
    // The block ends the setter's life before the context is asked for its updated objects and
    // rolled back.
    ManagedObject::ValueSetter values(*saved);
    EXPECT_TRUE(values.set(count, Any(1)));  // the same value: no change
    EXPECT_FALSE(saved->isUpdated());
    // Cut to 2 as a single setValue would do; the read after the block expects 2.
    EXPECT_TRUE(values.set(count, Any(2.7)));
    EXPECT_TRUE(values.set(name, Any("renamed")));
    EXPECT_FALSE(values.set(name, Any(3)));  // does not fit: nothing changes
    // Positions below zero or past the last attribute are reported through the result, like a
    // value that does not fit.
    EXPECT_FALSE(values.set(-1, Any(3)));
    EXPECT_FALSE(values.set(99, Any(3)));
  }
  EXPECT_TRUE(saved->isUpdated());
  // Two attributes changed, yet the object is listed once, since the first change already noted
  // it.
  EXPECT_EQ(context().updatedObjects().size(), 1u);
  EXPECT_EQ(saved->integerForKey("count"), 2);
  EXPECT_EQ(saved->stringForKey("name"), "renamed");
  context().rollback();  // the values before the run come back
  EXPECT_EQ(saved->integerForKey("count"), 1);
  EXPECT_EQ(saved->stringForKey("name"), "saved");

  auto deleted = item("deleted");
  ASSERT_TRUE(context().save());
  context().deleteObject(deleted);
  auto lost = freshContext()->insertNewObject("Item");  // its context is gone at once
  // Both objects refuse the value for different reasons: one is marked for deletion in a living
  // context, the other has outlived its context.
  for (const auto& object : {deleted, lost}) {
    ASSERT_TRUE(object);
    ManagedObject::ValueSetter values(*object);
    EXPECT_FALSE(values.set(count, Any(5)));
  }
  EXPECT_FALSE(deleted->integerForKey("count"));
}

// A context put over a coordinator of another model makes that model's
// entities, not the ones it made before.
TEST_F(RecordsContext, InsertsFollowTheCoordinatorsModel) {
  // Makes the context work with the first model's entities before the coordinator is exchanged, so
  // that anything it kept from them would show in the inserts below.
  ASSERT_TRUE(context().insertNewObject("Bag"));
  std::vector<EntityDescription> entities;
  entities.emplace_back("Item", std::vector<AttributeDescription>{{"name", AttributeType::String}});
  auto other = ManagedObjectModel::make(std::move(entities));
  ASSERT_TRUE(other);
  context().setPersistentStoreCoordinator(std::make_shared<PersistentStoreCoordinator>(other));
  auto o = context().insertNewObject("Item");
  ASSERT_TRUE(o);
  // Compares addresses, not names: both models have an Item, and just the description owned by the
  // new model will do. The attribute count of 1 confirms it.
  EXPECT_EQ(&o->entity(), other->entityNamed("Item").get());
  EXPECT_EQ(o->entity().attributes().size(), 1u);
  base::ErrorPtr error;
  // Bag was insertable above under the first model; the new one has no such entity, so the insert
  // gives null and fills the error.
  EXPECT_FALSE(context().insertNewObject("Bag", &error));
  EXPECT_TRUE(error);
}

// A plain value set in a run is kept exactly as the same value in an Any:
// on a new object's empty attribute (written in place when it fits as it
// is), over a value, and on a saved object, whose first change is noted.
TEST_F(RecordsContext, PlainValuesAreKeptAsTheirAnysAre) {
  using Plain = std::variant<std::int64_t, std::int8_t, bool, double, std::string, const char*>;
  // The value stays in its own C++ type until it is visited, so the setter is called with exactly
  // that type. This matters for const char*, which C++ would convert to bool sooner than to a
  // string class.
  struct Set {
    const char* key;
    Plain given;
  };
  const std::vector<Set> table = {
      {"count", std::int64_t{7}},
      {"count", std::int64_t{5000000000LL}},  // wrapped to the width
      {"small", std::int64_t{40000}},
      {"small", std::int8_t{-5}},
      {"big", std::numeric_limits<std::int64_t>::min()},
      {"flag", std::int64_t{2}},  // a number for a boolean
      {"flag", true},
      {"count", true},
      {"score", std::int64_t{3}},  // an integer for a real
      {"when", std::int64_t{1500000000}},
      {"score", 0.5},
      {"count", 2.9},  // a real for an integer: cut
      {"count", std::numeric_limits<double>::infinity()},  // no integer: refused
      {"name", std::string("text")},
      {"name", "literal"},  // a text, never a boolean
      {"count", std::string("4")},  // a text for a number: refused
      {"blob", std::string("x")},
      {"flag", "x"},
  };
  auto asAny = [](const Plain& plain) { return std::visit([](const auto& v) { return Any(v); }, plain); };
  // The setter lives for this one call, so the run is over before the two objects are compared.
  auto setPlain = [](ManagedObject& object, const Set& s) {
    const int at = object.entity().attributeIndex(s.key);
    ManagedObject::ValueSetter values(object);
    return std::visit([&](const auto& v) { return values.set(at, v); }, s.given);
  };
  // The object filled through Any serves as the reference, so the table needs no expected results:
  // kind and value must match whatever that path kept, including null after a refusal on a new
  // object.
  auto expectSame = [](ManagedObject& plain, ManagedObject& any, const Set& s, const char* when) {
    const Any kept = plain.valueForKey(s.key);
    const Any wanted = any.valueForKey(s.key);
    EXPECT_EQ(kept.kind(), wanted.kind()) << s.key << " " << when;
    EXPECT_TRUE(kept == wanted) << s.key << " " << when << " holds " << kept.stringValue();
  };
  // A new pair for each row makes sure the attribute is empty at the first set, which is the case
  // that may be written in place.
  for (const auto& s : table) {
    auto byAny = context().insertNewObject("Item");
    auto byPlain = context().insertNewObject("Item");
    ASSERT_TRUE(byAny && byPlain);
    const bool fits = byAny->setValue(asAny(s.given), s.key);
    EXPECT_EQ(setPlain(*byPlain, s), fits) << s.key;
    expectSame(*byPlain, *byAny, s, "when new");
    // Over a value already there.
    const Any before = std::string_view(s.key) == "name" ? Any("other")
                       : std::string_view(s.key) == "blob" ? Any(Any::Data{1})
                                                           : Any(9);
    ASSERT_TRUE(byAny->setValue(before, s.key) && byPlain->setValue(before, s.key)) << s.key;
    EXPECT_EQ(setPlain(*byPlain, s), byAny->setValue(asAny(s.given), s.key)) << s.key;
    expectSame(*byPlain, *byAny, s, "over a value");
    // The pair carries equal names, and the store has a unique index on name. Left pending, they
    // would make the save after the loop fail.
    context().deleteObjects({byAny, byPlain});
  }

  auto saved = item("saved", 1);
  ASSERT_TRUE(context().save());
  const int count = saved->entity().attributeIndex("count");
  const int name = saved->entity().attributeIndex("name");
  {
    ManagedObject::ValueSetter values(*saved);
    // Setting what is already there succeeds but is no change, so the object stays unmarked until
    // the 2 on the later line.
    EXPECT_TRUE(values.set(count, std::int64_t{1}));  // the same value: no change
    EXPECT_FALSE(saved->isUpdated());
    EXPECT_TRUE(values.set(count, std::int64_t{2}));
    EXPECT_TRUE(saved->isUpdated());
  }
  EXPECT_EQ(context().updatedObjects().size(), 1u);
  context().rollback();
  EXPECT_EQ(saved->integerForKey("count"), 1);
  {  // an absent value clears the attribute, a change as any other
    ManagedObject::ValueSetter values(*saved);
    // An empty optional sets null, while a filled one acts as the value inside it.
    EXPECT_TRUE(values.set(name, std::optional<std::string>()));
    EXPECT_TRUE(values.set(count, std::optional<std::int64_t>(3)));
  }
  EXPECT_TRUE(saved->isUpdated());
  EXPECT_FALSE(saved->stringForKey("name"));
  EXPECT_EQ(saved->integerForKey("count"), 3);
  context().rollback();
  EXPECT_EQ(saved->stringForKey("name"), "saved");

  // Nothing is set on a deleted object or one whose context is gone.
  context().deleteObject(saved);
  // The context is a temporary with no other owner, so it is gone when this statement ends, while
  // the object lives on through the pointer held here.
  auto lost = freshContext()->insertNewObject("Item");
  for (const auto& object : {saved, lost}) {
    ASSERT_TRUE(object);
    ManagedObject::ValueSetter values(*object);
    EXPECT_FALSE(values.set(count, std::int64_t{5}));
    EXPECT_FALSE(values.set(name, std::string("x")));
    // Clearing counts as a change too and is refused like a value, although the name of the second
    // object is null already.
    EXPECT_FALSE(values.set(name, std::optional<std::string>()));
  }
  // Reads still work on an object without a context; the refused sets left its name null.
  EXPECT_TRUE(lost->valueForKey("name").isNull());
}

// An entity given as itself is inserted as its name would be, with its
// defaults and nothing else, only into a context of its model.
TEST_F(RecordsContext, InsertsAnEntityGivenAsItself) {
  auto bag = stack_.coordinator->managedObjectModel()->entityNamed("Bag");
  ASSERT_TRUE(bag);
  // Reaches Item through the first relationship of Bag instead of by name. The result is a plain
  // pointer that owns nothing, so the model has to outlive its use.
  const EntityDescription* itemEntity = bag->destinationOf(0);
  ASSERT_TRUE(itemEntity);
  auto o = context().insertNewObject(*itemEntity);
  ASSERT_TRUE(o);
  EXPECT_EQ(&o->entity(), itemEntity);
  EXPECT_TRUE(o->isInserted());
  EXPECT_EQ(context().insertedObjects().size(), 1u);
  ASSERT_TRUE(o->setValue(Any("given"), "name"));
  ASSERT_TRUE(context().save());
  EXPECT_EQ(all(*freshContext()), std::vector<std::string>{"given"});

  // Built by the same function, this model has an Item with the same attributes but at another
  // address. The context goes by the identity of the entity, not its name, and refuses it.
  auto other = makeTestModel();
  base::ErrorPtr error;
  EXPECT_FALSE(context().insertNewObject(*other->entityNamed("Item"), &error));
  EXPECT_TRUE(error);
  // The save above emptied the list of pending work, so this shows that the refused insert left no
  // half-made object behind.
  EXPECT_FALSE(context().hasChanges());

  std::vector<EntityDescription> entities;
  // Attributes a and c carry defaults while b and d do not, which gives the positions 0 and 2
  // expected below.
  entities.emplace_back("Thing", std::vector<AttributeDescription>{{"a", AttributeType::Integer32, true, Any(5)},
                                                                  {"b", AttributeType::String},
                                                                  {"c", AttributeType::Boolean, true, Any(2)},
                                                                  {"d", AttributeType::Double}});
  auto withDefaults = ManagedObjectModel::make(std::move(entities));
  ASSERT_TRUE(withDefaults);
  // Refers into the model's own list, so it stays valid as long as the model does and is the
  // entity the coordinator below knows.
  const auto& thing = withDefaults->entities().front();
  EXPECT_EQ(thing.defaultedAttributes(), (std::vector<std::size_t>{0, 2}));
  auto things = ManagedObjectContext::make();
  things->setPersistentStoreCoordinator(std::make_shared<PersistentStoreCoordinator>(withDefaults));
  // Both ways of inserting must fill in the same defaults, so the two objects run through the same
  // checks.
  for (const auto& made : {things->insertNewObject("Thing"), things->insertNewObject(thing)}) {
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->valueForKey("a") == Any(5));
    EXPECT_TRUE(made->valueForKey("b").isNull());
    // The default was given as the number 2 and has to pass through the same conversion as a set
    // value, ending as the boolean true.
    EXPECT_TRUE(made->valueForKey("c").isBool());
    EXPECT_EQ(made->boolForKey("c"), true);
    EXPECT_TRUE(made->valueForKey("d").isNull());
  }
}

TEST_F(RecordsContext, EveryTypeSurvivesSaveAndFreshRead) {
  auto o = context().insertNewObject("Item");
  // The length is given because a plain C string would end at the zero byte. It counts a, the
  // zero, b and the two bytes of one UTF-8 character: 5 in total.
  std::string withNul("a\0b\xc3\xa9", 5);
  o->setValue(withNul, "name");
  // This value does not survive a passage through a double, which would round it up by one, so an
  // exact result shows that 64-bit integers are carried as integers.
  o->setValue(std::numeric_limits<std::int64_t>::max(), "big");
  o->setValue(-12, "small");
  o->setValue(false, "flag");
  // The comparison after the read is exact, with no tolerance: the store has to return the same
  // double, bit for bit.
  o->setValue(0.1, "score");
  o->setValue(1500000000.25, "when");
  o->setValue(Any(Any::Data{}), "blob");
  base::ErrorPtr error;
  ASSERT_TRUE(context().save(&error)) << error->localizedDescription();
  EXPECT_FALSE(o->isInserted());
  // Saving replaces the temporary identifier by a lasting one, and the other context finds the row
  // under that same identifier at the end of the test.
  EXPECT_FALSE(o->objectID().isTemporary());

  auto fresh = freshContext();
  auto found = fresh->executeFetchRequest(FetchRequest("Item"));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  const auto& r = found->front();
  EXPECT_EQ(r->stringForKey("name"), withNul);
  EXPECT_EQ(r->integerForKey("big"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(r->integerForKey("small"), -12);
  EXPECT_TRUE(r->valueForKey("flag").isBool());
  EXPECT_EQ(r->boolForKey("flag"), false);
  EXPECT_EQ(r->doubleForKey("score"), 0.1);
  EXPECT_EQ(r->dateForKey("when"), base::Date::fromTimeIntervalSince1970(1500000000.25));
  ASSERT_TRUE(r->dataForKey("blob"));  // empty bytes stay bytes, not absent
  EXPECT_TRUE(r->dataForKey("blob")->empty());
  // The count was not set, and must come back as null rather than as 0.
  EXPECT_TRUE(r->valueForKey("count").isNull());
  EXPECT_EQ(r->objectID(), o->objectID());
}

TEST_F(RecordsContext, FetchSeesPendingInsertsAndChangesAndHidesPendingDeletes) {
  item("kept", 1);
  auto doomed = item("doomed", 2);
  auto changed = item("changed", 3);
  ASSERT_TRUE(context().save());

  // Made after the save, so it exists in this context alone, next to one pending delete and one
  // pending change of saved rows.
  auto fresh = item("fresh", 4);  // never saved
  context().deleteObject(doomed);
  ASSERT_TRUE(changed->setValue(30, "count"));
  EXPECT_TRUE(doomed->isDeleted());
  EXPECT_TRUE(changed->isUpdated());
  EXPECT_TRUE(context().hasChanges());

  EXPECT_EQ(all(context()), (std::vector<std::string>{"kept", "changed", "fresh"}));
  // The changed object is judged by its pending value, not the stored one.
  EXPECT_EQ(all(context(), Predicate::less("count", 10)), (std::vector<std::string>{"kept", "fresh"}));
  // The stored count is 3 and the pending one 30. A predicate answered by the store alone would
  // list this object under 10 and miss it here.
  EXPECT_EQ(all(context(), Predicate::greater("count", 10)), std::vector<std::string>{"changed"});
  // Three rows are stored; one is hidden by its pending delete and one unsaved insert is added,
  // which gives 3 again.
  EXPECT_EQ(context().countForFetchRequest(FetchRequest("Item")), 3u);
  // Another context sees only what was saved.
  EXPECT_EQ(all(*freshContext()), (std::vector<std::string>{"kept", "doomed", "changed"}));

  ASSERT_TRUE(context().save());
  EXPECT_FALSE(context().hasChanges());
  // A saved delete is final: the object is detached from its context, while until then it was just
  // marked as deleted.
  EXPECT_FALSE(doomed->managedObjectContext());
  EXPECT_EQ(all(*freshContext(), Predicate::greater("count", 10)), std::vector<std::string>{"changed"});
  EXPECT_EQ(all(*freshContext()), (std::vector<std::string>{"kept", "changed", "fresh"}));
}

TEST_F(RecordsContext, SortAndLimitAgreeWithAndWithoutPendingWork) {
  // Saved: a(3) b(absent) c(1); then pending: d(2), and c changed to 5.
  item("a", 3);
  item("b");
  auto c = item("c", 1);
  ASSERT_TRUE(context().save());
  // One fetch order with its expected names twice: from saved rows alone, and with the pending
  // insert and change mixed in. A limit of 0 means no limit.
  struct Order {
    std::vector<SortDescriptor> sort;
    std::size_t limit;
    std::vector<std::string> stored;
    std::vector<std::string> pending;
  };
  // The limit has to apply after pending work is merged. For count descending with limit 2, the
  // store alone gives a(3), c(1); with c at 5 and d at 2 pending, the right answer is c(5), a(3).
  const std::vector<Order> table = {
      {{}, 0, {"a", "b", "c"}, {"a", "b", "c", "d"}},
      {{{"count", true}}, 0, {"b", "c", "a"}, {"b", "d", "a", "c"}},  // absent first ascending
      {{{"count", false}}, 0, {"a", "c", "b"}, {"c", "a", "d", "b"}},  // absent last descending
      {{{"count", false}}, 2, {"a", "c"}, {"c", "a"}},
      {{}, 1, {"a"}, {"a"}},
      {{{"name", false}}, 3, {"c", "b", "a"}, {"d", "c", "b"}},
  };
  auto run = [&](ManagedObjectContext& in, const Order& o) {
    FetchRequest r("Item");
    r.sortDescriptors = o.sort;
    r.fetchLimit = o.limit;
    return fetchNames(in, r);
  };
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(run(context(), table[i]), table[i].stored) << i;
  item("d", 2);
  c->setValue(5, "count");
  // The same requests now run against a mix of stored rows and unsaved objects, so sorting by the
  // store alone would no longer give these lists.
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(run(context(), table[i]), table[i].pending) << i;
  ASSERT_TRUE(context().save());
  // Once saved, a context without pending work must give the lists the merged fetch gave before,
  // so both ways of sorting agree, also on where absent values go.
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(run(*freshContext(), table[i]), table[i].pending) << i;

  FetchRequest bad("Item");
  // A sort key the entity lacks fails the whole fetch with an error; it is not skipped.
  bad.sortDescriptors = {{"nope", true}};
  base::ErrorPtr error;
  EXPECT_FALSE(context().executeFetchRequest(bad, &error));
  EXPECT_TRUE(error);
}

TEST_F(RecordsContext, OneObjectPerRowAndUnchangedObjectsFollowTheStore) {
  auto a = item("a", 1);
  auto b = item("b", 2);
  ASSERT_TRUE(context().save());
  auto first = context().executeFetchRequest(FetchRequest("Item"));
  ASSERT_TRUE(first);
  // Compares pointers: the fetch hands back the object the test already holds, not a second one
  // for the same row. The lookup by identifier below does the same.
  EXPECT_EQ((*first)[0], a);
  EXPECT_EQ(context().existingObjectWithID(b->objectID()), b);

  // Another context saves new values of both; here b has a pending change.
  auto other = freshContext();
  auto theirs = other->executeFetchRequest(FetchRequest("Item"));
  ASSERT_TRUE(theirs);
  // Writes 100 to both rows behind the back of the first context, whose objects still show 1 and
  // 2.
  for (const auto& o : *theirs) o->setValue(100, "count");
  ASSERT_TRUE(other->save());
  // Has to come before the next fetch. Without a pending change b would be refreshed to 100 as a
  // is.
  b->setValue(20, "count");

  auto again = context().executeFetchRequest(FetchRequest("Item"));
  ASSERT_TRUE(again);
  EXPECT_EQ(a->integerForKey("count"), 100);  // refreshed
  EXPECT_EQ(b->integerForKey("count"), 20);   // pending change kept
  // The save writes b's 20 over the 100 the other context stored in between: the later save wins,
  // without a conflict error.
  ASSERT_TRUE(context().save());
  // The request is built in a function called on the spot, because its predicate is assigned after
  // construction.
  EXPECT_EQ(fetchNames(*freshContext(), [] {
              FetchRequest r("Item");
              r.predicate = Predicate::equal("count", 20);
              return r;
            }()),
            std::vector<std::string>{"b"});

  base::ErrorPtr error;
  // A well-formed identifier without a row behind it gives null and an error. The second lookup
  // passes no error pointer, which is allowed.
  EXPECT_FALSE(context().existingObjectWithID(ObjectID{"Item", 999}, &error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(context().existingObjectWithID(ObjectID{"Item", 0}));
}

// Two items of the same name are accepted while pending; the clash shows when the save reaches the
// store's unique index on name.
TEST_F(RecordsContext, UniqueIndexFailsTheWholeSaveAndKeepsTheChanges) {
  item("same", 1);
  ASSERT_TRUE(context().save());
  auto other = item("other", 2);
  auto clash = item("same", 3);
  base::ErrorPtr error;
  EXPECT_FALSE(context().save(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kManagedObjectConstraintMergeError);
  // The outer error names the kind of failure for the records layer, and the SQLite error that
  // caused it stays reachable underneath.
  ASSERT_TRUE(error->underlyingError());
  EXPECT_EQ(error->underlyingError()->domain(), kSQLiteErrorDomain);
  EXPECT_TRUE(context().hasChanges());
  // This insert was valid in itself, but the save is one unit: it fails along with the clash and
  // stays pending for the next try.
  EXPECT_TRUE(other->isInserted());
  EXPECT_EQ(all(*freshContext()), std::vector<std::string>{"same"});  // nothing of the failed save

  // Changing the one clashing name is enough. The next save takes both pending items, in the order
  // they were inserted.
  clash->setValue("renamed", "name");
  ASSERT_TRUE(context().save(&error));
  EXPECT_EQ(all(*freshContext()), (std::vector<std::string>{"same", "other", "renamed"}));
}

// Works only if the old row is out of the way before the new one meets the unique index; with
// inserts written first, the two equal names would clash.
TEST_F(RecordsContext, DeleteAndReinsertOfAUniqueValueInOneSave) {
  auto old = item("key", 1);
  ASSERT_TRUE(context().save());
  context().deleteObject(old);
  item("key", 2);
  base::ErrorPtr error;
  ASSERT_TRUE(context().save(&error)) << error->localizedDescription();
  FetchRequest r("Item");
  auto found = freshContext()->executeFetchRequest(r);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front()->integerForKey("count"), 2);
}

TEST_F(RecordsContext, MandatoryAttributeLeftEmptyFailsValidation) {
  std::vector<EntityDescription> entities;
  // The false marks an attribute as mandatory. Both are, but pages has a default of 1, so a new
  // note lacks just its title.
  entities.emplace_back("Note", std::vector<AttributeDescription>{{"title", AttributeType::String, false},
                                                                 {"pages", AttributeType::Integer32, false, 1}});
  auto model = ManagedObjectModel::make(std::move(entities));
  ASSERT_TRUE(model);
  // This model has other entities than the fixture's, so it gets a stack of its own on a store
  // file named here.
  auto s = openStack(model, testing::storePath("notes.sqlite"));
  auto note = s.context->insertNewObject("Note");
  EXPECT_EQ(note->integerForKey("pages"), 1);  // the default
  base::ErrorPtr error;
  EXPECT_FALSE(s.context->save(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kValidationMissingMandatoryPropertyError);
  // The error names the attribute that was left empty, so a caller can tell which one to fill. It
  // is not pages, which the default had satisfied.
  EXPECT_EQ(error->userInfo()[kValidationKeyErrorKey].stringValue(), "title");
  note->setValue("Title", "title");
  EXPECT_TRUE(s.context->save(&error));
}

// Sets up a change, a delete and an insert together, since rollback treats them differently: the
// first two objects return to their saved state, the third leaves the context.
TEST_F(RecordsContext, RollbackRestoresTheSavedState) {
  auto a = item("a", 1);
  auto b = item("b", 2);
  ASSERT_TRUE(context().save());
  a->setValue(10, "count");
  context().deleteObject(b);
  auto c = item("c", 3);
  context().rollback();
  EXPECT_FALSE(context().hasChanges());
  EXPECT_EQ(a->integerForKey("count"), 1);
  EXPECT_FALSE(a->isUpdated());
  EXPECT_FALSE(b->isDeleted());
  EXPECT_FALSE(c->managedObjectContext());
  EXPECT_FALSE(c->setValue(4, "count"));  // no longer in a context
  EXPECT_EQ(all(context()), (std::vector<std::string>{"a", "b"}));
  // The save has nothing left to write. The fetch after it confirms that a is stored with 1 and
  // that the dropped 10 did not slip through.
  EXPECT_TRUE(context().save());
  EXPECT_EQ(all(*freshContext(), Predicate::equal("count", 1)), std::vector<std::string>{"a"});
}

// Unlike rollback, reset lets go of the objects themselves: pending work is dropped and later
// fetches build new objects.
TEST_F(RecordsContext, ResetForgetsEveryObject) {
  auto a = item("a", 1);
  ASSERT_TRUE(context().save());
  item("b", 2);
  a->setValue(5, "count");
  context().reset();
  EXPECT_FALSE(context().hasChanges());
  EXPECT_FALSE(a->managedObjectContext());
  EXPECT_EQ(a->integerForKey("count"), 5);  // a forgotten object still answers reads
  auto found = context().executeFetchRequest(FetchRequest("Item"));
  ASSERT_EQ(found->size(), 1u);
  // The old object is still alive in this test, yet the row gets a new one, because the context no
  // longer knows it. The new one shows the stored 1, not the unsaved 5.
  EXPECT_NE(found->front(), a);
  EXPECT_EQ(found->front()->integerForKey("count"), 1);
}

TEST_F(RecordsContext, UpdateOfARowDeletedElsewhereIsDropped) {
  auto a = item("a", 1);
  ASSERT_TRUE(context().save());
  auto other = freshContext();
  other->deleteObject(other->existingObjectWithID(a->objectID()));
  ASSERT_TRUE(other->save());
  // The context has not noticed the delete made by the other one, so it accepts the change; the
  // missing row comes to light in the save.
  a->setValue(2, "count");
  base::ErrorPtr error;
  // A row that is gone is no failure: the save succeeds, does not bring the row back, and detaches
  // the object.
  EXPECT_TRUE(context().save(&error));
  EXPECT_FALSE(a->managedObjectContext());
  EXPECT_TRUE(all(*freshContext()).empty());
}

TEST_F(RecordsContext, UnknownEntityAndMissingStoreAreErrors) {
  base::ErrorPtr error;
  EXPECT_FALSE(context().insertNewObject("Nope", &error));
  EXPECT_TRUE(error);
  // Emptied before each further call, so that an error left from the one before cannot satisfy the
  // next check.
  error.reset();
  EXPECT_FALSE(context().executeFetchRequest(FetchRequest("Nope"), &error));
  EXPECT_TRUE(error);

  auto bare = ManagedObjectContext::make();
  error.reset();
  EXPECT_FALSE(bare->executeFetchRequest(FetchRequest("Item"), &error));
  EXPECT_TRUE(error);
  EXPECT_TRUE(bare->save());  // nothing to save needs no store

  // This coordinator has a model but no store. Inserting needs just the model and succeeds; saving
  // needs the store, fails, and keeps the insert pending.
  auto noStore = ManagedObjectContext::make();
  noStore->setPersistentStoreCoordinator(std::make_shared<PersistentStoreCoordinator>(makeTestModel()));
  auto o = noStore->insertNewObject("Item");
  ASSERT_TRUE(o);
  error.reset();
  EXPECT_FALSE(noStore->save(&error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kPersistentStoreSaveError);
  EXPECT_TRUE(noStore->hasChanges());
}

// Adds bags to the fixture. A bag has two sets of items that differ on delete: deleting the bag
// deletes its items, while its spares are let go of and stay.
class RecordsRelationships : public RecordsContext {
 protected:
  // The bag is made in context(), so its members have to come from there too; an item of another
  // context would be refused and fail the check.
  std::shared_ptr<ManagedObject> bag(const std::string& label, std::vector<std::shared_ptr<ManagedObject>> items,
                                     std::vector<std::shared_ptr<ManagedObject>> spares = {}) {
    auto b = context().insertNewObject("Bag");
    b->setValue(label, "label");
    for (auto& i : items) EXPECT_TRUE(b->addObject(i, "items"));
    for (auto& i : spares) EXPECT_TRUE(b->addObject(i, "spares"));
    return b;
  }
  // Takes a copy and sorts it, for results whose order is not part of what a test claims, such as
  // members read back from the store.
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  // Gives the first bag found, or null if the fetch fails or finds none. The caller keeps the
  // context alive for as long as it wants to load sets from the bag.
  std::shared_ptr<ManagedObject> freshBag(ManagedObjectContext& c) {
    auto found = c.executeFetchRequest(FetchRequest("Bag"));
    return found && !found->empty() ? found->front() : nullptr;
  }
};

TEST_F(RecordsRelationships, MembersAreSavedAndReadBack) {
  auto b = bag("bag", {item("i1"), item("i2")}, {item("s1")});
  EXPECT_EQ(sorted(names(b->objectsForKey("items"))), (std::vector<std::string>{"i1", "i2"}));
  ASSERT_TRUE(context().save());

  auto other = freshContext();
  auto theirs = freshBag(*other);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(sorted(names(theirs->objectsForKey("items"))), (std::vector<std::string>{"i1", "i2"}));
  EXPECT_EQ(names(theirs->objectsForKey("spares")), std::vector<std::string>{"s1"});
  // An unknown key reads as an empty set, while adding to one is refused.
  EXPECT_TRUE(theirs->objectsForKey("nope").empty());

  // Adding twice keeps one; removing changes the saved set.
  auto i1 = theirs->objectsForKey("items")[0];
  EXPECT_TRUE(theirs->addObject(i1, "items"));
  EXPECT_EQ(theirs->objectsForKey("items").size(), 2u);
  // One removal is enough although the member was added again before: a set does not count how
  // often something was added.
  EXPECT_TRUE(theirs->removeObject(i1, "items"));
  EXPECT_TRUE(theirs->isUpdated());
  ASSERT_TRUE(other->save());
  // The temporary context lives until the end of the full expression, long enough for the bag's
  // set to be loaded from it.
  EXPECT_EQ(names(freshBag(*freshContext())->objectsForKey("items")).size(), 1u);
  EXPECT_EQ(all(*freshContext()).size(), 3u);  // removal from a set deletes nothing
}

TEST_F(RecordsRelationships, MembersMustBeOfTheContextAndTheDestination) {
  auto b = bag("bag", {});
  auto other = freshContext();
  // An Item by entity, so the one thing wrong with it is the context it belongs to.
  auto stranger = item("x", Any(), other.get());
  EXPECT_FALSE(b->addObject(stranger, "items"));
  auto otherBag = other->insertNewObject("Bag");
  EXPECT_FALSE(b->addObject(otherBag, "items"));  // another context, and not an Item
  EXPECT_FALSE(b->addObject(nullptr, "items"));
  // Here the member is acceptable and the set is what does not exist.
  EXPECT_FALSE(b->addObject(item("y"), "nope"));
  EXPECT_TRUE(b->objectsForKey("items").empty());
}

TEST_F(RecordsRelationships, SeveralMembersAreAddedAtOnceAsOneByOne) {
  auto i1 = item("i1");
  auto b = bag("bag", {i1});
  auto other = freshContext();
  // A member already there is kept once; a stranger and a null are refused
  // while the rest still go in, in order.
  EXPECT_FALSE(b->addObjects({item("i2"), i1, item("x", Any(), other.get()), nullptr, item("i3")}, "items"));
  // The call above returned false for the two refused entries, yet i2 and i3 are in. The result
  // tells that something was refused, not that nothing was added.
  EXPECT_EQ(names(b->objectsForKey("items")), (std::vector<std::string>{"i1", "i2", "i3"}));
  EXPECT_FALSE(b->addObjects({item("y")}, "nope"));
  // With no members there is nothing to refuse, so an empty list counts as success.
  EXPECT_TRUE(b->addObjects({}, "items"));
  ASSERT_TRUE(context().save());

  // A saved bag is noted as changed, and its new members are saved.
  auto mine = freshContext();
  auto theirs = freshBag(*mine);
  ASSERT_TRUE(theirs);
  EXPECT_TRUE(theirs->addObjects({item("i4", Any(), mine.get())}, "items"));
  // Adding to a set marks the owner as changed just as a new attribute value would, which is what
  // brings it into the save.
  EXPECT_TRUE(theirs->isUpdated());
  ASSERT_TRUE(mine->save());
  EXPECT_EQ(sorted(names(freshBag(*freshContext())->objectsForKey("items"))),
            (std::vector<std::string>{"i1", "i2", "i3", "i4"}));
}

TEST_F(RecordsRelationships, CascadeDeletesMembersAndNullifyKeepsThem) {
  bag("bag", {item("i1"), item("i2")}, {item("s1")});
  item("loose");
  ASSERT_TRUE(context().save());

  auto other = freshContext();
  auto theirs = freshBag(*other);
  // The bag was read without touching its sets, so the delete has to find the members by itself.
  other->deleteObject(theirs);
  // The cascade reaches the members at once, so fetches hide them already.
  EXPECT_EQ(sorted(all(*other)), (std::vector<std::string>{"loose", "s1"}));
  ASSERT_TRUE(other->save());
  EXPECT_EQ(sorted(all(*freshContext())), (std::vector<std::string>{"loose", "s1"}));
  EXPECT_FALSE(freshBag(*freshContext()));
}

TEST_F(RecordsRelationships, CascadeReachesMembersOtherContextsAdded) {
  bag("bag", {item("i1")});
  ASSERT_TRUE(context().save());
  auto mine = freshBag(context());
  // Reading the set loads it with i1 alone, and that loaded state is out of date once the other
  // context saves.
  ASSERT_EQ(mine->objectsForKey("items").size(), 1u);  // loaded before the other context adds one

  auto other = freshContext();
  auto theirs = freshBag(*other);
  ASSERT_TRUE(theirs->addObject(item("i2", Any(), other.get()), "items"));
  ASSERT_TRUE(other->save());

  context().deleteObject(mine);
  ASSERT_TRUE(context().save());
  // The loaded set knew i1 but not i2. An empty store shows that the delete also took in the
  // members stored since.
  EXPECT_TRUE(all(*freshContext()).empty());
}

TEST_F(RecordsRelationships, ListDeletedAtOnceTakesItsCascadesAndLeavesTheRest) {
  // Kept in a variable because it goes into two bags, one that will be deleted and one that stays.
  auto shared = item("shared");
  bag("a", {item("a1"), item("a2")}, {item("as")});
  bag("b", {item("b1")});
  bag("keep", {item("k1"), shared});
  bag("c", {shared}, {item("cs")});  // a member another bag keeps too
  ASSERT_TRUE(context().save());

  // Read back in a context of its own: no set is loaded before the delete.
  auto other = freshContext();
  auto bags = other->executeFetchRequest(FetchRequest("Bag"));
  ASSERT_TRUE(bags);
  std::vector<std::shared_ptr<ManagedObject>> doomed, kept;
  // Sorts the bags by label, so the test does not depend on the order in which the fetch returned
  // them.
  for (const auto& b : *bags) (b->valueForKey("label").stringValue() == "keep" ? kept : doomed).push_back(b);
  ASSERT_EQ(doomed.size(), 3u);
  other->deleteObjects(doomed);
  // Spares are only let go of; the items cascade.
  EXPECT_EQ(sorted(all(*other)), (std::vector<std::string>{"as", "cs", "k1"}));
  // The shared member went with "c"; the kept bag's set no longer holds it.
  EXPECT_EQ(names(kept.front()->objectsForKey("items")), std::vector<std::string>{"k1"});
  ASSERT_TRUE(other->save());

  auto fresh = freshContext();
  EXPECT_EQ(sorted(all(*fresh)), (std::vector<std::string>{"as", "cs", "k1"}));
  auto left = fresh->executeFetchRequest(FetchRequest("Bag"));
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ(names(left->front()->objectsForKey("items")), std::vector<std::string>{"k1"});
}

TEST_F(RecordsRelationships, DeletedMemberLeavesItsSets) {
  auto i1 = item("i1");
  auto b = bag("bag", {i1, item("i2")});
  ASSERT_TRUE(context().save());
  // The item was saved, so its delete is pending; the bag's set drops it at once all the same,
  // before any save.
  context().deleteObject(i1);
  EXPECT_EQ(names(b->objectsForKey("items")), std::vector<std::string>{"i2"});
  ASSERT_TRUE(context().save());
  EXPECT_EQ(names(freshBag(*freshContext())->objectsForKey("items")), std::vector<std::string>{"i2"});

  // An unsaved member deleted before the save never reaches the store.
  auto b2 = context().insertNewObject("Bag");
  auto temp = item("temp");
  b2->addObject(temp, "items");
  context().deleteObject(temp);
  EXPECT_TRUE(b2->objectsForKey("items").empty());
  // An object that was not saved has no row to delete, so it leaves the context right away instead
  // of waiting for the next save as i1 did.
  EXPECT_FALSE(temp->managedObjectContext());
  ASSERT_TRUE(context().save());
  EXPECT_EQ(all(*freshContext()), std::vector<std::string>{"i2"});
}

// A set changed and saved again and again in the one context: each save
// writes the change against what the save before it left, a failed save
// leaves that as it was, and a fresh read sees every step.
TEST_F(RecordsRelationships, SetSavedOverAndOverInOneContextKeepsTrackOfItsRows) {
  auto i1 = item("i1"), i2 = item("i2");
  auto b = bag("bag", {i1, i2});
  ASSERT_TRUE(context().save());
  // Keeps one object per name across the steps, so that an item removed from the set and added
  // again later is the same object and not a second one of that name.
  std::map<std::string, std::shared_ptr<ManagedObject>> byName{{"i1", i1}, {"i2", i2}};
  // Makes an item the first time its name is asked for and stores it in the map through the
  // reference; later calls return that one.
  auto named = [&](const std::string& name) {
    auto& o = byName[name];
    if (!o) o = item(name);
    return o;
  };
  // What one round changes in the set, whether its save must fail, and the members a fresh read
  // finds afterwards.
  struct Step {
    std::vector<std::string> add, remove;
    bool clash;  // a new item takes a name already stored: the save fails
    std::vector<std::string> stored;
  };
  // The third step turns i1, i2 into i1, i4 but fails, so the store keeps i1, i2. The fourth
  // changes nothing itself and must still write i4 in and i2 out. Had the failed save counted as
  // written, the fourth would find no difference to store.
  const Step steps[] = {
      {{"i3"}, {"i1"}, false, {"i2", "i3"}},
      {{"i1"}, {"i3"}, false, {"i1", "i2"}},
      {{"i4"}, {"i2"}, true, {"i1", "i2"}},  // fails: nothing of it is stored
      {{}, {}, false, {"i1", "i4"}},         // the clash gone, the same change goes in
      {{"i2", "i3"}, {"i1", "i4"}, false, {"i2", "i3"}},
      {{}, {"i2", "i3"}, false, {}},
      {{"i1"}, {}, false, {"i1"}},
  };
  std::shared_ptr<ManagedObject> clash;
  for (std::size_t n = 0; n < std::size(steps); ++n) {
    const Step& step = steps[n];
    for (const auto& name : step.add) EXPECT_TRUE(b->addObject(named(name), "items"));
    for (const auto& name : step.remove) EXPECT_TRUE(b->removeObject(named(name), "items"));
    // The clashing item of the failed step goes before this step's save. It was not stored, so
    // deleting it just takes it out of the pending work.
    if (clash) {
      context().deleteObject(clash);
      clash.reset();
    }
    // The name i1 is taken in the store even when i1 is not in the set, since removal from a set
    // does not delete the item; the unique index therefore stops this save.
    if (step.clash) clash = item("i1");
    EXPECT_EQ(context().save(), !step.clash) << "step " << n;
    // Held in a variable so that the context is still there when the bag's set is loaded below.
    auto reader = freshContext();
    auto fresh = freshBag(*reader);
    ASSERT_TRUE(fresh) << "step " << n;
    EXPECT_EQ(sorted(names(fresh->objectsForKey("items"))), step.stored) << "step " << n;
  }
}

TEST_F(RecordsRelationships, RollbackUndoesSetChanges) {
  auto b = bag("bag", {item("i1")});
  ASSERT_TRUE(context().save());
  b->addObject(item("i2"), "items");
  // Combines both ways a set can change: a member added, and a member lost through its own
  // deletion. Rollback has to undo the two together.
  context().deleteObject(b->objectsForKey("items")[0]);
  context().rollback();
  EXPECT_EQ(names(b->objectsForKey("items")), std::vector<std::string>{"i1"});
}

// The registry's nodes: each taken node is its own, aligned for any node,
// and one given back is taken again; a node of another size comes from the
// heap and goes back there.
TEST(RecordsNodePool, NodesAreDistinctAlignedAndTakenAgainOnceGivenBack) {
  // A size of 1 is below the strictest alignment, so nodes cannot simply be laid end to end there;
  // the larger sizes stand for ordinary nodes.
  for (const std::size_t size : {std::size_t{1}, std::size_t{24}, std::size_t{72}}) {
    SCOPED_TRACE(size);
    detail::NodePool pool;
    std::vector<char*> nodes;
    for (int i = 0; i < 1500; ++i) {  // more than one block
      auto* node = static_cast<char*>(pool.take(size));
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(node) % alignof(std::max_align_t), 0u);
      // Fills the node to its full size with a pattern from its number. Neighbours get different
      // bytes, so an overlap shows when the last byte is checked after the nodes are filled.
      std::memset(node, i & 0xff, size);
      nodes.push_back(node);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(static_cast<unsigned char>(nodes[i][size - 1]), i & 0xff) << "node " << i << " was overwritten";
    }
    std::set<char*> distinct(nodes.begin(), nodes.end());
    EXPECT_EQ(distinct.size(), nodes.size());

    void* other = pool.take(size + 8);  // not of the pool's size
    std::memset(other, 0, size + 8);
    // The size is passed again on return, since it decides whether memory goes back to the pool or
    // to the heap. It has to be the size it was taken with.
    pool.give(other, size + 8);

    pool.give(nodes[700], size);
    // The node given back last is the next one handed out. It is in use again afterwards, so the
    // loop below returns each node exactly once.
    EXPECT_EQ(pool.take(size), nodes[700]);
    for (auto* node : nodes) pool.give(node, size);
    // Called when the nodes are all back, because it gives up the memory they lie in.
    pool.release();
    // Made again after a release.
    auto* again = static_cast<char*>(pool.take(size));
    std::memset(again, 1, size);
    pool.give(again, size);
  }
}

// A context's registry gives each saved row one object through saves,
// deletes and resets of many objects (its nodes come from the pool).
TEST_F(RecordsContext, RegistryKeepsOneObjectPerRowThroughLargeSavesAndResets) {
  // Each round ends with an empty store, so the same names can be used again without meeting the
  // unique index. The middle round adds a reset.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::shared_ptr<ManagedObject>> made;
    for (int i = 0; i < 1200; ++i) made.push_back(item("n" + std::to_string(i), Any(i)));
    ASSERT_TRUE(context().save());
    auto fetched = context().executeFetchRequest(FetchRequest("Item"));
    ASSERT_TRUE(fetched);
    ASSERT_EQ(fetched->size(), made.size());
    // Holds addresses, to check that the fetch returned the very objects made above and not new
    // ones for the same rows.
    std::set<ManagedObject*> same;
    for (const auto& o : made) same.insert(o.get());
    for (const auto& o : *fetched) EXPECT_TRUE(same.count(o.get())) << o->stringForKey("name").value_or("");
    // Half deleted, the other half let go of and read again as new objects.
    std::vector<std::shared_ptr<ManagedObject>> half(made.begin(), made.begin() + 600);
    context().deleteObjects(half);
    ASSERT_TRUE(context().save());
    // The objects have owners in three places here. Dropping all three lets the remaining 600 be
    // released, so the next fetch has to cope with rows whose objects are gone.
    half.clear();
    made.clear();
    fetched.reset();
    EXPECT_EQ(all(context()).size(), 600u);
    // In this round the final fetch starts from an emptied registry; in the other two it starts
    // from what the deletes and releases left.
    if (round == 1) context().reset();
    context().deleteObjects(*context().executeFetchRequest(FetchRequest("Item")));
    ASSERT_TRUE(context().save());
    EXPECT_TRUE(all(*freshContext()).empty());
  }
}

TEST(RecordsContextQueues, PerformBlockRunsOnTheContextsQueue) {
  auto stack = openStack(makeTestModel());
  dispatch::Semaphore done;
  // Starts as true, the opposite of what is expected, so the check fails if the block does not
  // write to it.
  bool onMain = true;
  stack.context->performBlock([&] {
    onMain = dispatch::isMainThread();
    stack.context->insertNewObject("Item")->setValue("queued", "name");
    EXPECT_TRUE(stack.context->save());
    // The signal comes last: the block works on locals of this test by reference, and the test
    // reads them once the wait is over.
    done.signal();
  });
  ASSERT_TRUE(done.wait(30));
  EXPECT_FALSE(onMain);
  bool ran = false;
  // Returns after the block has run, so the flag can be read on the next line without a semaphore.
  stack.context->performBlockAndWait([&] { ran = stack.context->countForFetchRequest(FetchRequest("Item")) == 1u; });
  EXPECT_TRUE(ran);

  auto mainContext = ManagedObjectContext::make(ManagedObjectContext::ConcurrencyType::MainQueue);
  bool ranOnMain = false;
  mainContext->performBlock([&] { ranOnMain = dispatch::isMainThread(); });
  // The block waits for the main queue, so this thread has to run that queue until the flag is
  // set; waiting on a semaphore instead would hold up the very thread the block needs.
  EXPECT_TRUE(dispatch::runMainUntil([&] { return ranOnMain; }, 30));
}

// Positions found for one entity are never answered for another, however
// the threads filling objects of two entities meet.
TEST(RecordsAttributePositions, EachObjectGetsItsOwnEntitysPositions) {
  auto model = makeTestModel();
  auto context = ManagedObjectContext::make();
  context->setPersistentStoreCoordinator(std::make_shared<PersistentStoreCoordinator>(model));
  const std::vector<std::shared_ptr<ManagedObject>> objects = {context->insertNewObject("Item"),
                                                               context->insertNewObject("Bag")};
  ASSERT_TRUE(objects[0] && objects[1]);
  // Positions for name, label and count, first in Item and then in Bag; -1 marks an attribute the
  // entity lacks. Item has name at 0 and count at 1, Bag has label at 0.
  const std::array<std::array<int, 3>, 2> wanted = {{{0, -1, 1}, {-1, 0, -1}}};
  // One instance serves all the threads and both entities, so an answer remembered for one entity
  // is at hand when the other is asked for.
  static const AttributePositions<3> positions({"name", "label", "count"});
  // The threads just count mismatches, and the check is made once after they have ended.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The number t is captured by value because the loop changes it while the thread runs; the
    // rest is shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Makes the threads switch between the two objects at different paces. Thread 0 alternates
        // every turn, thread 1 every second turn starting with the bag, so they keep asking for
        // different entities at the same moment.
        const std::size_t which = static_cast<std::size_t>((i / (t + 1) + t) % 2);
        if (positions.of(*objects[which]) != wanted[which]) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  // An entity of another model standing where none stood before.
  auto otherContext = ManagedObjectContext::make();
  // A second model from the same function has its own Bag description, which the shared positions
  // have not met before.
  otherContext->setPersistentStoreCoordinator(std::make_shared<PersistentStoreCoordinator>(makeTestModel()));
  auto bag = otherContext->insertNewObject("Bag");
  ASSERT_TRUE(bag);
  EXPECT_EQ(positions.of(*bag), wanted[1]);
  // Asks for the first model's Item again, to show that answering for the new entity did not spoil
  // the answer for an earlier one.
  EXPECT_EQ(positions.of(*objects[0]), wanted[0]);
}


}  // namespace
}  // namespace platform::records
