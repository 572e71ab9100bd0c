/*
 * Keeps a push stream open to the messaging server and turns what arrives on it into app events
 * and banners. A start or sign-in event leads to connectIf, which asks for the modes, takes the
 * user's token and has performOperation sign and open the connection; that connection then reports
 * back through connectionStatus and didReceiveResponseData. Failures go through restartIf, which
 * stops the client and arms a delayed connect. The lock guards the status, the connection and the
 * framer, and is released before events are posted or listeners called. The generation rises with
 * each stop, so work begun earlier can tell that it is out of date.
 */
#include "middleware/push/KLMessagingClient.h"

#include <atomic>
#include <string_view>

#include "core/KLConfigurationManager.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/push/KLPushedMessageBanner.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/JSON.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URL.h"
#include "platform/security/Digest.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;
namespace net = platform::net;

namespace {
// Lets resetForTesting reach the client without creating one when no test has used it yet.
std::atomic<KLMessagingClient*> madeClient{nullptr};
}  // namespace

KLMessagingClient& KLMessagingClient::sharedInstance() {
  static KLMessagingClient* instance = [] {
    auto* made = new KLMessagingClient();
    madeClient = made;
    return made;
  }();
  // After resetForTesting the client listens to nothing; the next use registers it again here.
  if (!instance->listening_.load()) instance->listenForEvents();
  return *instance;
}

void KLMessagingClient::resetForTesting() {
  KLMessagingClient* client = madeClient.load();
  if (!client) return;
  // A sign-in in the next test's set-up must not start a stream before
  // the test has readied its push server.
  KLEventManager::removeListener(client);
  client->listening_ = false;
  // Takes the lock itself, so it has to run before the lock below is held.
  client->p_forceDisconnect();
  std::lock_guard lock(client->mutex_);
  client->persistentConnection_.reset();
  client->accessToken_.reset();
  client->clientModeAddress_.reset();
  client->framer_.reset();
  client->logTail_.clear();
  client->logBudget_.reset();
  client->bannersDue_.clear();
  client->random_ = [] { return platform::security::secureRandomUInt32(); };
  client->statusListener_ = nullptr;
}

KLMessagingClient::KLMessagingClient() {
  // A shared pointer with an empty deleter: the connection can hold the client as its delegate,
  // yet dropping the last reference deletes nothing. This relies on the client living as long as
  // the program.
  self_ = std::shared_ptr<KLPersistentConnectionProtocol>(static_cast<KLPersistentConnectionProtocol*>(this),
                                                          [](KLPersistentConnectionProtocol*) {});
  random_ = [] { return platform::security::secureRandomUInt32(); };
  listenForEvents();
}

void KLMessagingClient::listenForEvents() {
  // The exchange lets one caller through; a second one, even on another thread, sees true and
  // leaves, so no event is listened for twice.
  if (listening_.exchange(true)) return;
  for (long event : {KLEventUserLoggedOut, KLEventUserLoggedIn, KLEventMessagingClientStart,
                     KLEventMessagingClientStop}) {
    KLEventManager::listenForEvent(event, this,
                                   [this](const platform::foundation::Notification& n) { onEventReceived(n); });
  }
}

// ---- status ----

std::string KLMessagingClient::statusText(std::uint64_t status) {
  switch (status) {
    case KLMessagingClientStatusStarting: return "STARTING";
    case KLMessagingClientStatusStarted: return "STARTED";
    case KLMessagingClientStatusStopped: return "STOPPED";
    default: return "UNKNOWN";
  }
}

std::uint64_t KLMessagingClient::getStatus() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void KLMessagingClient::setStatusLocked(std::uint64_t status) { status_ = status; }

// Call it without holding the lock, which it takes itself. The status is passed in, because
// status_ may have changed again since the caller let go of the lock.
void KLMessagingClient::announceStatus(std::uint64_t status, bool reconnecting) {
  // The stream's lines left out of the log are told before it is said to stop.
  if (status == KLMessagingClientStatusStopped) logBudget_.flush();
  KLEventManager::postEvent(KLEventMessagingClientStatusChanged);
  KLLog(1, "Messaging Client status changed: %@", statusText(status));
  StatusListener listener;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and called after it, so the listener may call back into the client,
    // for instance getStatus, without a deadlock.
    listener = statusListener_;
  }
  if (listener) listener(status, reconnecting);
}

void KLMessagingClient::setStatusListener(StatusListener listener) {
  std::lock_guard lock(mutex_);
  statusListener_ = std::move(listener);
}

void KLMessagingClient::changeStatus(std::uint64_t status) {
  {
    std::lock_guard lock(mutex_);
    setStatusLocked(status);
  }
  announceStatus(status);
}

KLOAuthTokenPtr KLMessagingClient::accessToken() const {
  std::lock_guard lock(mutex_);
  return accessToken_;
}

std::optional<std::string> KLMessagingClient::clientModeAddress() const {
  std::lock_guard lock(mutex_);
  return clientModeAddress_;
}

KLPersistentConnectionPtr KLMessagingClient::persistentConnection() const {
  std::lock_guard lock(mutex_);
  return persistentConnection_;
}

void KLMessagingClient::setRandomSource(RandomSource source) {
  std::lock_guard lock(mutex_);
  random_ = std::move(source);
}

std::int64_t KLMessagingClient::reconnectDelay(std::uint32_t random, std::int64_t maxDelay) {
  if (maxDelay <= 0) return 0;
  // Gives 0 up to maxDelay - 1 seconds: a random 125 with a maximum of 60 gives 5. The spread
  // keeps clients that lost the same server from all returning at one moment.
  return static_cast<std::int64_t>(random % static_cast<std::uint64_t>(maxDelay));
}

// The caller holds the lock. A report counts only if it comes from the connection now in use and
// nobody has asked that one to close; late reports of a replaced stream fail the first test.
bool KLMessagingClient::isCurrentLocked(const KLPersistentConnection& connection) const {
  return persistentConnection_.get() == &connection && !connection.isDisconnectRequested();
}

// ---- events ----

void KLMessagingClient::onEventReceived(const platform::foundation::Notification& notification) {
  switch (KLEventManager::getTypeForEvent(notification)) {
    case KLEventUserLoggedOut:
    case KLEventMessagingClientStop:
      p_forceDisconnect();
      break;
    case KLEventUserLoggedIn:
    case KLEventMessagingClientStart:
      platform::dispatch::global()->async([this] { connect(); });
      break;
    default:
      break;
  }
}

// ---- connecting ----

void KLMessagingClient::connect() { connectIf(std::nullopt); }

// Events pass no generation, while a reconnect timer passes the one it was armed with.
void KLMessagingClient::connectIf(std::optional<std::uint64_t> expectedGeneration) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    // Two start events in a row open one stream: the second finds the status Starting and leaves.
    if (status_ != KLMessagingClientStatusStopped) return;
    // Drops a timer that has been overtaken. If it was armed at generation 5 and a sign-out raised
    // that to 6, it ends here.
    if (expectedGeneration && *expectedGeneration != generation_) return;
    setStatusLocked(KLMessagingClientStatusStarting);
    generation = generation_;
  }
  announceStatus(KLMessagingClientStatusStarting);

  // Whether this attempt is still the one the client wants.
  auto current = [this, generation] { return generation_ == generation && status_ == KLMessagingClientStatusStarting; };

  // Blocks with the lock free, so a stop can come in meanwhile. The steps after it therefore check
  // current() under the lock before they change any state.
  const auto modes = KLRestAPIManager::sharedInstance().requestMessagingClientModes();
  KLMessagingClientModePtr streamMode;
  if (modes) {
    for (const auto& mode : *modes) {
      if (mode->type() == KLMessagingClientModeTypeNginxStream) {
        streamMode = mode;
        break;
      }
    }
  }
  // Reached both when the request gave no answer and when the answer lists no stream mode; either
  // way another attempt follows after the delay.
  if (!streamMode) {
    restartIf(generation, nullptr, "Options does not contain nginx stream messaging type!");
    return;
  }

  const auto user = KLUserManager::sharedInstance().getCurrentUser();
  KLOAuthTokenPtr token = user ? user->getAccessToken() : nullptr;
  if (!token || token->isEmpty()) {
    // Without a token there is no channel to listen on; the next sign-in connects.
    KLLog(3, "Messaging Client has no access token to connect with!");
    {
      std::lock_guard lock(mutex_);
      // A stop that came first has already announced itself, so this attempt ends without a second
      // announcement.
      if (!current()) return;
      setStatusLocked(KLMessagingClientStatusStopped);
      ++generation_;
    }
    announceStatus(KLMessagingClientStatusStopped);
    return;
  }
  // The token's key names the channel. It is encoded so that a "&" or "+" in it stays part of the
  // value.
  const std::string address =
      streamMode->address().value_or("") +
      platform::base::format("?type=nginxstream&takeover=true&channel=%@", net::encodeFormValue(token->key()));
  {
    std::lock_guard lock(mutex_);
    if (!current()) return;
    accessToken_ = token;
    clientModeAddress_ = address;
  }
  performOperation();
}

void KLMessagingClient::performOperation() {
  std::optional<std::string> address;
  KLOAuthTokenPtr token;
  {
    std::lock_guard lock(mutex_);
    address = clientModeAddress_;
    token = accessToken_;
  }
  const auto url = address ? net::URL::parse(*address) : std::nullopt;
  // One that parses but names no host fails as the connection's failure.
  if (!url) {
    const ErrorPtr error = KLError::errorWithCode(10001);
    KLLog(3, "%@", error->localizedDescription());
    return;
  }
  // The channel value is the token's key, so it has to be named here to be left out of the log.
  KLLog(0, "GET: %@", KLNetworking::redactedForLog(url->absoluteString(), {"channel"}));

  // An OAuth signature covers the query parameters too, so they are parsed out of the address and
  // handed to the signer; left out, the signature would not match the request.
  KLOAuthParameters parameters;
  if (url->query()) {
    for (auto& [name, value] : net::parseQuery(*url->query())) parameters.push_back({name, value});
  }
  KLOAuthSigner signer(KLConfigurationManager::sharedInstance().getConsumer(), token);
  const std::string authorization = signer.authorizationHeader("GET", url->absoluteString(), parameters);

  auto connection = KLPersistentConnection::initWithUrl(url->absoluteString(),
                                                        platform::base::Dictionary{{"Authorization", authorization}});
  // Set before the connection starts, so its first report already has a receiver.
  connection->setDelegate(self_);
  {
    std::lock_guard lock(mutex_);
    // Stopped while the request was being signed: nothing to open.
    if (status_ == KLMessagingClientStatusStopped) return;
    // Stored before connect is queued below, because reports from a connection that is not the
    // stored one are ignored, the opening included.
    persistentConnection_ = connection;
    // A new stream gets a new framer and an empty tail, or half a message left from the old one
    // would be joined to its first bytes.
    framer_ = std::make_shared<KLPushStreamFramer>();
    logTail_.clear();
  }
  // The lambda shares ownership, so the connection outlives the call even if the client replaces
  // it meanwhile.
  platform::dispatch::global()->async([connection] { connection->connect(); });
}

// ---- stopping ----

void KLMessagingClient::disconnect() {
  {
    std::lock_guard lock(mutex_);
    setStatusLocked(KLMessagingClientStatusStopped);
    ++generation_;
  }
  announceStatus(KLMessagingClientStatusStopped);
}

// Announces Stopped even when the client was stopped already, so listeners must accept a repeated
// status.
void KLMessagingClient::p_forceDisconnect() {
  {
    std::lock_guard lock(mutex_);
    // Only asks the connection's thread to close; never blocks here.
    if (status_ != KLMessagingClientStatusStopped && persistentConnection_) persistentConnection_->disconnect();
    setStatusLocked(KLMessagingClientStatusStopped);
    // Also cancels a reconnection still waiting for its delay.
    ++generation_;
  }
  announceStatus(KLMessagingClientStatusStopped);
}

void KLMessagingClient::restart(const std::optional<std::string>& reason) { restartIf(std::nullopt, nullptr, reason); }

// The generation and the connection are conditions that apply only when given: a connect attempt
// passes the first, a connection's report the second, and restart neither. A stopped client is
// left as it is, so a second failure reported during the delay arms no second timer.
void KLMessagingClient::restartIf(std::optional<std::uint64_t> expectedGeneration, KLPersistentConnection* connection,
                                  const std::optional<std::string>& reason) {
  std::int64_t delay = 0;
  std::uint64_t scheduled = 0;
  {
    std::lock_guard lock(mutex_);
    if (status_ == KLMessagingClientStatusStopped) return;
    if (expectedGeneration && *expectedGeneration != generation_) return;
    if (connection && !isCurrentLocked(*connection)) return;
    setStatusLocked(KLMessagingClientStatusStopped);
    // The raised number goes to the timer below and is the only one it accepts; any later stop
    // raises it again and so cancels the timer.
    scheduled = ++generation_;
    // Without a random source the number is 0, which gives no delay at all.
    delay = reconnectDelay(random_ ? random_() : 0,
                           KLConfigurationManager::sharedInstance().MESSAGING_RESTART_MAX_DELAY());
  }
  KLLog(1, "Messaging Client restart in progress...");
  if (reason) KLLog(1, "->Reason: %@", *reason);
  announceStatus(KLMessagingClientStatusStopped, true);
  // The connect blocks on the modes request, so it runs on a global queue.
  // Armed before it is logged: whoever reads the line may already move the
  // clock on, and a timer armed after that would wait a whole delay more.
  platform::dispatch::after(static_cast<platform::base::TimeInterval>(delay), platform::dispatch::global(),
                            [this, scheduled] { connectIf(scheduled); });
  KLLog(1, "Messaging Client reconnect in %li seconds.", static_cast<long>(delay));
}

// ---- the connection's reports ----

void KLMessagingClient::connectionStatus(KLPersistentConnection& connection, std::uint64_t status, ErrorPtr error) {
  switch (status) {
    case KLPersistentConnectionStatusOpened: {
      {
        std::lock_guard lock(mutex_);
        // An opening that arrives after a stop must not turn the status back to Started.
        if (!isCurrentLocked(connection) || status_ != KLMessagingClientStatusStarting) return;
        setStatusLocked(KLMessagingClientStatusStarted);
      }
      announceStatus(KLMessagingClientStatusStarted);
      break;
    }
    case KLPersistentConnectionStatusEnded:
      // The server closed the stream: reconnect as after a failure, or the
      // client would stay deaf until the next sign-in or return to the foreground.
      restartIf(std::nullopt, &connection, "Stream closed by the server.");
      break;
    case KLPersistentConnectionStatusFailed:
      restartIf(std::nullopt, &connection,
                error ? std::optional<std::string>(error->localizedDescription()) : std::nullopt);
      break;
    default:
      break;
  }
}

// Gives how many bytes can be used without splitting the last character. With "a" and the first
// two bytes of the three-byte euro sign (E2 82), it steps back over 82, finds E2 with 2 of 3 bytes
// present and returns 1. Once AC has arrived, all 3 are there and it returns 4.
std::size_t KLMessagingClient::wholeUtf8Prefix(std::string_view text) {
  // Looks back over at most the three bytes a cut character can leave.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    if (byte < 0x80) return size;         // ends with a whole ASCII character
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return back >= length ? size : size - back;
  }
  return size;  // no lead byte near the end: nothing to wait for
}

void KLMessagingClient::didReceiveResponseData(KLPersistentConnection& connection, const Any::Data& data) {
  const std::string text(data.begin(), data.end());
  std::vector<KLPushStreamFramer::Piece> pieces;
  bool tooLarge = false;
  std::string line;
  {
    // Framing and the log tail change together under the lock; the pieces are handled after it, as
    // their listeners may call the client.
    std::lock_guard lock(mutex_);
    if (!isCurrentLocked(connection) || !framer_) return;
    // Any pieces it has given are still handled below before the stream is dropped.
    tooLarge = !framer_->append(text, pieces);
    // A block may end inside a character: its first bytes wait for the rest.
    line = logTail_ + text;
    const std::size_t whole = wholeUtf8Prefix(line);
    logTail_ = line.substr(whole);
    line.resize(whole);
    if (line.size() > kMaxLoggedBlock) {
      // The shortened line also ends on a whole character. If the limit falls after the first byte
      // of a two-byte character, that byte is left out and counted among the remaining ones.
      const std::size_t kept = wholeUtf8Prefix(std::string_view(line).substr(0, kMaxLoggedBlock));
      const std::size_t left = line.size() - kept;
      line.resize(kept);
      line += " [" + std::to_string(left) + " more bytes received]";
    }
  }
  if (!line.empty()) logBudget_.write(line);
  for (const auto& piece : pieces) {
    if (piece.json) {
      handlePayload(piece.text);
    } else {
      KLLogBudget::Scope scope(&logBudget_);
      KLLog(0, "No command received from remote endpoint.");
    }
  }
  if (tooLarge) {
    // A message that never ends would hold ever more memory: the stream
    // counts as failed and is dropped, and the client reconnects as after
    // any other failure.
    const std::string reason = platform::base::format("Push message exceeds %@ bytes.", std::to_string(kMaxMessageSize));
    KLLog(3, "%@ The stream is dropped.", reason);
    // Must come before disconnect: once a disconnect is requested, the connection no longer counts
    // as current and restartIf would leave without arming a reconnect.
    restartIf(std::nullopt, &connection, reason);
    connection.disconnect();
  }
}

void KLMessagingClient::handlePayload(const std::string& text) {
  const auto parsed = platform::foundation::JSONSerialization::parse(text);
  // The payload must be an array at the top level; a lone object is treated like text that does
  // not parse.
  if (!parsed || !parsed->getArray()) {
    KLLogBudget::Scope scope(&logBudget_);
    KLLog(0, "No command received from remote endpoint.");
    return;
  }
  didReceiveMessages(*parsed->getArray());
}

void KLMessagingClient::didReceiveMessages(const platform::base::Array& messages) {
  for (const Any& element : messages) {
    ErrorPtr error;
    // What decoding the peer's message logs is the stream's; what the
    // listeners of event 29 log is the app's own.
    std::optional<KLLogBudget::Scope> scope(std::in_place, &logBudget_);
    KLBSMessagePtr message = KLBSMessage::initWithDictionary(element, &error);
    if (!message) {
      KLLog(3, "Could not decode KLBSMessage! Error: %@",
            error ? error->localizedDescription() : std::string("unknown error"));
      // One element that cannot be mapped does not hold back the others in the same payload.
      continue;
    }
    // A known type whose body failed to decode goes to the else branch, so listeners of the event
    // get only messages with a body.
    if (message->type() != KLBSMessageTypeUnknown && message->body()) {
      KLLog(0, "Messaging Client received message: %@", message->getTypeString());
      scope.reset();
      KLEventManager::postEvent(KLEventMessagingClientMessageReceived,
                                platform::base::Dictionary{{"eventData", Any::object(message)}});
      if (message->type() == KLBSMessageTypeGeneric) {
        std::optional<std::string> content;
        if (auto generic = message->bodyAs<KLGenericBody>()) content = generic->content();
        // The banner is the loading indicator's information state, shown on
        // the main thread once nothing a person must read is in front.
        p_queueBanner(std::move(content));
      }
    } else {
      KLLog(3, "Messaging Client received message not supported: %@!", message->description());
    }
  }
}

void KLMessagingClient::p_queueBanner(std::optional<std::string> content) {
  bool handOver = false;
  {
    std::lock_guard lock(mutex_);
    // Only the message that finds the queue empty schedules the main-thread work. If three arrive
    // before that runs, the first schedules it, the other two just wait, and one run shows all
    // three.
    handOver = bannersDue_.empty();
    // A full queue loses its oldest banner, so a busy main thread cannot make it grow without end.
    if (bannersDue_.size() >= KLPushedMessageBanner::kMaxWaiting) bannersDue_.pop_front();
    bannersDue_.push_back(std::move(content));
  }
  if (!handOver) return;
  platform::dispatch::main()->async([this] {
    std::deque<std::optional<std::string>> due;
    {
      std::lock_guard lock(mutex_);
      // Emptying the queue under the lock makes the next message schedule a new run; the banners
      // are then shown with the lock free.
      due.swap(bannersDue_);
    }
    for (auto& banner : due) KLPushedMessageBanner::show(std::move(banner));
  });
}

}  // namespace lumidor
