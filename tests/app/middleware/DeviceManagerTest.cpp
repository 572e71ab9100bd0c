// This device's id, the subscriber's device list and its entries, removing
// and renaming devices.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>

#include "app/middleware/MiddlewareTestSupport.h"
#include "core/KLCacheManager.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLKeychain.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/signin/UserDevice.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/JSON.h"
#include "platform/ui/Device.h"
#include "support/JsonText.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using testing::valueOf;
using lumidor_test::anyFromJson;
using platform::base::Any;
using platform::base::Date;
using platform::base::ErrorPtr;
using sim::Fault;

// The first value of a parameter; "<absent>" when there is none.
std::string lower(std::string text) {
  // The step through unsigned char is needed because tolower is undefined for a negative char
  // other than EOF, which a plain char can hold for bytes above 127.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST(DeviceIdTest, MadeOnceAsAnUpperCaseUuidAndKeptInTheKeychain) {
  // The keychain must start empty. With an id already there, the lines below would show that it is
  // read, not that it is made.
  EXPECT_EQ(KLKeychain::stringForKey("kKLDeviceIdentifier"), std::nullopt);
  const std::string uid = KLDeviceManager::sharedInstance().getDeviceUID();
  ASSERT_EQ(uid.size(), 36u);
  for (size_t i = 0; i < uid.size(); ++i) {
    // The 36 characters are 32 hex digits in groups of 8, 4, 4, 4 and 12, which puts the four
    // hyphens at these positions.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(uid[i], '-');
    } else {
      // isxdigit also accepts a to f, so islower is needed to insist on capitals. The digits 0 to
      // 9 pass both checks.
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(uid[i])) && !std::islower(static_cast<unsigned char>(uid[i])))
          << uid;
    }
  }
  EXPECT_EQ(KLKeychain::stringForKey("kKLDeviceIdentifier"), uid);
  // A second call must give the same id. A new one would make this device a stranger to the
  // middleware's list.
  EXPECT_EQ(KLDeviceManager::sharedInstance().getDeviceUID(), uid);
  // As after a restart: the id is read back from the keychain.
  KLKeychain::setString("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE", "kKLDeviceIdentifier");
  EXPECT_EQ(KLDeviceManager::sharedInstance().getDeviceUID(), "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
}

TEST(UserDeviceTest, EntriesFromTheMiddlewaresJson) {
  UserDevice full(anyFromJson(R"({"deviceId": 3101, "userId": 1001, "userName": "Marko", "deviceDescription": "Living room",
      "consumerType": "STB", "deviceModel": "K7", "registrationTimestamp": 1672531200000, "firstScreen": true,
      "deviceUid": "00:1a"})"));
  EXPECT_EQ(full.id(), 3101);
  EXPECT_EQ(full.userId(), 1001);
  EXPECT_EQ(full.userName(), "Marko");
  EXPECT_EQ(full.deviceDescription(), "Living room");
  // The entry's name is its description, not the name of the user it belongs to.
  EXPECT_EQ(full.name(), "Living room");
  EXPECT_EQ(full.type(), DeviceType::stb);
  EXPECT_EQ(full.model(), "K7");
  // The timestamp stays in milliseconds, as the JSON gives it.
  EXPECT_EQ(full.registrationTimestamp(), 1672531200000.0);
  EXPECT_TRUE(full.firstScreen());
  EXPECT_EQ(full.deviceUid(), "00:1a");
  EXPECT_EQ(full.ipAddress(), "");
  // The JSON does not say which entry is this device. The flag is off until it is set from
  // outside, as the manager does after comparing ids.
  EXPECT_FALSE(full.active());
  EXPECT_EQ(full.flingData(), nullptr);
  // Absent fields differ by kind: the address reads as empty text, while this id has no value at
  // all. Callers must test it before use.
  EXPECT_EQ(full.mediaSessionId(), std::nullopt);
  EXPECT_TRUE(full.volumeLevel().isNull());

  // Missing values read as empty ones; numbers given as text as numbers.
  UserDevice sparse(anyFromJson(R"({"deviceId": "42", "firstScreen": "true"})"));
  EXPECT_EQ(sparse.id(), 42);
  EXPECT_EQ(sparse.userId(), 0);
  EXPECT_EQ(sparse.deviceDescription(), "");
  EXPECT_EQ(sparse.type(), DeviceType::unknown);
  EXPECT_EQ(sparse.registrationTimestamp(), 0.0);
  EXPECT_TRUE(sparse.firstScreen());

  // The names are matched exactly, so "android_stb" in small letters is unknown although
  // "ANDROID_STB" is not. "CHROMECAST" is unknown as well: the enum has a chromeCast value, but
  // this text does not lead to it.
  const std::pair<const char*, DeviceType> types[] = {
      {"IPHONE", DeviceType::iphone},
      {"IPAD", DeviceType::ipad},
      {"ANDROID_PHONE", DeviceType::androidPhone},
      {"ANDROID_TABLET", DeviceType::androidTablet},
      {"ANDROID_STB", DeviceType::androidStb},
      {"STB", DeviceType::stb},
      {"WEB_BROWSER_CAPABLE_DEVICE", DeviceType::webBrowserCapableDevice},
      {"android_stb", DeviceType::unknown},
      {"CHROMECAST", DeviceType::unknown},
      {"", DeviceType::unknown},
  };
  for (const auto& [text, type] : types) {
    SCOPED_TRACE(text);
    EXPECT_EQ(UserDevice::deviceTypeForConsumerType(text), type);
  }
  EXPECT_EQ(deviceTypeFromRawValue(8), DeviceType::chromeCast);
  // A number outside the enum gives no value instead of DeviceType::unknown, so a caller can tell
  // a bad number from an unknown device. 8 is the last one accepted, and -1 is refused too.
  EXPECT_EQ(deviceTypeFromRawValue(9), std::nullopt);
  EXPECT_EQ(deviceTypeFromRawValue(-1), std::nullopt);
}

TEST(UserDeviceTest, OnlyThisDevicesEntryNamesItselfSo) {
  UserDevice device(anyFromJson(R"({"deviceDescription": "Phone"})"));
  EXPECT_EQ(device.enhancedDeviceDescription(), "Phone");
  // The suffix depends on this flag alone; the stored description stays "Phone".
  device.setActive(true);
  EXPECT_EQ(device.enhancedDeviceDescription(), "Phone (this device)");
}

class DeviceManagerTest : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
    // The id is kept so that tests can write it into the simulated catalogue in whatever case they
    // need.
    own_ = manager().getDeviceUID();
  }
  void TearDown() override {
    // The current clock is shared by the whole process. Dropping it here, not at the end of a
    // test, also covers a test that an ASSERT has ended early.
    platform::base::Clock::setCurrent(nullptr);
    MiddlewareTest::TearDown();
  }

  static KLDeviceManager& manager() { return KLDeviceManager::sharedInstance(); }

  // Registers this device as device 3102 with its id written as given.
  void registerAs(const std::string& uid) {
    sim_.catalogue().updateDevice(3102, [&](nlohmann::json& d) { d["deviceUid"] = uid; });
  }
  // Changes made directly in the simulated catalogue stay hidden behind a cached list, so it has
  // to go before the next read.
  void dropCachedList() {
    KLCacheManager::sharedInstance().removeObjectForKey(manager().devicesCacheKey(), KLCacheType::DEVICE_LIST);
  }
  // Comparing this count before and after a read tells whether the list came from the cache or
  // from the middleware.
  size_t listRequests() { return sim_.requestsTo("DEVICE_LIST_URL").size(); }

  std::string own_;
};

TEST_F(DeviceManagerTest, TheListMarksThisDeviceWhateverTheCaseOfItsId) {
  EXPECT_EQ(manager().devicesCacheKey(), "1-1001");
  // Three spellings of one id: all small letters, as it was made, and capitals for the first four
  // characters followed by small letters.
  for (const std::string& uid : {lower(own_), own_, own_.substr(0, 4) + lower(own_.substr(4))}) {
    SCOPED_TRACE(uid);
    registerAs(uid);
    dropCachedList();
    ErrorPtr error;
    const auto list = manager().getDeviceList(&error);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(manager().httpStatusCode(), 200);
    ASSERT_EQ(list.size(), 3u);
    // Checks both directions: entry 3102 is marked and the other two are not.
    for (const auto& device : list) EXPECT_EQ(device->active(), device->id() == 3102) << device->id();
    auto current = manager().getCurrentDevice();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->id(), 3102);
    EXPECT_EQ(manager().currentDeviceDescription(), "Lana's tablet");
    // The date is built from seconds, while an entry carries milliseconds, so a missing division
    // by 1000 would show here.
    EXPECT_EQ(manager().currentDeviceRegistrationDate(), Date::fromTimeIntervalSince1970(1681902000));
    EXPECT_EQ(current->enhancedDeviceDescription(), "Lana's tablet (this device)");
  }
  // The fresh cached list is answered without a request.
  const size_t before = listRequests();
  manager().getDeviceList(nullptr);
  EXPECT_EQ(listRequests(), before);
}

TEST_F(DeviceManagerTest, WithoutThisDeviceInTheListThereIsNoCurrentDevice) {
  // The fixture does not register this device, so no entry in the catalogue's list carries its id.
  EXPECT_EQ(manager().getCurrentDevice(), nullptr);
  EXPECT_EQ(manager().currentDeviceDescription(), std::nullopt);
  // The date has no empty form here: without an entry it reads as second 0 of 1970, so callers
  // must take that as not known.
  EXPECT_EQ(manager().currentDeviceRegistrationDate(), Date::fromTimeIntervalSince1970(0));
}

TEST_F(DeviceManagerTest, AnExpiredListServesOnlyWhenTheStatusAllowsStaleData) {
  auto clock = std::make_shared<platform::base::ManualClock>(Date::fromTimeIntervalSince1970(1700000000));
  // Installed before the first read, so that the cached list is dated by the same clock that later
  // makes it expire.
  platform::base::Clock::setCurrent(clock);
  ASSERT_EQ(manager().getDeviceList(nullptr).size(), 3u);
  // One second past the list's lifetime of an hour, so the next read has to ask the middleware.
  clock->advance(3601);

  sim_.addFault("GET", "DEVICE_LIST_URL", Fault::withStatus(503));
  ErrorPtr error;
  auto stale = manager().getDeviceList(&error);
  EXPECT_EQ(stale.size(), 3u);
  // Stale data is handed out without an error. The 503 in httpStatusCode() is the sign that the
  // list is not fresh.
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(manager().httpStatusCode(), 503);
  // Extended by half its lifetime: read from the cache for 30 minutes.
  const size_t before = listRequests();
  // 1700 seconds lie within the extension of 1800, so the failing middleware is not asked again.
  clock->advance(1700);
  EXPECT_EQ(manager().getDeviceList(nullptr).size(), 3u);
  EXPECT_EQ(listRequests(), before);

  // Now 1900 seconds after the extension, which is past its 1800, so a request is made again. Its
  // 404 does not allow stale data, and the old list is withheld.
  clock->advance(200);
  sim_.addFault("GET", "DEVICE_LIST_URL", Fault::withStatus(404));
  auto none = manager().getDeviceList(&error);
  EXPECT_TRUE(none.empty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
  EXPECT_EQ(error->localizedDescription(), "Server difficulties! We don't have cached data.");
}

TEST_F(DeviceManagerTest, ASuccessStatusWithoutAListIsNotCached) {
  sim_.addFault("GET", "DEVICE_LIST_URL", Fault::withStatus(200, R"({"list": []})", "application/json"));
  ErrorPtr error;
  // The status is 200, but the body is an object where a bare array is expected, so the read fails
  // like one without any cached data.
  EXPECT_TRUE(manager().getDeviceList(&error).empty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
  // Nothing was cached in its place: the next read asks again.
  EXPECT_EQ(manager().getDeviceList(nullptr).size(), 3u);
}

TEST_F(DeviceManagerTest, RemovingADeviceNeeds204AndUpdatesTheCachedList) {
  // Fills the cache, so that the removal below has a list to update.
  ASSERT_EQ(manager().getDeviceList(nullptr).size(), 3u);
  ErrorPtr error;
  EXPECT_TRUE(manager().removeDeviceById(Any(3103), &error));
  EXPECT_EQ(error, nullptr);
  const size_t before = listRequests();
  auto cached = manager().getDeviceList(nullptr);
  // No new request was made, so the two entries come from the cached list with 3103 taken out and
  // the order of the rest kept.
  EXPECT_EQ(listRequests(), before);
  ASSERT_EQ(cached.size(), 2u);
  EXPECT_EQ(cached[1]->id(), 3102);
  dropCachedList();
  EXPECT_EQ(manager().getDeviceList(nullptr).size(), 2u);  // gone on the middleware too

  sim_.addFault("DELETE", "DEVICE_LIST_URL/{deviceId}", Fault::withStatus(200, "{}", "application/json"));
  // A 200 is a success in general, but here 204 alone confirms the deletion, so the device counts
  // as not removed.
  EXPECT_FALSE(manager().removeDeviceById(Any(3101), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 0);
  EXPECT_EQ(error->localizedDescription(), "Failed to delete device by id 3101!");
  EXPECT_FALSE(manager().removeDeviceById(Any(9999), nullptr));  // 404
}

TEST_F(DeviceManagerTest, RenamingSendsOnlyAChangedNameAndDropsTheCachedList) {
  // The rename has to find this device in the list first, so its id is registered, in small
  // letters to involve the case rule too.
  registerAs(lower(own_));
  platform::testing::LogCapture log;
  platform::ui::Device::currentDevice().setName("Lana's tablet");
  // Called on the main thread, as the sign-in flows do: it returns at once.
  manager().updateCurrentDeviceNameRemotely();
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return log.contains("Device's name already updated"); }, 30));
  // The name equals the one in the list, so the work ends at the comparison and nothing is sent.
  EXPECT_TRUE(sim_.requestsTo("DEVICE_UPDATE_URL").empty());

  // The characters are chosen to break a query that is not escaped: a bare & would end the value
  // after "Lana ", and a bare + would be read as a space.
  const std::string name = "Lana & Mia's tablet = 1+1";
  platform::ui::Device::currentDevice().setName(name);
  manager().updateCurrentDeviceNameRemotely();
  ASSERT_TRUE(platform::dispatch::runMainUntil(
      [&] { return log.contains("Successfully updated device name: " + name); }, 30));
  const auto seen = sim_.requestsTo("DEVICE_UPDATE_URL");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(valueOf(seen[0].queryParams(), "device_desc"), name);
  // The next read fetches the list with the new name.
  EXPECT_EQ(manager().currentDeviceDescription(), name);

  sim_.addFault("PUT", "DEVICE_UPDATE_URL", Fault::withStatus(500));
  // The name must differ from the one just stored, or the update would stop as already done and
  // not reach the 500.
  platform::ui::Device::currentDevice().setName("Other");
  manager().updateCurrentDeviceNameRemotely();
  EXPECT_TRUE(platform::dispatch::runMainUntil(
      [&] { return log.contains("Failed to update device's name (remotely)"); }, 30));
}

TEST_F(DeviceManagerTest, TheRenameRequestCallsBackOnceOnTheGlobalQueue) {
  // The fields are atomic because the callbacks write them on a queue's thread while the main
  // thread polls them.
  struct Outcome {
    std::atomic<int> calls{0};
    std::atomic<int> result{-1};
    std::atomic<bool> onMain{false};
  };
  Outcome renamed, withoutId;
  auto callback = [](Outcome& out) {
    return [&out](bool ok) {
      // Once true it stays true, so a single call on the main thread is not hidden by a later one
      // elsewhere.
      out.onMain = out.onMain || platform::dispatch::isMainThread();
      out.result = ok ? 1 : 0;
      // Counted last: the wait below watches calls, so result and onMain are already written when
      // it sees a count.
      ++out.calls;
    };
  };
  KLRestAPIManager::sharedInstance().requestUpdateDevice(Any(3101), "Den", callback(renamed));
  // Without a device id nothing is sent, and the caller still hears no.
  KLRestAPIManager::sharedInstance().requestUpdateDevice(Any(), "x", callback(withoutId));
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return renamed.calls > 0 && withoutId.calls > 0; }, 30));
  EXPECT_EQ(renamed.result.load(), 1);
  EXPECT_EQ(withoutId.result.load(), 0);
  EXPECT_FALSE(renamed.onMain.load());
  EXPECT_FALSE(withoutId.onMain.load());
  // Exactly once each.
  platform::dispatch::Group drained;
  // An empty block on the same queue gives a second callback, if one were waiting, time to run
  // before the calls are counted.
  drained.async(platform::dispatch::global(), [] {});
  drained.wait(10);
  EXPECT_EQ(renamed.calls.load(), 1);
  EXPECT_EQ(withoutId.calls.load(), 1);
  // The one request belongs to device 3101. The call without an id was answered without asking the
  // middleware.
  EXPECT_EQ(sim_.requestsTo("DEVICE_UPDATE_URL").size(), 1u);
}

}  // namespace
}  // namespace lumidor
