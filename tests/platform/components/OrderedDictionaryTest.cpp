// The insertion-ordered dictionary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/components/OrderedDictionary.h"

namespace platform::components {
namespace {

using Dict = OrderedDictionary<std::string, int>;

std::vector<std::string> keys(const Dict& d) { return d.allKeys(); }

// Setting a present key changes its value but not its place, so "yesterday" stays second. An
// absent key gives a null pointer from the lookup and an empty optional from the index search.
TEST(OrderedDictionary, KeepsInsertionOrderAndReplacesInPlace) {
  Dict d;
  d.setObject(1, "today");
  d.setObject(2, "yesterday");
  d.setObject(3, "tomorrow");
  d.setObject(20, "yesterday");  // replaced where it stands
  EXPECT_EQ(keys(d), (std::vector<std::string>{"today", "yesterday", "tomorrow"}));
  EXPECT_EQ(d.allValues(), (std::vector<int>{1, 20, 3}));
  ASSERT_NE(d.objectForKey("yesterday"), nullptr);
  EXPECT_EQ(*d.objectForKey("yesterday"), 20);
  EXPECT_EQ(d.objectForKey("never"), nullptr);
  EXPECT_EQ(d.indexOfKey("tomorrow"), 2u);
  EXPECT_FALSE(d.indexOfKey("never").has_value());
}

TEST(OrderedDictionary, EditsKeepIndexesRight) {
  struct Case {
    const char* name;
    // A plain function pointer, so the edits below cannot capture anything.
    void (*edit)(Dict&);
    std::vector<std::string> keys;
  };
  // Moving "c" to the front shifts "a" and "b" to 1 and 2, which is the kind of edit where a
  // stored index could go stale.
  const Case cases[] = {
      {"insert at front", [](Dict& d) { d.insertObject(9, "x", 0); }, {"x", "a", "b", "c"}},
      {"insert past the end is appended", [](Dict& d) { d.insertObject(9, "x", 99); }, {"a", "b", "c", "x"}},
      {"insert of a present key moves it", [](Dict& d) { d.insertObject(9, "c", 0); }, {"c", "a", "b"}},
      {"remove by key", [](Dict& d) { d.removeObjectForKey("a"); }, {"b", "c"}},
      {"remove by index", [](Dict& d) { d.removeObjectAtIndex(1); }, {"a", "c"}},
      {"remove out of range does nothing", [](Dict& d) { d.removeObjectAtIndex(3); }, {"a", "b", "c"}},
      {"remove all", [](Dict& d) { d.removeAllObjects(); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh dictionary, so edits do not add up.
    Dict d{{"a", 1}, {"b", 2}, {"c", 3}};
    c.edit(d);
    EXPECT_EQ(keys(d), c.keys);
    // Every key is found at the index it lists at.
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(d.indexOfKey(c.keys[i]), i);
      EXPECT_EQ(*d.keyAtIndex(i), c.keys[i]);
    }
    // One past the last index gives null for key and value alike, also after everything was
    // removed.
    EXPECT_EQ(d.keyAtIndex(c.keys.size()), nullptr);
    EXPECT_EQ(d.objectAtIndex(c.keys.size()), nullptr);
  }
}

TEST(OrderedDictionary, EnumeratesInOrderAndStops) {
  // The keys are integers, to show that an integer key is not mistaken for an index or a value.
  OrderedDictionary<long, std::vector<int>> d;
  d.setObject({}, 0);
  d.setObject({1, 2}, 1);
  d.setObject({3}, 2);
  std::vector<long> seen;
  d.enumerateKeysAndObjectsUsingBlock([&](const long& key, const std::vector<int>&, bool* stop) {
    seen.push_back(key);
    // Stopping takes effect after the current pair: key 1 is still recorded, key 2 is not reached.
    if (key == 1) *stop = true;
  });
  EXPECT_EQ(seen, (std::vector<long>{0, 1}));
  std::vector<long> all;
  for (const auto& [key, value] : d) all.push_back(key);
  EXPECT_EQ(all, (std::vector<long>{0, 1, 2}));
}

}  // namespace
}  // namespace platform::components
