// Casting: the payload and devices, the fling manager with its session
// against the simulated cast receiver and the simulated middleware, the
// state file and the reconnection after a restart, the set-top-box command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/middleware/MiddlewareTestSupport.h"
#include "casting/FlingLog.h"
#include "casting/FlingManager.h"
#include "model/KLFlingData.h"
#include "casting/KLGoogleCast.h"
#include "casting/KLGoogleCastDevice.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "playback/KLMediaPlayerManager.h"
#include "middleware/records/KLMediaResource.h"
#include "playback/KLMediaResourceManager.h"
#include "middleware/signin/UserDevice.h"
#include "platform/base/Console.h"
#include "platform/base/FileUtil.h"
#include "platform/cast/DeviceScanner.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "sim/CastReceiver.h"
#include "sim/Http.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::ErrorPtr;
using platform::dispatch::runMainUntil;

constexpr double kTimeout = 60;  // only a fault reaches it: a cast starts within a couple of seconds

// Passing Any() as the id stands for content without a numeric id, which is then named by its uid
// or not at all. The other fields keep their defaults, so a test sets the title, address or seek
// position on the returned object afterwards.
std::shared_ptr<KLFlingData> payload(Any id, std::uint64_t type, std::optional<std::string> uid = std::nullopt) {
  auto data = std::make_shared<KLFlingData>();
  data->contentId = std::move(id);
  data->contentType = type;
  data->contentUid = std::move(uid);
  return data;
}

// Equality rests on the content type and a usable numeric id on both sides; the title plays no
// part, and a shared uid does not make up for a missing id.
TEST(FlingVocabulary, PayloadEqualityDescriptionAndRawValues) {
  struct Case {
    const char* what;
    std::shared_ptr<KLFlingData> a, b;
    bool equal;
  };
  auto titled = payload(Any(12), 1);
  titled->title = "News";
  // Ids are compared as numbers, not by how they are stored: the real 12.0 equals the integer 12.
  const Case cases[] = {
      {"same type and id, other title", payload(Any(12), 1), titled, true},
      {"id as a real", payload(Any(12.0), 1), payload(Any(12), 1), true},
      {"other type", payload(Any(12), 1), payload(Any(12), 5), false},
      {"other id", payload(Any(12), 1), payload(Any(13), 1), false},
      {"no id on either", payload(Any(), 4, "rec-1"), payload(Any(), 4, "rec-1"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a->isEqual(c.b), c.equal) << c.what;
  auto alone = payload(Any(), 4, "rec-1");
  EXPECT_FALSE(alone->isEqual(alone)) << "a payload without an id equals nothing, itself included";
  // An id beyond the 64-bit range names no content.
  for (double outside : {1e19, -1e19, 9223372036854775808.0, 1e300}) {
    // The largest 64-bit integer is 2^63 - 1. 9223372036854775808.0 is exactly 2^63, one past it,
    // so the upper bound has to exclude that value. Converting such a real to an integer is
    // undefined in C++, so the range check must come before the conversion. With no uid either,
    // stbCommand has nothing to name and gives no command.
    auto far = payload(Any(outside), 1);
    EXPECT_FALSE(far->contentIdValue()) << outside;
    EXPECT_FALSE(far->isEqual(far)) << outside;
    EXPECT_FALSE(FlingManager::stbCommand(*far)) << outside;
  }
  // The lower bound is included, unlike the upper one: -2^63 is exactly representable as a real
  // and is also the smallest 64-bit integer.
  EXPECT_EQ(payload(Any(-9223372036854775808.0), 1)->contentIdValue(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(titled->description(), "<FlingData>: title: News\nsourceUrl: (null)\ndescription: (null)\nimageUrl: (null)");

  // Raw values outside the enumeration give an empty optional. The manager does not pass that on:
  // made with 4, it falls back to the disabled option.
  EXPECT_FALSE(featureFlingFromRawValue(4));
  EXPECT_EQ(FlingManager::make(4)->flingOption, FeatureFling::disabled);
  EXPECT_EQ(castDeviceStatusFromRawValue(2), CastDeviceStatus::connected);
  EXPECT_FALSE(castDeviceStatusFromRawValue(5));

  // A device that was never connected has no session id at all. That differs from the empty string
  // it holds after a plain connection, which the fling test checks.
  KLGoogleCastDevice device("10.0.0.7", "Kitchen TV");
  EXPECT_EQ(device.type(), DeviceType::chromeCast);
  EXPECT_EQ(device.deviceDescription(), "Kitchen TV");
  EXPECT_FALSE(device.flingData());
  EXPECT_FALSE(device.mediaSessionId());
  EXPECT_TRUE(device.volumeLevel().isNull());
}

TEST(FlingVocabulary, CastLogLine) {
  std::vector<std::string> lines;
  // The view handed to the sink is copied into a string, because the text behind it need not
  // outlive the call.
  platform::base::Console::setSink([&](std::string_view line) { lines.emplace_back(line); });
  flingLog("No device available.", "showFlingControls()", 12, "Source/KolSDK/Fling/FlingToolbox");
  flingLog("", "op", 3, "NoSlash");
  // The sink refers to the local vector, so it is cleared before the first ASSERT, which would
  // leave the function and destroy the vector on failure.
  platform::base::Console::setSink(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  // Only the part of the path after the last slash is printed, so
  // "Source/KolSDK/Fling/FlingToolbox" becomes "FlingToolbox". A name without a slash is kept
  // whole, and an empty message leaves just the two padding spaces between the brackets.
  EXPECT_EQ(lines[0], "\nFlingToolbox - showFlingControls():12 ==== [ No device available. ] =====");
  EXPECT_EQ(lines[1], "\nNoSlash - op:3 ==== [  ] =====");
}

TEST(FlingVocabulary, ProgressTextsAndReportedContent) {
  struct Case {
    const char* text;
    std::optional<float> value;
  };
  // The whole text must be a number: a space on either side, a trailing letter, a decimal comma or
  // a lone sign gives no value. A leading plus, an exponent and hexadecimal notation are accepted;
  // "0x1p3" is 1 times 2 to the power 3, so 8.
  const Case cases[] = {{"12.5", 12.5f},       {" 12.5", std::nullopt}, {"12.5a", std::nullopt}, {"", std::nullopt},
                        {"-3", -3.0f},         {"+12.5", 12.5f},        {"0x1p3", 8.0f},         {"1e2", 100.0f},
                        {"12.5 ", std::nullopt}, {"12,5", std::nullopt}, {"+", std::nullopt}};
  // The accepted values, such as 12.5 and 8, are exact in binary, so they can be compared without
  // a tolerance.
  for (const auto& c : cases) EXPECT_EQ(KolCastChannel::progressValue(c.text), c.value) << '"' << c.text << '"';

  // This reads back the custom data that mediaInformation writes. Both keys must be there and hold
  // integers, otherwise the result is empty. The text "null" is valid JSON but not an object, and
  // is turned down as well.
  auto content = KLGoogleCast::contentFromCustomData(R"({"content_type":1,"content_id":101})");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->contentType, 1);
  EXPECT_EQ(content->contentId, 101);
  EXPECT_FALSE(KLGoogleCast::contentFromCustomData(R"({"content_type":1})")) << "a key missing";
  EXPECT_FALSE(KLGoogleCast::contentFromCustomData(R"({"content_type":1,"content_id":null})")) << "not integers";
  EXPECT_FALSE(KLGoogleCast::contentFromCustomData("null"));
}

TEST(FlingVocabulary, MediaDescriptionOfAPayload) {
  // No receiver is involved: the descriptions are built from the payload alone, before any
  // connection.
  auto cast = KLGoogleCast::make();
  auto data = payload(Any(101), 1);
  data->title = "News";
  data->flingDataDescription = "At nine";
  data->contentSourceUrl = "http://origin/live.m3u8";
  auto metadata = cast->mediaMetadata(*data);
  EXPECT_TRUE(metadata->images.empty()) << "no image address, no image";
  data->contentImageUrl = "http://origin/cover.png";
  // The metadata is built afresh because the first result was made while the payload had no image
  // address. The image size is fixed at 480 by 360, whatever the address points to.
  metadata = cast->mediaMetadata(*data);
  ASSERT_EQ(metadata->images.size(), 1u);
  EXPECT_EQ(metadata->images[0].width, 480);
  EXPECT_EQ(metadata->images[0].height, 360);
  // The stream address becomes the content id of the cast protocol, while the app's own type and
  // id travel in the custom data.
  auto information = cast->mediaInformation(*data, metadata);
  EXPECT_EQ(information->contentID, "http://origin/live.m3u8");
  EXPECT_EQ(information->contentType, "application/vnd.apple.mpegurl");
  // Both sides are parsed before comparing, so key order and spacing in the text do not matter.
  EXPECT_EQ(nlohmann::json::parse(information->customData), nlohmann::json::parse(R"({"content_type":1,"content_id":101})"));
  // With only a uid, content_id is written as null. contentFromCustomData refuses null, so content
  // cast this way cannot be recognised by number from a report.
  auto uidOnly = cast->mediaInformation(*payload(Any(), 4, "rec-9"), metadata);
  EXPECT_TRUE(nlohmann::json::parse(uidOnly->customData)["content_id"].is_null());
}

TEST(FlingVocabulary, SetTopBoxCommands) {
  struct Case {
    const char* what;
    std::shared_ptr<KLFlingData> data;
    std::int64_t seek;
    // An absent command means none could be built. An empty string means a command was built, with
    // its arguments, but the content type has no command name.
    std::optional<std::string> command;
    std::vector<std::string> arguments;
  };
  // The first argument is the id, or the uid when there is no id, and the second is the seek
  // position as decimal text. Types 1 and 3 share the live channel command. A negative position is
  // not clamped: -4 goes out as "-4".
  const Case cases[] = {
      {"live channel", payload(Any(12), 1), 0, "live-channel-change", {"12", "0"}},
      {"id wins over uid", payload(Any(12), 3, "u-1"), 30, "live-channel-change", {"12", "30"}},
      {"recording by uid", payload(Any(), 4, "rec 7,a"), 0, "recording-playout", {"rec 7,a", "0"}},
      {"trailer", payload(Any(5), 6), 0, "vod-movie-playout", {"5", "0"}},
      {"mosaic", payload(Any(2), 2), -4, "", {"2", "-4"}},
      {"nothing to name", payload(Any(), 1), 0, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    // The cases are const, but that covers only the shared pointer, not the payload it points to,
    // so the position can still be set here.
    c.data->seekPosition = c.seek;
    auto command = FlingManager::stbCommand(*c.data);
    // This assertion makes both sides agree on whether there is a command, so the check after it
    // may skip the case without hiding a mismatch, and *c.command below is known to hold a value.
    ASSERT_EQ(command.has_value(), c.command.has_value()) << c.what;
    if (!command) continue;
    EXPECT_EQ(command->command, *c.command) << c.what;
    EXPECT_EQ(command->arguments, c.arguments) << c.what;
  }
}

// The lines the casting classes write, gathered while it lives.
class ConsoleLines {
 public:
  // The sink captures this object's address, so the object must live until the destructor clears
  // the sink. The lock lets lines arrive from another thread while the test is searching them.
  ConsoleLines() {
    platform::base::Console::setSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // The sink is set to none, not back to an earlier one, so two of these must not overlap: the end
  // of one would silence the other.
  ~ConsoleLines() { platform::base::Console::setSink(nullptr); }
  // The text may stand anywhere within a single line. Lines are never dropped, so once a text has
  // been seen the answer stays true; a test that needs a clean start makes a new object.
  bool saw(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (const auto& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  // Mutable so that the const search can still take the lock.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The simulated middleware (signed in) and a simulated cast receiver that
// the cast layer finds in its configured list.
class FlingManagerTest : public testing::MiddlewareTest {
 protected:
  // The order matters: the middleware must be up before the sign-in, and the receiver must have
  // started before its port can go into the configured list. The application id and namespace come
  // from KLGoogleCast's own constants, so both ends agree on them.
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
    sim::CastReceiver::Options options;
    options.applicationId = KLGoogleCast::kReceiverAppID;
    options.applicationNamespace = KLGoogleCast::kCustomNamespace;
    options.progressInterval = 0.5;
    receiver_ = std::make_unique<sim::CastReceiver>(options);
    receiverPort_ = receiver_->start();
    ASSERT_GT(receiverPort_, 0);
    platform::cast::DeviceScanner::setConfiguredReceivers(
        platform::cast::DeviceScanner::parseReceiverList("127.0.0.1:" + std::to_string(receiverPort_) + "/Living Room TV"));
  }
  void TearDown() override { receiver_->stop(); }

  // A signed address of live channel 101, as the player signs it. The
  // player's manager orders the resources by the protocols it plays, and
  // is there before a player screen flings: without it none is offered.
  std::string signedLiveAddress() {
    // Kept in the fixture rather than in a local, so the player's manager outlives this call, and
    // a second call reuses it.
    if (!player_) player_ = KLMediaPlayerManager::make();
    ErrorPtr error;
    auto resources = KLMediaResourceManager::sharedInstance().getMediaResourcesForContentType(1, Any(101), &error);
    EXPECT_TRUE(resources && !resources->empty());
    // EXPECT only records a failure and carries on, and ASSERT cannot be used in a function that
    // returns a value, so this guard keeps front() off an empty list. Callers see an empty
    // address.
    if (!resources || resources->empty()) return std::string();
    auto resource = resources->front();
    // Signing alters the resource in place, so its address is read only afterwards.
    EXPECT_TRUE(KLMediaResourceManager::sharedInstance().tokenizeMediaResource(resource, KLRestAPIManager::sharedInstance(), &error));
    return resource->src();
  }

  // The optional tells "no answer yet" from "answered with an empty list". Without a device the
  // result is null; otherwise it is the first one, which suffices because the fixture configures a
  // single receiver.
  std::shared_ptr<FlingDeviceProtocol> scannedReceiver(const std::shared_ptr<FlingManager>& manager) {
    std::optional<std::vector<std::shared_ptr<FlingDeviceProtocol>>> found;
    manager->scanCastDevices([&](std::vector<std::shared_ptr<FlingDeviceProtocol>> list) { found = list; });
    EXPECT_TRUE(runMainUntil([&] { return found.has_value(); }, kTimeout));
    if (!found || found->empty()) return nullptr;
    return found->front();
  }

  // The returned object is the one given to the manager, so a test can watch it change, for
  // example its session id and volume level.
  std::shared_ptr<FlingDeviceProtocol> connect(const std::shared_ptr<FlingManager>& manager) {
    auto device = scannedReceiver(manager);
    EXPECT_TRUE(device);
    std::optional<bool> connected;
    manager->connectWithDevice(device, [&](bool ok, const FlingManager::Data&, const ErrorPtr&) {
      EXPECT_TRUE(platform::dispatch::isMainThread());
      connected = ok;
    });
    // This loop runs the main queue on the test's own thread. The callback arrives there too, so
    // the local flag needs no lock.
    EXPECT_TRUE(runMainUntil([&] { return connected.has_value(); }, kTimeout));
    EXPECT_EQ(connected, true);
    return device;
  }

  std::unique_ptr<sim::CastReceiver> receiver_;
  int receiverPort_ = 0;
  std::shared_ptr<KLMediaPlayerManager> player_;
};

TEST_F(FlingManagerTest, DeviceListsFollowTheFeature) {
  auto disabled = FlingManager::make(0);
  int calls = 0;
  bool gotArray = true;
  // A disabled manager answers within the call and passes no list, which is different from passing
  // an empty one. The flag starts as true so that the callback has to change it.
  disabled->devices([&](auto list) {
    ++calls;
    gotArray = list.has_value();
  });
  EXPECT_EQ(calls, 1) << "at once";
  EXPECT_FALSE(gotArray);

  auto both = FlingManager::make(3);
  std::optional<std::vector<std::shared_ptr<FlingDeviceProtocol>>> list;
  both->devices([&](auto l) {
    EXPECT_TRUE(platform::dispatch::isMainThread());
    list = l;
  });
  // The answer is delivered on the main thread, which does no queued work until runMainUntil is
  // entered, so nothing can have arrived yet.
  EXPECT_FALSE(list) << "the set-top boxes are fetched off the main thread";
  ASSERT_TRUE(runMainUntil([&] { return list.has_value(); }, kTimeout));
  ASSERT_GE(list->size(), 2u);
  // This walks all entries but the last, which has to be the cast receiver. Writing i + 1 on the
  // left avoids subtracting from an unsigned size.
  for (std::size_t i = 0; i + 1 < list->size(); ++i) {
    auto type = (*list)[i]->type();
    EXPECT_TRUE(type == DeviceType::stb || type == DeviceType::androidStb) << "set-top boxes first";
    EXPECT_TRUE((*list)[i]->ipAddress().empty());
  }
  EXPECT_EQ(list->back()->type(), DeviceType::chromeCast);
  EXPECT_EQ(list->back()->name(), "Living Room TV");
  EXPECT_EQ(list->back()->ipAddress(), "127.0.0.1");
}

TEST_F(FlingManagerTest, SetTopBoxFlingGoesThroughTheMiddlewareOffTheMainThread) {
  auto manager = FlingManager::make(1);
  std::optional<std::vector<std::shared_ptr<FlingDeviceProtocol>>> list;
  manager->devices([&](auto l) { list = l; });
  ASSERT_TRUE(runMainUntil([&] { return list.has_value(); }, kTimeout));
  ASSERT_FALSE(list->empty());
  // The list holds the general device interface; the concrete type is needed for the device uid
  // and for flingToStb.
  auto box = std::dynamic_pointer_cast<UserDevice>(list->front());
  ASSERT_TRUE(box);

  // Earlier requests are forgotten, so the count of one below belongs to this fling alone.
  sim_.clearRequests();
  auto data = payload(Any(12), 1);
  std::optional<bool> outcome;
  manager->flingContent(data, box, [&](bool ok, const ErrorPtr&) {
    EXPECT_TRUE(platform::dispatch::isMainThread());
    outcome = ok;
  });
  // This tests whether the optional is empty, not whether the fling failed; the value itself is
  // read with *outcome after the wait.
  EXPECT_FALSE(outcome) << "the command waits for the middleware on a worker";
  ASSERT_TRUE(runMainUntil([&] { return outcome.has_value(); }, kTimeout));
  EXPECT_TRUE(*outcome);
  auto seen = sim_.requestsTo("COMMAND_INVOKE_URL");
  ASSERT_EQ(seen.size(), 1u);
  const auto params = seen[0].queryParams();
  EXPECT_EQ(params.find("command")->second, "live-channel-change");
  // The two arguments "12" and "0" are joined by a comma into one query parameter.
  EXPECT_EQ(params.find("arguments")->second, "12,0");
  EXPECT_EQ(params.find("device_id")->second, box->deviceUid());

  // The status is 200 and only the body says failure, so success has to be decided from the state
  // in the answer and not from the HTTP status.
  sim_.addFault("GET", "COMMAND_INVOKE_URL", sim::Fault::withStatus(200, R"({"state":"failure"})", "application/json"));
  ErrorPtr error;
  // Without this reset the next wait would end at once on the first fling's answer.
  outcome.reset();
  manager->flingToStb(data, box, [&](bool ok, const ErrorPtr& e) {
    outcome = ok;
    error = e;
  });
  ASSERT_TRUE(runMainUntil([&] { return outcome.has_value(); }, kTimeout));
  EXPECT_FALSE(*outcome);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->localizedDescription(), "Could not fling to STB");
}

TEST_F(FlingManagerTest, ErrorsBeforeAnyConnection) {
  auto manager = FlingManager::make(2);
  // Compare this with the second call at the end of the test: after a failed connection the
  // complaint is no longer the missing provider but the missing device.
  auto [ok, error] = manager->disconnectDevice();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error->localizedDescription(), "No Cast provider set.");
  auto receiver = std::make_shared<KLGoogleCastDevice>("127.0.0.1", "Living Room TV");
  // A fling with no device manager (nothing connected) is an error, not a crash.
  std::optional<bool> outcome;
  ErrorPtr flingError;
  manager->flingContent(payload(Any(101), 1), receiver, [&](bool success, const ErrorPtr& e) {
    outcome = success;
    flingError = e;
  });
  ASSERT_TRUE(runMainUntil([&] { return outcome.has_value(); }, kTimeout));
  EXPECT_FALSE(*outcome);
  EXPECT_TRUE(flingError);

  std::optional<bool> connected;
  ErrorPtr connectError;
  // This address is not in the configured list, so the attempt must end with an error and leave no
  // connected device behind.
  manager->connectWithDevice(std::make_shared<KLGoogleCastDevice>("10.9.9.9", "Nowhere"),
                             [&](bool success, const FlingManager::Data&, const ErrorPtr& e) {
                               connected = success;
                               connectError = e;
                             });
  ASSERT_TRUE(runMainUntil([&] { return connected.has_value(); }, kTimeout));
  EXPECT_FALSE(*connected);
  EXPECT_EQ(connectError->localizedDescription(), "Could not connect to device.");
  EXPECT_FALSE(manager->connectedDevice);
  auto second = manager->disconnectDevice();
  EXPECT_EQ(second.second->localizedDescription(), "No connected device present.");
}

TEST_F(FlingManagerTest, FlingToTheReceiverPlaysThenReconnectsAfterARestart) {
  const std::string address = signedLiveAddress();
  ASSERT_FALSE(address.empty());
  auto manager = FlingManager::make(2);
  auto device = connect(manager);
  ASSERT_TRUE(device);
  // An empty string, not an absent value. This is also why the state file checked further down has
  // no session id key.
  EXPECT_EQ(device->mediaSessionId(), std::string()) << "a plain connection carries no session id";
  // The second part of the pair is the error, so null means the state was written. From here on a
  // state exists whatever the fling does, so only the content id checked later shows that it was
  // written again.
  EXPECT_FALSE(manager->persistCurrentState().second);  // a state exists from now on
  ASSERT_TRUE(manager->lastState());

  std::vector<std::shared_ptr<CastingContent>> contents;
  std::vector<float> progress;
  std::vector<float> volumes;
  std::vector<std::pair<CastDeviceStatus, ErrorPtr>> statuses;
  // The listeners are set before the fling so that its first reports are not missed. They write
  // into local vectors, and the manager is torn down and released while those are still alive.
  manager->contentDidChange([&](std::shared_ptr<CastingContent> c) { contents.push_back(c); });
  manager->volumeLevelDidChange([&](float level, bool) { volumes.push_back(level); });
  manager->deviceStatusDidChange([&](CastDeviceStatus s, const ErrorPtr& e) { statuses.emplace_back(s, e); });
  manager->progressDidChange([&](float p) { progress.push_back(p); });

  auto data = payload(Any(101), 1);
  data->contentSourceUrl = address;
  data->title = "News";
  // Counted to the end of the playing phase, after the volume and seek traffic, to show that later
  // reports do not call the fling's completion again.
  int reports = 0;
  std::optional<bool> started;
  manager->flingContent(data, device, [&](bool ok, const ErrorPtr& error) {
    EXPECT_TRUE(platform::dispatch::isMainThread());
    ++reports;
    started = ok;
    // The message after << is evaluated only when the check fails, that is when there is an error,
    // so a null error is not dereferenced.
    EXPECT_FALSE(error) << error->localizedDescription();
  });
  ASSERT_TRUE(runMainUntil([&] { return started.has_value(); }, kTimeout));
  EXPECT_TRUE(*started);
  // The receiver's log masks the address's token as the app's does.
  EXPECT_TRUE(receiver_->waitForLog("PLAYING " + sim::maskedAddressForLog(address), 1))
      << "the receiver played the signed stream";
  ASSERT_TRUE(manager->castingContent);
  EXPECT_EQ(manager->castingContent->contentId, 101);
  // The content report after the load writes the state again, with the content.
  ASSERT_TRUE(runMainUntil([&] { return !contents.empty() && manager->lastState().has_value(); }, kTimeout));
  ASSERT_TRUE(contents.back());
  EXPECT_EQ(contents.back()->contentId, 101);
  auto state = manager->lastState();
  EXPECT_EQ((*state)[FlingManager::kKeyContentId], Any(101));
  EXPECT_EQ((*state)[FlingManager::kKeyDeviceName], Any("Living Room TV"));
  EXPECT_FALSE(state->contains(FlingManager::kKeySessionId)) << "a fresh connection has no session id";
  // The word struct is needed because stat is also the name of a function.
  struct stat info {};
  ASSERT_EQ(::stat(manager->storePath().c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions; 0600 lets only the owner read and
  // write.
  EXPECT_EQ(info.st_mode & 0777, 0600) << "the state file is private";
  ASSERT_TRUE(runMainUntil([&] { return !progress.empty(); }, kTimeout)) << "progress on the custom channel";

  // Volume from the phone, reported back to the listener and the device.
  ASSERT_FALSE(manager->currentCastProvider->setVolume(0.4f));
  ASSERT_TRUE(runMainUntil([&] { return !volumes.empty(); }, kTimeout));
  EXPECT_NEAR(volumes.back(), 0.4f, 1e-6);
  // 0.4 has no exact binary form, and the float differs from the double by about 6e-9, hence the
  // tolerance.
  EXPECT_NEAR(device->volumeLevel().doubleValue(), 0.4, 1e-6);
  manager->seekTo(20);
  EXPECT_TRUE(receiver_->waitForLog("SEEK 20.0", kTimeout));
  EXPECT_EQ(reports, 1) << "one outcome per fling";

  // The screen closes: the receiver keeps playing; the state survives.
  manager->leaveDevice();
  manager->tearDown();
  // Releasing the manager leaves nothing in memory for the next one, which has only the state file
  // and the receiver's still running application to go by.
  manager.reset();
  EXPECT_TRUE(receiver_->applicationRunning());

  // The app starts again: a new manager reconnects from the file alone.
  auto again = FlingManager::make(2);
  std::optional<bool> reconnected;
  FlingManager::Data joinData;
  again->connectWithLastKnownDevice([&](bool ok, const FlingManager::Data& data, const ErrorPtr&) {
    reconnected = ok;
    joinData = data;
  });
  ASSERT_TRUE(runMainUntil([&] { return reconnected.has_value(); }, kTimeout));
  ASSERT_TRUE(*reconnected);
  ASSERT_TRUE(joinData);
  EXPECT_EQ((*joinData)["applicationLaunched"], Any(false)) << "joined, not launched again";
  ASSERT_TRUE(again->connectedDevice);
  // Joining a running session yields a session id, where the fresh connection had only an empty
  // one.
  EXPECT_FALSE(again->connectedDevice->mediaSessionId().value_or("").empty());
  ASSERT_TRUE(again->castingContent);
  EXPECT_EQ(again->castingContent->contentId, 101);
  EXPECT_EQ(again->castingContent->contentType, 1);
  // The receiver has collected messages from both managers. The one LOAD is the first manager's
  // fling, so the reconnection added none; each comparison counts as 0 or 1.
  int loads = 0;
  for (const auto& m : receiver_->received()) loads += m.type == "LOAD";
  EXPECT_EQ(loads, 1) << "joining does not load the old payload again";

  // The connection drops mid-play: the session tries to rejoin and the
  // cast goes on for the listener, told it is being connected again (and
  // why) and then connected; a receiver that does not come back in time
  // ends it with "Network error.".
  std::vector<std::pair<CastDeviceStatus, ErrorPtr>> later;
  again->deviceStatusDidChange([&](CastDeviceStatus s, const ErrorPtr& e) { later.emplace_back(s, e); });
  ConsoleLines console;
  receiver_->vanish();
  // The suspension has to be noticed before the receiver comes back, otherwise there might be no
  // rejoin to observe.
  ASSERT_TRUE(runMainUntil([&] { return console.saw("Connection was suspended!"); }, kTimeout));
  receiver_->comeBack();
  ASSERT_TRUE(runMainUntil([&] { return console.saw("Application rejoined? true"); }, kTimeout));
  ASSERT_EQ(later.size(), 2u) << "a hiccup does not end the cast";
  EXPECT_EQ(later[0].first, CastDeviceStatus::connecting);
  ASSERT_TRUE(later[0].second);
  EXPECT_EQ(later[0].second->localizedDescription(), "Network error.");
  EXPECT_EQ(later[1].first, CastDeviceStatus::connected);
  EXPECT_FALSE(later[1].second);
  EXPECT_TRUE(again->connectedDevice);
  later.clear();
  // Shortened only now, so the first drop had the usual time to recover and this one gives up
  // soon, well within the test's own timeout.
  again->googleCast->deviceManager->setReconnectTimeout(1);
  receiver_->vanish();
  // The wait looks at the latest status because connecting is reported first; the check for empty
  // keeps back() off an empty vector.
  ASSERT_TRUE(runMainUntil([&] { return !later.empty() && later.back().first == CastDeviceStatus::disconnected; }, kTimeout));
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].first, CastDeviceStatus::connecting);
  EXPECT_EQ(later[1].first, CastDeviceStatus::disconnected);
  ASSERT_TRUE(later[1].second);
  EXPECT_EQ(later[1].second->localizedDescription(), "Network error.");
  EXPECT_EQ(later[1].second->code(), 0);
  again->tearDown();
}

TEST_F(FlingManagerTest, AReconnectionThatFindsNoApplicationAnswersOnce) {
  // The case depends on this: the receiver can be reached, but there is no application to join.
  ASSERT_FALSE(receiver_->applicationRunning());
  {
    // The state a connected manager leaves: the receiver, nothing cast.
    auto earlier = FlingManager::make(2);
    // The device is set by hand instead of connecting, so the state can be written without any
    // contact with the receiver.
    earlier->connectedDevice = std::make_shared<KLGoogleCastDevice>("127.0.0.1", "Living Room TV");
    ASSERT_TRUE(earlier->persistCurrentState().first);
    earlier->connectedDevice.reset();
  }
  auto manager = FlingManager::make(2);
  ConsoleLines console;
  int answers = 0;
  ErrorPtr error;
  manager->connectWithLastKnownDevice([&](bool ok, const FlingManager::Data&, const ErrorPtr& e) {
    EXPECT_FALSE(ok);
    ++answers;
    error = e;
    // The file is removed from inside the callback. If the manager removed it as well, one of the
    // two would find no file and log the line checked below.
    manager->removeStoredState();  // as the toolbox does on a failure
  });
  ASSERT_TRUE(runMainUntil([&] { return answers > 0; }, kTimeout));
  // One answer ends the wait, so whatever is still queued on the main thread is run here to let a
  // second answer show itself.
  platform::dispatch::drainMain();
  EXPECT_EQ(answers, 1);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->localizedDescription(), "The application is not running.");
  EXPECT_FALSE(console.saw("Tried to remove state but file doesn't exist")) << "the state file is deleted once";
  manager->tearDown();
}

TEST_F(FlingManagerTest, AUidOnlyPayloadCasts) {
  const std::string address = signedLiveAddress();
  auto manager = FlingManager::make(2);
  auto device = connect(manager);
  // Named by nothing: refused at once, though a session is there.
  std::optional<bool> refused;
  ErrorPtr refusal;
  // Neither id nor uid is given, and the refusal comes within the call, so there is no wait before
  // the check.
  manager->flingContent(payload(Any(), 4), device, [&](bool ok, const ErrorPtr& e) {
    refused = ok;
    refusal = e;
  });
  ASSERT_TRUE(refused.has_value()) << "answered before the call returns";
  EXPECT_FALSE(*refused);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->localizedDescription(), "No Cast provider set.");
  // Unlike the payload refused above, this one has a uid, and that is enough to cast. The live
  // stream's address serves as something the receiver can play.
  auto data = payload(Any(), 4, "rec-abc");
  data->contentSourceUrl = address;
  std::optional<bool> started;
  manager->flingContent(data, device, [&](bool ok, const ErrorPtr&) { started = ok; });
  ASSERT_TRUE(runMainUntil([&] { return started.has_value(); }, kTimeout));
  EXPECT_TRUE(*started);
  // The remembered content is an integer type and id, which a uid cannot fill, so a successful
  // cast leaves this empty.
  EXPECT_FALSE(manager->castingContent) << "no numeric id to remember";
  manager->tearDown();
}

TEST_F(FlingManagerTest, StateFileEdgeCases) {
  auto manager = FlingManager::make(2);
  EXPECT_FALSE(manager->lastState());
  // Asking for a reconnection from an absent state gives nothing, so callers can pass lastState()
  // on unchecked.
  EXPECT_FALSE(manager->persistentData(manager->lastState(), std::string("x")));
  auto [ok, error] = manager->persistCurrentState();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error->localizedDescription(), "No connected device. No State to store.");

  struct Case {
    const char* what;
    std::string file;
    // Damaged means the file does not parse into a dictionary. The first two files do parse, yet
    // cannot be used to reconnect: one holds the type as text, the other lacks the name. Those are
    // not logged as damage, but all four end in the same reconnection error.
    bool damaged;
  };
  const Case cases[] = {
      {"type stored as a string",
       R"({"flingmanager.persistent.key.device.ip":"127.0.0.1","flingmanager.persistent.key.device.type":"8","flingmanager.persistent.key.device.name":"TV"})",
       false},
      {"no name", R"({"flingmanager.persistent.key.device.ip":"127.0.0.1","flingmanager.persistent.key.device.type":8})", false},
      {"not a dictionary", "[1,2]", true},
      {"not a property list", "\x01garbage", true},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::base::FileUtil::writeFileAtomically(manager->storePath(), c.file));
    // New for each case, so a damage line from one file is not mistaken for the next one's.
    ConsoleLines console;
    // A damaged file is read as no state, and said, under the file's own name.
    EXPECT_EQ(console.saw("FlingManager+State - lastState():"), false);
    (void)manager->lastState();
    EXPECT_EQ(console.saw("State file is damaged"), c.damaged) << c.what;
    EXPECT_EQ(console.saw("FlingManager+State - lastState():"), c.damaged) << c.what;
    std::optional<bool> reconnected;
    ErrorPtr reconnectError;
    manager->connectWithLastKnownDevice([&](bool success, const FlingManager::Data&, const ErrorPtr& e) {
      reconnected = success;
      reconnectError = e;
    });
    // There is no wait here: an unusable state is refused before anything is sent, so the answer
    // must be there when the call returns.
    ASSERT_TRUE(reconnected.has_value()) << c.what << ": answered at once";
    EXPECT_FALSE(*reconnected) << c.what;
    EXPECT_EQ(reconnectError->domain(), "Kol.cast") << c.what;
    EXPECT_EQ(reconnectError->localizedDescription(), "Last data is not good for reconnecting with cast device.") << c.what;
  }
  manager->removeStoredState();
  EXPECT_FALSE(platform::base::FileUtil::fileExists(manager->storePath()));
}

}  // namespace
}  // namespace lumidor
