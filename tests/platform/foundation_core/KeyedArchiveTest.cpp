/*
 * Tests archiving of records into JSON text and back, through files and through bytes in memory.
 * Two sample record types write their fields by key and are rebuilt by factories registered under
 * their class names, so registration has to come before any of them is read. The tests cover round
 * trips, damaged or oddly typed input, deep nesting, cycles and factories that throw. The last one
 * fixes the exact bytes written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/base/UUID.h"
#include "platform/foundation/KeyedArchive.h"

namespace platform::foundation {
namespace {

using base::Any;
using base::Array;
using base::Dictionary;
using base::FileUtil;

// A record with one field of each simple kind. Optional fields are written only when set, so that
// a missing key reads back as unset.
struct Item : Archivable {
  std::int64_t id = -1;
  std::optional<std::string> name;
  bool hd = false;
  double rating = 0;
  std::optional<base::Date> added;
  Any extras;

  // Stored with the record as its "$class" and used to find the factory, so it has to equal the
  // name given at registration.
  std::string archiveClassName() const override { return "TestItem"; }
  // The order of these calls is the order of keys in the archive, which the byte-for-byte test
  // depends on.
  void encodeWithCoder(Coder& c) const override {
    c.encodeInteger(id, "id");
    if (name) c.encodeString(*name, "name");
    c.encodeBool(hd, "hd");
    c.encodeDouble(rating, "rating");
    if (added) c.encodeDate(*added, "added");
    c.encodeValue(extras, "extras");
  }
  static ArchivablePtr decode(const Decoder& d) {
    auto i = std::make_shared<Item>();
    // Asking for the key first separates two cases: a missing id gives -1, while one of the wrong
    // kind, such as the text "12", decodes to 0.
    i->id = d.containsValueForKey("id") ? d.decodeIntegerForKey("id") : -1;
    i->name = d.decodeStringForKey("name");
    i->hd = d.decodeBoolForKey("hd");
    i->rating = d.decodeDoubleForKey("rating");
    i->added = d.decodeDateForKey("added");
    i->extras = d.decodeValueForKey("extras");
    return i;
  }
};

// A record that holds other records: one alone, a list, and a link to its own type.
struct Group : Archivable {
  std::string title;
  std::shared_ptr<Item> featured;
  std::vector<std::shared_ptr<Item>> items;
  std::shared_ptr<Group> parent;  // for cycles

  std::string archiveClassName() const override { return "TestGroup"; }
  void encodeWithCoder(Coder& c) const override {
    c.encodeString(title, "$class");  // a field named like the format's own tag
    c.encodeObject(featured, "featured");
    c.encodeObjects(items, "items");
    c.encodeObject(parent, "parent");
  }
  static ArchivablePtr decode(const Decoder& d) {
    auto g = std::make_shared<Group>();
    g->title = d.decodeStringForKey("$class").value_or("");
    // Gives nullptr when the stored record has an unknown class, so one unreadable part doesn't
    // lose the group.
    g->featured = d.decodeObjectForKey<Item>("featured");
    g->items = d.decodeObjectsForKey<Item>("items");
    g->parent = d.decodeObjectForKey<Group>("parent");
    return g;
  }
};

class KeyedArchiveTest : public ::testing::Test {
 protected:
  // The registry is static, so registering once serves the whole suite.
  static void SetUpTestSuite() {
    ArchiveRegistry::registerClass("TestItem", &Item::decode);
    ArchiveRegistry::registerClass("TestGroup", &Group::decode);
  }
  void SetUp() override {
    dir_ = base::Paths::join(base::Paths::tmp(), "archive-" + base::makeUUIDString());
    std::filesystem::create_directories(dir_);
    path_ = base::Paths::join(dir_, "group.archive");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::shared_ptr<Item> item(std::int64_t id, std::string name) {
    auto i = std::make_shared<Item>();
    i->id = id;
    i->name = std::move(name);
    return i;
  }
  static Group sample() {
    Group g;
    g.title = "News";
    g.featured = item(7, "Seven");
    g.featured->hd = true;
    g.featured->rating = 8.5;
    // A quarter of a second is exact in binary, which lets the date be compared with plain
    // equality after the round trip.
    g.featured->added = base::Date::fromTimeIntervalSince1970(1700000000.25);
    // Mixes an integer with a real and gives a byte value a key starting with "$", so kinds, bytes
    // and key escaping are exercised together.
    g.featured->extras = Any(Dictionary{{"tags", Array{"a", 2, 2.5}}, {"$raw", Any::Data{9, 8}}});
    g.items = {item(1, "One"), item(2, "Two"), item(3, "Three")};
    return g;
  }
  // Returns void because the fatal assertions inside require it.
  static void expectSample(const std::shared_ptr<Group>& g) {
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->title, "News");
    ASSERT_NE(g->featured, nullptr);
    EXPECT_EQ(g->featured->id, 7);
    EXPECT_EQ(g->featured->name, "Seven");
    EXPECT_TRUE(g->featured->hd);
    EXPECT_DOUBLE_EQ(g->featured->rating, 8.5);
    EXPECT_EQ(g->featured->added, base::Date::fromTimeIntervalSince1970(1700000000.25));
    EXPECT_EQ(g->featured->extras, Any(Dictionary{{"tags", Array{"a", 2, 2.5}}, {"$raw", Any::Data{9, 8}}}));
    // Any's equality treats 2 and 2.0 alike, so the kind needs a check of its own.
    EXPECT_TRUE(g->featured->extras["tags"][1].isInt());
    ASSERT_EQ(g->items.size(), 3u);
    EXPECT_EQ(g->items[2]->name, "Three");
    EXPECT_FALSE(g->items[2]->added);
    EXPECT_EQ(g->parent, nullptr);
  }

  std::string dir_, path_;
};

TEST_F(KeyedArchiveTest, NestedRecordsRoundTripThroughFileAndBytes) {
  Group g = sample();
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(g, path_));
  expectSample(unarchive<Group>(path_));

  // The same record without a file, so that both routes are held to the same expectations.
  auto bytes = KeyedArchiver::archivedDataWithRootObject(g);
  ASSERT_TRUE(bytes);
  expectSample(unarchiveData<Group>(*bytes));
  // The wrong type asked for is nullptr, not a bad cast.
  EXPECT_EQ(unarchive<Item>(path_), nullptr);
}

TEST_F(KeyedArchiveTest, UnreadableArchivesGiveNullptr) {
  Group g = sample();
  auto bytes = KeyedArchiver::archivedDataWithRootObject(g);
  ASSERT_TRUE(bytes);
  std::string good(bytes->begin(), bytes->end());
  std::string unknown = good;
  // The new name is as long as the old one and the text stays valid JSON, so the unknown class is
  // the sole reason for failure.
  unknown.replace(unknown.find("TestGroup"), 9, "Vanished1");

  // The last three rows are valid JSON with a wrong envelope: another archiver's name, a root that
  // is text instead of a record, and no root.
  const std::string cases[] = {
      "",
      good.substr(0, good.size() / 2),  // truncated
      good.substr(0, good.size() - 1),
      "not json at all",
      "[1,2,3]",
      unknown,
      R"({"$archiver":"SomethingElse","$version":1,"$top":{"$class":"TestGroup"}})",
      R"({"$archiver":"LumidorKeyedArchive","$version":1,"$top":"TestGroup"})",
      R"({"$archiver":"LumidorKeyedArchive","$version":1})",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    // Each text goes through a file and through memory, and both readers have to refuse it.
    ASSERT_TRUE(FileUtil::writeFileAtomically(path_, text));
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path_), nullptr);
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(text), nullptr);
  }
  EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(base::Paths::join(dir_, "missing")), nullptr);
}

TEST_F(KeyedArchiveTest, HostileNestingIsRefusedWithoutACrash) {
  std::string deep = R"({"$archiver":"LumidorKeyedArchive","$version":1,"$top":)";
  const int levels = 5000;
  // Opens one record inside the other through "parent". The closing loop below matches these, and
  // one more brace ends the envelope.
  for (int i = 0; i < levels; ++i) deep += R"({"$class":"TestGroup","parent":)";
  deep += "null";
  for (int i = 0; i < levels; ++i) deep += "}";
  deep += "}";
  auto g = std::dynamic_pointer_cast<Group>(KeyedUnarchiver::unarchiveObjectWithData(deep));
  // The outer records come back; the chain is cut where nesting got too deep.
  ASSERT_NE(g, nullptr);
  // Counts the root as 1 and follows the parents. The exact cut-off is left open; the chain just
  // has to be shorter than what was written.
  int depth = 1;
  for (auto p = g->parent; p; p = p->parent) ++depth;
  EXPECT_LT(depth, levels);
}

TEST_F(KeyedArchiveTest, WrongKindsAndMissingKeysReadAsDefaults) {
  const char* text = R"({"$archiver":"LumidorKeyedArchive","$version":1,"$top":{"$class":"TestItem",
      "id":"12","name":5,"hd":"yes","rating":true,"added":1700000000,"extras":{"$class":"TestItem"}}})";
  // The range ends at strlen, so the terminating zero is not part of the data.
  auto i = unarchiveData<Item>(Any::Data(text, text + std::strlen(text)));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->id, 0);  // present but not a number
  EXPECT_EQ(i->name, std::nullopt);
  EXPECT_FALSE(i->hd);
  EXPECT_DOUBLE_EQ(i->rating, 1.0);  // numbers and booleans convert
  EXPECT_EQ(i->added, std::nullopt);
  EXPECT_TRUE(i->extras.isNull());  // a record is not a plain value

  // The five list entries are a good item, an unknown class, null, a known but different class and
  // an item without an id. The two items survive in their order, and the second keeps the default
  // id of -1.
  const char* sparse = R"({"$archiver":"LumidorKeyedArchive","$version":1,"$top":{"$class":"TestGroup",
      "items":[{"$class":"TestItem","id":4},{"$class":"Nobody"},null,{"$class":"TestGroup"},{"$class":"TestItem"}],
      "featured":{"$class":"Nobody"}}})";
  auto g = unarchiveData<Group>(Any::Data(sparse, sparse + std::strlen(sparse)));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->featured, nullptr);  // unknown nested class
  ASSERT_EQ(g->items.size(), 2u);   // unknown, null and other classes are left out
  EXPECT_EQ(g->items[0]->id, 4);
  EXPECT_EQ(g->items[1]->id, -1);
}

TEST_F(KeyedArchiveTest, CycleFailsAndLeavesThePreviousFile) {
  // Puts a good archive in place first, so that the end of the test can tell whether the failed
  // write touched it.
  ASSERT_TRUE(KeyedArchiver::archiveRootObject(sample(), path_));
  auto a = std::make_shared<Group>();
  auto b = std::make_shared<Group>();
  a->parent = b;
  b->parent = a;
  base::ErrorPtr error;
  // Encoding follows a to b and back to a, so it has to notice the loop and fail instead of
  // recursing without end.
  EXPECT_FALSE(KeyedArchiver::archiveRootObject(*a, path_, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(*a));
  a->parent.reset();  // break the cycle so both are freed
  // The failed attempt used the same path, so reading the sample here shows that encoding fails
  // before the file is replaced.
  expectSample(unarchive<Group>(path_));
}

TEST_F(KeyedArchiveTest, FactoryMayRefuseOrThrow) {
  // The exception has to end as nullptr for the caller instead of passing through the unarchiver.
  ArchiveRegistry::registerClass("TestThrows",
                                 [](const Decoder&) -> ArchivablePtr { throw std::runtime_error("bad"); });
  EXPECT_TRUE(ArchiveRegistry::isRegistered("TestThrows"));
  EXPECT_FALSE(ArchiveRegistry::isRegistered("Nobody"));
  const char* text = R"({"$archiver":"LumidorKeyedArchive","$version":1,"$top":{"$class":"TestThrows"}})";
  EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(text), nullptr);
}

// Bytes kept in a database are the compact text of the record's tree, byte
// for byte, whether written straight or built as a tree: stored rows compare
// and read back as they always did.
TEST_F(KeyedArchiveTest, BytesAreTheCompactTextOfTheRecordTree) {
  // Writes one key twice. It is not registered, since this test encodes but doesn't read back.
  struct Twice : Archivable {
    std::string archiveClassName() const override { return "TestTwice"; }
    void encodeWithCoder(Coder& c) const override {
      c.encodeInteger(1, "a");
      c.encodeString("b", "b");
      c.encodeInteger(3, "a");  // the tree replaces the first in its place
    }
  };
  const Twice twice;
  Item odd;
  odd.id = -3;
  // Holds a quote, a backslash, control characters, a valid two-byte letter and the byte 0xff,
  // which is not UTF-8. The archive is expected to replace that last byte with U+FFFD, written as
  // ef bf bd.
  odd.name = std::string("q\"b\\s\n\x01 \xc3\xa9\xff", 11);
  // Archived as null. JSONSerialization::write refuses a NaN, so the two writers differ here.
  odd.rating = std::nan("");
  Group group;
  group.title = "Tag";
  // A null entry is written as null and keeps its place in the text, though reading leaves such
  // entries out.
  group.items = {item(1, "One"), nullptr};
  const Group full = sample();
  struct Case {
    // Points at the records above, which have to outlive the table.
    const Archivable* record;
    std::string top;
  };
  // For the repeated key, "a" is first 1 and later 3, and the text has "a":3 ahead of "b". The
  // group's own "$class" field appears as "$$class", apart from the tag, and the bytes 9 and 8 are
  // "CQg=" in Base64.
  const std::vector<Case> cases = {
      {full.featured.get(),
       R"({"$class":"TestItem","id":7,"name":"Seven","hd":true,"rating":8.5,"added":{"$date":1700000000.25},)"
       R"("extras":{"tags":["a",2,2.5],"$$raw":{"$data":"CQg="}}})"},
      {&odd, "{\"$class\":\"TestItem\",\"id\":-3,\"name\":\"q\\\"b\\\\s\\n\\u0001 \xc3\xa9\xef\xbf\xbd\",\"hd\":false,"
             "\"rating\":null,\"extras\":null}"},
      {&group, R"({"$class":"TestGroup","$$class":"Tag","featured":null,"items":[{"$class":"TestItem","id":1,)"
               R"("name":"One","hd":false,"rating":0.0,"extras":null},null],"parent":null})"},
      {&twice, R"({"$class":"TestTwice","a":3,"b":"b"})"},
  };
  for (const auto& c : cases) {
    auto bytes = KeyedArchiver::archivedDataWithRootObject(*c.record);
    ASSERT_TRUE(bytes) << c.top;
    // The rows list just the root record; the envelope around it is the same for them and is added
    // here.
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()),
              R"({"$archiver":"LumidorKeyedArchive","$version":1,"$top":)" + c.top + "}");
  }
}

}  // namespace
}  // namespace platform::foundation
