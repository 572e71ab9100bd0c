#include "pipeline/KolURLProtocol.h"

#include "middleware/KLNetworking.h"

#include <algorithm>
#include <cctype>

#include "core/KLConfigurationManager.h"
#include "core/KOLCoreDataStack.h"
#include "pipeline/CachedURLResponse.h"
#include "pipeline/Console.h"
#include "pipeline/String+MD5.h"
#include "platform/base/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/records/ManagedObjectContext.h"

namespace lumidor {

namespace net = platform::net;
namespace records = platform::records;
using platform::base::Any;

namespace {

std::atomic<long> gExamined{0};

void dropPrivateAnswers(const std::shared_ptr<records::PersistentStoreCoordinator>& coordinator);

// One record store for every load of the protocol: each load still works in
// a context of its own, but opening the database once keeps a served answer
// to one indexed lookup. Made on first use and never destroyed: a load may
// still be starting on a worker while the process exits.
std::shared_ptr<records::PersistentStoreCoordinator> sharedCoordinator() {
  static KOLCoreDataStack* stack = [] {
    auto* made = new KOLCoreDataStack();
    dropPrivateAnswers(made->psc());
    return made;
  }();
  return stack->psc();
}

// Saves of stored answers run one at a time, so two first loads of one URL
// cannot both insert a record for its digest.
std::mutex& saveMutex() {
  static std::mutex mutex;
  return mutex;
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

// Large answers (a whole day's guide is megabytes) are served from the store
// again and again while fresh, and reading one out of the database is most
// of the cost. The protocol keeps in memory the last few large bodies it
// stored, with the time their record was stored, and serves one again only
// while the store holds that very record (same URL digest, same time) and it
// is fresh; otherwise the record is read as always. Only a save puts a body
// here, and every save of a URL first drops what was kept for it.
constexpr std::size_t kKeptBodyMinimum = 256 * 1024;
constexpr std::size_t kKeptBodies = 4;

struct KeptBody {
  std::string urlHash;
  double timestamp = 0;
  std::shared_ptr<const net::Data> body;
};

class KeptBodies {
 public:
  std::shared_ptr<const KeptBody> find(const std::string& urlHash) {
    std::lock_guard lock(mutex_);
    for (const auto& kept : kept_) {
      if (kept->urlHash == urlHash) return kept;
    }
    return nullptr;
  }
  void forget(const std::string& urlHash) {
    std::lock_guard lock(mutex_);
    std::erase_if(kept_, [&urlHash](const auto& kept) { return kept->urlHash == urlHash; });
  }
  void keep(std::shared_ptr<const KeptBody> body) {
    std::lock_guard lock(mutex_);
    std::erase_if(kept_, [&body](const auto& kept) { return kept->urlHash == body->urlHash; });
    if (kept_.size() >= kKeptBodies) kept_.erase(kept_.begin());
    kept_.push_back(std::move(body));
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<const KeptBody>> kept_;  // oldest first
};

KeptBodies& keptBodies() {
  static auto* kept = new KeptBodies();  // never destroyed: loads may run while the process exits
  return *kept;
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
    : URLProtocol(std::move(request), std::move(cachedResponse), std::move(client)),
      context_(records::ManagedObjectContext::make(records::ManagedObjectContext::ConcurrencyType::PrivateQueue)) {
  CachedURLResponse::registerEntityClass();
  context_->setPersistentStoreCoordinator(sharedCoordinator());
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

bool KolURLProtocol::canInitWithRequest(const net::URLRequest& request) {
  const long count = ++gExamined;
  // PINs and tokens in a query never reach the console.
  const std::string urlText =
      request.url().empty() ? std::string("nil") : KLNetworking::redactedForLog(request.url().absoluteString());
  // The lines of one examination go out in one write: this runs for every
  // request, and a write is a system call.
  std::string lines = "\n\nCount: " + std::to_string(count) + " Request: URL = " + urlText;
  const auto answer = [&lines](bool takes) {
    consolePrint(lines);
    return takes;
  };
  if (URLProtocol::propertyForKey(kHandledKey, request)) return answer(false);

  const auto address = middlewareAddress();
  if (!address || request.url().empty() || request.url().absoluteString().rfind(*address, 0) != 0) {
    lines += "\nWill not handle url: " + urlText;
    return answer(false);
  }
  // Only reads are answered from and stored to the cache: a write must
  // always reach the middleware.
  if (request.httpMethod() != "GET") return answer(false);
  // The sign-in steps hand out tokens: never stored, never served again.
  if (isOAuthStep(request.url())) return answer(false);

  lines += "\nMiddlewareAddress: " + *address;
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
  lines += std::string("\nShould skip? ") + (skip ? "true" : "false");
  return answer(!skip);
}

std::shared_ptr<CachedURLResponse> KolURLProtocol::storedResponse() {
  if (request().url().empty()) {
    consolePrint("Failed to get URL for current request!");
    return nullptr;
  }
  const std::string hash = md5(request().url().absoluteString());
  return CachedURLResponse::find(CachedURLResponse::urlHashPredicate(hash), *context_);
}

void KolURLProtocol::startLoading() {
  // A request that must bypass the cache is neither served from it nor
  // revalidated; its answer still replaces the stored one.
  const bool ignoresCache = request().cachePolicy() == net::URLRequest::CachePolicy::reloadIgnoringLocalCacheData;
  if (!ignoresCache && serveKeptBody()) return;
  auto record = storedResponse();
  if (record && !record->isExpired() && !ignoresCache) {
    serveStoredResponse(*record);
    return;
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

bool KolURLProtocol::serveKeptBody() {
  if (request().url().empty()) return false;
  const std::string url = request().url().absoluteString();
  const std::string hash = md5(url);
  auto kept = keptBodies().find(hash);
  if (!kept) return false;
  auto stamp = CachedURLResponse::storedStamp(hash, *context_);
  if (!stamp || stamp->timestamp != kept->timestamp || CachedURLResponse::isExpired(stamp->expires)) return false;
  net::HTTPHeaderFields fields;
  if (auto control = remainingLifetime(stamp->expires)) fields.set("Cache-Control", *control);
  serveBody(*kept->body, url, std::move(fields));
  return true;
}

void KolURLProtocol::serveStoredResponse(const CachedURLResponse& record, net::HTTPURLResponsePtr revalidated) {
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
  serveBody(record.data().value_or(net::Data{}), record.url().value_or(""), std::move(fields));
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
  }
  if (response && response->statusCode() == 304) {
    if (auto record = storedResponse()) {
      {
        std::lock_guard lock(mutex_);
        servedStored_ = true;
      }
      serveStoredResponse(*record, response);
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
  auto record = storedResponse();
  if (!record) {
    consolePrint("Could not find Request to be extended.");
    return;
  }
  record->refreshExpiry();
  platform::ErrorPtr error;
  if (!context_->save(&error)) {
    consolePrint("Failed to store extended CachedURLResponse. Error: " + (error ? error->localizedDescription() : ""));
    context_->rollback();
  }
}

void KolURLProtocol::didReceiveData(net::Data&& data) {
  if (auto c = client()) c->didLoadData(data);
  std::lock_guard lock(mutex_);
  // The session's first block has room for the announced body: kept, it
  // is the body to store, without a copy or a growing buffer.
  if (incomingData_.empty())
    incomingData_ = std::move(data);
  else
    incomingData_.insert(incomingData_.end(), data.begin(), data.end());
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
    body = std::move(incomingData_);  // the load is over: nothing reads it again
  }
  consolePrint("Save Cached Response\nheaders " +
               (response ? headersText(response->allHeaderFields()) : std::string("(null)")));

  std::optional<std::string> cacheControl;
  if (response) {
    for (const auto& [name, value] : response->allHeaderFields()) {
      if (name == "Cache-Control") {
        cacheControl = value;
        break;
      }
    }
  }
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
  const std::string hash = md5(request().url().absoluteString());
  std::lock_guard save(saveMutex());
  keptBodies().forget(hash);
  auto record = CachedURLResponse::findOrCreate(CachedURLResponse::urlHashPredicate(hash), *context_);
  if (!record) {
    consolePrint("Failed to store CachedURLResponse. Error: no record could be made");
    return;
  }
  record->update(request(), *response, body);
  platform::ErrorPtr error;
  if (!context_->save(&error)) {
    consolePrint("Failed to store CachedURLResponse. Error: " + (error ? error->localizedDescription() : ""));
    // Leave the record database as it was; the next load finds the earlier record.
    context_->rollback();
    return;
  }
  if (auto timestamp = record->timestamp(); timestamp && body.size() >= kKeptBodyMinimum) {
    auto kept = std::make_shared<KeptBody>();
    kept->urlHash = hash;
    kept->timestamp = *timestamp;
    kept->body = std::make_shared<const net::Data>(std::move(body));
    keptBodies().keep(std::move(kept));
  }
}

}  // namespace lumidor
