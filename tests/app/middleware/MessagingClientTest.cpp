/*
 * Runs the messaging client against a simulated push channel and checks what the rest of the app
 * sees of it. A posted login or start event makes the client ask for its modes and open a stream;
 * arrays read from the stream become received-message events, and generic messages also become
 * banners. The fixture records those events under a mutex, and a sentinel message serves as the
 * barrier before results are compared. Tests of reconnection install a manual clock and a fixed
 * random source before connecting, so that the delay is exact. The client is a shared instance, so
 * each test has to leave it disconnected.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "MiddlewareTestSupport.h"
#include "core/KLConfigurationManager.h"
#include "core/KLEventManager.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/push/KLMessagingClient.h"
#include "middleware/push/KLPushedMessageBanner.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "platform/base/Clock.h"
#include "platform/base/LogOutput.h"
#include "platform/base/Paths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/SocketStream.h"
#include "platform/components/ProgressOverlay.h"
#include "sim/Fault.h"
#include "sim/PushChannel.h"
#include "sim/TlsIdentity.h"
#include "support/LogCapture.h"

namespace lumidor::testing {
namespace {

using nlohmann::json;
using sim::PushChannel;
using namespace std::chrono_literals;

// The simulated middleware with profile 1001 signed in, the client's events
// 28 and 29 recorded, and helpers to bring the stream up.
// The app's log written to its file in the documents folder, rolled over
// at `limit`, for as long as it lives; then back to standard error.
struct LogFile {
  // A failure to open the file is not reported here: it is kept in `opened`, which a test has to
  // check before it relies on the file.
  explicit LogFile(std::size_t limit)
      : path(platform::base::Paths::join(platform::base::Paths::documents(), "LumidorTV.log")),
        opened(platform::base::LogOutput::toFile(path, false)) {
    platform::base::LogOutput::setFileLimit(limit);
  }
  // Both settings are static, so without this the following tests would go on logging to this file
  // with the small limit.
  ~LogFile() {
    platform::base::LogOutput::setFileLimit(platform::base::LogOutput::kDefaultFileLimit);
    platform::base::LogOutput::toStandardError();
  }
  // Has to be declared before `opened`: members are initialized in declaration order, and opening
  // the file reads the path.
  const std::string path;
  const bool opened;
};

// Shared by the plain tests and the parameterized suites below. It counts status events and
// collects messages from SetUp on, so a test that needs a difference takes the count first.
class MessagingClientTest : public MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    // Signing in posts event 23 before the client exists: tests start it themselves.
    signInProfile();
    // Both listeners are registered under `this`, which lets TearDown remove them with one call.
    // Their callbacks use the fixture's members and must not outlive it.
    KLEventManager::listenForEvent(KLEventMessagingClientStatusChanged, this,
                                   [this](const platform::foundation::Notification&) {
                                     std::lock_guard lock(mutex_);
                                     ++statusEvents_;
                                   });
    KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this,
                                   [this](const platform::foundation::Notification& n) {
                                     std::lock_guard lock(mutex_);
                                     messages_.push_back(KLEventManager::getObjectForEvent(n).getObject<KLBSMessage>());
                                   });
  }

  void TearDown() override {
    // Comes first, so that a status event caused by the disconnection below no longer reaches this
    // fixture.
    KLEventManager::removeListener(this);
    // Close the stream and cancel any reconnection before the sim goes.
    client().p_forceDisconnect();
    // The request to disconnect returns before the stream's run loop has ended. Waiting for the
    // end keeps it from running on into the next test.
    if (auto connection = client().persistentConnection()) {
      EXPECT_TRUE(waitUntil([&] { return !connection->isRunLoop(); }));
    }
    // Drops the manual clock a test may have installed; otherwise time would stand still for the
    // tests after it.
    platform::base::Clock::setCurrent(nullptr);
  }

  static KLMessagingClient& client() { return KLMessagingClient::sharedInstance(); }
  PushChannel& push() { return sim_.push(); }

  // Keeps the main queue running while it waits, up to 20 seconds. A plain sleep would not do:
  // banners go through that queue, so they would never show.
  static bool waitUntil(const std::function<bool()>& predicate) {
    return platform::dispatch::runMainUntil(predicate, 20.0);
  }

  // Event 23, then the stream open on both sides.
  void connect() {
    // Creates the shared client before the event is posted; a client that does not exist yet would
    // miss it.
    client();
    KLEventManager::postEvent(KLEventUserLoggedIn);
    // A failed ASSERT leaves only this helper, not the test that called it, so the test's own
    // checks still run afterwards.
    ASSERT_TRUE(waitUntil([] { return client().getStatus() == KLMessagingClientStatusStarted; }));
    // The client may report STARTED before the simulated server has counted the stream, and a
    // message sent in between would have nobody to go to.
    ASSERT_TRUE(push().waitForStreams(1, 20s));
  }

  // Returns a copy made under the lock, so a caller can walk through it while further events
  // arrive.
  std::vector<std::shared_ptr<KLBSMessage>> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  int statusEvents() {
    std::lock_guard lock(mutex_);
    return statusEvents_;
  }

  // Sends a last message and waits for it, so everything sent before has
  // been handled; answers the messages before it.
  std::vector<std::shared_ptr<KLBSMessage>> messagesBeforeSentinel() {
    // A resource change shows no banner, so the sentinel does not disturb what banners() reports.
    // Use this once per test and send no other GIFT_LIST change: the recorded list is not cleared,
    // and an earlier sentinel at its end would satisfy the wait at once.
    push().send(json::array({PushChannel::resourceChanged("GIFT_LIST")}));
    EXPECT_TRUE(waitUntil([&] {
      auto all = messages();
      return !all.empty() && all.back()->bodyAs<KLResourceChangedBody>() &&
             all.back()->bodyAs<KLResourceChangedBody>()->resource() == KLResourceTypeGiftList;
    }));
    platform::dispatch::drainMain();  // banners go through the main queue
    auto all = messages();
    if (!all.empty()) all.pop_back();
    return all;
  }

  // The banner showing now: the loading indicator's information state.
  static std::vector<std::string> banners() {
    using platform::components::ProgressOverlay;
    // The overlay also serves as the loading indicator, so being visible is not enough: the state
    // must be info. An info state without text answers "<nil>", which keeps it apart from no
    // banner at all.
    auto overlay = ProgressOverlay::sharedView();
    if (!ProgressOverlay::isVisible() || overlay->state() != platform::components::ProgressOverlayState::info) return {};
    return {overlay->status().value_or("<nil>")};
  }

  // The status texts logged so far, in order.
  static std::vector<std::string> loggedStatuses(const platform::testing::LogCapture& log) {
    // Cuts each matching line after the mark, so a line ending in "status changed: STARTED" gives
    // "STARTED".
    std::vector<std::string> out;
    const std::string mark = "Messaging Client status changed: ";
    for (const auto& line : log.lines()) {
      if (auto at = line.find(mark); at != std::string::npos) out.push_back(line.substr(at + mark.size()));
    }
    return out;
  }

  // Sets the bound for the random reconnect delay through the configuration. With 30, the delay is
  // 0 to 29 seconds; with 0 the client retries at once.
  static void setMaxDelay(long seconds) {
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        platform::base::Dictionary{{"msgpush.client.MESSAGING_RESTART_MAX_DELAY", seconds}}, true);
  }

  // Guards the two members below, which the event callbacks write and the test reads.
  std::mutex mutex_;
  int statusEvents_ = 0;
  std::vector<std::shared_ptr<KLBSMessage>> messages_;
};

TEST_F(MessagingClientTest, ConnectsToTheStreamModeWithTheTokensKeyAsChannel) {
  // Created before connecting, since the status lines and the request line checked below are
  // written while the stream comes up.
  platform::testing::LogCapture log;
  connect();
  const std::string address = push().address();
  EXPECT_EQ(client().clientModeAddress(),
            address + "?type=nginxstream&takeover=true&channel=" + accessToken_->key());
  ASSERT_TRUE(client().accessToken());
  EXPECT_EQ(client().accessToken()->key(), accessToken_->key());
  // One start asks for the modes once, and the one stream request below matches it.
  EXPECT_EQ(sim_.requestsTo("MESSAGING_OPTIONS_URL").size(), 1u);

  const auto requests = push().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].status, 200);  // the signature and the channel checked out
  EXPECT_EQ(requests[0].channel, accessToken_->key());
  EXPECT_EQ(requests[0].path, "/sub");

  EXPECT_EQ(loggedStatuses(log), (std::vector<std::string>{"STARTING", "STARTED"}));
  // One status event for each of the two logged changes.
  EXPECT_EQ(statusEvents(), 2);
  // The channel is the access-token key: the request line masks it.
  EXPECT_TRUE(log.contains("GET: " + address + "?type=nginxstream&takeover=true&channel=****"));
  EXPECT_FALSE(log.contains(accessToken_->key()));
}

// A broken element costs only itself, while a broken answer costs the whole result. Of the four
// elements the bare string is dropped with a log line; the other three keep their order, and a
// type the client does not know is kept as Unknown.
TEST_F(MessagingClientTest, ModesOperationKeepsTheModesThatDecode) {
  push().setModes(json::array({{{"type", "poll"}, {"address", "http://a/poll"}},
                               "not a mode",
                               {{"type", "nginxstream"}, {"address", "http://a/sub"}},
                               {{"type", "websocket"}, {"address", "ws://a"}}}));
  platform::testing::LogCapture log;
  const auto modes = KLRestAPIManager::sharedInstance().requestMessagingClientModes();
  ASSERT_TRUE(modes);
  ASSERT_EQ(modes->size(), 3u);
  EXPECT_EQ((*modes)[0]->type(), KLMessagingClientModeTypePoll);
  EXPECT_EQ((*modes)[1]->type(), KLMessagingClientModeTypeNginxStream);
  EXPECT_EQ((*modes)[1]->address(), std::optional<std::string>("http://a/sub"));
  EXPECT_EQ((*modes)[2]->type(), KLMessagingClientModeTypeUnknown);
  EXPECT_TRUE(log.contains("KLMessagingClientMode"));

  // A single object in place of the array gives no modes at all, even though it would be a fine
  // element.
  push().setModes(json{{"type", "nginxstream"}});
  EXPECT_FALSE(KLRestAPIManager::sharedInstance().requestMessagingClientModes());
  EXPECT_TRUE(log.contains("Failed to process messagingClientModes response!"));

  // An HTTP failure ends the same way as an unreadable answer, so callers have one case to handle.
  sim_.addFault("GET", "MESSAGING_OPTIONS_URL", sim::Fault::withStatus(503));
  EXPECT_FALSE(KLRestAPIManager::sharedInstance().requestMessagingClientModes());
}

// One row sends its chunks over an open stream and lists what must come out. An empty list means
// that nothing of the kind may appear.
struct PushCase {
  // Becomes part of the test's name, so it has to be unique in its suite and made of letters and
  // digits.
  const char* name;
  std::vector<std::string> chunks;  // each one chunk of the stream
  std::vector<std::string> types;   // of the events 29, in order
  std::vector<std::string> banners;
  // The count is exact: 0 states that the text must not be logged.
  std::vector<std::pair<std::string, std::size_t>> logs;  // text, times logged
};

// Test names and failures show the case's name.
void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }

class MessagingClientPushTest : public MessagingClientTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(MessagingClientPushTest, EveryDecodedMessageBecomesEvent29) {
  const PushCase& c = GetParam();
  connect();
  // Starts after the connection is up, so the counts cover only what the chunks cause.
  platform::testing::LogCapture log;
  push().sendChunks(c.chunks);
  std::vector<std::string> types;
  for (const auto& message : messagesBeforeSentinel()) types.push_back(message->getTypeString());
  EXPECT_EQ(types, c.types);
  // Only one banner can show at a time, so each row expects one text at most.
  EXPECT_EQ(banners(), c.banners);
  for (const auto& [text, times] : c.logs) EXPECT_EQ(log.count(text), times) << text;
  // Junk, unsupported types and undecodable elements must not bring the stream down.
  EXPECT_EQ(client().getStatus(), KLMessagingClientStatusStarted);
}

// The elements have to be objects: given a list of pairs that each start with a string, the JSON
// library would build an object instead of an array.
std::string arrayOf(std::initializer_list<json> messages) { return json(messages).dump(); }

// Cut at 5 and 25 below, which gives characters 0 to 4, 5 to 24 and the rest. No piece parses
// alone, so the client has to keep the bytes until the array is complete.
const std::string kSplit = arrayOf({PushChannel::generic("Split over three chunks")});

// Chunk borders and message borders are independent: an array may span chunks, and one chunk may
// hold several arrays. Unreadable text is dropped and logged per piece, so the two junk chunks
// count twice. A known type without a body is treated like an unknown type.
INSTANTIATE_TEST_SUITE_P(
    Streams, MessagingClientPushTest,
    ::testing::Values(
        PushCase{"GenericShowsItsTextAsBanner", {arrayOf({PushChannel::generic("Hello")})}, {"Generic"}, {"Hello"},
                 {{"Messaging Client received message: Generic", 1}}},
        PushCase{"CommandInvokeShowsNoBanner",
                 {arrayOf({PushChannel::commandInvoke("live-channel-change", json::array({"7"}))})},
                 {"CommandInvoke"},
                 {},
                 {}},
        PushCase{"TwoMessagesInOneArrayInOrder",
                 {arrayOf({PushChannel::resourceChanged("CHANNELS"), PushChannel::generic("Hi")})},
                 {"ResourceChanged", "Generic"},
                 {"Hi"},
                 {}},
        PushCase{"MessageSplitOverChunks",
                 {kSplit.substr(0, 5), kSplit.substr(5, 20), kSplit.substr(25)},
                 {"Generic"},
                 {"Split over three chunks"},
                 {{"No command received from remote endpoint.", 0}}},
        PushCase{"SeveralArraysInOneChunk",
                 {arrayOf({PushChannel::commandInvoke("vod-movie-playout", json::array())}) + "\n" +
                  arrayOf({PushChannel::resourceChanged("REMINDERS")})},
                 {"CommandInvoke", "ResourceChanged"},
                 {},
                 {}},
        PushCase{"UnsupportedMessagesPostNothing",
                 {R"([{"id":"1","type":"Broadcast","body":{"bodyString":"x"}},{"id":"2","type":"Generic"}])"},
                 {},
                 {},
                 {{"Messaging Client received message not supported:", 2}}},
        PushCase{"JunkIsDroppedAndTheStreamGoesOn",
                 {"garbage\n", "[not json}", arrayOf({PushChannel::generic("After")})},
                 {"Generic"},
                 {"After"},
                 {{"No command received from remote endpoint.", 2}}},
        PushCase{"UndecodableElementIsSkipped",
                 {"[\"text\"," + PushChannel::generic("Ok").dump() + "]"},
                 {"Generic"},
                 {"Ok"},
                 {{"Could not decode KLBSMessage!", 1}}}),
    [](const ::testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

TEST_F(MessagingClientTest, EventsInQuickSuccessionStartOneConnection) {
  client();
  KLEventManager::postEvent(KLEventUserLoggedIn);
  // Arrives while the first start may still be under way. The client must ignore it, or it would
  // ask for the modes twice and open a second stream.
  KLEventManager::postEvent(KLEventMessagingClientStart);
  ASSERT_TRUE(waitUntil([] { return client().getStatus() == KLMessagingClientStatusStarted; }));
  ASSERT_TRUE(push().waitForStreams(1, 20s));
  EXPECT_EQ(sim_.requestsTo("MESSAGING_OPTIONS_URL").size(), 1u);
  EXPECT_EQ(push().requests().size(), 1u);
}

TEST_F(MessagingClientTest, StopEventsCloseTheStreamOnItsOwnThreadAndPostStatus) {
  connect();
  // Taken before the stop, so the old connection can still be watched after the client has moved
  // on.
  auto connection = client().persistentConnection();
  ASSERT_TRUE(connection);
  platform::testing::LogCapture log;
  const int before = statusEvents();

  KLEventManager::postEvent(KLEventMessagingClientStop);
  // The status and its event change within the post itself, so no wait is needed here. The stream
  // closes later on its own thread, which is why the checks on its run loop and its log line wait.
  EXPECT_EQ(client().getStatus(), KLMessagingClientStatusStopped);
  EXPECT_EQ(statusEvents(), before + 1);
  EXPECT_TRUE(connection->isDisconnectRequested());
  ASSERT_TRUE(waitUntil([&] { return !connection->isRunLoop(); }));
  EXPECT_TRUE(waitUntil([&] { return log.contains("Persistent connection disconnected."); }));

  // Again while stopped: another event 28 and "STOPPED".
  KLEventManager::postEvent(KLEventUserLoggedOut);
  EXPECT_EQ(statusEvents(), before + 2);
  EXPECT_EQ(loggedStatuses(log), (std::vector<std::string>{"STOPPED", "STOPPED"}));
  // A requested stop must not be taken for a lost stream, which would schedule a reconnection.
  EXPECT_FALSE(log.contains("restart in progress"));

  // The next start connects again.
  KLEventManager::postEvent(KLEventMessagingClientStart);
  ASSERT_TRUE(waitUntil([] { return client().getStatus() == KLMessagingClientStatusStarted; }));
  // A start builds a new connection instead of reopening the old one.
  EXPECT_NE(client().persistentConnection(), connection);
}

// The two ways a server can end a stream; the client has to treat them alike.
struct DropCase {
  const char* name;
  bool lastChunk;  // the server ends the body properly instead of dropping
};

// Test names and failures show the case's name.
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class MessagingClientReconnectTest : public MessagingClientTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(MessagingClientReconnectTest, ReconnectsAfterTheRandomDelayWhenTheServerCloses) {
  auto clock = std::make_shared<platform::base::ManualClock>();
  // Set before connecting, so that the reconnect timer runs on manual time and fires only when the
  // test advances it.
  platform::base::Clock::setCurrent(clock);
  setMaxDelay(30);
  client().setRandomSource([] { return 1234567u; });  // 1234567 % 30 = 7
  connect();
  auto first = client().persistentConnection();
  platform::testing::LogCapture log;

  if (GetParam().lastChunk) {
    push().endStreams();
  } else {
    push().dropStreams();
  }
  ASSERT_TRUE(waitUntil([&] { return log.contains("Messaging Client reconnect in 7 seconds."); }));
  EXPECT_TRUE(log.contains("Messaging Client restart in progress..."));
  EXPECT_TRUE(log.contains("->Reason: Stream closed by the server."));
  EXPECT_EQ(client().getStatus(), KLMessagingClientStatusStopped);
  EXPECT_FALSE(first->isRunLoop());

  // Half a second short of the 7 seconds nothing may happen; the next step brings the sum to
  // exactly 7.0 and the timer fires.
  clock->advance(6.5);
  EXPECT_EQ(client().getStatus(), KLMessagingClientStatusStopped);
  EXPECT_EQ(push().requests().size(), 1u);

  clock->advance(0.5);
  ASSERT_TRUE(waitUntil([] { return client().getStatus() == KLMessagingClientStatusStarted; }));
  // Requests are counted over the whole test, so the second stream makes 2, whereas waitForStreams
  // below looks at the streams open now.
  ASSERT_TRUE(push().waitForRequests(2, 20s));
  EXPECT_NE(client().persistentConnection(), first);
  // The modes are asked for again on each connection, so a changed address is picked up.
  EXPECT_EQ(sim_.requestsTo("MESSAGING_OPTIONS_URL").size(), 2u);

  // The new stream carries messages.
  ASSERT_TRUE(push().waitForStreams(1, 20s));
  push().send(json::array({PushChannel::generic("Back")}));
  EXPECT_TRUE(waitUntil([] { return banners() == std::vector<std::string>{"Back"}; }));
}

INSTANTIATE_TEST_SUITE_P(ServerCloses, MessagingClientReconnectTest,
                         ::testing::Values(DropCase{"Dropped", false}, DropCase{"LastChunk", true}),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

// One row puts a single message of the given size on the stream. The limit itself still passes;
// one byte more ends the stream.
struct OversizedCase {
  const char* name;
  std::size_t size;  // of the one message the stream carries
  bool delivered;
};

void PrintTo(const OversizedCase& c, std::ostream* os) { *os << c.name; }

class MessagingClientMessageLimitTest : public MessagingClientTest,
                                        public ::testing::WithParamInterface<OversizedCase> {};

TEST_P(MessagingClientMessageLimitTest, AMessagePastTheLimitFailsTheStreamWhichReconnects) {
  auto clock = std::make_shared<platform::base::ManualClock>();
  platform::base::Clock::setCurrent(clock);
  setMaxDelay(30);
  // 7 % 30 = 7, the delay that the log line and the clock step below rely on.
  client().setRandomSource([] { return 7u; });
  connect();
  auto first = client().persistentConnection();
  platform::testing::LogCapture log;
  push().playFault(sim::Fault::oversizedBody(GetParam().size));

  if (GetParam().delivered) {
    // The sentinel arriving on the same connection also proves that the reader is still in step
    // after the large message.
    const auto before = messagesBeforeSentinel();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0]->getTypeString(), "CommandInvoke");
    EXPECT_EQ(client().getStatus(), KLMessagingClientStatusStarted);
    EXPECT_EQ(client().persistentConnection(), first);
    EXPECT_FALSE(log.contains("Push message exceeds"));
    // The stream is still up, so the reconnection part does not apply to this row.
    return;
  }
  ASSERT_TRUE(waitUntil([&] { return log.contains("Messaging Client reconnect in 7 seconds."); }));
  // 1048576 is kMaxMessageSize written out, so a change of the constant has to be made here as
  // well.
  EXPECT_TRUE(log.contains("Push message exceeds 1048576 bytes. The stream is dropped."));
  EXPECT_TRUE(log.contains("->Reason: Push message exceeds 1048576 bytes."));
  EXPECT_EQ(client().getStatus(), KLMessagingClientStatusStopped);
  // The client closed the stream itself.
  EXPECT_TRUE(waitUntil([&] { return !first->isRunLoop() && !first->hasStreams(); }));
  EXPECT_TRUE(messages().empty());

  clock->advance(7);
  ASSERT_TRUE(waitUntil([] { return client().getStatus() == KLMessagingClientStatusStarted; }));
  // The new stream is open, and took the channel over from any the middleware had not yet seen closed.
  ASSERT_TRUE(push().waitForRequests(2, 20s));
  ASSERT_TRUE(push().waitForStreams(1, 20s));
  push().send(json::array({PushChannel::generic("Back")}));
  EXPECT_TRUE(waitUntil([] { return banners() == std::vector<std::string>{"Back"}; }));
  // "Back" is the only message of the whole test: no part of the oversized one was delivered,
  // before or after the reconnection.
  EXPECT_EQ(messages().size(), 1u);
}

// The sizes are 1048576, 1048577 and 16777216 bytes. The first two pin the exact border, the last
// one a message that goes far past it.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MessagingClientMessageLimitTest,
    ::testing::Values(OversizedCase{"TheLimitIsDelivered", KLMessagingClient::kMaxMessageSize, true},
                      OversizedCase{"OneBytePastTheLimit", KLMessagingClient::kMaxMessageSize + 1, false},
                      OversizedCase{"AMessageMuchLargerThanTheLimit", std::size_t{16} << 20, false}),
    [](const ::testing::TestParamInfo<OversizedCase>& info) { return std::string(info.param.name); });

TEST_F(MessagingClientTest, AMessageCutShortIsNeverDeliveredAndTheNextStreamStartsClean) {
  auto clock = std::make_shared<platform::base::ManualClock>();
  platform::base::Clock::setCurrent(clock);
  setMaxDelay(30);
  client().setRandomSource([] { return 7u; });
  connect();
  platform::testing::LogCapture log;
  push().playFault(sim::Fault::truncatedBody());
  ASSERT_TRUE(waitUntil([&] { return log.contains("Messaging Client reconnect in 7 seconds."); }));
  EXPECT_EQ(client().getStatus(), KLMessagingClientStatusStopped);

  clock->advance(7);
  ASSERT_TRUE(waitUntil([] { return client().getStatus() == KLMessagingClientStatusStarted; }));
  ASSERT_TRUE(push().waitForRequests(2, 20s));
  // The sentinel must not be sent before the new stream is open on the server's side, or it would
  // be lost and the wait would run out.
  ASSERT_TRUE(push().waitForStreams(1, 20s));
  // Had the half message been kept, this one would be read as its rest.
  EXPECT_TRUE(messagesBeforeSentinel().empty());
  // The log is checked as well as the events, because the truncated message must not even be
  // decoded.
  EXPECT_EQ(log.count("Messaging Client received message: Generic"), 0u);
}

TEST_F(MessagingClientTest, AStopCancelsAPendingReconnection) {
  auto clock = std::make_shared<platform::base::ManualClock>();
  platform::base::Clock::setCurrent(clock);
  setMaxDelay(30);
  client().setRandomSource([] { return 3u; });
  connect();
  platform::testing::LogCapture log;
  push().dropStreams();
  // The stop has to come while the timer is pending, so the test waits for the line that announces
  // the delay.
  ASSERT_TRUE(waitUntil([&] { return log.contains("Messaging Client reconnect in 3 seconds."); }));

  KLEventManager::postEvent(KLEventUserLoggedOut);
  // 60 seconds lie far beyond the 3 of the delay. Draining the main queue then runs whatever a
  // surviving timer might have posted, so the counts below are final.
  clock->advance(60);
  platform::dispatch::drainMain();
  EXPECT_EQ(client().getStatus(), KLMessagingClientStatusStopped);
  EXPECT_EQ(sim_.requestsTo("MESSAGING_OPTIONS_URL").size(), 1u);
  EXPECT_EQ(push().requests().size(), 1u);
}

// The delay is the random number modulo the maximum: 1234567 % 30 = 7 and 4294967295 % 30 = 15. A
// maximum of zero or less gives 0 instead of a division by zero. The last row needs 64-bit
// arithmetic, as its result does not fit a signed 32-bit number.
TEST_F(MessagingClientTest, ReconnectDelayLiesBelowTheMaximumAndZeroWithoutOne) {
  struct Case {
    std::uint32_t random;
    std::int64_t max;
    std::int64_t delay;
  };
  const Case cases[] = {{1234567, 30, 7}, {29, 30, 29},  {30, 30, 0}, {std::numeric_limits<std::uint32_t>::max(), 30, 15},
                        {5, 1, 0},        {5, 0, 0},     {5, -3, 0},  {std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::int64_t>::max(), 4294967295}};
  for (const auto& c : cases) {
    EXPECT_EQ(KLMessagingClient::reconnectDelay(c.random, c.max), c.delay) << c.random << " % " << c.max;
  }
}

TEST_F(MessagingClientTest, WithoutAStreamModeItRestartsWithTheReasonAndAZeroMaximumRetriesAtOnce) {
  setMaxDelay(0);
  // A valid answer with nothing but a poll mode: the request succeeds, yet there is no stream to
  // open, and that counts as a reason to restart.
  push().setModes(json::array({{{"type", "poll"}, {"address", "http://a/poll"}}}));
  platform::testing::LogCapture log;
  client();
  KLEventManager::postEvent(KLEventUserLoggedIn);
  ASSERT_TRUE(waitUntil([&] { return log.contains("Messaging Client reconnect in 0 seconds."); }));
  EXPECT_TRUE(log.contains("->Reason: Options does not contain nginx stream messaging type!"));

  // The retry comes without any time passing; once the stream mode is back it connects.
  push().setModes(std::nullopt);
  ASSERT_TRUE(waitUntil([] { return client().getStatus() == KLMessagingClientStatusStarted; }));
  // At least 2, not exactly: with no delay the client may retry several times before the stream
  // mode is back.
  EXPECT_GE(sim_.requestsTo("MESSAGING_OPTIONS_URL").size(), 2u);
}

// The space in the host makes the address unusable. Unlike a refused or lost stream, this creates
// no connection and schedules no retry, so the status stays STARTING until a stop event.
TEST_F(MessagingClientTest, AnUnusableAddressLogs10001AndStaysStarting) {
  push().setModes(json::array({{{"type", "nginxstream"}, {"address", "http://bad host/sub"}}}));
  platform::testing::LogCapture log;
  client();
  KLEventManager::postEvent(KLEventUserLoggedIn);
  ASSERT_TRUE(waitUntil([&] { return log.contains("Malformed URL!"); }));
  EXPECT_EQ(client().getStatus(), KLMessagingClientStatusStarting);
  EXPECT_FALSE(client().persistentConnection());
  EXPECT_FALSE(log.contains("restart in progress"));
  // Only a stop leaves it.
  KLEventManager::postEvent(KLEventMessagingClientStop);
  EXPECT_EQ(client().getStatus(), KLMessagingClientStatusStopped);
}

TEST_F(MessagingClientTest, AStreamTheServerRefusesFailsAndRestartsWithTheStatus) {
  auto clock = std::make_shared<platform::base::ManualClock>();
  platform::base::Clock::setCurrent(clock);
  setMaxDelay(30);
  // A delay the manual clock never reaches: with 0 the reconnect would start
  // before the status is read.
  client().setRandomSource([] { return 7u; });
  // The right server, the wrong path.
  const std::string address = push().address();
  // The address ends in "/sub", so cutting four characters and adding "/nope" keeps the server and
  // port and changes only the path.
  push().setModes(json::array({{{"type", "nginxstream"}, {"address", address.substr(0, address.size() - 4) + "/nope"}}}));
  platform::testing::LogCapture log;
  client();
  KLEventManager::postEvent(KLEventUserLoggedIn);
  ASSERT_TRUE(waitUntil([&] { return log.contains("Messaging Client reconnect in"); }));
  // The server's status reaches the log, although the client itself treats the refusal as a stream
  // error and restarts.
  EXPECT_TRUE(log.contains("Push stream answered with status 404."));
  EXPECT_TRUE(log.contains("KolStreamError"));
  EXPECT_EQ(client().getStatus(), KLMessagingClientStatusStopped);
  EXPECT_TRUE(messages().empty());
}

TEST_F(MessagingClientTest, TheStreamRunsOverTlsWhenTheAddressIsHttps) {
  // The identity is self-signed, so its certificate has to be registered as trusted. This and the
  // switch to TLS come before connecting, since the address handed out by the modes changes to
  // https.
  const auto identity = sim::TlsIdentity::selfSigned();
  push().useTls(identity);
  platform::net::SocketStream::setAdditionalTrustedCertificates(identity.certificatePem);
  connect();
  // A search that may match at position 0 only, in other words a test for the prefix.
  ASSERT_EQ(push().address().rfind("https://", 0), 0u);
  const auto requests = push().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].secure);
  EXPECT_EQ(requests[0].status, 200);  // signed for the https address

  const std::string text = arrayOf({PushChannel::generic("Over TLS")});
  // The cut inside the array checks that messages are also put together from pieces when the bytes
  // come through TLS.
  push().sendChunks({text.substr(0, 9), text.substr(9)});
  std::vector<std::string> types;
  for (const auto& message : messagesBeforeSentinel()) types.push_back(message->getTypeString());
  EXPECT_EQ(types, std::vector<std::string>{"Generic"});
  EXPECT_EQ(banners(), std::vector<std::string>{"Over TLS"});
}

// Whether every character of a log line is whole UTF-8.
bool messagingLineIsUtf8(const std::string& line) {
  for (std::size_t i = 0; i < line.size();) {
    const auto byte = static_cast<unsigned char>(line[i]);
    // The leading bits of the first byte give the length: 110 is two bytes, 1110 three, 11110
    // four. For 0xC4, shifted right by 5, the result is 6, so two bytes. A continuation byte in
    // first place gives 0 and fails the line.
    const std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    // The second condition catches a character cut off by the end of the line, the very case the
    // test below is after.
    if (length == 0 || i + length > line.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      // Each further byte has to start with the bits 10. This checks the structure only, not
      // whether the encoded value is a legal one.
      if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// The stream's bytes go to the log as they come; a block that ends inside a
// character ("č" is two bytes) never leaves half of it on a line.
TEST_F(MessagingClientTest, TheLogNeverCutsACharacterInHalf) {
  platform::testing::LogCapture log;
  connect();
  const std::string text = arrayOf({PushChannel::generic("Dober večer, gledalci")});
  const auto cut = text.find("\xC4\x8D") + 1;  // between the two bytes of "č"
  // find() answers npos when there is no match, and adding 1 wraps that to 0, so the comparison
  // has to add 1 as well.
  ASSERT_NE(cut, std::string::npos + 1);
  push().sendChunks({text.substr(0, cut), text.substr(cut)});
  // Called for its waiting only; the banner and the log are what count here.
  messagesBeforeSentinel();
  EXPECT_EQ(banners(), std::vector<std::string>{"Dober večer, gledalci"});
  // The stream's thread may write the block's line a moment after the
  // banner shows. The two blocks may also arrive as one: either way some
  // line carries "č" whole with what follows it.
  const auto logsWhole = [&] {
    for (const auto& line : log.lines()) {
      // The letters after "č" belong to the second block, so a match proves that the held-back
      // byte was joined with the block that completes it.
      if (line.find("čer") != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(platform::dispatch::runMainUntil(logsWhole, 20.0))
      << "the character is logged whole with the block that ended it";
  for (const auto& line : log.lines()) EXPECT_TRUE(messagingLineIsUtf8(line)) << line;
}

// A push stream that floods (junk in large blocks, then a great many small
// messages) can neither fill the disk through the log nor queue more
// banners without end: the log file and its rolled-over copy stay under
// twice the file's limit, each received block takes at most its share of a
// line, and at most kMaxWaiting banners wait, the newest of the flood.
TEST_F(MessagingClientTest, AFloodOfPushesKeepsTheLogAndTheBannersBounded) {
  constexpr std::size_t kLimit = 256 * 1024;
  LogFile logFile(kLimit);
  // Without an open file both sizes below would read as 0 and the bounds would hold without
  // testing anything.
  ASSERT_TRUE(logFile.opened);
  const std::string& path = logFile.path;
  // Empties the banner queue on each way out, a failed ASSERT included, so that the waiting
  // banners do not show up in later tests.
  struct Restore {
    ~Restore() { KLPushedMessageBanner::reset(); }
  } restore;
  connect();
  // Something a person must read is in front: the banners wait.
  platform::components::ProgressOverlay::show();
  const std::string junk(64 * 1024, 'j');
  std::size_t sent = 0;
  for (int round = 0; round < 8; ++round) {
    push().sendChunks(std::vector<std::string>(8, junk + "\n"));
    // 64 blocks of 65537 bytes make 4194368 bytes, already twice the 8 * kLimit = 2097152 demanded
    // below.
    sent += 8 * (junk.size() + 1);
  }
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> pieces;
    for (int i = 0; i < 100; ++i) {
      // Numbers run from 0 to 3999 in sending order, which lets the test tell later which messages
      // were kept.
      const std::string one = arrayOf({PushChannel::generic("Message " + std::to_string(round * 100 + i))});
      pieces.push_back(one + "\n");
      sent += one.size() + 1;
    }
    push().sendChunks(pieces);
  }
  // Waits until the whole flood has been handled; the sizes and the queue are measured after that.
  messagesBeforeSentinel();
  // A missing file counts as 0 bytes, since a rolled-over copy need not exist. The error-code form
  // of file_size keeps that from throwing.
  const auto size = [](const std::string& file) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    return error ? std::uintmax_t{0} : bytes;
  };
  EXPECT_GT(sent, 8 * kLimit);
  EXPECT_LE(size(path) + size(path + ".1"), 2 * kLimit);
  // Reads the current file only. The 64 bytes on top of the block limit leave room for the rest of
  // the line.
  std::ifstream log(path);
  std::string line;
  while (std::getline(log, line)) EXPECT_LE(line.size(), KLMessagingClient::kMaxLoggedBlock + 64);
  EXPECT_LE(KLPushedMessageBanner::waitingCount(), KLPushedMessageBanner::kMaxWaiting);
  // The front clears: the first shown is the oldest the bound kept.
  platform::components::ProgressOverlay::dismiss();
  // The queue drops its oldest entries, so with a bound of N the numbers 4000 - N to 3999 remain
  // and the first of them shows first.
  const std::string oldestKept = "Message " + std::to_string(4000 - KLPushedMessageBanner::kMaxWaiting);
  std::vector<std::string> shown;
  EXPECT_TRUE(platform::dispatch::runMainUntil([&] {
    const auto now = banners();
    if (!now.empty() && (shown.empty() || shown.back() != now.front())) shown.push_back(now.front());
    return !shown.empty();
  }, 60.0));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), oldestKept);
  // One less than the bound, because the banner on screen has left the queue.
  EXPECT_EQ(KLPushedMessageBanner::waitingCount(), KLPushedMessageBanner::kMaxWaiting - 1);
}

// A peer flooding the stream with junk writes only its share of the log:
// the app's lines from before the flood are still in the log or its
// rolled-over copy, and one line tells how much of the flood was left out.
TEST_F(MessagingClientTest, AJunkFloodLeavesTheLinesBeforeItInTheLog) {
  constexpr std::size_t kLimit = 256 * 1024;
  LogFile logFile(kLimit);
  ASSERT_TRUE(logFile.opened);
  const std::string& path = logFile.path;
  connect();
  const std::string junk(64 * 1024, 'j');
  // 64 blocks of 64 KiB, about 4 MiB of junk, against a limit of 256 KiB. Logged in full, it would
  // roll the file over many times and lose the earlier lines.
  for (int round = 0; round < 8; ++round) push().sendChunks(std::vector<std::string>(8, junk + "\n"));
  messagesBeforeSentinel();
  client().p_forceDisconnect();
  std::string logged;
  // The rolled-over copy holds the older lines, so reading it first keeps the text in order. If it
  // does not exist, nothing is added.
  for (const std::string& file : {path + ".1", path}) {
    std::ifstream in(file);
    logged.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(logged.find("Messaging Client status changed: STARTED"), std::string::npos)
      << "the flood pushed the app's earlier lines out";
  EXPECT_NE(logged.find("jjjjjjjj"), std::string::npos) << "the flood's beginning is logged";
  EXPECT_NE(logged.find("Push stream: "), std::string::npos) << "what was left out is told";
  EXPECT_NE(logged.find(" bytes) not logged."), std::string::npos);
  EXPECT_LE(logged.size(), 2 * kLimit);
}

// Answers how many bytes from the start form whole characters. A character cut at the end is left
// out, however many of its bytes are there: "a" with two of three bytes gives 1. The caller can
// hold those bytes back for the next block.
TEST(MessagingClientText, TheWholeCharactersOfABlock) {
  EXPECT_EQ(KLMessagingClient::wholeUtf8Prefix(""), 0u);
  EXPECT_EQ(KLMessagingClient::wholeUtf8Prefix("abc"), 3u);
  EXPECT_EQ(KLMessagingClient::wholeUtf8Prefix("ve\xC4"), 2u);             // "č" cut after its first byte
  EXPECT_EQ(KLMessagingClient::wholeUtf8Prefix("ve\xC4\x8D"), 4u);         // whole
  EXPECT_EQ(KLMessagingClient::wholeUtf8Prefix("a\xE2\x82"), 1u);          // "€" cut after two of three
  EXPECT_EQ(KLMessagingClient::wholeUtf8Prefix("a\xF0\x9F\x93"), 1u);      // a four-byte character cut
  EXPECT_EQ(KLMessagingClient::wholeUtf8Prefix("a\xF0\x9F\x93\xBA"), 5u);  // whole
}

TEST_F(MessagingClientTest, AnUntrustedCertificateFailsTheStream) {
  auto clock = std::make_shared<platform::base::ManualClock>();
  platform::base::Clock::setCurrent(clock);
  // Unlike in the TLS test above, this identity's certificate is not handed to SocketStream, so
  // the handshake has to fail.
  push().useTls(sim::TlsIdentity::selfSigned());
  platform::net::SocketStream::setAdditionalTrustedCertificates("");
  platform::testing::LogCapture log;
  client();
  KLEventManager::postEvent(KLEventUserLoggedIn);
  // The test sets no maximum delay, so it waits for the line without a number of seconds.
  ASSERT_TRUE(waitUntil([&] { return log.contains("Messaging Client reconnect in"); }));
  EXPECT_TRUE(log.contains("KolStreamError error -9807"));
  EXPECT_EQ(push().openStreams(), 0u);
}

TEST_F(MessagingClientTest, AUserInfoChangeMakesTheUserManagerRefetchTheProfile) {
  std::atomic<int> avatarUpdates{0};
  // The counter's address doubles as the listener's key. The callback refers to this local
  // variable, so the listener has to be removed before the test returns.
  KLEventManager::listenForEvent(KLEventMenuAvatarUpdate, &avatarUpdates,
                                 [&](const platform::foundation::Notification&) { ++avatarUpdates; });
  // Creates the user manager, which has to be listening before the message arrives.
  KLUserManager::sharedInstance();
  connect();
  // Counted after connecting, so that the requests made for the stream itself are not taken for
  // the profile being fetched again.
  const std::size_t before = sim_.requests().size();
  push().send(json::array({PushChannel::resourceChanged("USER_INFO")}));
  EXPECT_TRUE(waitUntil([&] { return avatarUpdates.load() == 1; }));
  EXPECT_GT(sim_.requests().size(), before);
  KLEventManager::removeListener(&avatarUpdates);
}

}  // namespace
}  // namespace lumidor::testing
