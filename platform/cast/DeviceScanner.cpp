/*
 * Finds cast receivers while a scan runs and tells listeners as they come and go. Devices come
 * from two sources: a process-wide configured list, and a DNS-SD browse through an Avahi library
 * loaded at run time. Both post to the main queue, where one pair of methods updates the device
 * list and calls the listeners, so Avahi's thread never touches that list. The configured list has
 * its own mutex. When Avahi can't be used, a scan still delivers the configured receivers.
 */
#include "platform/cast/DeviceScanner.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/dispatch/Dispatch.h"

namespace platform::cast {

namespace {

// Guards configuredList(). Allocated once and not destroyed, so it stays usable while other
// statics are torn down at exit.
std::mutex& configuredMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Call with configuredMutex() held. The first call seeds the list from the environment, which is
// read only that once. parseReceiverList() runs here under the lock, so it must not take that
// mutex itself.
std::vector<Device>& configuredList() {
  static auto* list = [] {
    auto* l = new std::vector<Device>;
    if (const char* env = std::getenv("LUMIDOR_CAST_RECEIVERS")) *l = DeviceScanner::parseReceiverList(env);
    return l;
  }();
  return *list;
}

// The few entry points of Avahi's client library the scan uses, declared
// here: the library is found at run time, so the build needs no headers.
namespace av {
using Poll = void;
using Client = void;
using Browser = void;
using Resolver = void;
using StringList = void;
using ClientCallback = void (*)(Client*, int state, void* userdata);
using BrowserCallback = void (*)(Browser*, int iface, int protocol, int event, const char* name, const char* type,
                                 const char* domain, int flags, void* userdata);
using ResolverCallback = void (*)(Resolver*, int iface, int protocol, int event, const char* name, const char* type,
                                  const char* domain, const char* hostName, const void* address, std::uint16_t port,
                                  StringList* txt, int flags, void* userdata);
// Function table filled by api(). The pointers can be used only when ok is true; on a partial load
// some remain null.
struct Api {
  void* client = nullptr;
  void* common = nullptr;
  Poll* (*threadedPollNew)() = nullptr;
  const void* (*threadedPollGet)(Poll*) = nullptr;
  int (*threadedPollStart)(Poll*) = nullptr;
  int (*threadedPollStop)(Poll*) = nullptr;
  void (*threadedPollFree)(Poll*) = nullptr;
  void (*threadedPollLock)(Poll*) = nullptr;
  void (*threadedPollUnlock)(Poll*) = nullptr;
  Client* (*clientNew)(const void* poll, int flags, ClientCallback, void*, int* error) = nullptr;
  void (*clientFree)(Client*) = nullptr;
  Browser* (*browserNew)(Client*, int, int, const char*, const char*, int, BrowserCallback, void*) = nullptr;
  int (*browserFree)(Browser*) = nullptr;
  Resolver* (*resolverNew)(Client*, int, int, const char*, const char*, const char*, int, int, ResolverCallback,
                           void*) = nullptr;
  int (*resolverFree)(Resolver*) = nullptr;
  char* (*addressSnprint)(char*, std::size_t, const void*) = nullptr;
  StringList* (*stringListFind)(StringList*, const char*) = nullptr;
  int (*stringListGetPair)(StringList*, char**, char**, std::size_t*) = nullptr;
  void (*free)(void*) = nullptr;
  bool ok = false;
};
// Loads the table on first use and keeps the result, failure included, for the life of the
// process. The libraries are not unloaded.
const Api& api() {
  static const Api* loaded = [] {
    auto* a = new Api;
    a->common = dlopen("libavahi-common.so.3", RTLD_NOW | RTLD_LOCAL);
    a->client = dlopen("libavahi-client.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!a->common || !a->client) return static_cast<const Api*>(a);
    // The slot's own type supplies the cast for dlsym, so each signature declared in Api has to
    // match the library's real one; the compiler can't check it.
    auto load = [](void* lib, const char* name, auto& slot) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, name));
      return slot != nullptr;
    };
    // The chain stops at the first missing symbol, which leaves ok false and the later slots null.
    a->ok = load(a->common, "avahi_threaded_poll_new", a->threadedPollNew) &&
            load(a->common, "avahi_threaded_poll_get", a->threadedPollGet) &&
            load(a->common, "avahi_threaded_poll_start", a->threadedPollStart) &&
            load(a->common, "avahi_threaded_poll_stop", a->threadedPollStop) &&
            load(a->common, "avahi_threaded_poll_free", a->threadedPollFree) &&
            load(a->common, "avahi_threaded_poll_lock", a->threadedPollLock) &&
            load(a->common, "avahi_threaded_poll_unlock", a->threadedPollUnlock) &&
            load(a->client, "avahi_client_new", a->clientNew) && load(a->client, "avahi_client_free", a->clientFree) &&
            load(a->client, "avahi_service_browser_new", a->browserNew) &&
            load(a->client, "avahi_service_browser_free", a->browserFree) &&
            load(a->client, "avahi_service_resolver_new", a->resolverNew) &&
            load(a->client, "avahi_service_resolver_free", a->resolverFree) &&
            load(a->common, "avahi_address_snprint", a->addressSnprint) &&
            load(a->common, "avahi_string_list_find", a->stringListFind) &&
            load(a->common, "avahi_string_list_get_pair", a->stringListGetPair) && load(a->common, "avahi_free", a->free);
    return static_cast<const Api*>(a);
  }();
  return *loaded;
}
// These mirror the values of Avahi's own enums, as its headers are not included.
constexpr int kUnspec = -1;
constexpr int kBrowserNew = 0;
constexpr int kBrowserRemove = 1;
constexpr int kResolverFound = 0;
}  // namespace av

// Value of one TXT record entry, or an empty string when the key is absent or has no value. The
// length comes from the library because TXT values may hold zero bytes.
std::string txtValue(av::StringList* txt, const char* key) {
  const auto& a = av::api();
  av::StringList* item = a.stringListFind(txt, key);
  if (!item) return {};
  char* k = nullptr;
  char* v = nullptr;
  std::size_t size = 0;
  if (a.stringListGetPair(item, &k, &v, &size) != 0) return {};
  std::string value = v ? std::string(v, size) : std::string();
  // The pair was allocated by Avahi, so it goes back through Avahi's own free.
  a.free(k);
  a.free(v);
  return value;
}

}  // namespace

// One DNS-SD browse for the length of a scan, on Avahi's own thread; what it
// finds goes to the scanner on the main queue.
struct DeviceScanner::Avahi {
  std::weak_ptr<DeviceScanner> scanner;
  av::Poll* poll = nullptr;
  av::Client* client = nullptr;
  av::Browser* browser = nullptr;

  // Runs on Avahi's thread, once per resolver, for success or failure. Name, address and TXT data
  // belong to Avahi, so they are copied into a Device before the callback returns.
  static void onResolved(av::Resolver* r, int, int, int event, const char* name, const char*, const char*, const char*,
                         const void* address, std::uint16_t port, av::StringList* txt, int, void* userdata) {
    auto* self = static_cast<Avahi*>(userdata);
    if (event == av::kResolverFound && address) {
      char text[64] = {0};
      av::api().addressSnprint(text, sizeof text, address);
      Device device;
      device.ipAddress = text;
      device.servicePort = port;
      device.friendlyName = txtValue(txt, "fn");
      if (device.friendlyName.empty() && name) device.friendlyName = name;
      device.deviceID = txtValue(txt, "id");
      device.modelName = txtValue(txt, "md");
      // The weak pointer is only copied here and locked on the main queue. Locking it on this
      // thread could drop the last reference here, and the destructor would then stop the poll
      // from its own thread.
      std::weak_ptr<DeviceScanner> weak = self->scanner;
      dispatch::main()->async([weak, device] {
        if (auto scanner = weak.lock()) scanner->found(device);
      });
    }
    // Each resolver serves for one answer and is freed on failure too, otherwise one would stay
    // open for every service seen.
    av::api().resolverFree(r);
  }
  // Runs on Avahi's thread. A new service has only a name so far, so a resolver is started for its
  // address and port on the same interface and protocol.
  static void onBrowse(av::Browser*, int iface, int protocol, int event, const char* name, const char* type,
                       const char* domain, int, void* userdata) {
    auto* self = static_cast<Avahi*>(userdata);
    if (event == av::kBrowserNew) {
      av::api().resolverNew(self->client, iface, protocol, name, type, domain, av::kUnspec, 0, &Avahi::onResolved, self);
    } else if (event == av::kBrowserRemove && name) {
      std::weak_ptr<DeviceScanner> weak = self->scanner;
      std::string lostName = name;
      dispatch::main()->async([weak, lostName] {
        if (auto scanner = weak.lock()) scanner->lost(lostName);
      });
    }
  }
  static void onClient(av::Client*, int, void*) {}

  // Answers false at the first step that fails and leaves what was already created to the
  // destructor. The thread starts last, so client and browser are set before callbacks run on it,
  // and creating them needs no poll lock.
  bool start() {
    const auto& a = av::api();
    if (!a.ok) return false;
    poll = a.threadedPollNew();
    if (!poll) return false;
    int error = 0;
    // With flags 0 the call fails when the daemon is not running, instead of waiting for it.
    client = a.clientNew(a.threadedPollGet(poll), 0, &Avahi::onClient, this, &error);
    if (!client) return false;  // no daemon
    browser = a.browserNew(client, av::kUnspec, av::kUnspec, "_googlecast._tcp", nullptr, 0, &Avahi::onBrowse, this);
    if (!browser) return false;
    return a.threadedPollStart(poll) == 0;
  }
  // Stopping the poll waits for its thread to end, so no callback runs during the frees and no
  // lock is needed. The client goes after its browser, taking unfinished resolvers with it, and
  // the poll goes last because the client uses it. Null checks cover a start() that stopped
  // halfway.
  ~Avahi() {
    const auto& a = av::api();
    if (poll) a.threadedPollStop(poll);
    if (browser) a.browserFree(browser);
    if (client) a.clientFree(client);
    if (poll) a.threadedPollFree(poll);
  }
};

DeviceScanner::DeviceScanner(std::string applicationIDFilter) : filter_(std::move(applicationIDFilter)) {}

// Ends Avahi's thread before the other members go. Blocks still queued find the weak pointer
// expired and do nothing.
DeviceScanner::~DeviceScanner() { avahi_.reset(); }

// Held weakly, so the caller keeps the listener alive. Adding one twice makes it hear everything
// twice.
void DeviceScanner::addListener(const std::shared_ptr<DeviceScannerListener>& listener) {
  listeners_.push_back(listener);
}

// Removes every entry for this listener and clears out expired ones on the way.
void DeviceScanner::removeListener(const std::shared_ptr<DeviceScannerListener>& listener) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [&](const auto& w) { auto l = w.lock(); return !l || l == listener; }),
                   listeners_.end());
}

// Does nothing if already scanning. Needs a scanner owned by a shared_ptr; otherwise the weak
// pointer is empty and nothing is delivered.
void DeviceScanner::startScan() {
  if (scanning_) return;
  scanning_ = true;
  // Numbers the scan so that a queued block can tell its own from a later one. After start, stop,
  // start, the first block holds 1 while scan_ is 2, so it returns and only the second reports.
  std::uint64_t scan = ++scan_;
  std::weak_ptr<DeviceScanner> weak = weak_from_this();
  auto receivers = configuredReceivers();
  // Delivered through the queue, so listeners are not called from inside startScan().
  dispatch::main()->async([weak, scan, receivers] {
    auto self = weak.lock();
    if (!self || !self->scanning_ || self->scan_ != scan) return;
    for (const auto& device : receivers) self->found(device);
  });
  auto avahi = std::make_unique<Avahi>();
  // Set before start(), because callbacks read it from Avahi's thread.
  avahi->scanner = weak;
  // On failure the local object cleans up after itself and the scan goes on with the configured
  // receivers alone.
  if (avahi->start()) avahi_ = std::move(avahi);
}

// Clearing the flag makes found() ignore results still waiting on the main queue. The reset blocks
// until Avahi's thread has ended.
void DeviceScanner::stopScan() {
  scanning_ = false;
  avahi_.reset();
}

void DeviceScanner::found(const Device& device) {
  if (!scanning_) return;
  // Address and port identify a receiver, so one that is both configured and browsed is reported
  // once, and the first report's name and id stay.
  for (const auto& known : devices_)
    if (known->ipAddress == device.ipAddress && known->servicePort == device.servicePort) return;
  auto entry = std::make_shared<Device>(device);
  devices_.push_back(entry);
  // Iterates over a copy, since a listener may add or remove listeners during the call. One
  // removed meanwhile can still hear this event.
  auto listeners = listeners_;
  for (const auto& weak : listeners)
    if (auto listener = weak.lock()) listener->deviceDidComeOnline(entry);
}

void DeviceScanner::lost(const std::string& friendlyName) {
  auto it = std::find_if(devices_.begin(), devices_.end(), [&](const DevicePtr& d) { return d->friendlyName == friendlyName; });
  if (it == devices_.end()) return;
  // Keeps the device alive for the listeners after its entry is erased.
  DevicePtr device = *it;
  devices_.erase(it);
  auto listeners = listeners_;
  for (const auto& weak : listeners)
    if (auto listener = weak.lock()) listener->deviceDidGoOffline(device);
}

// Replaces the whole list, including what the environment supplied. A scan already started keeps
// the copy it took.
void DeviceScanner::setConfiguredReceivers(std::vector<Device> receivers) {
  std::lock_guard<std::mutex> lock(configuredMutex());
  configuredList() = std::move(receivers);
}

std::vector<Device> DeviceScanner::configuredReceivers() {
  std::lock_guard<std::mutex> lock(configuredMutex());
  return configuredList();
}

// Parses entries of the form address[:port][/name], separated by semicolons. "tv:8010/Den;;box:0"
// gives one device: address "tv", port 8010, name "Den", id "tv:8010"; the empty entry and the one
// with port 0 are skipped.
std::vector<Device> DeviceScanner::parseReceiverList(const std::string& text) {
  std::vector<Device> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    std::string entry = text.substr(start, end - start);
    // When no separator is left, end is the text's size, so start moves one past it and the loop
    // ends.
    start = end + 1;
    if (entry.empty()) continue;
    Device device;
    std::size_t slash = entry.find('/');
    std::string address = entry.substr(0, slash);
    // Without a slash the name is the whole address part, port included.
    device.friendlyName = slash == std::string::npos ? address : entry.substr(slash + 1);
    std::size_t colon = address.rfind(':');
    // Only a single colon marks a port. Two or more mean an IPv6 address, which is kept whole and
    // leaves the port at the Device's default.
    if (colon != std::string::npos && address.find(':') == colon) {
      device.ipAddress = address.substr(0, colon);
      device.servicePort = std::atoi(address.c_str() + colon + 1);
    } else {
      device.ipAddress = address;
    }
    // atoi gives 0 for text that is not a number, so "tv:abc" and "tv:" are dropped here.
    if (device.ipAddress.empty() || device.servicePort <= 0 || device.servicePort > 65535) continue;
    device.deviceID = device.ipAddress + ":" + std::to_string(device.servicePort);
    out.push_back(device);
  }
  return out;
}

}  // namespace platform::cast
