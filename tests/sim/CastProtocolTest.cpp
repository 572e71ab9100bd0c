// The cast layer (platform/cast) against the simulated receiver (sim/): the
// framing as each side writes it, then a whole session over TLS on loopback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/cast/CastChannel.h"
#include "platform/cast/CastFrame.h"
#include "platform/cast/CastSocket.h"
#include "platform/cast/DeviceManager.h"
#include "platform/cast/DeviceScanner.h"
#include "platform/cast/MediaControlChannel.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "sim/CastReceiver.h"
#include "sim/CastWire.h"
#include "sim/SimTestSupport.h"

namespace lumidor::sim::testing {
namespace {

namespace cast = platform::cast;
using platform::dispatch::runMainUntil;

// Tests the app's cast sender code against a simulated receiver. The framing and parsing tests
// need no connection: they hand bytes or messages straight to the readers, the device manager and
// the scanner. The session tests start a CastReceiver on a loopback port, connect a DeviceManager
// to it and attach channels, while a Recorder set as delegate notes reports by name. Test bodies
// call runMainUntil to let those reports arrive, so a wait has to come before a check of what was
// reported. The usual order is connect, launch or join, add a media channel, then load.
constexpr double kTimeout = 30;  // a fault reaches it; a session step takes milliseconds
const char* const kAppId = "5A1D0C3E";
// The receiver's options and TextChannel both use this namespace; if they differed, the position
// texts would not reach the channel.
const char* const kAppNamespace = "urn:x-cast:tv.lumidor.casting";

TEST(CastFraming, EachSideReadsWhatTheOtherWrites) {
  cast::CastEnvelope envelope{"sender-1", "receiver-0", cast::kNamespaceReceiver, false, R"({"type":"GET_STATUS"})"};
  std::string frame = cast::encodeFrame(envelope);
  ASSERT_GE(frame.size(), 4u);
  // Only the low two of the four length bytes are read, enough for a body under 65536 bytes: 300
  // is stored as 0, 0, 1, 44, and 1 << 8 | 44 gives 300 again. The cast to uint8_t keeps a byte
  // above 127 from turning negative.
  EXPECT_EQ((std::size_t(std::uint8_t(frame[2])) << 8 | std::uint8_t(frame[3])), frame.size() - 4) << "big-endian length";
  CastWireReader simReader;
  // One byte per append is the hardest cut: the reader has to keep both a partial length and a
  // partial body between calls.
  for (char byte : frame) simReader.append(std::string_view(&byte, 1));  // any cut
  auto read = simReader.next();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->sourceId, "sender-1");
  EXPECT_EQ(read->destinationId, "receiver-0");
  EXPECT_EQ(read->nameSpace, cast::kNamespaceReceiver);
  EXPECT_EQ(read->payloadType, 0);
  EXPECT_EQ(read->payloadUtf8, envelope.payload);

  CastWireMessage back{0, "receiver-0", "sender-1", cast::kNamespaceHeartbeat, 0, R"({"type":"PONG"})", ""};
  cast::FrameReader reader;
  std::string two = encodeCastFrame(back) + encodeCastFrame(back);
  // Seven bytes hold the four-byte length and three bytes of the body, so the reader must wait.
  // The second append then brings the rest of the first frame and all of the second, and next()
  // has to hand them out one at a time.
  reader.append(two.substr(0, 7));
  EXPECT_FALSE(reader.next());
  reader.append(two.substr(7));
  for (int i = 0; i < 2; ++i) {
    auto e = reader.next();
    ASSERT_TRUE(e) << i;
    EXPECT_EQ(e->nameSpace, cast::kNamespaceHeartbeat);
    EXPECT_EQ(e->payload, R"({"type":"PONG"})");
  }
  // Both frames are used up, so nothing may be left over or returned twice.
  EXPECT_FALSE(reader.next());
}

TEST(CastFraming, OversizedOrBrokenFramesStopTheReader) {
  struct Case {
    const char* what;
    // The table gives each string its length, because the bytes contain zeros and a plain C string
    // would end at the first one. The first case is a bare length of 65537, one over the limit,
    // with no body: the reader has to refuse it on the length alone. In the other two the body is
    // as long as announced, so the fault lies in its content.
    std::string bytes;
  };
  const Case cases[] = {
      {"a length over 64 KiB", std::string("\x00\x01\x00\x01", 4)},
      {"bytes that are no message", std::string("\x00\x00\x00\x03\xff\xff\xff", 7)},
      {"a message without its required fields", std::string("\x00\x00\x00\x02\x08\x00", 6)},
  };
  for (const auto& c : cases) {
    cast::FrameReader reader;
    reader.append(c.bytes);
    EXPECT_FALSE(reader.next()) << c.what;
    // An empty next() can also mean that more bytes are needed; failed() tells a reader that has
    // given up from one that is waiting.
    EXPECT_TRUE(reader.failed()) << c.what;
    CastWireReader simReader;
    simReader.append(c.bytes);
    EXPECT_FALSE(simReader.next()) << c.what;
    EXPECT_TRUE(simReader.broken()) << c.what;
  }
}

TEST(CastReceiverMessages, AReceiversVolumeStaysWithinItsRange) {
  struct Case {
    // The level is pasted into the message as raw JSON, which is why "loud" carries its own
    // quotes: it arrives as a JSON string where a number belongs, and the expected volume is 0.
    const char* level;
    float volume;
  };
  // A number beyond a float's range once made the conversion undefined.
  const Case cases[] = {{"0.4", 0.4f}, {"1e300", 1}, {"-1e300", 0}, {"-0.5", 0}, {"7", 1}, {"\"loud\"", 0}};
  for (const auto& c : cases) {
    // A new manager for each case keeps one case's volume from passing for the next one's. It is
    // never connected; receive() is handed the message directly.
    auto manager = cast::DeviceManager::make(std::make_shared<cast::Device>(), "tv.lumidor.app");
    manager->receive(cast::CastEnvelope{cast::kReceiverId, "*", cast::kNamespaceReceiver, false,
                                        std::string(R"({"type":"RECEIVER_STATUS","requestId":0,"status":{"volume":{"level":)") +
                                            c.level + "}}}"});
    EXPECT_FLOAT_EQ(manager->deviceVolume(), c.volume) << c.level;
  }
}

TEST(CastFraming, ConfiguredReceiverList) {
  auto list = cast::DeviceScanner::parseReceiverList("127.0.0.1:9000/Living room;10.0.0.7/Kitchen TV;;bad:0/x");
  // Four entries go in and two come out: the empty one between the semicolons and the one with
  // port 0 are dropped.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].ipAddress, "127.0.0.1");
  EXPECT_EQ(list[0].servicePort, 9000);
  EXPECT_EQ(list[0].friendlyName, "Living room");
  EXPECT_EQ(list[1].ipAddress, "10.0.0.7");
  // The entry names no port, so it gets the default 8009.
  EXPECT_EQ(list[1].servicePort, 8009);
  EXPECT_EQ(list[1].friendlyName, "Kitchen TV");
}

// Records what the layer reports, checking each report comes on the main thread.
struct Recorder : cast::DeviceManagerDelegate, cast::MediaControlChannelDelegate, cast::DeviceScannerListener {
  std::vector<std::string> events;
  std::optional<std::string> sessionID;
  bool launched = false;
  // Starts outside the 0 to 1 range, so a volume that was never reported cannot pass for a real
  // one.
  float volume = -1;
  cast::SuspendReason suspendReason = cast::SuspendReason::Unknown;
  // Holds just the latest error, and a plain disconnect may overwrite it too, so read it right
  // after the wait for the event it belongs to.
  platform::ErrorPtr lastError;
  long mediaSessionID = 0;
  std::vector<cast::DevicePtr> online;

  // The callbacks below store their values and then call this. The events need no lock as long as
  // the reports stay on the main thread, which is checked here.
  void note(const std::string& e) {
    EXPECT_TRUE(platform::dispatch::isMainThread()) << e;
    events.push_back(e);
  }
  // Stays true once the event has come. To wait for a second event of the same name, count the
  // events or clear the list first.
  bool saw(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }

  void deviceManagerDidConnect(cast::DeviceManager&) override { note("connect"); }
  void deviceManagerDidFailToConnect(cast::DeviceManager&, const platform::ErrorPtr& e) override {
    lastError = e;
    note("connect-failed");
  }
  void deviceManagerDidConnectToApplication(cast::DeviceManager&, const cast::ApplicationMetadata&,
                                            const std::optional<std::string>& s, bool l) override {
    sessionID = s;
    launched = l;
    note("application");
  }
  void deviceManagerDidFailToConnectToApplication(cast::DeviceManager&, const platform::ErrorPtr& e) override {
    lastError = e;
    note("application-failed");
  }
  void deviceManagerDidDisconnect(cast::DeviceManager&, const platform::ErrorPtr& e) override {
    lastError = e;
    note("disconnect");
  }
  void deviceManagerDidDisconnectFromApplication(cast::DeviceManager&, const platform::ErrorPtr&) override {
    note("application-ended");
  }
  void deviceManagerDidSuspendConnection(cast::DeviceManager&, cast::SuspendReason r) override {
    suspendReason = r;
    note("suspend");
  }
  void deviceManagerDidResumeConnection(cast::DeviceManager&, bool rejoined) override {
    // Two names, so a test can tell a resumed connection that also got its application back from
    // one that did not.
    note(rejoined ? "resume-rejoined" : "resume");
  }
  void deviceManagerVolumeDidChange(cast::DeviceManager&, float level, bool) override {
    volume = level;
    note("volume");
  }
  void mediaControlChannelDidCompleteLoad(cast::MediaControlChannel&, long id) override {
    mediaSessionID = id;
    note("loaded");
  }
  void mediaControlChannelDidFailToLoad(cast::MediaControlChannel&, const platform::ErrorPtr& e) override {
    lastError = e;
    note("load-failed");
  }
  void mediaControlChannelDidUpdateMetadata(cast::MediaControlChannel&) override { note("metadata"); }
  void deviceDidComeOnline(const cast::DevicePtr& d) override {
    online.push_back(d);
    note("online");
  }
};

// Collects the texts that arrive on the application's namespace. It adds nothing to the Recorder's
// events, so tests wait on texts itself.
struct TextChannel : cast::CastChannel {
  TextChannel() : cast::CastChannel(kAppNamespace) {}
  void didReceiveTextMessage(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// Gives each test its own receiver, already listening on port_. Managers and recorders are locals
// of the test body, so the test's own references to them go before the receiver does.
class CastSession : public ::testing::Test {
 protected:
  void SetUp() override {
    CastReceiver::Options options;
    options.applicationId = kAppId;
    options.applicationNamespace = kAppNamespace;
    // No player is opened in these tests; the check below decides by address alone what may be
    // loaded.
    options.openWithMpv = false;
    // A short interval keeps the wait for the first position text brief.
    options.progressInterval = 0.2;
    options.contentCheck = [](const std::string& id, std::string* why) {
      *why = "not served";
      // True when the id starts with the prefix. The reason is written in either case, but the
      // return value decides.
      return id.rfind("http://served/", 0) == 0;
    };
    receiver_ = std::make_unique<CastReceiver>(options);
    port_ = receiver_->start();
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // against a bad port.
    ASSERT_GT(port_, 0);
  }

  // Returns a manager whose connection attempt has ended, with the recorder already set as
  // delegate. It uses EXPECT because it returns a value, so after a failure the test still goes on
  // with the manager.
  std::shared_ptr<cast::DeviceManager> connected(const std::shared_ptr<Recorder>& recorder) {
    auto device = std::make_shared<cast::Device>();
    device->ipAddress = "127.0.0.1";
    device->servicePort = port_;
    device->friendlyName = "Living room";
    auto manager = cast::DeviceManager::make(device, "tv.lumidor.app");
    manager->setDelegate(recorder);
    manager->connect();
    // Waiting for either outcome makes a refused connection show at once, not after the full 30
    // seconds. The state check below then tells which one it was.
    EXPECT_TRUE(runMainUntil([&] { return recorder->saw("connect") || recorder->saw("connect-failed"); }, kTimeout));
    EXPECT_EQ(manager->connectionState(), cast::ConnectionState::Connected);
    return manager;
  }

  std::unique_ptr<CastReceiver> receiver_;
  int port_ = 0;
};

TEST_F(CastSession, LaunchLoadStatusProgressVolumeAndSeek) {
  auto recorder = std::make_shared<Recorder>();
  auto manager = connected(recorder);
  auto text = std::make_shared<TextChannel>();
  manager->addChannel(text);
  // A request returns a nonzero number when it was sent, and 0 when there was no connection to
  // send it on.
  ASSERT_NE(manager->launchApplication(kAppId), 0);
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("application"); }, kTimeout));
  EXPECT_TRUE(recorder->launched);
  ASSERT_TRUE(recorder->sessionID);
  EXPECT_EQ(manager->applicationConnectionState(), cast::ConnectionState::Connected);

  auto media = std::make_shared<cast::MediaControlChannel>();
  media->setDelegate(recorder);
  manager->addChannel(media);
  cast::MediaInformation information;
  // A signed address, as the app sends it: its token never reaches the receiver's log.
  information.contentID = "http://served/live/101.m3u8?token=s3cr3t-t0ken&expires=1900000000";
  information.contentType = "application/vnd.apple.mpegurl";
  information.metadata = std::make_shared<cast::MediaMetadata>();
  information.metadata->title = "News";
  information.metadata->images.push_back({"http://served/cover.png", 480, 360});
  information.customData = R"({"content_type":1,"content_id":101})";
  // Playback is to start at 12, which is why the receiver's time and the first position text are
  // checked below to be at least 12.
  ASSERT_NE(media->loadMedia(information, true, 12), 0);
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("loaded"); }, kTimeout));
  ASSERT_TRUE(media->mediaStatus());
  EXPECT_EQ(media->mediaStatus()->playerState, cast::MediaPlayerState::Playing);
  // The media information comes back through the receiver's status, so these checks cover the trip
  // in both directions.
  ASSERT_TRUE(media->mediaStatus()->mediaInformation);
  // Both sides are parsed, so key order and spacing do not matter.
  EXPECT_EQ(nlohmann::json::parse(media->mediaStatus()->mediaInformation->customData),
            nlohmann::json::parse(R"({"content_type":1,"content_id":101})"));
  EXPECT_EQ(media->mediaStatus()->mediaInformation->metadata->images.at(0).width, 480);
  // Only the token's value is masked; the rest of the address, expiry included, stays readable in
  // the log.
  EXPECT_TRUE(receiver_->waitForLog("PLAYING http://served/live/101.m3u8?token=****&expires=1900000000", kTimeout));
  EXPECT_TRUE(receiver_->waitForLog("LOAD http://served/live/101.m3u8?token=****&expires=1900000000", kTimeout));
  for (const auto& line : receiver_->log()) EXPECT_EQ(line.find("s3cr3t-t0ken"), std::string::npos) << line;
  EXPECT_GE(receiver_->currentTime(), 12);

  // The position arrives as text on the application's namespace.
  ASSERT_TRUE(runMainUntil([&] { return !text->texts.empty(); }, kTimeout));
  // std::stod throws if the text does not begin with a number, which would fail the test as well.
  EXPECT_GE(std::stod(text->texts.front()), 12.0);

  ASSERT_NE(manager->setVolume(0.25f), 0);
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("volume"); }, kTimeout));
  EXPECT_FLOAT_EQ(recorder->volume, 0.25f);
  EXPECT_FLOAT_EQ(manager->deviceVolume(), 0.25f);

  ASSERT_NE(media->seekToTimeInterval(30), 0);
  EXPECT_TRUE(receiver_->waitForLog("SEEK 30.0", kTimeout));

  // A second sender joins the running application without launching it.
  auto second = std::make_shared<Recorder>();
  auto other = connected(second);
  // Joining must give the same session ID as the first sender has and report launched as false.
  ASSERT_NE(other->joinApplication(kAppId), 0);
  ASSERT_TRUE(runMainUntil([&] { return second->saw("application"); }, kTimeout));
  EXPECT_FALSE(second->launched);
  EXPECT_EQ(second->sessionID, recorder->sessionID);

  // Leaving keeps the receiver playing; disconnecting stops the application.
  EXPECT_TRUE(other->disconnectWithLeave(false));
  // The wait comes first, so the application is checked after the second sender has really gone.
  ASSERT_TRUE(runMainUntil([&] { return second->saw("disconnect"); }, kTimeout));
  EXPECT_TRUE(receiver_->applicationRunning());
  EXPECT_TRUE(manager->disconnect());
  ASSERT_TRUE(runMainUntil([&] { return !receiver_->applicationRunning(); }, kTimeout));
  EXPECT_TRUE(receiver_->waitForLog("STOP", kTimeout));
  // The second call on the same manager returns false, because the first one already ended the
  // connection.
  EXPECT_FALSE(manager->disconnect()) << "nothing left to end";

  // Every message the sender wrote was on one of the protocol's namespaces.
  for (const auto& m : receiver_->received())
    EXPECT_TRUE(m.nameSpace == cast::kNamespaceConnection || m.nameSpace == cast::kNamespaceHeartbeat ||
                m.nameSpace == cast::kNamespaceReceiver || m.nameSpace == cast::kNamespaceMedia)
        << m.nameSpace;
}

TEST_F(CastSession, RefusalsReachTheDelegate) {
  auto recorder = std::make_shared<Recorder>();
  auto manager = connected(recorder);
  ASSERT_NE(manager->joinApplication(kAppId), 0);
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("application-failed"); }, kTimeout)) << "nothing runs to join";
  ASSERT_NE(manager->launchApplication("00000000"), 0);
  // saw() is already true from the failed join, so the events are counted: connect, the join's
  // failure, then the launch's failure make three.
  ASSERT_TRUE(runMainUntil([&] { return recorder->events.size() >= 3; }, kTimeout));
  EXPECT_EQ(recorder->events.back(), "application-failed") << "an application the receiver does not have";

  ASSERT_NE(manager->launchApplication(kAppId), 0);
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("application"); }, kTimeout));
  auto media = std::make_shared<cast::MediaControlChannel>();
  media->setDelegate(recorder);
  manager->addChannel(media);
  cast::MediaInformation information;
  information.contentID = "http://elsewhere/x.m3u8";
  ASSERT_NE(media->loadMedia(information, true), 0);
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("load-failed"); }, kTimeout));
  ASSERT_TRUE(recorder->lastError);
  // The words set by the fixture's content check must travel through the receiver's refusal into
  // the error the delegate gets.
  EXPECT_NE(recorder->lastError->localizedDescription().find("not served"), std::string::npos);
}

TEST_F(CastSession, NoReceiverAtTheAddress) {
  // Stopping the receiver leaves port_ as an address where nothing listens. The manager is built
  // by hand because connected() expects success.
  receiver_->stop();
  auto recorder = std::make_shared<Recorder>();
  auto device = std::make_shared<cast::Device>();
  device->ipAddress = "127.0.0.1";
  device->servicePort = port_;
  auto manager = cast::DeviceManager::make(device, "tv.lumidor.app");
  manager->setDelegate(recorder);
  manager->connect();
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("connect-failed"); }, kTimeout));
  EXPECT_EQ(manager->connectionState(), cast::ConnectionState::Disconnected);
  EXPECT_EQ(manager->launchApplication(kAppId), 0) << "nothing is sent without a connection";
}

TEST_F(CastSession, AReceiverThatVanishesSuspendsAndResumesOrEnds) {
  auto recorder = std::make_shared<Recorder>();
  auto manager = connected(recorder);
  // Keeps the second half short: the receiver stays away there, and the test has to wait until the
  // manager gives up.
  manager->setReconnectTimeout(3);
  ASSERT_NE(manager->launchApplication(kAppId), 0);
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("application"); }, kTimeout));

  receiver_->vanish();
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("suspend"); }, kTimeout));
  EXPECT_EQ(recorder->suspendReason, cast::SuspendReason::NetworkError);
  EXPECT_EQ(manager->setVolume(0.5f), 0) << "nothing is sent while suspended";
  // The receiver returns within the reconnect time, so the manager must reconnect and also rejoin
  // the application without being asked.
  receiver_->comeBack();
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("resume-rejoined"); }, kTimeout))
      << ::testing::PrintToString(recorder->events) << ::testing::PrintToString(receiver_->log());
  EXPECT_EQ(manager->applicationConnectionState(), cast::ConnectionState::Connected);

  receiver_->vanish();
  // "suspend" is already recorded from the first time, so it is no use as a signal here. No
  // "disconnect" has been seen yet, so this wait ends only when the manager gives up.
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("disconnect"); }, kTimeout)) << "gives up after the timeout";
  ASSERT_TRUE(recorder->lastError);
  EXPECT_EQ(manager->connectionState(), cast::ConnectionState::Disconnected);
}

// The receiver's application launched, this sender joined to it (the
// receiver sends application texts to joined senders only).
void launchAndJoin(CastReceiver& receiver, cast::DeviceManager& manager, Recorder& recorder) {
  ASSERT_NE(manager.launchApplication(kAppId), 0);
  ASSERT_TRUE(runMainUntil([&] { return recorder.saw("application"); }, kTimeout));
  // The sender can report the application before the receiver has read the CONNECT addressed to
  // it. The one sent to the receiver itself does not count, hence the test on destinationId.
  // Without this wait, texts sent straight away could be lost.
  ASSERT_TRUE(runMainUntil(
      [&] {
        for (const auto& m : receiver.received())
          if (m.type == "CONNECT" && m.destinationId != cast::kReceiverId) return true;
        return false;
      },
      kTimeout));
}

TEST_F(CastSession, ClosingNeverWaitsOnTheMainThreadForAReceiverThatStoppedReading) {
  auto recorder = std::make_shared<Recorder>();
  auto manager = connected(recorder);
  auto text = std::make_shared<TextChannel>();
  manager->addChannel(text);
  launchAndJoin(*receiver_, *manager, *recorder);
  receiver_->setReading(false);
  // More than the sockets between the two hold: most of it waits to be written.
  const std::string chunk(60 * 1024, 'x');
  // 300 chunks of 61440 bytes are 18432000 bytes, about 17.6 MiB. At 60 KiB each chunk leaves room
  // for the envelope under the 64 KiB frame limit.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(text->sendTextMessage(chunk));
  // This must return while the queued data is still unwritten. Waiting for the writes would hang
  // here, since the receiver is told to read again only further down.
  ASSERT_TRUE(manager->disconnect());
  // The count covers all cast sockets in the process, so a connection left over from elsewhere
  // would spoil it.
  EXPECT_EQ(cast::CastSocket::runningThreads(), 1) << "the connection's thread is still writing, off the main thread";
  receiver_->setReading(true);
  EXPECT_TRUE(runMainUntil([] { return cast::CastSocket::runningThreads() == 0; }, kTimeout));
  EXPECT_TRUE(receiver_->waitForLog("connection closed", kTimeout));
}

TEST_F(CastSession, AReceiverSendingMoreThanTheAppTakesInIsDroppedAndSaysWhy) {
  auto recorder = std::make_shared<Recorder>();
  auto manager = connected(recorder);
  auto text = std::make_shared<TextChannel>();
  manager->addChannel(text);
  launchAndJoin(*receiver_, *manager, *recorder);
  // Valid frames near the size limit, while the main thread does not run:
  // what waits for it is capped, so the connection is dropped.
  const std::string chunk(60 * 1024, 'p');
  // The division rounds down, and the ten extra frames make sure the total passes the cap. With a
  // cap of 1 MiB it would be 1048576 / 61440 = 17, plus 10, so 27 frames or 1658880 bytes.
  const int frames = static_cast<int>(cast::DeviceManager::kMaxQueuedBytes / chunk.size()) + 10;
  for (int i = 0; i < frames; ++i) receiver_->sendApplicationText(chunk);
  // This wait must come before runMainUntil: once the main thread runs, it starts emptying the
  // queue, and the cap might never be reached.
  ASSERT_TRUE(receiver_->waitForLog("connection closed", kTimeout)) << "the flood goes on";
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("disconnect"); }, kTimeout))
      << ::testing::PrintToString(recorder->events) << ::testing::PrintToString(receiver_->log());
  ASSERT_TRUE(recorder->lastError);
  EXPECT_EQ(recorder->lastError->code(), cast::kCastErrorProtocol);
  EXPECT_NE(recorder->lastError->localizedDescription().find("more than the app can take in"), std::string::npos);
  // A network fault suspends the connection and is retried; going over the cap ends it for good.
  EXPECT_FALSE(recorder->saw("suspend")) << "not tried again";
  EXPECT_EQ(manager->connectionState(), cast::ConnectionState::Disconnected);
  // At least one frame must have been left out, which shows that the cap took effect.
  EXPECT_LT(text->texts.size(), static_cast<std::size_t>(frames));
}

TEST_F(CastSession, TheScannerReportsConfiguredReceiversOnTheMainQueue) {
  // The same address is listed twice under two names; the entry listed first has to win.
  cast::DeviceScanner::setConfiguredReceivers(cast::DeviceScanner::parseReceiverList(
      "127.0.0.1:" + std::to_string(port_) + "/Living room;127.0.0.1:" + std::to_string(port_) + "/Twice"));
  auto scanner = std::make_shared<cast::DeviceScanner>(kAppId);
  auto recorder = std::make_shared<Recorder>();
  // The listener is added before the scan starts, so that no early report is missed.
  scanner->addListener(recorder);
  scanner->startScan();
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("online"); }, kTimeout));
  // Runs whatever is still queued, so a second report for the same address would be counted below.
  platform::dispatch::drainMain();
  ASSERT_EQ(recorder->online.size(), 1u) << "one address, one device";
  EXPECT_EQ(recorder->online[0]->friendlyName, "Living room");
  EXPECT_EQ(recorder->online[0]->servicePort, port_);
  scanner->stopScan();
}

// The real thing: a signed stream of the simulated middleware, checked and
// opened with libmpv by the receiver.
class CastRealStream : public SimFixture {};

TEST_F(CastRealStream, TheReceiverPlaysOnlySignedAddressesTheMiddlewareServes) {
  auto token = sim_.signIn(1001);
  auto answer = get("/streams/live/101/index.m3u8", as(token));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  // A missing url field gives an empty string, which the next line catches before it is used as an
  // address.
  std::string signedUrl = nlohmann::json::parse(answer->body).value("url", std::string());
  ASSERT_FALSE(signedUrl.empty());

  // The content check and the mpv option keep their defaults here, unlike in the CastSession
  // tests, so the receiver itself judges and opens the address.
  CastReceiver::Options options;
  options.applicationId = kAppId;
  options.applicationNamespace = kAppNamespace;
  CastReceiver receiver(options);
  int port = receiver.start();
  auto recorder = std::make_shared<Recorder>();
  auto device = std::make_shared<cast::Device>();
  device->ipAddress = "127.0.0.1";
  device->servicePort = port;
  auto manager = cast::DeviceManager::make(device, "tv.lumidor.app");
  manager->setDelegate(recorder);
  manager->connect();
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("connect"); }, kTimeout));
  manager->launchApplication(kAppId);
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("application"); }, kTimeout));
  auto media = std::make_shared<cast::MediaControlChannel>();
  media->setDelegate(recorder);
  manager->addChannel(media);

  cast::MediaInformation unsignedStream;
  // The same stream path as above but without the signature, so that is all the refusal can be
  // about.
  unsignedStream.contentID = url("/streams/live/101/index.m3u8");
  media->loadMedia(unsignedStream, true);
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("load-failed"); }, kTimeout));
  // One second is enough, as the refusal has already reached the sender by now.
  EXPECT_TRUE(receiver.waitForLog("LOAD_FAILED the address is not signed", 1));
  // Drops the refusal, so the list holds only what the signed load brings.
  recorder->events.clear();

  cast::MediaInformation stream;
  stream.contentID = signedUrl;
  media->loadMedia(stream, true);
  // Longer than kTimeout, because a real stream has to be fetched and opened before the load
  // completes.
  ASSERT_TRUE(runMainUntil([&] { return recorder->saw("loaded"); }, 60));
  EXPECT_EQ(media->mediaStatus()->playerState, cast::MediaPlayerState::Playing);
  // Sender and receiver must agree: the line above reads the status the sender was given, this one
  // the receiver's own state.
  EXPECT_EQ(receiver.playerState(), "PLAYING");
  manager->disconnect();
  receiver.stop();
}

}  // namespace
}  // namespace lumidor::sim::testing
