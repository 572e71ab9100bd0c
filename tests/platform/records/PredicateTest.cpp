/*
 * Runs one table of predicates over one set of rows to check that SQLite and the in-memory
 * evaluation pick the same ones, then checks how format strings are read, refused and used in a
 * fetch. The parameterised test inserts the rows, saving none, three or all of them, and fetches
 * each case. Expected names are compared as ordered lists, in insertion order. The format tests
 * touch no store until the last, which joins the parser to a real fetch.
 */
#include <gtest/gtest.h>

#include "RecordsTestSupport.h"
#include "platform/records/Predicate.h"
#include "platform/records/RecordsError.h"

namespace platform::records {
namespace {

using base::Any;
using base::Array;
using testing::fetchNames;
using testing::makeTestModel;
using testing::openStack;

// One object to insert. Names must differ, since the test model has a unique index on name and a
// repeat would fail the save.
struct Row {
  const char* name;
  Any count;
  Any flag;
  Any score;
  Any blob;
};

// Absent values on purpose: comparisons with an absent attribute are where
// SQL and in-memory evaluation most easily disagree.
const std::vector<Row>& rows() {
  // The cases rely on delta having no count but present, empty bytes, and on gamma having no flag.
  static const std::vector<Row> r = {
      {"alpha", 1, true, 1.5, Any()},
      {"beta", 2, false, Any(), Any()},
      {"gamma", 3, Any(), 2.5, Any(Any::Data{1, 2})},
      {"delta", Any(), true, 0.0, Any(Any::Data{})},
      {"o'hara", 5, false, -1.0, Any()},
  };
  return r;
}

struct Case {
  const char* what;
  Predicate predicate;
  std::vector<std::string> expected;
};

// Where plain SQL gives NULL for a comparison with an absent value, these cases expect false,
// which NOT turns into true. Delta has no count: "less than 3" is false for it, so the negated
// case lists delta, while SQL's NOT NULL would drop it.
std::vector<Case> cases() {
  using P = Predicate;
  return {
      {"equal text", P::equal("name", "beta"), {"beta"}},
      {"equal nil finds absent", P::equal("count", Any()), {"delta"}},
      {"not equal keeps absent", P::notEqual("count", 2), {"alpha", "gamma", "delta", "o'hara"}},
      {"not equal nil", P::notEqual("count", Any()), {"alpha", "beta", "gamma", "o'hara"}},
      {"less skips absent", P::less("count", 3), {"alpha", "beta"}},
      {"less or equal", P::lessOrEqual("count", 3), {"alpha", "beta", "gamma"}},
      {"greater real", P::greater("score", 0), {"alpha", "gamma"}},
      {"greater or equal real", P::greaterOrEqual("score", 0), {"alpha", "gamma", "delta"}},
      {"less than nil matches nothing", P::less("count", Any()), {}},
      {"in with a nil entry", P::in("count", Array{1, 3, Any()}), {"alpha", "gamma"}},
      {"in empty list", P::in("count", Array{}), {}},
      {"not of an ordering includes absent", P::notPredicate(P::less("count", 3)), {"gamma", "delta", "o'hara"}},
      {"bool by boolean", P::equal("flag", true), {"alpha", "delta"}},
      {"bool by number", P::equal("flag", 1), {"alpha", "delta"}},
      {"number given as text", P::equal("count", "2"), {"beta"}},
      {"number given as real", P::equal("count", 2.0), {"beta"}},
      {"text given a number", P::equal("name", 5), {}},
      {"and", P::greater("count", 1) && P::equal("flag", false), {"beta", "o'hara"}},
      {"or", P::equal("name", "alpha") || P::equal("count", 5), {"alpha", "o'hara"}},
      {"quote in a value", P::equal("name", "o'hara"), {"o'hara"}},
      {"empty and is true", P::andPredicate({}), {"alpha", "beta", "gamma", "delta", "o'hara"}},
      {"empty or is false", P::orPredicate({}), {}},
      {"text order is bytewise", P::greater("name", "c"), {"gamma", "delta", "o'hara"}},
      {"bytes", P::equal("blob", Any(Any::Data{1, 2})), {"gamma"}},
      {"empty bytes are not absent", P::equal("blob", Any(Any::Data{})), {"delta"}},
      {"nested not and or", !(P::equal("flag", true) || P::equal("count", Any())), {"beta", "gamma", "o'hara"}},
  };
}

enum class Where { Saved, Pending, Mixed };

class PredicateTable : public ::testing::TestWithParam<Where> {};

// The same predicates give the same rows whether the objects are stored
// (evaluated by SQLite) or still pending in the context (evaluated in memory).
TEST_P(PredicateTable, SameAnswerStoredOrPending) {
  auto model = makeTestModel();
  auto stack = openStack(model);
  std::size_t savedCount = GetParam() == Where::Saved ? rows().size() : GetParam() == Where::Mixed ? 3 : 0;
  for (std::size_t i = 0; i < rows().size(); ++i) {
    // Mixed saves when i is 3: alpha, beta and gamma are stored, delta and o'hara stay pending.
    // Pending has a count of 0, and the test on i stops a save at the first pass. Saved never
    // meets its 5 inside the loop, hence the save after it.
    if (i == savedCount && i > 0) {
      ASSERT_TRUE(stack.context->save());
    }
    const Row& r = rows()[i];
    auto o = stack.context->insertNewObject("Item");
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->setValue(r.name, "name"));
    EXPECT_TRUE(o->setValue(r.count, "count"));
    EXPECT_TRUE(o->setValue(r.flag, "flag"));
    EXPECT_TRUE(o->setValue(r.score, "score"));
    EXPECT_TRUE(o->setValue(r.blob, "blob"));
  }
  if (savedCount == rows().size()) {
    ASSERT_TRUE(stack.context->save());
  }
  // The Saved run switches to another context below. The other two must keep this one, because it
  // alone holds the pending rows.
  auto context = stack.context;
  if (GetParam() == Where::Saved) {
    // A fresh context reads only what the store holds.
    context = ManagedObjectContext::make();
    context->setPersistentStoreCoordinator(stack.coordinator);
  }
  for (const auto& c : cases()) {
    FetchRequest request("Item");
    request.predicate = c.predicate;
    EXPECT_EQ(fetchNames(*context, request), c.expected) << c.what << ": " << c.predicate.description();
  }
}

INSTANTIATE_TEST_SUITE_P(Records, PredicateTable, ::testing::Values(Where::Saved, Where::Pending, Where::Mixed),
                         [](const auto& info) {
                           return info.param == Where::Saved ? "Saved" : info.param == Where::Pending ? "Pending" : "Mixed";
                         });

TEST(RecordsPredicate, UnknownKeyFailsTheFetch) {
  auto stack = openStack(makeTestModel());
  FetchRequest request("Item");
  // Building the predicate works with a key the model lacks, as no model is given here; the fetch
  // has to find the mistake.
  request.predicate = Predicate::equal("nope", 1);
  base::ErrorPtr error;
  EXPECT_FALSE(stack.context->executeFetchRequest(request, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), kCoreDataError);
  EXPECT_NE(error->localizedDescription().find("nope"), std::string::npos);
}

TEST(RecordsPredicate, FormatReadsTheFormsInUse) {
  struct FormatCase {
    const char* format;
    Array args;
    const char* description;
  };
  // Descriptions use one fixed spelling: = becomes ==, <> becomes !=, && becomes AND and YES
  // becomes 1. An array is wrapped in Any so that it counts as one argument, not two. NOTE checks
  // that a key starting with a keyword's letters stays a key.
  const std::vector<FormatCase> table = {
      {"urlHash == %@", {"abc"}, "urlHash == \"abc\""},
      {"resource = %@", {"Channel"}, "resource == \"Channel\""},
      {"count > 3 AND flag == YES", {}, "count > 3 AND flag == 1"},
      {"count > 3 and flag == no", {}, "count > 3 AND flag == 0"},
      {"NOT (count < 2) OR name IN %@", {Any(Array{"a", "b"})}, "NOT (count < 2) OR name IN {\"a\", \"b\"}"},
      {"%K == %@", {"name", "x"}, "name == \"x\""},
      {"name == 'it\\'s'", {}, "name == \"it's\""},
      {"name == \"double\"", {}, "name == \"double\""},
      {"count == nil", {}, "count == nil"},
      {"count != NULL", {}, "count != nil"},
      {"count IN {1, 2}", {}, "count IN {1, 2}"},
      {"count >= -2.5", {}, "count >= -2.5"},
      {"count =< 4 || count => 9", {}, "count <= 4 OR count >= 9"},
      {"count <> %ld", {7}, "count != 7"},
      {"a == 1 && (b == 2 || c != 3)", {}, "a == 1 AND (b == 2 OR c != 3)"},
      {"!(a == 1)", {}, "NOT (a == 1)"},
      {"NOTE == 1", {}, "NOTE == 1"},
  };
  for (const auto& c : table) {
    base::ErrorPtr error;
    auto p = Predicate::withFormat(c.format, c.args, &error);
    ASSERT_TRUE(p) << c.format << ": " << (error ? error->localizedDescription() : "");
    EXPECT_EQ(p->description(), c.description) << c.format;
  }
}

TEST(RecordsPredicate, FormatRefusesWhatItCannotRead) {
  struct Bad {
    const char* format;
    Array args;
  };
  // Arguments must match the placeholders in number, so one too few and one too many are both
  // refused. Their kind counts too: %K does not take 3, and == takes no array.
  const std::vector<Bad> table = {
      {"urlHash == %@", {}},          {"urlHash == %@", {"a", "b"}}, {"== 3", {}},
      {"name ==", {}},                {"name == 'open", {}},         {"(name == 1", {}},
      {"name LIKE 'x'", {}},          {"name IN 3", {}},             {"name == %@", {Any(Array{1})}},
      {"%K == 1", {Any(3)}},          {"name == 1 extra", {}},       {"", {}},
  };
  for (const auto& c : table) {
    base::ErrorPtr error;
    EXPECT_FALSE(Predicate::withFormat(c.format, c.args, &error)) << c.format;
    EXPECT_TRUE(error) << c.format;
  }
}

TEST(RecordsPredicate, FormattedPredicateFetches) {
  auto stack = openStack(makeTestModel());
  for (const char* name : {"a1", "b2"}) stack.context->insertNewObject("Item")->setValue(name, "name");
  ASSERT_TRUE(stack.context->save());
  FetchRequest request("Item");
  request.predicate = Predicate::withFormat("name == %@", {"b2"});
  // b2 is the second row, so the limit has to apply after the predicate; cutting to one row first
  // would leave nothing.
  request.fetchLimit = 1;
  EXPECT_EQ(fetchNames(*stack.context, request), std::vector<std::string>{"b2"});
}

}  // namespace
}  // namespace platform::records
