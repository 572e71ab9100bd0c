// The one-pass reader of a day's guide: what it reads is what the general
// reader makes of the same bytes, field for field; what the general reader
// refuses (or reads another way) it leaves alone.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "middleware/records/KLProgram.h"
#include "middleware/responses/GuideDayReader.h"
#include "platform/base/Any.h"
#include "platform/foundation/JSON.h"

namespace lumidor {
namespace {

using platform::base::Any;
using Programs = std::vector<std::shared_ptr<KLProgram>>;

// The general road: the platform's parse, each element of "list" made a
// record from its value; nothing for an answer that road does not read
// as a plain guide.
std::optional<Programs> generalDay(const std::string& body) {
  // A body that does not parse, whose top is no dictionary, or whose "errors" is other than null
  // ends here with no guide. A missing "errors" and a written null both read as null, so
  // {"errors": null, "list": []} goes on and yields an empty day.
  const auto answer = platform::foundation::JSONSerialization::parse(body);
  if (!answer || !answer->isDictionary() || !(*answer)["errors"].isNull()) return std::nullopt;
  const platform::base::Array* list = (*answer)["list"].getArray();
  if (!list) return std::nullopt;
  Programs programs;
  for (const Any& element : *list) {
    // One element that is no dictionary gives up the whole day rather than being skipped: [{"id":
    // 1}, 7] yields nothing, not a list of one programme.
    if (!element.isDictionary()) return std::nullopt;
    programs.push_back(KLProgram::initWithDictionary(element, nullptr));
  }
  return programs;
}

// Compares two days by position, so order counts as well as content. The size check is an ASSERT
// because the loop indexes both lists by the length of the first. It leaves only this helper,
// which must return void for ASSERT to compile; the calling test runs on to its next case.
void expectSameProgrammes(const Programs& mine, const Programs& theirs) {
  ASSERT_EQ(mine.size(), theirs.size());
  for (std::size_t i = 0; i < mine.size(); ++i) {
    SCOPED_TRACE(i);
    const KLProgram& m = *mine[i];
    const KLProgram& t = *theirs[i];
    EXPECT_EQ(m.id(), t.id());
    // The number's kind is checked apart from its value, so that an id held as a double on one
    // side and as an integer on the other is told apart. The ids -0 and 99999999999999999999, the
    // latter too large for 64 bits, are where the two readers could most easily differ.
    EXPECT_EQ(m.id().isDouble(), t.id().isDouble());
    EXPECT_EQ(m.channelId(), t.channelId());
    EXPECT_EQ(m.title(), t.title());
    EXPECT_EQ(m.programDescription(), t.programDescription());
    EXPECT_EQ(m.duration(), t.duration());
    EXPECT_EQ(m.startDate(), t.startDate());
    EXPECT_EQ(m.endDate(), t.endDate());
    EXPECT_EQ(m.coverUrl(), t.coverUrl());
    EXPECT_EQ(m.genres(), t.genres());
    EXPECT_EQ(m.ageRating(), t.ageRating());
    EXPECT_EQ(m.seriesUid(), t.seriesUid());
    EXPECT_EQ(m.barred(), t.barred());
    EXPECT_EQ(m.isRecordable(), t.isRecordable());
  }
}

// Each case states whether the one-pass reader should take the body. Where it does, its programmes
// are held against those of generalDay; where it refuses, only the refusal is checked, since some
// refused bodies, such as one with an escaped key, are still valid JSON that a general parser may
// read.
TEST(GuideDayReaderTest, ReadsWhatTheGeneralReaderReadsAndLeavesTheRest) {
  struct Case {
    const char* what;
    std::string body;
    bool read;  // whether the one-pass reader reads it
  };
  // Forty arrays one inside the other, well-formed and closed. The case that uses it puts them in
  // a member the reader would otherwise pass over, so only the depth can be the reason for
  // refusing.
  const std::string deep = std::string(40, '[') + std::string(40, ']');
  for (const Case& c : {
           Case{"a plain day with every field",
                R"({"list": [{"id": 1, "channelId": 101, "title": "News", "description": "Today's news",
                              "duration": 30, "start": 1614938400000, "imageUrl": "{server}/images/epg/1.jpg",
                              "genres": ["news", "info"], "ageRating": 12, "seriesId": "s1", "barred": false,
                              "recordable": true, "subtitle": "not read"}],
                    "nextPageLink": null})",
                true},
           Case{"escapes, other scripts and surrogate pairs in texts",
                "{\"list\": [{\"id\": 2, \"title\": \"Tom \\\"&\\\" Jerry \\u00e9\\ud83d\\ude00 \\/ \\\\ \\n\\t\","
                " \"description\": \"\xc5\xbd\x69\xc5\xbe\x65\x6b \xe2\x82\xac \xf0\x9f\x8e\xac\"}]}",
                true},
           Case{"texts and numbers of every kind where they are read",
                R"({"list": [{"id": 99999999999999999999, "channelId": "101", "title": 7, "description": 1.5,
                              "duration": 30.9, "start": 1.6149384E12, "imageUrl": true, "seriesId": null,
                              "genres": ["a", null, 3, false], "ageRating": "12", "barred": 1,
                              "recordable": "yes"},
                             {"id": -0, "duration": -5, "description": null, "barred": null}, {}]})",
                true},
           Case{"genres that are no list are none",
                R"({"list": [{"id": 3, "genres": {"a": [1, {"b": null}]}}, {"id": 4, "genres": "x"},
                             {"id": 5, "genres": null}]})",
                true},
           Case{"other members, around the list and inside entries, passed over",
                R"({"total": 2, "errors": null, "meta": {"pages": [1, 2, {"x": "\u0041"}], "e": -1.5e-3},
                    "list": [{"extra": [[]], "id": 6, "nested": {"id": 7, "title": "not this"}}],
                    "nextPageLink": "null"} )",
                true},
           Case{"an empty day", " \n{\"list\": []}\r\n", true},
           Case{"a key written twice in an entry", R"({"list": [{"title": "first", "title": "second"}]})", false},
           Case{"the list written twice", R"({"list": [], "list": [{"id": 1}]})", false},
           Case{"an element that is no programme", R"({"list": [{"id": 1}, 7]})", false},
           Case{"a container where a value belongs", R"({"list": [{"id": [1]}]})", false},
           Case{"a container in the genres", R"({"list": [{"genres": [["a"]]}]})", false},
           Case{"errors", R"({"errors": [{"errorCode": 4}], "list": []})", false},
           Case{"a list that is none", R"({"list": {}})", false},
           Case{"no list", R"({"nextPageLink": null})", false},
           Case{"not an object", R"([{"list": []}])", false},
           Case{"trailing bytes", R"({"list": []} x)", false},
           Case{"cut short", R"({"list": [{"id": 1, "title": "A)", false},
           Case{"invalid UTF-8 in a title", "{\"list\": [{\"title\": \"\xff\"}]}", false},
           Case{"invalid UTF-8 in a member passed over", "{\"x\": \"\xc0\xaf\", \"list\": []}", false},
           Case{"a surrogate alone", R"({"list": [{"title": "\ud800"}]})", false},
           Case{"a control character in a text", "{\"list\": [{\"title\": \"a\tb\"}]}", false},
           Case{"an unknown escape in a member passed over", R"({"x": "\q", "list": []})", false},
           Case{"a number with a leading zero", R"({"list": [{"id": 01}]})", false},
           Case{"a number cut short", R"({"list": [{"start": 1.}]})", false},
           Case{"a key with an escape", R"({"list": [{"t\u0069tle": "A"}]})", false},
           Case{"deep nesting passed over", "{\"x\": " + deep + ", \"list\": []}", false},
       }) {
    SCOPED_TRACE(c.what);
    // A refusal is an empty optional, which differs from a day without programmes: {"list": []}
    // must give a value holding an empty list.
    const auto mine = readGuideDay(c.body);
    EXPECT_EQ(mine.has_value(), c.read);
    // A refused body has nothing to compare, and dereferencing the empty result below would be
    // undefined.
    if (!mine) continue;
    const auto theirs = generalDay(c.body);
    // An ASSERT, because the next line dereferences the result. It also fails a body that the
    // one-pass reader took although generalDay finds no guide in it.
    ASSERT_TRUE(theirs) << "read what the general reader does not read as a guide";
    expectSameProgrammes(*mine, *theirs);
  }
}


// A day as large as a real one is read in parts side by side, each from
// where an entry seems to start: the programmes are still those of one
// pass, in order, also when texts hold what looks like an entry's start,
// and a fault anywhere in the list still refuses the day.
TEST(GuideDayReaderTest, ReadsALargeDayInPartsAsInOnePass) {
  // Some three megabytes of entries; `text(i)` is entry i's description.
  auto day = [](const std::function<std::string(int)>& text, const std::string& after) {
    // The body is put together as raw text and text(i) goes in unescaped. That lets a case break
    // out of the description with a quote of its own, or place invalid bytes at a chosen entry.
    std::string body = "{\"list\": [";
    for (int i = 0; i < 10000; ++i) {
      // The separator varies so that an entry's start is found with and without white space before
      // it: entries 3, 6, 9 and so on follow a comma, a line break and two spaces, the others a
      // bare comma.
      if (i > 0) body += i % 3 == 0 ? ",\n  " : ",";
      // Entry 7, for example, gets channel 107 and start 1614938820000, seven minutes after entry
      // 0. The nested "extra" ends in a text holding "}, {", so even the plain day has a false
      // entry boundary in each entry, one that only a reader aware of strings can tell from a real
      // one.
      body += "{\"id\": " + std::to_string(i) + ", \"channelId\": " + std::to_string(100 + i % 50) +
              ", \"title\": \"Programme " + std::to_string(i) + "\", \"description\": \"" + text(i) +
              "\", \"duration\": 30, \"start\": " + std::to_string(1614938400000LL + i * 60000LL) +
              ", \"genres\": [\"news\"], \"extra\": {\"a\": [1, {\"b\": \"}, {\"}]}}";
    }
    // What a case passes as `after` lands between the list's closing bracket and the object's
    // closing brace, so it must bring its own leading comma.
    return body + "]" + after + "}";
  };
  const std::string filler(200, 'x');
  struct Case {
    const char* what;
    std::string body;
    bool read;
  };
  // The faults sit at different depths of the 10000 entries, so that they fall to different parts.
  // At entry 5000 the text closes the description and its entry, adds a bare 7 and opens a new
  // entry, which leaves the JSON valid but the list unusable. At entry 6000 it closes the
  // description and writes a second "title". The escaped quotes in the second case stay inside the
  // text, so that day must still be read.
  for (const Case& c : {
           Case{"a plain large day", day([&](int) { return filler; }, ""), true},
           Case{"texts full of what looks like an entry's start",
                day([&](int) { return "a}, {\\\"id\\\": 1}, {" + filler + "},{},{"; }, ""), true},
           Case{"members after the list that look like entries",
                day([&](int) { return filler; }, ", \"more\": [{}, {}, {\"x\": \"},{\"}], \"errors\": null"), true},
           Case{"invalid UTF-8 late in the list",
                day([&](int i) { return i == 9990 ? std::string("\xff") : filler; }, ""), false},
           Case{"invalid UTF-8 early in the list",
                day([&](int i) { return i == 10 ? std::string("\xc0\xaf") : filler; }, ""), false},
           Case{"an entry that is no object midway",
                day([&](int i) { return i == 5000 ? "\"}, 7, {\"title\": \"" : filler; }, ""), false},
           Case{"a key written twice midway",
                day([&](int i) { return i == 6000 ? "\", \"title\": \"again" : filler; }, ""), false},
           Case{"garbage after the list", day([&](int) { return filler; }, ", x"), false},
       }) {
    SCOPED_TRACE(c.what);
    const auto mine = readGuideDay(c.body);
    EXPECT_EQ(mine.has_value(), c.read);
    if (!mine) continue;
    const auto theirs = generalDay(c.body);
    ASSERT_TRUE(theirs) << "read what the general reader does not read as a guide";
    // Positions are compared one by one, so parts joined in the wrong order, or an entry lost or
    // doubled where two parts meet, show up here.
    expectSameProgrammes(*mine, *theirs);
  }
}

}  // namespace
}  // namespace lumidor
