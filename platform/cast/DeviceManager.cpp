/*
 * Keeps the session with one receiver: the connection, the application joined or launched on it,
 * and the channels that talk to that application. Socket events are posted from the I/O thread to
 * the main queue with a generation number, and events of a replaced socket are dropped there.
 * Requests go out with an id, and the receiver's status replies, matched by that id, move the
 * connection and application states forward and inform the delegate. A lost connection is
 * suspended and retried until a time limit, while a protocol error ends it at once.
 */
#include "platform/cast/DeviceManager.h"

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>

#include "platform/base/Clock.h"
#include "platform/base/UUID.h"
#include "platform/cast/CastChannel.h"
#include "platform/cast/CastSocket.h"
#include "platform/dispatch/Dispatch.h"

namespace platform::cast {

namespace {
// The time the retries are counted in: the clock their timers run on, so
// the time to come back is the time the person waits.
double clockNow() { return base::Clock::currentDate().timeIntervalSince1970(); }
// Parses without exceptions. Malformed text or anything but an object gives a null value, in which
// the lookups below find nothing.
nlohmann::json parsePayload(const std::string& payload) {
  auto json = nlohmann::json::parse(payload, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return nlohmann::json();
  return json;
}
// Zero stands for no request: it is returned when the id is missing or not an integer, and the
// callers check for it before matching a pending id.
long requestIdOf(const nlohmann::json& message) {
  auto it = message.find("requestId");
  return it != message.end() && it->is_number_integer() ? it->get<long>() : 0;
}
std::string stringOf(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

// The object must be owned by a shared_ptr, because the socket handlers and timers take weak
// references to it.
std::shared_ptr<DeviceManager> DeviceManager::make(DevicePtr device, std::string clientPackageName) {
  return std::shared_ptr<DeviceManager>(new DeviceManager(std::move(device), std::move(clientPackageName)));
}

DeviceManager::DeviceManager(DevicePtr device, std::string clientPackageName)
    : device_(std::move(device)), clientPackageName_(std::move(clientPackageName)) {
  // The first group of a UUID is enough to tell senders apart, giving ids such as
  // "sender-3F2A90C1". Incoming messages must name this id or "*" as their destination.
  senderID_ = "sender-" + base::UUID().UUIDString().substr(0, 8);
}

// The socket is handed to a worker, so destroying the manager does not wait for the flush.
DeviceManager::~DeviceManager() { closeSocket(); }

template <class F>
void DeviceManager::tellDelegate(F&& f) {
  // The lock keeps the delegate alive during the call; when it is already gone, the event is
  // dropped.
  if (auto delegate = delegate_.lock()) f(*delegate);
}

void DeviceManager::connect() {
  // A suspended connection still counts as Connected, so a call during the retries changes
  // nothing.
  if (!device_ || connectionState_ == ConnectionState::Connecting || connectionState_ == ConnectionState::Connected) return;
  connectionState_ = ConnectionState::Connecting;
  suspended_ = false;
  openSocket();
}

// Used for the first connection and for the retries. The handlers hold weak references, so neither
// a socket nor a queued block keeps the manager alive.
void DeviceManager::openSocket() {
  closeSocket();
  // If generation 4 is open, closing it makes 5 and this makes 6; blocks still queued from 4 then
  // no longer match.
  std::uint64_t generation = ++generation_;
  std::weak_ptr<DeviceManager> weak = weak_from_this();
  CastSocket::Handlers handlers;
  handlers.opened = [weak, generation] {
    dispatch::main()->async([weak, generation] {
      if (auto self = weak.lock()) self->socketOpened(generation);
    });
  };
  // What waits for the main queue, counted as it is posted and handled.
  struct Backlog {
    std::atomic<std::size_t> messages{0};
    std::atomic<std::size_t> bytes{0};
  };
  // A fresh count for the new socket, shared with the queued blocks because they may outlive it.
  auto backlog = std::make_shared<Backlog>();
  handlers.message = [weak, generation, backlog](CastEnvelope envelope) {
    const std::size_t size = envelope.payload.size() + envelope.sourceId.size() + envelope.destinationId.size() +
                             envelope.nameSpace.size();
    // fetch_add returns the old value, so the added term makes the sum include this message. A
    // refusal leaves the counts raised, which does no harm: false drops the connection, and the
    // next socket has its own backlog.
    if (backlog->messages.fetch_add(1) + 1 > kMaxQueuedMessages || backlog->bytes.fetch_add(size) + size > kMaxQueuedBytes)
      return false;
    dispatch::main()->async([weak, generation, backlog, size, envelope = std::move(envelope)] {
      // Counted down before the manager is looked up, so stale messages free their share too.
      backlog->messages.fetch_sub(1);
      backlog->bytes.fetch_sub(size);
      if (auto self = weak.lock()) self->socketMessage(generation, envelope);
    });
    return true;
  };
  handlers.closed = [weak, generation](base::ErrorPtr error) {
    dispatch::main()->async([weak, generation, error] {
      if (auto self = weak.lock()) self->socketClosed(generation, error);
    });
  };
  socket_ = std::make_unique<CastSocket>(device_->ipAddress, device_->servicePort, std::move(handlers), heartbeatInterval_);
  socket_->start();
}

void DeviceManager::setHeartbeatInterval(double seconds) {
  // Remembered as well as passed on, so that sockets opened by later retries use the same
  // interval.
  heartbeatInterval_ = seconds;
  if (socket_) socket_->setHeartbeatInterval(seconds);
}

void DeviceManager::closeSocket() {
  if (!socket_) return;
  // Events of this socket already waiting on the main queue become stale with this step, before a
  // worker has finished closing it.
  ++generation_;
  CastSocket::closeLater(std::move(socket_));
}

void DeviceManager::send(const std::string& destination, const std::string& nameSpace, const std::string& payload) {
  // Without a socket the message is dropped silently; callers that must report this check first.
  if (!socket_) return;
  socket_->send(CastEnvelope{senderID_, destination, nameSpace, false, payload});
}

void DeviceManager::sendToReceiver(const std::string& nameSpace, const std::string& payload) {
  send(kReceiverId, nameSpace, payload);
}

// True means the message was queued for the socket, not that the application received it. Sending
// is refused during a suspension, as the old transport may be gone when the connection returns.
bool DeviceManager::sendToApplication(const std::string& nameSpace, const std::string& payload) {
  if (!socket_ || suspended_ || applicationConnectionState_ != ConnectionState::Connected || transportID_.empty()) return false;
  send(transportID_, nameSpace, payload);
  return true;
}

void DeviceManager::socketOpened(std::uint64_t generation) {
  if (generation != generation_) return;
  // Holds the manager for the rest of the method, since a callback may release the last outside
  // reference; the other socket events do the same.
  auto self = shared_from_this();
  nlohmann::json connect = {{"type", "CONNECT"}, {"origin", nlohmann::json::object()},
                            {"userAgent", clientPackageName_}, {"senderInfo", {{"sdkType", 2}}}};
  sendToReceiver(kNamespaceConnection, connect.dump());
  // An open socket does not yet count as connected. The state changes when the reply with this id
  // arrives, both on a first connection and after a suspension.
  statusRequest_ = nextRequestID();
  sendToReceiver(kNamespaceReceiver, nlohmann::json({{"type", "GET_STATUS"}, {"requestId", statusRequest_}}).dump());
}

void DeviceManager::socketMessage(std::uint64_t generation, const CastEnvelope& envelope) {
  if (generation != generation_ || envelope.binary) return;
  auto self = shared_from_this();
  if (envelope.destinationId != senderID_ && envelope.destinationId != "*") return;
  if (envelope.nameSpace == kNamespaceConnection) {
    auto message = parsePayload(envelope.payload);
    if (stringOf(message, "type") != "CLOSE") return;
    // A CLOSE from the application's transport ends just the application, while one from the
    // receiver itself ends the whole connection.
    if (!transportID_.empty() && envelope.sourceId == transportID_) {
      applicationEnded(nullptr);
    } else if (envelope.sourceId == kReceiverId) {
      closeSocket();
      bool wasUp = connectionState_ != ConnectionState::Disconnected;
      connectionState_ = applicationConnectionState_ = ConnectionState::Disconnected;
      transportID_.clear();
      if (wasUp) tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidDisconnect(*this, nullptr); });
    }
    return;
  }
  if (envelope.nameSpace == kNamespaceReceiver) {
    if (envelope.sourceId != kReceiverId) return;
    auto message = parsePayload(envelope.payload);
    if (!message.is_null()) handleReceiverMessage(message);
    return;
  }
  // Text from an earlier transport, or sent before an application is joined, reaches no channel.
  if (transportID_.empty() || envelope.sourceId != transportID_) return;
  auto channels = channels_;  // a channel may be removed while it handles its text
  for (const auto& channel : channels)
    if (channel->protocolNamespace() == envelope.nameSpace) channel->didReceiveTextMessage(envelope.payload);
}

void DeviceManager::handleReceiverMessage(const nlohmann::json& message) {
  std::string type = stringOf(message, "type");
  long requestID = requestIdOf(message);
  if (type == "RECEIVER_STATUS") {
    auto status = message.find("status");
    if (status != message.end() && status->is_object()) handleReceiverStatus(*status, requestID);
  } else if (type == "LAUNCH_ERROR" || (type == "INVALID_REQUEST" && requestID == launchRequest_ && requestID != 0)) {
    // A launch error counts only for the launch now pending; a late answer to an earlier one must
    // not undo the newer request.
    if (requestID != launchRequest_ || launchRequest_ == 0) return;
    launchRequest_ = 0;
    applicationConnectionState_ = ConnectionState::Disconnected;
    std::string reason = stringOf(message, "reason");
    // A reason "NOT_FOUND" gives "The application could not be launched: NOT_FOUND."; without one
    // the sentence simply ends.
    auto error = castError(kCastErrorLaunchFailed, "The application could not be launched" + (reason.empty() ? "" : ": " + reason) + ".");
    tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidFailToConnectToApplication(*this, error); });
  }
}

// Handles replies and unasked status messages alike. Volume is taken first, then the wanted
// application is looked up, then the request id decides which pending step the status completes.
// What completes none is used to check that the joined application is still there.
void DeviceManager::handleReceiverStatus(const nlohmann::json& status, long requestID) {
  // Volume first: a change reaches the delegate once the device is connected.
  if (auto volume = status.find("volume"); volume != status.end() && volume->is_object()) {
    // Starting from the known values means a status that gives just one of them leaves the other
    // as it was.
    float level = deviceVolume_;
    bool muted = deviceMuted_;
    // A level is 0 to 1; a number beyond a float's range would not even convert.
    if (auto l = volume->find("level"); l != volume->end() && l->is_number())
      level = static_cast<float>(std::clamp(l->get<double>(), 0.0, 1.0));
    if (auto m = volume->find("muted"); m != volume->end() && m->is_boolean()) muted = m->get<bool>();
    // Compared before the fields are overwritten, so a repeated status with the same values is not
    // reported.
    bool changed = level != deviceVolume_ || muted != deviceMuted_;
    deviceVolume_ = level;
    deviceMuted_ = muted;
    if (changed && connectionState_ == ConnectionState::Connected && !suspended_)
      tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerVolumeDidChange(*this, level, muted); });
  }
  // Points into the status, so it is valid just for this call. It stays null while no application
  // is wanted; with several matches the last one is taken.
  const nlohmann::json* running = nullptr;
  if (auto apps = status.find("applications"); apps != status.end() && apps->is_array()) {
    for (const auto& app : *apps) {
      if (!app.is_object()) continue;
      std::string id = stringOf(app, "appId");
      if (!applicationWanted_.empty() && id == applicationWanted_) running = &app;
    }
  }
  if (requestID != 0 && requestID == statusRequest_) {
    statusRequest_ = 0;
    // The first status reply after a reconnection ends the suspension.
    if (suspended_) {
      suspended_ = false;
      connectionState_ = ConnectionState::Connected;
      // The application is taken up again when the same session is still running. If it was
      // restarted meanwhile, its session id differs and it is reported as ended.
      bool rejoin = applicationConnectionState_ == ConnectionState::Connected && running &&
                    stringOf(*running, "sessionId") == sessionID_.value_or("");
      // The transport id is taken from the new status, and the application needs a fresh CONNECT
      // on the new socket.
      if (rejoin) send(transportID_ = stringOf(*running, "transportId"), kNamespaceConnection,
                       nlohmann::json({{"type", "CONNECT"}, {"userAgent", clientPackageName_}}).dump());
      tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidResumeConnection(*this, rejoin); });
      // Comes after the resume report, so the delegate hears of the connection first and of the
      // lost application second.
      if (!rejoin && applicationConnectionState_ == ConnectionState::Connected) applicationEnded(nullptr);
      return;
    }
    if (connectionState_ == ConnectionState::Connecting) {
      connectionState_ = ConnectionState::Connected;
      tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidConnect(*this); });
      return;
    }
  }
  // One status settles a join: either the application is listed with a transport, or the join
  // fails.
  if (requestID != 0 && requestID == joinRequest_) {
    joinRequest_ = 0;
    if (running && !stringOf(*running, "transportId").empty()) {
      connectApplicationTransport(*running, false);
    } else {
      applicationConnectionState_ = ConnectionState::Disconnected;
      auto error = castError(kCastErrorApplicationNotRunning, "The application is not running.");
      tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidFailToConnectToApplication(*this, error); });
    }
    return;
  }
  // The launch is completed by its own reply or by an unasked status with id 0. A status that
  // lists the application without a transport leaves the launch pending for a later one.
  if (launchRequest_ != 0 && (requestID == launchRequest_ || requestID == 0) && running &&
      !stringOf(*running, "transportId").empty()) {
    launchRequest_ = 0;
    connectApplicationTransport(*running, true);
    return;
  }
  // For a joined session "A", a status that lists the same application with session "B" ends it
  // just as one that no longer lists it.
  if (applicationConnectionState_ == ConnectionState::Connected &&
      (!running || stringOf(*running, "sessionId") != sessionID_.value_or("")))
    applicationEnded(nullptr);
}

void DeviceManager::connectApplicationTransport(const nlohmann::json& application, bool launched) {
  transportID_ = stringOf(application, "transportId");
  std::string session = stringOf(application, "sessionId");
  sessionID_ = session.empty() ? std::nullopt : std::optional<std::string>(session);
  ApplicationMetadata metadata;
  metadata.applicationID = stringOf(application, "appId");
  metadata.applicationName = stringOf(application, "displayName");
  if (auto ns = application.find("namespaces"); ns != application.end() && ns->is_array())
    for (const auto& n : *ns)
      if (n.is_object() && n.contains("name") && n["name"].is_string()) metadata.namespaces.push_back(n["name"].get<std::string>());
  application_ = metadata;
  send(transportID_, kNamespaceConnection, nlohmann::json({{"type", "CONNECT"}, {"userAgent", clientPackageName_}}).dump());
  // The transport id and this state are set before the channels are told, so a channel can already
  // send from didConnect. The CONNECT queued above goes out ahead of such text.
  applicationConnectionState_ = ConnectionState::Connected;
  // The loop runs on a copy because a channel may add or remove channels while it is being told.
  auto channels = channels_;
  for (const auto& channel : channels) channel->didConnect();
  tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidReceiveApplicationMetadata(*this, &*application_); });
  auto sessionID = sessionID_;
  tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidConnectToApplication(*this, metadata, sessionID, launched); });
}

void DeviceManager::applicationEnded(const base::ErrorPtr& error) {
  // The end may be noticed twice, through a CLOSE and through a status; the second time stops
  // here.
  if (applicationConnectionState_ == ConnectionState::Disconnected) return;
  applicationConnectionState_ = ConnectionState::Disconnected;
  // Cleared before the callbacks, so a send tried from didDisconnect returns false.
  transportID_.clear();
  auto channels = channels_;
  for (const auto& channel : channels) channel->didDisconnect();
  tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidDisconnectFromApplication(*this, error); });
}

void DeviceManager::socketClosed(std::uint64_t generation, const base::ErrorPtr& error) {
  if (generation != generation_) return;
  auto self = shared_from_this();
  // Destroying the socket joins its thread. The closed handler is the last thing that thread
  // calls, so the wait is short.
  socket_.reset();
  if (error && error->domain() == kCastErrorDomain && error->code() == kCastErrorProtocol &&
      connectionState_ != ConnectionState::Disconnected) {
    // A receiver out of step, or sending more than can be taken in: trying
    // again would only meet it again.
    return endConnection(error);
  }
  // A first connection that fails is reported at once and not retried; retries are for connections
  // that were up.
  if (connectionState_ == ConnectionState::Connecting && !suspended_) {
    connectionState_ = ConnectionState::Disconnected;
    tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidFailToConnect(*this, error); });
    return;
  }
  // Runs once per loss. connectionState_ stays Connected, and later failed attempts skip this
  // block, so the start time is kept and the delegate is not told again.
  if (connectionState_ == ConnectionState::Connected && !suspended_) {
    // The receiver vanished: suspend, and try again for a while.
    suspended_ = true;
    suspendedSince_ = clockNow();
    tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidSuspendConnection(*this, SuspendReason::NetworkError); });
  }
  // Tested again because the delegate may have disconnected during the call above. Failed retries
  // come here too, which keeps the attempts going half a second apart.
  if (suspended_) {
    std::weak_ptr<DeviceManager> weak = weak_from_this();
    std::uint64_t current = generation_;
    dispatch::after(0.5, dispatch::main(), [weak, current] {
      if (auto self = weak.lock()) self->tryReconnect(current);
    });
  }
}

void DeviceManager::tryReconnect(std::uint64_t generation) {
  // A timer set before a disconnect or a newer socket finds another generation or no suspension,
  // and does nothing.
  if (generation != generation_ || !suspended_) return;
  // Measured from the first loss and checked between attempts: with a limit of 10 seconds and a
  // loss at 100, an attempt due at 110.2 ends the connection instead.
  if (clockNow() - suspendedSince_ > reconnectTimeout_)
    return endConnection(castError(kCastErrorNetwork, "The receiver did not come back."));
  openSocket();
}

// Resets the state and tells the channels, but not the delegate; the callers choose which report
// fits. The states are cleared before the channels hear of it, so they cannot send any more.
void DeviceManager::dropSession() {
  closeSocket();
  suspended_ = false;
  bool hadApplication = applicationConnectionState_ == ConnectionState::Connected;
  connectionState_ = applicationConnectionState_ = ConnectionState::Disconnected;
  transportID_.clear();
  if (hadApplication) {
    auto channels = channels_;
    for (const auto& channel : channels) channel->didDisconnect();
  }
}

void DeviceManager::endConnection(const base::ErrorPtr& error) {
  // Read before dropSession, which resets both values. It decides between a failed connection and
  // a lost one.
  const bool wasConnecting = connectionState_ == ConnectionState::Connecting && !suspended_;
  dropSession();
  if (wasConnecting) tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidFailToConnect(*this, error); });
  else tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidDisconnect(*this, error); });
}

// Returns false when there is nothing to end. While suspended nothing is sent, but the retries
// stop and the disconnection is still reported.
bool DeviceManager::disconnectWithLeave(bool leaveApplication) {
  if (connectionState_ == ConnectionState::Disconnected && !suspended_) return false;
  if (socket_ && !suspended_) {
    // The STOP and CLOSE messages must be queued before dropSession gives the socket away; the
    // closing socket still tries to write them for a limited time.
    if (leaveApplication && applicationConnectionState_ == ConnectionState::Connected && sessionID_)
      sendToReceiver(kNamespaceReceiver,
                     nlohmann::json({{"type", "STOP"}, {"requestId", nextRequestID()}, {"sessionId", *sessionID_}}).dump());
    if (!transportID_.empty()) send(transportID_, kNamespaceConnection, R"({"type":"CLOSE"})");
    sendToReceiver(kNamespaceConnection, R"({"type":"CLOSE"})");
  }
  dropSession();
  // Reported as the library reports it: later, on the main queue.
  std::weak_ptr<DeviceManager> weak = weak_from_this();
  dispatch::main()->async([weak] {
    if (auto self = weak.lock())
      self->tellDelegate([&](DeviceManagerDelegate& d) { d.deviceManagerDidDisconnect(*self, nullptr); });
  });
  return true;
}

// Returns the request id, or 0 when nothing was sent. The outcome comes later through the
// delegate, once a status or an error has been matched.
long DeviceManager::launchApplication(const std::string& applicationID) {
  if (connectionState_ != ConnectionState::Connected || suspended_ || !socket_) return 0;
  // Status handling looks for this id, so it must be set before a reply can arrive. The Connecting
  // state set next also stops channels from sending to an earlier application.
  applicationWanted_ = applicationID;
  applicationConnectionState_ = ConnectionState::Connecting;
  launchRequest_ = nextRequestID();
  sendToReceiver(kNamespaceReceiver,
                 nlohmann::json({{"type", "LAUNCH"}, {"requestId", launchRequest_}, {"appId", applicationID}}).dump());
  return launchRequest_;
}

// Asks for a status instead of a launch, so an application that is not running is reported as a
// failure and not started.
long DeviceManager::joinApplication(const std::string& applicationID) {
  if (connectionState_ != ConnectionState::Connected || suspended_ || !socket_) return 0;
  applicationWanted_ = applicationID;
  applicationConnectionState_ = ConnectionState::Connecting;
  joinRequest_ = nextRequestID();
  sendToReceiver(kNamespaceReceiver, nlohmann::json({{"type", "GET_STATUS"}, {"requestId", joinRequest_}}).dump());
  return joinRequest_;
}

// Local state is left alone: the application counts as ended when a CLOSE or a status without its
// session arrives.
long DeviceManager::stopApplication() {
  if (connectionState_ != ConnectionState::Connected || suspended_ || !sessionID_) return 0;
  long id = nextRequestID();
  sendToReceiver(kNamespaceReceiver, nlohmann::json({{"type", "STOP"}, {"requestId", id}, {"sessionId", *sessionID_}}).dump());
  return id;
}

long DeviceManager::setVolume(float level) {
  if (connectionState_ != ConnectionState::Connected || suspended_) return 0;
  long id = nextRequestID();
  // A level of 1.4 is sent as 1.0. The stored volume is not changed here; it follows the
  // receiver's next status.
  level = std::clamp(level, 0.0f, 1.0f);
  sendToReceiver(kNamespaceReceiver,
                 nlohmann::json({{"type", "SET_VOLUME"}, {"requestId", id}, {"volume", {{"level", level}}}}).dump());
  return id;
}

long DeviceManager::setMuted(bool muted) {
  if (connectionState_ != ConnectionState::Connected || suspended_) return 0;
  long id = nextRequestID();
  sendToReceiver(kNamespaceReceiver,
                 nlohmann::json({{"type", "SET_VOLUME"}, {"requestId", id}, {"volume", {{"muted", muted}}}}).dump());
  return id;
}

long DeviceManager::requestDeviceStatus() {
  if (connectionState_ != ConnectionState::Connected || suspended_) return 0;
  // This id is not remembered, so the reply is handled like an unasked status: it refreshes the
  // volume and checks the application.
  long id = nextRequestID();
  sendToReceiver(kNamespaceReceiver, nlohmann::json({{"type", "GET_STATUS"}, {"requestId", id}}).dump());
  return id;
}

bool DeviceManager::addChannel(const std::shared_ptr<CastChannel>& channel) {
  if (!channel) return false;
  if (std::find(channels_.begin(), channels_.end(), channel) != channels_.end()) return false;
  // A weak reference back: the manager owns its channels, and a strong one would keep both alive
  // for good.
  channel->deviceManager_ = weak_from_this();
  channels_.push_back(channel);
  // A channel added after the application connected missed the general announcement, so it is told
  // here.
  if (applicationConnectionState_ == ConnectionState::Connected) channel->didConnect();
  return true;
}

// The channel loses its link to the manager, so its later sends return false. It gets no
// didDisconnect from this.
bool DeviceManager::removeChannel(const std::shared_ptr<CastChannel>& channel) {
  auto it = std::find(channels_.begin(), channels_.end(), channel);
  if (it == channels_.end()) return false;
  (*it)->deviceManager_.reset();
  channels_.erase(it);
  return true;
}

// False for a channel that was not added, was removed, or has outlived its manager.
bool CastChannel::isConnected() const {
  auto manager = deviceManager_.lock();
  return manager && manager->applicationConnectionState() == ConnectionState::Connected;
}

// The lock keeps the manager alive while it queues the text under this channel's namespace.
bool CastChannel::sendTextMessage(const std::string& message) {
  auto manager = deviceManager_.lock();
  return manager && manager->sendToApplication(protocolNamespace_, message);
}

}  // namespace platform::cast
