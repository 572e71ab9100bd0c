#include "middleware/rest/KolURLProtocol.h"

#include "middleware/rest/KLNetworking.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KOLCoreDataStack.h"
#include "middleware/rest/CachedURLResponse.h"
#include "core/Console.h"
#include "core/String+MD5.h"
#include "platform/base/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/records/ManagedObjectContext.h"
#include "platform/records/PersistentStoreCoordinator.h"

namespace lumidor {

namespace net = platform::net;
namespace records = platform::records;
using platform::base::Any;

namespace {

std::atomic<long> gExamined{0};

void dropPrivateAnswers(const std::shared_ptr<records::PersistentStoreCoordinator>& coordinator);

class StoredAnswers;

// One record store for every load of the protocol: each load still works in
// a context of its own, but opening the database once keeps a served answer
// to one indexed lookup. Made on first use and never destroyed: a load may
// still be starting on a worker while the process exits.
struct Shared {
  KOLCoreDataStack* stack;
  StoredAnswers* answers;  // made once the stored secrets are gone
};
const Shared& shared();

std::shared_ptr<records::PersistentStoreCoordinator> sharedCoordinator() { return shared().stack->psc(); }
StoredAnswers& storedAnswers() { return *shared().answers; }

// Saves of stored answers run one at a time, so two first loads of one URL
// cannot both insert a record for its digest.
std::mutex& saveMutex() {
  static std::mutex mutex;
  return mutex;
}

// The digest of a URL, the key of its stored answer. The last few of each
// thread are kept: the same lists are asked for again and again, and a
// digest costs more than the rest of an answer served from memory.
std::string urlDigest(const std::string& url) {
  struct Kept {
    std::string url, digest;
  };
  thread_local std::array<Kept, 4> kept;
  thread_local std::size_t next = 0;
  for (const Kept& k : kept) {
    if (!k.digest.empty() && k.url == url) return k.digest;
  }
  Kept& k = kept[next++ % kept.size()];
  k.url = url;
  k.digest = md5(url);
  return k.digest;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool isOAuthStep(const net::URL& url) {
  const auto& c = KLConfigurationManager::sharedInstance();
  const std::string path = url.percentEncodedPath();
  for (const std::string& step : {c.OAUTH_REQUEST_TOKEN_PATH(), c.OAUTH_ACCESS_TOKEN_PATH(), c.OAUTH_AUTHORIZE_PATH()}) {
    if (step.empty()) continue;
    // Only a text with "//" can name an authority: a plain path is compared
    // as it is, without parsing it for every request.
    if (step.find("//") == std::string::npos) {
      if (path == step) return true;
      continue;
    }
    auto stepURL = net::URL::parse(step);
    const std::string stepPath = stepURL && stepURL->hasAuthority() ? stepURL->percentEncodedPath() : step;
    if (path == stepPath) return true;
  }
  return false;
}

// The stored answers in memory, in front of the record store: the URL
// digest of every stored answer with when it was stored and until when it
// is fresh, and the bodies of some of them. A lookup by digest in the store
// is a read transaction of SQLite (13-15 us); here it is a hash lookup, and
// a fresh answer whose body is kept here is served without the store.
//
// The index holds while the store's change count of stored answers stands
// still (every save of them, by any coordinator of this process over the
// file, moves it under the store's lock): a lookup that finds it moved reads
// the digests and stamps of every stored answer again. The protocol's own
// saves run one at a time and bring the index along when the count moved by
// that save alone, so serving, storing and renewing answers never read the
// whole list again; a clearing, the start-up clean-up of stored secrets (done
// before the index is first read) or any other change to the stored answers
// does. Bodies are kept only while the index follows the protocol's saves:
// a read of the whole list drops them.
//
// Large answers (a whole day's guide is megabytes) are served again and
// again while fresh, and reading one out of the database is most of the
// cost: the last few large bodies stored or read are kept, and small ones up
// to a budget, each with the time its record was stored. A body is served
// only while the index holds that very record (same digest, same time) and
// it is fresh.
constexpr std::size_t kKeptBodyMinimum = 256 * 1024;  // a large body
constexpr std::size_t kKeptLargeBodies = 4;
constexpr std::size_t kKeptSmallBytes = 4 * 1024 * 1024;

class StoredAnswers {
 public:
  struct Stamp {
    double timestamp = 0;
    std::optional<double> expires;
  };
  struct Found {
    // Whether the index could be read; when it could, whether the store
    // holds an answer for the digest, with its stamp and kept body.
    bool known = false;
    std::optional<Stamp> stamp;
    std::shared_ptr<const net::Data> body;  // null: not kept
    std::uint64_t changes = 0;              // the store's count the answer holds for
  };

  explicit StoredAnswers(std::shared_ptr<records::PersistentStoreCoordinator> coordinator)
      : context_(records::ManagedObjectContext::make(records::ManagedObjectContext::ConcurrencyType::PrivateQueue)),
        changes_(coordinator->changeCounter(CachedURLResponse::kEntityName)) {
    context_->setPersistentStoreCoordinator(std::move(coordinator));
  }

  Found find(const std::string& urlHash) {
    std::lock_guard lock(mutex_);
    Found found;
    if (!syncLocked()) return found;
    found.known = true;
    found.changes = syncedAt_;
    auto it = byHash_.find(urlHash);
    if (it == byHash_.end()) return found;
    found.stamp = it->second;
    if (auto kept = bodies_.find(urlHash); kept != bodies_.end() && kept->second.timestamp == it->second.timestamp) {
      found.body = kept->second.body;
    }
    return found;
  }

  // A body read from the store for a stamp `find` answered: kept when
  // nothing was saved since.
  void keepRead(const std::string& urlHash, const Found& found, std::shared_ptr<const net::Data> body) {
    if (!found.known || !found.stamp || !body) return;
    std::lock_guard lock(mutex_);
    if (!changes_ || syncedAt_ != found.changes || changes_->load(std::memory_order_acquire) != found.changes) return;
    keepLocked(urlHash, found.stamp->timestamp, std::move(body));
  }

  // The protocol's saves, one at a time: the count before the save...
  std::uint64_t changesNow() const { return changes_ ? changes_->load(std::memory_order_acquire) : 0; }
  // ...the body of an answer about to be saved again is no longer served...
  void forgetBody(const std::string& urlHash) {
    std::lock_guard lock(mutex_);
    dropBodyLocked(urlHash);
  }
  // ...and the record as it stands after its save. `body`: the body saved
  // with it (null: none to keep), or nullopt when it kept its body.
  void saved(const std::string& urlHash, std::uint64_t before, const Stamp& stamp,
             std::optional<std::shared_ptr<const net::Data>> body) {
    std::lock_guard lock(mutex_);
    const std::uint64_t now = changesNow();
    if (syncedAt_ != before || now != before + 1) return;  // another save came between: read again
    byHash_[urlHash] = stamp;
    syncedAt_ = now;
    if (body) {
      dropBodyLocked(urlHash);
      if (*body) keepLocked(urlHash, stamp.timestamp, std::move(*body));
    }
  }

 private:
  struct KeptBody {
    double timestamp = 0;
    std::shared_ptr<const net::Data> body;
  };

  // Reads the stamps of every stored answer when the store changed since
  // they were read; false when they cannot be read.
  bool syncLocked() {
    if (!changes_) return false;
    const std::uint64_t now = changes_->load(std::memory_order_acquire);
    if (synced_ && syncedAt_ == now) return true;
    synced_ = false;
    byHash_.clear();
    bodies_.clear();
    order_.clear();
    largeBodies_ = 0;
    smallBytes_ = 0;
    records::FetchRequest request(CachedURLResponse::kEntityName);
    auto rows = context_->fetchStoredValues(request, {"urlHash", "timestamp", "expires"});
    if (!rows) return false;
    for (const auto& row : *rows) {
      const Any* hash = row.find("urlHash");
      if (!hash || !hash->isString()) continue;
      Stamp stamp;
      if (const Any* value = row.find("timestamp"); value && value->isNumber()) stamp.timestamp = value->doubleValue();
      if (const Any* value = row.find("expires"); value && value->isNumber()) stamp.expires = value->doubleValue();
      // One record per digest is what the saves keep; should there be more,
      // the first stored wins, as a lookup in the store answers.
      byHash_.try_emplace(hash->stringValue(), stamp);
    }
    synced_ = true;
    syncedAt_ = now;
    return true;
  }

  static bool isLarge(const net::Data& body) { return body.size() >= kKeptBodyMinimum; }

  void keepLocked(const std::string& urlHash, double timestamp, std::shared_ptr<const net::Data> body) {
    dropBodyLocked(urlHash);
    const bool large = isLarge(*body);
    auto full = [&] {
      return large ? largeBodies_ >= kKeptLargeBodies : smallBytes_ + body->size() > kKeptSmallBytes;
    };
    // The oldest of its kind makes room.
    for (auto it = order_.begin(); full() && it != order_.end();) {
      const auto kept = bodies_.find(*it);
      if (isLarge(*kept->second.body) != large) {
        ++it;
        continue;
      }
      count(*kept->second.body, false);
      bodies_.erase(kept);
      it = order_.erase(it);
    }
    count(*body, true);
    bodies_[urlHash] = KeptBody{timestamp, std::move(body)};
    order_.push_back(urlHash);
  }

  void dropBodyLocked(const std::string& urlHash) {
    auto kept = bodies_.find(urlHash);
    if (kept == bodies_.end()) return;
    count(*kept->second.body, false);
    bodies_.erase(kept);
    std::erase(order_, urlHash);
  }

  void count(const net::Data& body, bool kept) {
    if (isLarge(body))
      largeBodies_ = kept ? largeBodies_ + 1 : largeBodies_ - 1;
    else
      smallBytes_ = kept ? smallBytes_ + body.size() : smallBytes_ - body.size();
  }

  const std::shared_ptr<records::ManagedObjectContext> context_;  // reads the stamps
  const std::shared_ptr<const std::atomic<std::uint64_t>> changes_;
  std::mutex mutex_;  // the fields below
  bool synced_ = false;
  std::uint64_t syncedAt_ = 0;
  std::unordered_map<std::string, Stamp> byHash_;
  std::unordered_map<std::string, KeptBody> bodies_;
  std::vector<std::string> order_;  // of the kept bodies, oldest first
  std::size_t largeBodies_ = 0;
  std::size_t smallBytes_ = 0;
};

// The store in use, and (tests) the ones put aside for a later home: never
// destroyed either, for the same reason.
struct SharedSlot {
  std::atomic<const Shared*> current{nullptr};
  std::mutex mutex;  // making one, putting one aside
  std::vector<const Shared*> retired;
};
SharedSlot& sharedSlot() {
  static auto* slot = new SharedSlot();
  return *slot;
}

const Shared& shared() {
  SharedSlot& slot = sharedSlot();
  if (const Shared* made = slot.current.load(std::memory_order_acquire)) return *made;
  std::lock_guard lock(slot.mutex);
  if (const Shared* made = slot.current.load(std::memory_order_acquire)) return *made;
  auto* stack = new KOLCoreDataStack();
  dropPrivateAnswers(stack->psc());
  const Shared* made = new Shared{stack, new StoredAnswers(stack->psc())};
  slot.current.store(made, std::memory_order_release);
  return *made;
}

// "max-age=N" for what is left of a stored answer's lifetime: a caller that
// keeps what it builds from the answer for its max-age (the newer channel
// road) keeps it until the stored answer expires, never for 0 s.
std::optional<std::string> remainingLifetime(std::optional<double> expires) {
  if (!expires) return std::nullopt;
  const double left = *expires - platform::base::Clock::currentDate().timeIntervalSince1970();
  return "max-age=" + std::to_string(left > 0 ? static_cast<long long>(left) : 0LL);
}

// Whether `key` stands in the JSON text as a member name with a value other
// than null, "" or a truth value (a profile without an e-mail carries no
// e-mail; a flag named "pin" carries no PIN).
bool hasMemberWithValue(std::string_view text, std::string_view key) {
  const std::string quoted = "\"" + std::string(key) + "\"";
  for (auto at = text.find(quoted); at != std::string_view::npos; at = text.find(quoted, at + 1)) {
    auto i = at + quoted.size();
    auto blank = [&] {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    };
    blank();
    if (i >= text.size() || text[i] != ':') continue;
    ++i;
    blank();
    const std::string_view value = text.substr(i);
    if (value.starts_with("null") || value.starts_with("\"\"") || value.starts_with("true") ||
        value.starts_with("false"))
      continue;
    return true;
  }
  return false;
}

// Every stored answer that carries a secret or a person's data goes the
// first time the store is opened by a version that refuses to store them:
// a store written before loses them on the next start. Once done, the user
// defaults say so, and later starts do not read every stored body again.
constexpr const char* kPrivateAnswersDroppedKey = "KolURLProtocolPrivateAnswersDropped";

void dropPrivateAnswers(const std::shared_ptr<records::PersistentStoreCoordinator>& coordinator) {
  auto& defaults = platform::foundation::UserDefaults::standard();
  if (defaults.boolForKey(kPrivateAnswersDroppedKey)) return;
  CachedURLResponse::registerEntityClass();
  auto context = records::ManagedObjectContext::make(records::ManagedObjectContext::ConcurrencyType::PrivateQueue);
  context->setPersistentStoreCoordinator(coordinator);
  auto all = CachedURLResponse::fetch(std::nullopt, std::nullopt, *context);
  if (!all) return;
  std::size_t dropped = 0;
  for (const auto& record : *all) {
    const auto data = record->data();
    if (!data) continue;
    if (!KolURLProtocol::carriesPrivateData({reinterpret_cast<const char*>(data->data()), data->size()})) continue;
    context->deleteObject(record);
    ++dropped;
  }
  if (dropped > 0) {
    platform::ErrorPtr error;
    if (!context->save(&error)) {
      consolePrint("Failed to drop stored answers with private data. Error: " +
                   (error ? error->localizedDescription() : std::string()));
      context->rollback();
      return;  // tried again at the next start
    }
    consolePrint("Dropped " + std::to_string(dropped) + " stored answers that carried private data.");
  }
  defaults.setBool(true, kPrivateAnswersDroppedKey);
}

// The Cache-Control field of an answer, by its exact name.
std::optional<std::string> cacheControlOf(const net::HTTPURLResponse& response) {
  for (const auto& [name, value] : response.allHeaderFields()) {
    if (name == "Cache-Control") return value;
  }
  return std::nullopt;
}

// Whether the store may keep the answer this head begins, as saveResponse
// decides: a 200 whose Cache-Control does not forbid storing.
bool headAllowsStoring(const net::HTTPURLResponse& response) {
  const auto control = cacheControlOf(response);
  return response.statusCode() == 200 && control && lower(*control).find("no-store") == std::string::npos;
}

bool refetches(const net::URLRequest& request) {
  return net::URLProtocol::propertyForKey(KolURLProtocol::kRefetchKey, request).has_value();
}

// The URL without its query and fragment.
std::string_view pathOf(std::string_view url) { return url.substr(0, url.find_first_of("?#")); }

std::string headersText(const net::HTTPHeaderFields& fields) {
  std::string out = "{";
  for (const auto& [name, value] : fields) out += "\n    " + name + " = " + value + ";";
  return out + "\n}";
}

}  // namespace

bool KolURLProtocol::carriesPrivateData(std::string_view body) {
  // Members of the profile and household answers: every profile's PIN, the
  // household's PINs and the person's own data.
  for (const char* key : {"authPin", "pin", "systemPin", "parentalPin", "accessTokenBody", "email", "phoneNum",
                          "address", "birthDate"}) {
    if (hasMemberWithValue(body, key)) return true;
  }
  return false;
}

// Reaches the protocol instance only while it exists; the session holds its
// delegate weakly, so the instance keeps this object.
class KolURLProtocol::Delegate final : public net::URLSessionDelegate {
 public:
  explicit Delegate(std::weak_ptr<KolURLProtocol> owner) : owner_(std::move(owner)) {}
  void didReceiveResponse(net::URLSession&, net::URLSessionDataTask&, net::HTTPURLResponsePtr response,
                          std::function<void(net::URLSessionResponseDisposition)> handler) override {
    if (auto owner = owner_.lock()) {
      owner->didReceiveResponse(std::move(response), std::move(handler));
    } else {
      handler(net::URLSessionResponseDisposition::cancel);
    }
  }
  void didReceiveDataToKeep(net::URLSession&, net::URLSessionDataTask&, net::Data&& data) override {
    if (auto owner = owner_.lock()) owner->didReceiveData(std::move(data));
  }
  void didCompleteWithError(net::URLSession&, net::URLSessionTask&, platform::ErrorPtr error) override {
    if (auto owner = owner_.lock()) owner->didComplete(std::move(error));
  }

 private:
  std::weak_ptr<KolURLProtocol> owner_;
};

KolURLProtocol::KolURLProtocol(net::URLRequest request, std::shared_ptr<const net::CachedURLResponse> cachedResponse,
                               std::shared_ptr<net::URLProtocolClient> client)
    : URLProtocol(std::move(request), std::move(cachedResponse), std::move(client)) {
  CachedURLResponse::registerEntityClass();
  shared();  // the store is opened, and its stored secrets dropped, before the first load
}

records::ManagedObjectContext& KolURLProtocol::context() {
  std::call_once(contextMade_, [this] {
    context_ = records::ManagedObjectContext::make(records::ManagedObjectContext::ConcurrencyType::PrivateQueue);
    context_->setPersistentStoreCoordinator(sharedCoordinator());
  });
  return *context_;
}

KolURLProtocol::~KolURLProtocol() {
  net::URLSessionPtr session;
  {
    std::lock_guard lock(mutex_);
    session = std::move(session_);
  }
  if (session) session->invalidateAndCancel();
}

std::shared_ptr<net::URLProtocolClass> KolURLProtocol::protocolClass() {
  // Never destroyed: sessions on workers ask for it until the process ends.
  static auto* cls = new std::shared_ptr<net::URLProtocolClass>(net::URLProtocolClassOf<KolURLProtocol>::make());
  return *cls;
}

std::optional<std::string> KolURLProtocol::middlewareAddress() {
  const auto& c = KLConfigurationManager::sharedInstance();
  const std::string address = c.MIDDLEWARE_ADDRESS();
  const std::string port = c.MIDDLEWARE_ADDRESS_PORT();
  if (address.empty()) return std::nullopt;
  if (port == "80") return address + "/restapi/rest";
  // No port: the address as configured, as the configuration's base URL
  // reads it (an address that already names its port is taken as it is).
  if (port.empty()) return address;
  return address + ":" + port;
}

// Whether the protocol takes the request; `lines` (when given) gets what the
// console is told of the decision.
static bool takesRequest(const net::URLRequest& request, const std::string& urlText, std::string* lines) {
  const auto say = [lines](const std::string& text) {
    if (lines) *lines += text;
  };
  if (net::URLProtocol::propertyForKey(KolURLProtocol::kHandledKey, request)) return false;

  const auto address = KolURLProtocol::middlewareAddress();
  if (!address || request.url().empty() || request.url().absoluteString().rfind(*address, 0) != 0) {
    say("\nWill not handle url: " + urlText);
    return false;
  }
  // Only reads are answered from and stored to the cache: a write must
  // always reach the middleware.
  if (request.httpMethod() != "GET") return false;
  // The sign-in steps hand out tokens: never stored, never served again.
  if (isOAuthStep(request.url())) return false;

  say("\nMiddlewareAddress: " + *address);
  const std::string& url = request.url().absoluteString();
  bool skip = false;
  size_t begin = 0;
  while (begin <= url.size()) {
    size_t end = url.find('/', begin);
    if (end == std::string::npos) end = url.size();
    const std::string_view component(url.data() + begin, end - begin);
    if (component == "latestsvgapp" || component == "images") {
      skip = true;
      break;
    }
    begin = end + 1;
  }
  say(std::string("\nShould skip? ") + (skip ? "true" : "false"));
  return !skip;
}

bool KolURLProtocol::canInitWithRequest(const net::URLRequest& request) {
  const long count = ++gExamined;
  // PINs and tokens in a query never reach the console.
  const std::string urlText =
      request.url().empty() ? std::string("nil") : KLNetworking::redactedForLog(request.url().absoluteString());
  // The lines of one examination go out in one write: this runs for every
  // request, and a write is a system call.
  std::string lines = "\n\nCount: " + std::to_string(count) + " Request: URL = " + urlText;
  const bool takes = takesRequest(request, urlText, &lines);
  consolePrint(lines);
  return takes;
}

void KolURLProtocol::forgetAnswersChangedBy(const net::URLRequest& write) {
  const std::string method = write.httpMethod();
  if (method == "GET" || method == "HEAD" || write.url().empty()) return;
  const auto address = middlewareAddress();
  const std::string url = write.url().absoluteString();
  if (!address || url.rfind(*address, 0) != 0) return;
  const std::string_view written = pathOf(url);

  CachedURLResponse::registerEntityClass();
  auto context = records::ManagedObjectContext::make(records::ManagedObjectContext::ConcurrencyType::PrivateQueue);
  context->setPersistentStoreCoordinator(sharedCoordinator());
  // With the protocol's saves, so none of them lands between the read and
  // the delete.
  std::lock_guard lock(saveMutex());
  records::FetchRequest request(CachedURLResponse::kEntityName);
  const auto rows = context->fetchStoredValues(request, {"url", "urlHash"});
  if (!rows) return;
  platform::base::Array hashes;
  for (const auto& row : *rows) {
    const Any* stored = row.find("url");
    const Any* hash = row.find("urlHash");
    if (!stored || !stored->isString() || !hash || !hash->isString()) continue;
    const std::string storedUrl = stored->stringValue();
    const std::string_view path = pathOf(storedUrl);
    // The written path itself, or one above it (whole segments only).
    const bool above = written.size() > path.size() && written.starts_with(path) && written[path.size()] == '/';
    if (path == written || above) hashes.push_back(*hash);
  }
  if (hashes.empty()) return;
  auto changed = CachedURLResponse::fetch(records::Predicate::in("urlHash", std::move(hashes)), std::nullopt, *context);
  if (!changed || changed->empty()) return;
  for (const auto& record : *changed) context->deleteObject(record);
  platform::ErrorPtr error;
  if (!context->save(&error)) {
    consolePrint("Failed to drop the stored answers a write changed. Error: " +
                 (error ? error->localizedDescription() : std::string()));
    context->rollback();
    return;
  }
  consolePrint("Dropped " + std::to_string(changed->size()) + " stored answers changed by " + method + " " +
               KLNetworking::redactedForLog(std::string(written)));
}

void KolURLProtocol::resetForTesting() {
  SharedSlot& slot = sharedSlot();
  std::lock_guard lock(slot.mutex);
  if (const Shared* made = slot.current.exchange(nullptr)) slot.retired.push_back(made);
}

std::shared_ptr<const net::Data> KolURLProtocol::keptBodyServedFor(const net::URLRequest& request) {
  if (request.url().empty() || refetches(request) || !takesRequest(request, std::string(), nullptr)) {
    return nullptr;
  }
  // As startLoading decides: a fresh answer whose body the index keeps.
  const auto found = storedAnswers().find(urlDigest(request.url().absoluteString()));
  const bool fresh = found.stamp && !CachedURLResponse::isExpired(found.stamp->expires);
  return fresh ? found.body : nullptr;
}

std::shared_ptr<CachedURLResponse> KolURLProtocol::storedResponse() {
  if (request().url().empty()) {
    consolePrint("Failed to get URL for current request!");
    return nullptr;
  }
  const std::string hash = urlDigest(request().url().absoluteString());
  return CachedURLResponse::find(CachedURLResponse::urlHashPredicate(hash), context());
}

void KolURLProtocol::startLoading() {
  // A refetch is neither served from the store nor revalidated; its answer
  // still replaces the stored one. The cache policy is not read: every
  // request of the newer road carries the reload-ignoring one.
  const bool ignoresCache = refetches(request());
  std::shared_ptr<CachedURLResponse> record;
  if (request().url().empty()) {
    consolePrint("Failed to get URL for current request!");
  } else {
    const std::string url = request().url().absoluteString();
    const std::string hash = urlDigest(url);
    auto& answers = storedAnswers();
    const auto found = answers.find(hash);
    const bool fresh = found.stamp && !CachedURLResponse::isExpired(found.stamp->expires);
    if (!ignoresCache && fresh && found.body) {
      net::HTTPHeaderFields fields;
      if (auto control = remainingLifetime(found.stamp->expires)) fields.set("Cache-Control", *control);
      serveBody(*found.body, url, std::move(fields));
      return;
    }
    // What the index knows is not stored is not looked up.
    if (!found.known || found.stamp) record = CachedURLResponse::find(CachedURLResponse::urlHashPredicate(hash), context());
    if (record && !record->isExpired() && !ignoresCache) {
      auto body = std::make_shared<const net::Data>(record->data().value_or(net::Data{}));
      // Kept for the next load when it is the answer the index holds.
      if (found.stamp && record->timestamp() == found.stamp->timestamp) answers.keepRead(hash, found, body);
      serveStoredResponse(*record, *body);
      return;
    }
  }
  net::URLRequest load = request();
  if (record && !ignoresCache) {
    if (auto headers = record->conditionalHeaders()) {
      for (const auto& [name, value] : *headers) load.addValue(value, name);
    }
  }
  URLProtocol::setProperty(Any(true), kHandledKey, load);
  startNetworkLoad(std::move(load));
}

void KolURLProtocol::serveStoredResponse(const CachedURLResponse& record, const net::Data& body,
                                         net::HTTPURLResponsePtr revalidated) {
  // A confirmed record starts a new lifetime, renewed from its stored
  // Cache-Control: the head says so (the 304's own when the record has
  // none), so callers that keep what they build from the answer for its
  // max-age (the newer channel road) keep it again rather than never.
  net::HTTPHeaderFields fields;
  if (revalidated) {
    auto control = record.cacheControl();
    if (!control) {
      for (const auto& [name, value] : revalidated->allHeaderFields()) {
        if (lower(name) == "cache-control") control = value;
      }
    }
    if (control) fields.set("Cache-Control", *control);
  } else if (auto control = remainingLifetime(record.expires())) {
    // Served fresh: what is left of its lifetime.
    fields.set("Cache-Control", *control);
  }
  serveBody(body, record.url().value_or(""), std::move(fields));
}

void KolURLProtocol::serveBody(const net::Data& body, const std::string& url, net::HTTPHeaderFields fields) {
  consolePrint("\nServing cached response for:\nUrl: " + KLNetworking::redactedForLog(url) + "\nSize: " +
               std::to_string(body.size()) + " bytes\n\n");
  auto c = client();
  if (!c) {
    consolePrint("Client not set .. could not serve cached response ...");
    return;
  }
  auto head = std::make_shared<const net::HTTPURLResponse>(request().url(), 304, "HTTP1/1", std::move(fields));
  c->didReceiveResponse(head, net::URLCacheStoragePolicy::notAllowed);
  c->didLoadData(body);
  c->didFinishLoading();
}

void KolURLProtocol::startNetworkLoad(net::URLRequest load) {
  auto self = std::static_pointer_cast<KolURLProtocol>(shared_from_this());
  auto delegate = std::make_shared<Delegate>(self);
  auto session = net::URLSession::make(net::URLSessionConfiguration::defaultSessionConfiguration(), delegate);
  auto task = session->dataTaskWithRequest(std::move(load));
  {
    std::lock_guard lock(mutex_);
    if (stopped_) {
      session->invalidateAndCancel();
      return;
    }
    delegate_ = delegate;
    session_ = session;
    sessionTask_ = task;
  }
  task->resume();
}

void KolURLProtocol::stopLoading() {
  net::URLSessionDataTaskPtr task;
  net::URLSessionPtr session;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    incomingData_.drop();
    task = std::move(sessionTask_);
    session = std::move(session_);
  }
  if (task) task->cancel();
  // The session served this one load; invalidating it lets it release its
  // delegate and its queue.
  if (session) session->finishTasksAndInvalidate();
}

void KolURLProtocol::didReceiveResponse(net::HTTPURLResponsePtr response,
                                        std::function<void(net::URLSessionResponseDisposition)> handler) {
  if (auto c = client()) c->didReceiveResponse(response, net::URLCacheStoragePolicy::notAllowed);
  {
    std::lock_guard lock(mutex_);
    response_ = response;
    // An answer the store will not keep (an error, no Cache-Control, an
    // endless body) is not collected a second time here.
    keepsBody_ = response && headAllowsStoring(*response);
    incomingData_.setLimit(net::URLSessionConfiguration::kDefaultMaximumResponseBodySize);
    if (!keepsBody_) incomingData_.drop();
  }
  if (response && response->statusCode() == 304) {
    if (auto record = storedResponse()) {
      {
        std::lock_guard lock(mutex_);
        servedStored_ = true;
      }
      serveStoredResponse(*record, record->data().value_or(net::Data{}), response);
      extendStoredResponse();
      handler(net::URLSessionResponseDisposition::cancel);
      return;
    }
    // The record went away meanwhile: the middleware's answer is all there is.
    consolePrint("Could not find Request to be extended.");
  }
  handler(net::URLSessionResponseDisposition::allow);
}

void KolURLProtocol::extendStoredResponse() {
  consolePrint("Extend Cache");
  std::lock_guard save(saveMutex());
  auto& answers = storedAnswers();
  const auto before = answers.changesNow();
  auto record = storedResponse();
  if (!record) {
    consolePrint("Could not find Request to be extended.");
    return;
  }
  record->refreshExpiry();
  platform::ErrorPtr error;
  if (!context().save(&error)) {
    consolePrint("Failed to store extended CachedURLResponse. Error: " + (error ? error->localizedDescription() : ""));
    context().rollback();
    return;
  }
  // Its body stays as stored.
  if (auto timestamp = record->timestamp()) {
    answers.saved(urlDigest(request().url().absoluteString()), before, {*timestamp, record->expires()}, std::nullopt);
  }
}

void KolURLProtocol::didReceiveData(net::Data&& data) {
  if (auto c = client()) c->didLoadData(data);
  std::lock_guard lock(mutex_);
  if (!keepsBody_) return;
  // The session's first block has room for the announced body: kept, it
  // is the body to store, without a copy or a growing buffer.
  incomingData_.append(std::move(data));
}

void KolURLProtocol::didComplete(platform::ErrorPtr error) {
  auto c = client();
  if (!c) {
    consolePrint("No client available");
    return;
  }
  bool served;
  {
    std::lock_guard lock(mutex_);
    served = servedStored_;
  }
  if (served) return;  // our own cancel after serving the stored body
  if (error) {
    {
      std::lock_guard lock(mutex_);
      incomingData_.drop();
    }
    consolePrint("Request failed with Error: " + error->localizedDescription());
    consolePrint(KLNetworking::redactedForLog(request().url().absoluteString()));
    c->didFailWithError(std::move(error));
    return;
  }
  c->didFinishLoading();
  saveResponse();
}

void KolURLProtocol::saveResponse() {
  net::HTTPURLResponsePtr response;
  net::Data body;
  {
    std::lock_guard lock(mutex_);
    response = response_;
    body = incomingData_.take();  // the load is over: nothing reads it again
  }
  consolePrint("Save Cached Response\nheaders " +
               (response ? headersText(response->allHeaderFields()) : std::string("(null)")));

  std::optional<std::string> cacheControl;
  if (response) cacheControl = cacheControlOf(*response);
  if (!response || response->statusCode() <= 0 || !cacheControl) {
    consolePrint("Will not save respose. Cache-Control headers not present for request: " +
                 request().url().percentEncodedPath());
    return;
  }
  // Only a whole, successful answer the middleware lets us keep is stored:
  // an error stored here would be served later as a success.
  if (response->statusCode() != 200) {
    consolePrint("Will not save respose. Status " + std::to_string(response->statusCode()) +
                 " for request: " + request().url().percentEncodedPath());
    return;
  }
  if (lower(*cacheControl).find("no-store") != std::string::npos) {
    consolePrint("Will not save respose. Cache-Control forbids storing for request: " +
                 request().url().percentEncodedPath());
    return;
  }
  // Secrets live in the keychain store alone: an answer that carries a PIN
  // or a person's data (the profiles, the household) is never written here.
  if (carriesPrivateData({reinterpret_cast<const char*>(body.data()), body.size()})) {
    consolePrint("Will not save respose. It carries private data for request: " +
                 request().url().percentEncodedPath());
    return;
  }
  if (request().url().empty()) {
    consolePrint("Failed to get URL for current request!");
    return;
  }
  const std::string hash = urlDigest(request().url().absoluteString());
  std::lock_guard save(saveMutex());
  auto& answers = storedAnswers();
  answers.forgetBody(hash);
  const auto before = answers.changesNow();
  auto record = CachedURLResponse::findOrCreate(CachedURLResponse::urlHashPredicate(hash), context());
  if (!record) {
    consolePrint("Failed to store CachedURLResponse. Error: no record could be made");
    return;
  }
  record->update(request(), *response, body);
  platform::ErrorPtr error;
  if (!context().save(&error)) {
    consolePrint("Failed to store CachedURLResponse. Error: " + (error ? error->localizedDescription() : ""));
    // Leave the record database as it was; the next load finds the earlier record.
    context().rollback();
    return;
  }
  if (auto timestamp = record->timestamp()) {
    answers.saved(hash, before, {*timestamp, record->expires()}, std::make_shared<const net::Data>(std::move(body)));
  }
}

}  // namespace lumidor
