// Operator notifications: reading the list, the key of a notification, the
// version, window and seen filters, and the fetch against the simulator.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/ConsoleCapture.h"
#include "core/KLConfigurationManager.h"
#include "middleware/rest/KolURLProtocol.h"
#include "platform/net/URLProtocol.h"
#include "core/KLOperatorNotification.h"
#include "pipeline/KLOperatorNotifications.h"
#include "core/OperatorNotificationSerializer.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Digest.h"
#include "sim/Middleware.h"
#include "sim/Notices.h"

namespace lumidor {
namespace {

using nlohmann::json;
using platform::base::Clock;
using platform::base::Date;
using platform::base::ManualClock;
using platform::dispatch::runMainUntil;

// The clock takes seconds, while a notice's start and end are milliseconds; the windows around the
// present are built from kNowMs.
constexpr double kNow = 1700000000.0;  // seconds
constexpr double kNowMs = kNow * 1000;

// A version limit of 0 means no limit on that side, so by default a notice is for every version.
json notificationJson(double start, double end, bool oneTime, bool blocking, json content, long long minVersion = 0,
                      long long maxVersion = 0) {
  return json{{"start", start}, {"end", end}, {"oneTime", oneTime}, {"blocking", blocking}, {"content", content},
              {"versionIosStart", minVersion}, {"versionIosEnd", maxVersion}};
}

json english(const std::string& text) { return json::array({json{{"language", "en"}, {"text", text}}}); }

// No value means the body was not a list of objects; an empty list means it was one, with nothing
// readable in it.
std::optional<std::vector<KLOperatorNotificationPtr>> serialize(const std::string& body) {
  return OperatorNotificationSerializer().serialize(platform::net::Data(body.begin(), body.end()));
}

// Sends a single object through the real serializer and gives null if it was dropped, so each test
// record has passed the same checks as a fetched one.
KLOperatorNotificationPtr one(const json& object) {
  auto list = serialize(json::array({object}).dump());
  return list && list->size() == 1 ? list->front() : nullptr;
}

// ---- reading the list ----

TEST(OperatorNotificationSerializerTest, DropsOnlyTheObjectsThatDoNotRead) {
  // The numbers 1 to 4 differ so that swapped fields would show. Each copy below spoils one thing:
  // a missing key, a wrong type or an incomplete text entry.
  json good = notificationJson(1, 2, true, false, english("hello"), 3, 4);
  json noEnd = good;
  noEnd.erase("versionIosEnd");
  json stringStart = good;
  stringStart["start"] = "1";
  json numericFlag = good;
  // A number is not taken for a flag, not even 1.
  numericFlag["blocking"] = 1;
  json fractionalVersion = good;
  fractionalVersion["versionIosStart"] = 3.5;
  // One incomplete entry in content drops the whole notice, not just that entry.
  json entryWithoutText = good;
  entryWithoutText["content"] = json::array({json{{"language", "en"}}});
  json entryWithNumber = good;
  entryWithNumber["content"] = json::array({json{{"language", "en"}, {"text", "x"}, {"order", 1}}});
  json contentNotArray = good;
  contentNotArray["content"] = json{{"language", "en"}, {"text", "x"}};

  // Good objects stand at both ends: the last one proves that reading goes on after the seven bad
  // ones, so 2 of 9 remain.
  auto list = serialize(json::array({good, noEnd, stringStart, numericFlag, fractionalVersion, entryWithoutText,
                                     entryWithNumber, contentNotArray, good})
                            .dump());
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  const auto& n = *list->front();
  EXPECT_EQ(n.start(), 1);
  EXPECT_EQ(n.end(), 2);
  EXPECT_TRUE(n.oneTime());
  EXPECT_FALSE(n.blocking());
  EXPECT_EQ(n.minIosVersion(), 3);
  EXPECT_EQ(n.maxIosVersion(), 4);
  ASSERT_EQ(n.content().size(), 1u);
  EXPECT_EQ(n.content()[0]->language(), "en");
  EXPECT_EQ(n.content()[0]->text(), "hello");
}

TEST(OperatorNotificationSerializerTest, BodiesThatAreNotAListOfObjectsGiveNoList) {
  testing::ConsoleCapture console;
  EXPECT_FALSE(serialize("<html>busy</html>"));
  EXPECT_EQ(console.count("Failed to serialize OperatorNotifications data."), 1u);
  EXPECT_FALSE(serialize(R"({"start":1})"));
  // An object that lacks fields is merely dropped, but an element that is no object at all rejects
  // the list.
  EXPECT_FALSE(serialize(R"([{"start":1}, 5])"));
  auto empty = serialize("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// ---- the record ----

TEST(OperatorNotificationTest, KeyCoversEveryFieldAndText) {
  auto base = one(notificationJson(1500000000000.0, 1600000000000.0, true, false,
                                   json::array({json{{"language", "en"}, {"text", "Hello"}},
                                                json{{"language", "sl"}, {"text", "Zdravo"}}})));
  ASSERT_TRUE(base);
  // The key is the MD5 of the fields joined by hyphens: times as doubles with a decimal part,
  // flags as words, then language and text of each entry in order. Seen notices are remembered by
  // this key, so a change to the format would bring acknowledged one-time notices back.
  EXPECT_EQ(base->key(),
            platform::security::md5Hex("1500000000000.0-1600000000000.0-true-false-en-Hello-sl-Zdravo"));

  auto changedText = one(notificationJson(1500000000000.0, 1600000000000.0, true, false,
                                          json::array({json{{"language", "en"}, {"text", "Hellp"}},
                                                       json{{"language", "sl"}, {"text", "Zdravo"}}})));
  auto changedFlag = one(notificationJson(1500000000000.0, 1600000000000.0, true, true,
                                          json::array({json{{"language", "en"}, {"text", "Hello"}},
                                                       json{{"language", "sl"}, {"text", "Zdravo"}}})));
  EXPECT_NE(changedText->key(), base->key());
  EXPECT_NE(changedFlag->key(), base->key());
  // The text form is part of the key, so a whole number keeps its ".0".
  EXPECT_EQ(KLOperatorNotification::doubleText(0.5), "0.5");
  EXPECT_EQ(KLOperatorNotification::doubleText(7), "7.0");
}

TEST(OperatorNotificationTest, DescriptionForConsoleLines) {
  auto n = one(notificationJson(1, 2.5, false, true,
                                json::array({json{{"language", "en"}, {"text", "A"}},
                                             json{{"language", "sl"}, {"text", "B"}}}),
                                5, 0));
  ASSERT_TRUE(n);
  // Each text is a block of its own, with ", " between the blocks inside the brackets. Doubles are
  // written as in the key, so 1 becomes "1.0".
  EXPECT_EQ(n->description(),
            "\n--->\nStart: 1.0\nEnd: 2.5\nOneTime: false\nBlocking: true\nminVersion: 5\nmaxVersion: 0\nContent: "
            "[\n--->\nLanguage:en\nText:A\n\n, \n--->\nLanguage:sl\nText:B\n\n]\n\n");
}

TEST(OperatorNotificationTest, TextsByLanguageAndTheAlertFallback) {
  auto british = one(notificationJson(1, 2, false, false, json::array({json{{"language", "en-GB"}, {"text", "Hi"}}})));
  // localizedContent compares the whole language code, so "en" does not find "en-GB".
  EXPECT_EQ(british->localizedContent("en"), std::nullopt);
  EXPECT_EQ(british->localizedContent("en-GB"), "Hi");

  const json texts = json::array({json{{"language", "de"}, {"text", "Wartung"}},
                                  json{{"language", "sl"}, {"text", "Vzdrževanje"}}});
  auto blocking = one(notificationJson(1, 2, false, true, texts));
  auto plain = one(notificationJson(1, 2, false, false, texts));
  // The alert title is more lenient: "sl-SI" finds the text for "sl". Without a match a blocking
  // notice takes its first text, here "Wartung", and a plain one gives no title.
  struct Case {
    const KLOperatorNotification* notification;
    const char* label;
    std::optional<std::string> title;
  } cases[] = {
      {blocking.get(), "sl-SI", "Vzdrževanje"},
      {blocking.get(), "sl", "Vzdrževanje"},
      // A blocking notice stops start-up: it never shows an empty alert.
      {blocking.get(), "en-US", "Wartung"},
      {plain.get(), "en-US", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.notification->alertTitleForLanguageLabel(c.label), c.title) << c.label;
  }
}

// ---- filters ----

TEST(OperatorNotificationsFilterTest, VersionRule) {
  EXPECT_EQ(KLOperatorNotifications::majorVersionOf("3.2.1"), 3);
  EXPECT_EQ(KLOperatorNotifications::majorVersionOf("7.0.12"), 7);
  // The first run of digits counts, wherever it stands; text before and after it is ignored.
  EXPECT_EQ(KLOperatorNotifications::majorVersionOf("build 42b"), 42);
  EXPECT_EQ(KLOperatorNotifications::majorVersionOf("beta"), std::nullopt);

  // Both limits are inclusive and are compared with the major version alone. Build "7.0.12" gives
  // 7, which passes a minimum of 5; "6" fails a maximum of 5; "3.1" gives 3 and fits the range 3
  // to 3.
  struct Case {
    long long min, max;
    const char* build;
    bool shown;
  } cases[] = {
      {5, 0, "7.0.12", true}, {5, 0, "4.9", false}, {0, 5, "6", false},
      {0, 5, "5", true},      {3, 3, "3.1", true},  {0, 0, "1", true},
  };
  for (const auto& c : cases) {
    auto n = one(notificationJson(1, 2, false, false, english("x"), c.min, c.max));
    EXPECT_EQ(KLOperatorNotifications::matchesVersion(*n, KLOperatorNotifications::majorVersionOf(c.build)), c.shown)
        << c.min << " " << c.max << " " << c.build;
  }

  // Started after the table, so the lines logged by its cases are not in the exact list checked
  // below.
  testing::ConsoleCapture console;
  auto all = one(notificationJson(1, 2, false, false, english("x")));
  auto older = one(notificationJson(1, 2, false, false, english("x"), 1, 2));
  // A version that cannot be read hides even a notice without limits.
  EXPECT_FALSE(KLOperatorNotifications::matchesVersion(*all, std::nullopt));
  EXPECT_TRUE(KLOperatorNotifications::matchesVersion(*all, 9));
  EXPECT_FALSE(KLOperatorNotifications::matchesVersion(*older, 9));
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Failed to get Major version from main bundle.",
                                                       "Notification for all versions. " + all->description(),
                                                       "Notification not matching current version. " +
                                                           older->description()}));
}

TEST(OperatorNotificationsFilterTest, WindowBoundsAndSeenState) {
  // The app's build number is 100.
  auto startsNow = one(notificationJson(kNowMs, kNowMs + 60000, false, false, english("starts now")));
  // With now at 1700000000000 ms, both ends of the window are inclusive: a notice starting or
  // ending exactly then is shown, while this one, ended at 1699999999999, is not.
  auto endedJustNow = one(notificationJson(kNowMs - 60000, kNowMs - 1, false, false, english("ended")));
  auto endsNow = one(notificationJson(kNowMs - 60000, kNowMs, false, false, english("ends now")));
  auto later = one(notificationJson(kNowMs + 1, kNowMs + 60000, false, false, english("later")));
  auto onceOnly = one(notificationJson(kNowMs - 1, kNowMs + 1, true, false, english("once")));
  auto always = one(notificationJson(kNowMs - 1, kNowMs + 1, false, false, english("always")));
  // Build 100 lies just above the maximum of 99, so the version rule alone hides this notice.
  auto oldVersions = one(notificationJson(kNowMs - 1, kNowMs + 1, false, false, english("old"), 1, 99));
  const std::vector<KLOperatorNotificationPtr> list{startsNow, endedJustNow, endsNow, later,
                                                    onceOnly,  always,       oldVersions};
  KLOperatorNotifications notifications;
  const Date now = Date::fromTimeIntervalSince1970(kNow);
  EXPECT_EQ(notifications.filter(list, now),
            (std::vector<KLOperatorNotificationPtr>{startsNow, endsNow, onceOnly, always}));

  // Acknowledged: the one-time notice goes, the others stay.
  notifications.markNotificationAsSeen(*onceOnly);
  // Marking a notice that is not one-time records its key but does not hide it.
  notifications.markNotificationAsSeen(*always);
  EXPECT_EQ(notifications.filter(list, now), (std::vector<KLOperatorNotificationPtr>{startsNow, endsNow, always}));
  // The operator corrects one character: a new notice, shown again.
  auto corrected = one(notificationJson(kNowMs - 1, kNowMs + 1, true, false, english("Once")));
  // "Once" instead of "once" gives a different key, which is not in the seen list.
  EXPECT_EQ(notifications.filter({corrected}, now), std::vector<KLOperatorNotificationPtr>{corrected});

  // The seen list survives as plain keys, in order; a foreign value counts as empty.
  auto& defaults = platform::foundation::UserDefaults::standard();
  auto stored = defaults.arrayForKey("KLOperatorNotificationsKey");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->size(), 2u);
  EXPECT_EQ((*stored)[0].stringValue(), onceOnly->key());
  // One element that is not a string makes the whole array count as empty, although the key beside
  // it is valid.
  defaults.setObject(platform::base::Array{platform::base::Any(onceOnly->key()), platform::base::Any(5)},
                     "KLOperatorNotificationsKey");
  EXPECT_TRUE(notifications.seenNotificationKeys().empty());
  // Marking starts from that empty list and overwrites the foreign value, so a single key is left.
  notifications.markNotificationAsSeen(*always);
  EXPECT_EQ(notifications.seenNotificationKeys(), std::vector<std::string>{always->key()});
}

// ---- the fetch ----

class OperatorNotificationsFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KLConfigurationManager::sharedInstance();
    // The port is known only once the simulator has started, so base() must not be used earlier.
    port_ = sim_.start();
    Clock::setCurrent(std::make_shared<ManualClock>(Date::fromTimeIntervalSince1970(kNow)));
    // The handler reads published_ when a request comes in, so a test sets the list before calling
    // fetch() and can change it between two fetches.
    sim_.addRoute(
        "GET", "/test/notices", [this](const sim::Request&) { return sim::Response::json(published_); },
        sim::RouteOptions{sim::Auth::None, false});
  }
  void TearDown() override {
    // The configuration is a shared instance that outlives the fixture, and with it the address
    // would stay set.
    setAddress("");
    Clock::setCurrent(nullptr);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  static void setAddress(const std::string& url) {
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData({{"local.OPERATOR_NOTIFICATIONS_URL", url}},
                                                                      true);
  }
  struct Outcome {
    bool done = false;
    bool onMain = false;
    std::vector<KLOperatorNotificationPtr> notifications;
  };
  // Runs a fetch to its completion.
  Outcome fetch() {
    // Shared with the completion, so a completion that comes after the wait has given up still
    // writes to live memory.
    auto outcome = std::make_shared<Outcome>();
    // The object is a temporary that is gone after this statement; the fetch has to finish without
    // it.
    KLOperatorNotifications().availableNotifications([outcome](std::vector<KLOperatorNotificationPtr> list) {
      outcome->onMain = platform::dispatch::isMainThread();
      outcome->notifications = std::move(list);
      // Set last, since the loop below stops waiting as soon as it is true.
      outcome->done = true;
    });
    EXPECT_TRUE(runMainUntil([&] { return outcome->done; }));
    return *outcome;
  }
  // Takes the first text of each notice; a notice without content must not be passed, as front()
  // needs an element.
  std::vector<std::string> texts(const Outcome& outcome) {
    std::vector<std::string> out;
    for (const auto& n : outcome.notifications) out.push_back(n->content().front()->text());
    return out;
  }

  sim::Middleware sim_;
  int port_ = 0;
  json published_ = json::array();
  testing::ConsoleCapture console_;
};

TEST_F(OperatorNotificationsFetchTest, WithoutAddressCompletesAtOnce) {
  setAddress("");
  bool done = false;
  // Capturing locals by reference works because the completion runs before the call returns; no
  // run loop is turned before done is checked.
  KLOperatorNotifications().availableNotifications([&](std::vector<KLOperatorNotificationPtr> list) {
    EXPECT_TRUE(list.empty());
    done = true;
  });
  EXPECT_TRUE(done);
  EXPECT_EQ(console_.count("OperatorNotifications URL not present."), 1u);
  EXPECT_TRUE(sim_.requests().empty());
}

TEST_F(OperatorNotificationsFetchTest, FetchesUnsignedAndFiltersOnTheMainQueue) {
  setAddress(base() + "/test/notices");
  published_ = json::array({notificationJson(kNowMs, kNowMs + 1000, true, false, english("first")),
                            notificationJson(kNowMs - 1000, kNowMs - 1, false, false, english("over")),
                            notificationJson(kNowMs - 1000, kNowMs + 1000, false, true, english("second"))});
  auto outcome = fetch();
  EXPECT_TRUE(outcome.onMain);
  EXPECT_EQ(texts(outcome), (std::vector<std::string>{"first", "second"}));
  // The count is taken before filtering: 3 received, 2 shown.
  EXPECT_EQ(console_.count("Got 3 notifications."), 1u);

  const auto seen = sim_.requestsTo("/test/notices");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  EXPECT_FALSE(seen[0].hasHeader("Authorization"));

  // Acknowledged once, the one-time notice is gone from the next start on.
  KLOperatorNotifications().markNotificationAsSeen(*outcome.notifications[0]);
  // A new object sees the acknowledgement because the seen keys live in the user defaults.
  EXPECT_EQ(texts(fetch()), std::vector<std::string>{"second"});
}

// Under the middleware's address the list is an answer like any other: the
// caching protocol serves it while fresh and asks with its validator once
// stale, though the fetch passes the reload-ignoring cache policy.
TEST_F(OperatorNotificationsFetchTest, AFreshListIsServedFromTheStoredAnswer) {
  platform::net::URLProtocol::registerClass(KolURLProtocol::protocolClass());
  // Undoes the registration and the server address even when a failed ASSERT leaves the test
  // early.
  struct Unregister {
    ~Unregister() {
      platform::net::URLProtocol::unregisterClass(KolURLProtocol::protocolClass());
      KLConfigurationManager::sharedInstance().updateServerConfig("", "");
    }
  } unregister;
  KLConfigurationManager::sharedInstance().updateServerConfig(base(), "");
  sim_.setMaxAge("/test/notices", 60);
  setAddress(base() + "/test/notices");
  // The notice ends 100 seconds from now, so it is still in its window after the clock moves on by
  // 61.
  published_ = json::array({notificationJson(kNowMs - 1000, kNowMs + 100000, false, false, english("kept"))});
  EXPECT_EQ(texts(fetch()), std::vector<std::string>{"kept"});
  EXPECT_EQ(texts(fetch()), std::vector<std::string>{"kept"});
  EXPECT_EQ(sim_.hitCount("/test/notices"), 1u) << "a fresh list was asked for again";

  // 61 seconds exceed the max-age of 60, so the stored answer is stale. The cast holds because
  // SetUp installed a ManualClock.
  std::static_pointer_cast<ManualClock>(Clock::current())->advance(61);
  EXPECT_EQ(texts(fetch()), std::vector<std::string>{"kept"});
  const auto seen = sim_.requestsTo("/test/notices");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[1].hasHeader("If-Modified-Since") || seen[1].hasHeader("If-None-Match"));
  // A 304 carries no body, so the text "kept" came from the stored answer.
  EXPECT_EQ(seen[1].status, 304);
}

TEST_F(OperatorNotificationsFetchTest, CountLineAndEmptyLists) {
  setAddress(base() + "/test/notices");
  // The windows of 0 to 1 ms ended long ago, so each list is filtered to nothing while the line
  // still counts what arrived. The plural starts at 2; 0 is written in the singular.
  struct Case {
    json list;
    const char* line;
  } cases[] = {
      {json::array(), "Got 0 notification."},
      {json::array({notificationJson(0, 1, false, false, english("a"))}), "Got 1 notification."},
      {json::array({notificationJson(0, 1, false, false, english("a")), notificationJson(0, 1, false, false, english("b"))}),
       "Got 2 notifications."},
  };
  for (const auto& c : cases) {
    published_ = c.list;
    auto outcome = fetch();
    EXPECT_TRUE(outcome.notifications.empty());
    EXPECT_TRUE(console_.lines().size() > 0 && console_.contains(c.line)) << c.line;
  }
}

TEST_F(OperatorNotificationsFetchTest, FailuresGiveAnEmptyList) {
  setAddress(base() + "/test/notices");
  sim_.addFault("GET", "/test/notices", sim::Fault::withStatus(503, "<html>down</html>", "text/html"));
  auto outcome = fetch();
  EXPECT_TRUE(outcome.onMain);
  EXPECT_TRUE(outcome.notifications.empty());
  EXPECT_TRUE(console_.contains("Failed to serialize OperatorNotifications data."));
  // An HTTP answer did arrive, so there is a status and no error.
  EXPECT_EQ(console_.count("No notifications present. StatusCode: 503, Error:nil"), 1u);

  // Every time: the HTTP client retries a GET once on a fresh connection.
  sim_.addFault("GET", "/test/notices", sim::Fault::closedConnection().everyTime());
  outcome = fetch();
  sim_.clearFaults();
  EXPECT_TRUE(outcome.onMain);
  EXPECT_TRUE(outcome.notifications.empty());
  // Without an answer the status is -1. The searched text stops at the opening quote, so the
  // wording of the error itself does not matter.
  EXPECT_EQ(console_.count("No notifications present. StatusCode: -1, Error:Optional(\""), 1u);

  // An address that makes no URL: nothing is asked.
  setAddress("not a url");
  const auto asked = sim_.requests().size();
  outcome = fetch();
  EXPECT_TRUE(outcome.notifications.empty());
  EXPECT_EQ(sim_.requests().size(), asked);
}

TEST_F(OperatorNotificationsFetchTest, TheOperatorsPublishedList) {
  // The address the middleware's configuration answer names.
  setAddress(base() + sim::kOperatorNotificationsPath);
  auto outcome = fetch();
  // Two notices arrive and one passes the filters.
  EXPECT_EQ(texts(outcome), std::vector<std::string>{"Welcome to Lumidor TV!"});
  EXPECT_EQ(outcome.notifications[0]->localizedContent("sl"), "Dobrodošli v Lumidor TV!");
  EXPECT_TRUE(console_.contains("Got 2 notifications."));
}

}  // namespace
}  // namespace lumidor
