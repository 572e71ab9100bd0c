/*
 * Acts as a cast device on the loopback address: it accepts TLS connections, answers framed cast
 * messages with JSON payloads, and can open the given stream with libmpv. One thread accepts
 * connections and paces progress messages, a thread per connection runs its TLS traffic, and a
 * thread per LOAD checks and opens the stream. They share State under one mutex: whoever has
 * something to send appends a frame to the peer's outgoing text and wakes that peer's thread,
 * which does the writing. Incoming frames go through handle, which sorts them by namespace to the
 * receiver or media part. Shutdown goes from accepting to connections to loads to players, because
 * each stage can still create work for the next.
 */
#include "sim/CastReceiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "sim/CastWire.h"
#include "sim/Http.h"
#include "sim/LibMpv.h"
#include "sim/TlsIdentity.h"

namespace lumidor::sim {

namespace {

constexpr const char* kNsConnection = "urn:x-cast:com.google.cast.tp.connection";
constexpr const char* kNsHeartbeat = "urn:x-cast:com.google.cast.tp.heartbeat";
constexpr const char* kNsReceiver = "urn:x-cast:com.google.cast.receiver";
constexpr const char* kNsMedia = "urn:x-cast:com.google.cast.media";
constexpr const char* kPlatformId = "receiver-0";

// Steady time is used because deadlines and playback positions are differences between two
// readings, which a change of the wall clock must not disturb.
double castSteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The generator is shared between threads, so it has a lock of its own. LAUNCH calls this while
// holding State::mutex, so nothing in here may take that one.
std::string castRandomHex(int n) {
  static std::mutex m;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard<std::mutex> lock(m);
  std::string s;
  for (int i = 0; i < n; ++i) s += "0123456789abcdef"[rng() % 16];
  return s;
}

// The default content check: the address must carry the middleware's
// signature (films) or token (live) and the middleware must serve it as an
// HLS playlist (an altered or expired one it refuses).
bool fetchSignedPlaylist(const std::string& url, std::string* why) {
  // rfind with start 0 can match only at the beginning, so this is a prefix test that doesn't
  // search the rest of the address.
  if (url.rfind("http://", 0) != 0) {
    *why = "not an http address";
    return false;
  }
  // The search for the two parameters starts at the question mark, so a path that happens to
  // contain "token=" doesn't count as signed.
  std::size_t query = url.find('?');
  if (query == std::string::npos ||
      (url.find("signature=", query) == std::string::npos && url.find("token=", query) == std::string::npos)) {
    *why = "the address is not signed";
    return false;
  }
  std::size_t slash = url.find('/', 7);
  std::string origin = url.substr(0, slash);
  std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  httplib::Client client(origin);
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  auto answer = client.Get(path);
  if (!answer) {
    *why = "the address does not answer";
    return false;
  }
  if (answer->status != 200) {
    *why = "the address answers " + std::to_string(answer->status);
    return false;
  }
  // A 200 alone proves little, since an error page can carry it too; an HLS playlist has to begin
  // with this tag.
  if (answer->body.rfind("#EXTM3U", 0) != 0) {
    *why = "the address is not an HLS playlist";
    return false;
  }
  return true;
}

// Opens the stream with libmpv (no picture, no sound) and waits until it plays.
mpv_handle* openWithMpv(const std::string& url, std::string* why) {
  // On success the caller owns the returned handle and must see it destroyed; on failure the
  // handle is destroyed here, null is returned and why holds the reason. This can block for up to
  // 30 seconds of waiting, so it must not run under State::mutex.
  mpv_handle* mpv = libmpv::create();
  if (!mpv) {
    *why = "libmpv could not start";
    return nullptr;
  }
  // These are set between create and initialize, so that the player comes up without opening a
  // window or a sound device.
  libmpv::set_option_string(mpv, "vo", "null");
  libmpv::set_option_string(mpv, "ao", "null");
  libmpv::set_option_string(mpv, "terminal", "no");
  libmpv::set_option_string(mpv, "ytdl", "no");
  libmpv::set_option_string(mpv, "network-timeout", "10");
  if (libmpv::initialize(mpv) < 0) {
    libmpv::terminate_destroy(mpv);
    *why = "libmpv could not start";
    return nullptr;
  }
  const char* command[] = {"loadfile", url.c_str(), nullptr};
  libmpv::command(mpv, command);
  // The deadline is fixed once and each wait gets what is left of it. If other events arrive after
  // 10 s, the next wait is at most 20 s, so a stream that stays busy without starting can't extend
  // the limit.
  double deadline = castSteadySeconds() + 30;
  for (;;) {
    double left = deadline - castSteadySeconds();
    if (left <= 0) {
      *why = "the stream did not start within 30 s";
      break;
    }
    mpv_event* event = libmpv::wait_event(mpv, left);
    // libmpv sends this when playback begins after a load, so the file has really been opened and
    // decoded, not merely accepted by loadfile.
    if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) return mpv;
    if (event->event_id == MPV_EVENT_END_FILE) {
      // The event data belongs to libmpv and lasts until the next wait_event, so the error text is
      // copied into why right here.
      auto* end = static_cast<mpv_event_end_file*>(event->data);
      *why = std::string("libmpv could not play it: ") + libmpv::error_string(end ? end->error : -1);
      break;
    }
    if (event->event_id == MPV_EVENT_SHUTDOWN) {
      *why = "libmpv shut down";
      break;
    }
  }
  libmpv::terminate_destroy(mpv);
  return nullptr;
}

// One sender's connection. The thread running serve makes the TLS calls; other threads reach it
// through outgoing, drop and a write to wakeFd. Both descriptors stay open until dropConnections
// has joined that thread, so a late wake-up can't hit a reused number.
struct CastPeer {
  int fd = -1;
  int wakeFd = -1;
  std::string outgoing;  // under State::mutex
  std::atomic<bool> drop{false};
  std::thread thread;
};

}  // namespace

// Everything the threads share. It is held by shared_ptr so that the accept thread and the loaders
// can keep it alive by holding a reference of their own.
struct CastReceiver::State : std::enable_shared_from_this<CastReceiver::State> {
  Options options;
  TlsIdentity identity;
  SSL_CTX* ctx = nullptr;

  mutable std::mutex mutex;
  mutable std::condition_variable logChanged;
  std::vector<std::string> logLines;
  std::vector<Received> receivedMessages;
  // This is -1 while the receiver doesn't listen; port keeps its value then, so that comeBack can
  // bind the same one again.
  int listenFd = -1;
  int port = 0;
  // An eventfd that wakes the accept thread from its poll, both for stop and when comeBack has put
  // a new listening socket in place.
  int stopFd = -1;
  std::thread acceptThread;
  std::atomic<bool> stopping{false};
  std::atomic<bool> reading{true};  // false: what senders send waits in their sockets
  std::atomic<bool> stalled{false};  // true: nothing is read, sent or handshaken
  // Loads under way, each on its thread; the latest one counts.
  std::vector<std::thread> loaders;
  // Each LOAD takes the next number and finishLoad compares it with the current one. If load 1 is
  // still opening when load 2 arrives, load 1 finds 2 here and gives way, whichever finishes
  // first.
  std::atomic<std::uint64_t> loadGeneration{0};
  std::vector<std::shared_ptr<CastPeer>> connections;
  // The senders joined to the application, by connection.
  std::vector<std::pair<std::shared_ptr<CastPeer>, std::string>> joined;

  float volume = 1.0f;
  bool muted = false;
  bool appRunning = false;
  std::string sessionId;
  std::string transportId;
  long mediaSessionId = 0;
  bool hasMedia = false;
  std::string playerState;
  // The position in seconds at the moment playingSince. While playing, time since then is added on
  // reading, so nothing has to update a counter; a change of state or position must set both
  // fields together.
  double positionBase = 0;
  double playingSince = 0;
  nlohmann::json media;
  mpv_handle* mpv = nullptr;
  double lastProgress = 0;

  // A player no longer wanted stops at once and is destroyed with the
  // receiver (destroying waits for its threads: never under the lock).
  std::vector<mpv_handle*> retired;
  // The stop command is sent asynchronously because the caller holds the mutex and must not wait
  // for the player. A null player is accepted, so callers needn't check whether one was open.
  void retire(mpv_handle* player) {  // under mutex
    if (!player) return;
    const char* stop[] = {"stop", nullptr};
    libmpv::command_async(player, 0, stop);
    retired.push_back(player);
  }

  ~State() {
    if (mpv) libmpv::terminate_destroy(mpv);
    for (auto* player : retired) libmpv::terminate_destroy(player);
    if (ctx) SSL_CTX_free(ctx);
    if (stopFd >= 0) ::close(stopFd);
  }

  // Takes the mutex itself, and the mutex isn't recursive: calling this with the lock held would
  // deadlock. That is why the handlers copy what they want to log and call it after their locked
  // block.
  void addLog(const std::string& line) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      logLines.push_back(line);
    }
    logChanged.notify_all();
    if (options.echo) std::cerr << "cast receiver: " << line << std::endl;
  }

  // With positionBase 60 and playingSince 100, a call at 105 gives 65 while playing and 60 in
  // another state. The result isn't limited to the length of the media.
  double position() const {  // under mutex
    if (playerState == "PLAYING") return positionBase + (castSteadySeconds() - playingSince);
    return positionBase;
  }

  // Only encodes and appends; the peer's own thread sends later, so this doesn't block on a slow
  // sender. The eventfd write ends that thread's poll early, instead of leaving the frame until
  // the poll times out.
  void queue(const std::shared_ptr<CastPeer>& c, const std::string& src, const std::string& dst, const char* ns,
             const std::string& payload) {  // under mutex
    CastWireMessage m;
    m.sourceId = src;
    m.destinationId = dst;
    m.nameSpace = ns;
    m.payloadUtf8 = payload;
    c->outgoing += encodeCastFrame(m);
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(c->wakeFd, &one, sizeof one);
  }

  // With no application running the list is empty but still present, and the volume is reported
  // either way, as it belongs to the device and outlives applications.
  nlohmann::json receiverStatus(long requestId) const {  // under mutex
    nlohmann::json apps = nlohmann::json::array();
    if (appRunning)
      apps.push_back({{"appId", options.applicationId},
                      {"displayName", options.applicationName},
                      {"namespaces", nlohmann::json::array({{{"name", kNsMedia}}, {{"name", options.applicationNamespace}}})},
                      {"sessionId", sessionId},
                      {"statusText", options.applicationName},
                      {"transportId", transportId}});
    return {{"type", "RECEIVER_STATUS"},
            {"requestId", requestId},
            {"status", {{"applications", apps}, {"volume", {{"level", volume}, {"muted", muted}}}}}};
  }

  // Without media the status is an empty list, which is how a sender learns that nothing is
  // loaded.
  nlohmann::json mediaStatus(long requestId) const {  // under mutex
    nlohmann::json list = nlohmann::json::array();
    if (hasMedia) {
      nlohmann::json s = {{"mediaSessionId", mediaSessionId},
                          {"playbackRate", 1},
                          {"playerState", playerState},
                          {"currentTime", position()},
                          {"supportedMediaCommands", 15},
                          {"volume", {{"level", volume}, {"muted", muted}}},
                          {"media", media}};
      if (media.contains("customData")) s["customData"] = media["customData"];
      list.push_back(s);
    }
    return {{"type", "MEDIA_STATUS"}, {"requestId", requestId}, {"status", list}};
  }

  // The receiver's status to every connection: the asker with its request id.
  void broadcastReceiverStatus(const std::shared_ptr<CastPeer>& asker, const std::string& askerId, long requestId) {
    // The caller must hold the mutex. Request id 0 marks the status as unasked for, so the other
    // senders don't take it for the answer to a request of their own.
    for (const auto& c : connections)
      queue(c, kPlatformId, c == asker ? askerId : "*", kNsReceiver, receiverStatus(c == asker ? requestId : 0).dump());
  }
  // Goes to joined senders only, with the caller holding the mutex. Both connection and sender id
  // must match to get the request id, because several senders can share one connection.
  void broadcastMediaStatus(const std::shared_ptr<CastPeer>& asker, const std::string& askerId, long requestId) {
    for (const auto& [c, sender] : joined)
      queue(c, transportId, sender, kNsMedia, mediaStatus(c == asker && sender == askerId ? requestId : 0).dump());
  }

  // The caller must hold the mutex. CLOSE is queued before joined is cleared, since that list says
  // whom to tell; the player is retired before the pointer to it is dropped, or nothing would
  // destroy it.
  void stopApplicationLocked() {
    for (const auto& [c, sender] : joined) queue(c, transportId, sender, kNsConnection, R"({"type":"CLOSE"})");
    joined.clear();
    appRunning = false;
    hasMedia = false;
    playerState.clear();
    retire(mpv);
    mpv = nullptr;
  }

  void handle(const std::shared_ptr<CastPeer>& c, const CastWireMessage& m) {
    // Parsing with exceptions off turns bad JSON into a discarded value, which is not an object.
    // Such a message gets an empty type and request id 0 instead of ending the thread with an
    // exception.
    auto payload = nlohmann::json::parse(m.payloadUtf8, nullptr, false);
    std::string type = payload.is_object() && payload.contains("type") && payload["type"].is_string()
                           ? payload["type"].get<std::string>() : std::string();
    long requestId = payload.is_object() && payload.contains("requestId") && payload["requestId"].is_number_integer()
                         ? payload["requestId"].get<long>() : 0;
    {
      // Recorded before it is sorted, so received also shows messages that are ignored or refused
      // below.
      std::lock_guard<std::mutex> lock(mutex);
      receivedMessages.push_back({m.sourceId, m.destinationId, m.nameSpace, type, m.payloadUtf8});
    }
    if (m.nameSpace == kNsHeartbeat) {
      if (type == "PING") {
        std::lock_guard<std::mutex> lock(mutex);
        // Source and destination swap places, so the answer comes from whichever end the sender
        // had addressed.
        queue(c, m.destinationId, m.sourceId, kNsHeartbeat, R"({"type":"PONG"})");
      }
      return;
    }
    if (m.nameSpace == kNsConnection) {
      std::lock_guard<std::mutex> lock(mutex);
      // Only a CONNECT to the running application's transport joins a sender; one to the platform
      // itself changes nothing here. A repeated CONNECT is not entered twice, or that sender would
      // get each broadcast double.
      if (appRunning && m.destinationId == transportId) {
        auto entry = std::make_pair(c, m.sourceId);
        if (type == "CONNECT" && std::find(joined.begin(), joined.end(), entry) == joined.end()) joined.push_back(entry);
        if (type == "CLOSE") joined.erase(std::remove(joined.begin(), joined.end(), entry), joined.end());
      }
      return;
    }
    if (m.nameSpace == kNsReceiver && m.destinationId == kPlatformId) {
      handleReceiver(c, m.sourceId, type, requestId, payload);
      return;
    }
    if (m.nameSpace == kNsMedia) {
      handleMedia(c, m, type, requestId, payload);
      return;
    }
  }

  // Requests to the device itself. Changes are broadcast to all connections within the same locked
  // block that makes them, so no other change can slip in between; pure questions are answered to
  // the asker alone.
  void handleReceiver(const std::shared_ptr<CastPeer>& c, const std::string& sender, const std::string& type, long requestId,
                      const nlohmann::json& payload) {
    if (type == "GET_STATUS") {
      std::lock_guard<std::mutex> lock(mutex);
      queue(c, kPlatformId, sender, kNsReceiver, receiverStatus(requestId).dump());
    } else if (type == "LAUNCH") {
      std::string appId = payload.value("appId", std::string());
      if (appId != options.applicationId) {
        addLog("LAUNCH_ERROR " + appId);
        std::lock_guard<std::mutex> lock(mutex);
        queue(c, kPlatformId, sender, kNsReceiver,
              nlohmann::json({{"type", "LAUNCH_ERROR"}, {"requestId", requestId}, {"reason", "NOT_FOUND"}}).dump());
        return;
      }
      std::string session;
      {
        std::lock_guard<std::mutex> lock(mutex);
        // A second LAUNCH replaces the running application: its senders get CLOSE and must connect
        // again to the new transport id.
        if (appRunning) stopApplicationLocked();
        appRunning = true;
        sessionId = session = castRandomHex(8) + "-" + castRandomHex(4) + "-" + castRandomHex(12);
        transportId = "web-" + std::to_string(++launches);
        broadcastReceiverStatus(c, sender, requestId);
      }
      addLog("LAUNCH " + appId + " session " + session);
    } else if (type == "STOP") {
      {
        std::lock_guard<std::mutex> lock(mutex);
        // The session id must match, so a sender that still holds the id of an earlier launch
        // can't stop the application that replaced it.
        if (!appRunning || payload.value("sessionId", std::string()) != sessionId) {
          queue(c, kPlatformId, sender, kNsReceiver,
                nlohmann::json({{"type", "INVALID_REQUEST"}, {"requestId", requestId}, {"reason", "INVALID_SESSION_ID"}}).dump());
          return;
        }
        stopApplicationLocked();
        broadcastReceiverStatus(c, sender, requestId);
      }
      addLog("STOP");
    } else if (type == "SET_VOLUME") {
      float level;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (payload.contains("volume") && payload["volume"].is_object()) {
          const auto& v = payload["volume"];
          // Level and muted are taken independently, and one that is missing or of the wrong type
          // leaves the old value. A level of 1.7 becomes 1.0 and -0.2 becomes 0.
          if (v.contains("level") && v["level"].is_number()) volume = std::clamp(v["level"].get<float>(), 0.0f, 1.0f);
          if (v.contains("muted") && v["muted"].is_boolean()) muted = v["muted"].get<bool>();
        }
        // Copied under the lock because the log line is written after it is released, when another
        // sender may already have changed the volume.
        level = volume;
        broadcastReceiverStatus(c, sender, requestId);
      }
      char text[32];
      std::snprintf(text, sizeof text, "%.2f", level);
      addLog(std::string("VOLUME ") + text);
    } else if (type == "GET_APP_AVAILABILITY") {
      nlohmann::json availability = nlohmann::json::object();
      if (payload.contains("appId") && payload["appId"].is_array())
        for (const auto& id : payload["appId"])
          if (id.is_string())
            availability[id.get<std::string>()] = id == options.applicationId ? "APP_AVAILABLE" : "APP_UNAVAILABLE";
      std::lock_guard<std::mutex> lock(mutex);
      queue(c, kPlatformId, sender, kNsReceiver,
            nlohmann::json({{"type", "GET_APP_AVAILABILITY"}, {"requestId", requestId}, {"availability", availability}}).dump());
    } else {
      std::lock_guard<std::mutex> lock(mutex);
      queue(c, kPlatformId, sender, kNsReceiver,
            nlohmann::json({{"type", "INVALID_REQUEST"}, {"requestId", requestId}, {"reason", "INVALID_COMMAND"}}).dump());
    }
  }

  // Runs on a loader thread. The slow checks and the opening are done without the mutex, and the
  // result is put in place under it at the end, once it is known that the load still counts.
  void finishLoad(const std::shared_ptr<CastPeer>& c, const std::string& destination, const std::string& sender,
                  long requestId, const nlohmann::json& payload, const nlohmann::json& media, const std::string& contentId,
                  std::uint64_t load) {
    auto reply = [&](const nlohmann::json& answer) {
      std::lock_guard<std::mutex> lock(mutex);
      queue(c, destination, sender, kNsMedia, answer.dump());
    };
    std::string why;
    bool ok = !contentId.empty();
    if (!ok) why = "no content id";
    // A check supplied in the options replaces the signed playlist check entirely; it must fill
    // why itself when it refuses.
    if (ok) ok = options.contentCheck ? options.contentCheck(contentId, &why) : fetchSignedPlaylist(contentId, &why);
    mpv_handle* player = nullptr;
    if (ok && options.openWithMpv) {
      player = openWithMpv(contentId, &why);
      ok = player != nullptr;
    }
    if (!ok) {
      addLog("LOAD_FAILED " + why);
      reply({{"type", "LOAD_FAILED"}, {"requestId", requestId}, {"reason", why}});
      return;
    }
    bool autoplay = payload.value("autoplay", true);
    double start = payload.contains("currentTime") && payload["currentTime"].is_number() ? payload["currentTime"].get<double>() : 0;
    // The player isn't shared yet, so waiting for the command holds nobody else up. SEEK on a
    // running player uses the asynchronous form, since it holds the mutex.
    if (player && start > 0) {
      std::string seconds = std::to_string(start);
      const char* seek[] = {"seek", seconds.c_str(), "absolute", nullptr};
      libmpv::command(player, seek);
    }
    std::string state;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Stopped meanwhile, or a later load took over: this one is dropped.
      if (stopping || load != loadGeneration || !appRunning) {
        if (player) retired.push_back(player);
        return;
      }
      // The old player is retired only now that the new one is ready, so a load that fails leaves
      // the previous media playing.
      retire(mpv);
      mpv = player;
      hasMedia = true;
      // A new media session id lets senders tell this media from the one before, even when the
      // address is the same.
      ++mediaSessionId;
      this->media = media;
      playerState = state = autoplay ? "PLAYING" : "PAUSED";
      // playingSince is set even for a paused start; position ignores it until PLAY sets it again.
      positionBase = start;
      playingSince = castSteadySeconds();
      broadcastMediaStatus(c, sender, requestId);
    }
    addLog(state + " " + maskedAddressForLog(contentId));
  }

  void handleMedia(const std::shared_ptr<CastPeer>& c, const CastWireMessage& m, const std::string& type, long requestId,
                   const nlohmann::json& payload) {
    const std::string& sender = m.sourceId;
    auto reply = [&](const nlohmann::json& answer) {
      std::lock_guard<std::mutex> lock(mutex);
      queue(c, m.destinationId, sender, kNsMedia, answer.dump());
    };
    {
      std::lock_guard<std::mutex> lock(mutex);
      // A message to an earlier application's transport id, or with none running, is dropped
      // without an answer.
      if (!appRunning || m.destinationId != transportId) return;
    }
    if (type == "LOAD") {
      const nlohmann::json media = payload.value("media", nlohmann::json::object());
      std::string contentId = media.is_object() ? media.value("contentId", std::string()) : std::string();
      // A signed address's token is a secret: masked as every log masks it.
      addLog("LOAD " + maskedAddressForLog(contentId));
      // Fetching and opening the stream takes a while: on a thread of its
      // own, so the connection goes on answering heartbeats meanwhile, as a
      // receiver does (a slow open once made the sender give it up).
      const std::uint64_t load = ++loadGeneration;
      // The loader holds its own reference to State and copies of the strings and JSON, because
      // the message and this call's locals are gone long before the stream has opened.
      auto self = shared_from_this();
      std::string destination = m.destinationId;
      std::lock_guard<std::mutex> lock(mutex);
      if (stopping) return;  // stop() has taken the loaders to join
      // Finished threads stay in the list until stop joins them; destroying a joinable std::thread
      // would end the process.
      loaders.emplace_back([self, c, destination, sender, requestId, payload, media, contentId, load] {
        self->finishLoad(c, destination, sender, requestId, payload, media, contentId, load);
      });
    } else if (type == "SEEK") {
      // A missing or non-numeric time becomes -1 and is refused by the same test as a negative
      // one, while 0 is a valid seek to the start.
      double to = payload.contains("currentTime") && payload["currentTime"].is_number() ? payload["currentTime"].get<double>() : -1;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!hasMedia || to < 0) {
          queue(c, m.destinationId, sender, kNsMedia,
                nlohmann::json({{"type", "INVALID_REQUEST"}, {"requestId", requestId}, {"reason", "INVALID_MEDIA_SESSION_ID"}}).dump());
          return;
        }
        if (mpv) {
          std::string seconds = std::to_string(to);
          const char* seek[] = {"seek", seconds.c_str(), "absolute", nullptr};
          libmpv::command_async(mpv, 0, seek);
        }
        // Both fields are set, so time counts from the target: a seek to 300 gives 302 two seconds
        // later while playing, and stays at 300 while paused.
        positionBase = to;
        playingSince = castSteadySeconds();
        broadcastMediaStatus(c, sender, requestId);
      }
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", to);
      addLog(std::string("SEEK ") + text);
    } else if (type == "PAUSE" || type == "PLAY") {
      std::lock_guard<std::mutex> lock(mutex);
      if (!hasMedia) return;
      // position must be read before playerState changes, because it adds the time played only
      // under PLAYING. Played from 60 for 5 s and then paused, the base becomes 65; set the state
      // first and those 5 s would be lost.
      positionBase = position();
      playingSince = castSteadySeconds();
      playerState = type == "PLAY" ? "PLAYING" : "PAUSED";
      broadcastMediaStatus(c, sender, requestId);
    } else if (type == "GET_STATUS") {
      std::lock_guard<std::mutex> lock(mutex);
      queue(c, m.destinationId, sender, kNsMedia, mediaStatus(requestId).dump());
    } else {
      reply({{"type", "INVALID_REQUEST"}, {"requestId", requestId}, {"reason", "INVALID_COMMAND"}});
    }
  }

  // Called on each turn of the accept loop, which waits 100 ms at most. The interval is therefore
  // kept to within about that much, and the loop must not be made to block longer.
  void tick() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!hasMedia || playerState != "PLAYING" || joined.empty()) return;
    double now = castSteadySeconds();
    if (now - lastProgress < options.progressInterval) return;
    lastProgress = now;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", position());
    for (const auto& [c, sender] : joined) queue(c, transportId, sender, options.applicationNamespace.c_str(), text);
  }

  // The whole life of one connection: handshake, then rounds of sending, reading and handling,
  // with a poll when there is nothing left to do. The socket doesn't block, so a call that can't
  // go on reports what it waits for and the poll waits for that.
  void serve(const std::shared_ptr<CastPeer>& c) {
    sigset_t pipe;  // a sender that vanished gives EPIPE, not the end of the process
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, c->fd);
    SSL_set_accept_state(ssl);
    CastWireReader reader;
    bool up = false;
    std::string pending;
    bool wantWrite = false;
    double lastHeard = castSteadySeconds();
    while (!c->drop && !stopping) {
      if (stalled) {
        // Silent, and not counting the sender's silence against it.
        lastHeard = castSteadySeconds();
        pollfd wake{c->wakeFd, POLLIN, 0};
        ::poll(&wake, 1, 200);
        if (wake.revents & POLLIN) {
          std::uint64_t count;
          [[maybe_unused]] auto n = ::read(c->wakeFd, &count, sizeof count);
        }
        continue;
      }
      if (!up) {
        int rc = SSL_do_handshake(ssl);
        if (rc == 1) {
          up = true;
          // Goes straight to the first exchange without a poll: TLS may already have read the
          // sender's first bytes from the socket, and poll would not report those.
          continue;
        }
        int e = SSL_get_error(ssl, rc);
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) break;
        wantWrite = e == SSL_ERROR_WANT_WRITE;
      } else {
        {
          std::lock_guard<std::mutex> lock(mutex);
          // Moved to a buffer of this thread's own so that SSL_write runs without the mutex. What
          // the socket doesn't take stays in pending, and later frames are appended behind it in
          // order.
          pending += c->outgoing;
          c->outgoing.clear();
        }
        bool failed = false;
        wantWrite = false;
        while (!pending.empty()) {
          int n = SSL_write(ssl, pending.data(), static_cast<int>(pending.size()));
          if (n > 0) {
            // Partial writes are enabled, so n can be less than what was offered: with 1000 bytes
            // pending and 600 taken, the last 400 are tried next.
            pending.erase(0, static_cast<std::size_t>(n));
            continue;
          }
          int e = SSL_get_error(ssl, n);
          if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) {
            wantWrite = e == SSL_ERROR_WANT_WRITE;
            break;
          }
          failed = true;
          break;
        }
        if (failed) break;
        char buffer[16384];
        bool closed = false;
        // While reading is switched off the silence is the receiver's own doing, so the 30-second
        // limit below must not run against the sender.
        if (!reading) lastHeard = castSteadySeconds();
        // Reads until TLS has nothing more to give. Stopping earlier could leave decrypted bytes
        // inside the SSL object, which poll on the socket can't see.
        for (; reading;) {
          int n = SSL_read(ssl, buffer, sizeof buffer);
          if (n > 0) {
            reader.append(std::string_view(buffer, static_cast<std::size_t>(n)));
            lastHeard = castSteadySeconds();
            continue;
          }
          int e = SSL_get_error(ssl, n);
          if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) closed = true;
          break;
        }
        while (auto message = reader.next()) handle(c, *message);
        // Tested after the messages are handled, so complete frames that arrived just before the
        // sender closed still take effect.
        if (reader.broken() || closed) break;
        // A sender that stops its heartbeat is gone.
        if (castSteadySeconds() - lastHeard > 30) break;
        // Handling may have queued answers for this same connection; they are sent in another
        // round before waiting. The lock ends with this block, so the poll below runs without it.
        std::lock_guard<std::mutex> lock(mutex);
        if (!c->outgoing.empty()) continue;
      }
      // SSL_get_error also looks at the thread's error queue, so an old entry left there could
      // make a harmless "try again" look like a failure.
      ERR_clear_error();
      // With reading off, unread bytes keep the socket readable; asking for POLLIN then would make
      // poll return at once and the loop spin. The handshake needs input regardless.
      const short in = !up || reading ? POLLIN : 0;
      pollfd p[2] = {{c->fd, static_cast<short>(in | (wantWrite || !pending.empty() ? POLLOUT : 0)), 0},
                     {c->wakeFd, POLLIN, 0}};
      ::poll(p, 2, 200);
      if (p[1].revents & POLLIN) {
        std::uint64_t count;
        // Reading resets the eventfd counter to zero; left unread, it would make each later poll
        // return immediately.
        [[maybe_unused]] auto n = ::read(c->wakeFd, &count, sizeof count);
      }
    }
    // A TLS goodbye is sent only when the connection ended from within this loop. A dropped peer
    // sees the socket close without one, as when a device disappears.
    if (up && !c->drop && !stopping) SSL_shutdown(ssl);
    SSL_free(ssl);
    ERR_clear_error();
    ::shutdown(c->fd, SHUT_RDWR);
    addLog("connection closed");
    std::lock_guard<std::mutex> lock(mutex);
    // Removes this connection under whatever sender ids it joined with, so broadcasts to the
    // application no longer address it. The peer itself stays in connections until dropConnections
    // closes its descriptors.
    joined.erase(std::remove_if(joined.begin(), joined.end(), [&](const auto& j) { return j.first == c; }), joined.end());
  }

  bool listen(int wantedPort) {
    // With wantedPort 0 the system picks a free port, and getsockname reads back which one.
    // SO_REUSEADDR allows the same port to be bound again while old connections on it are still
    // winding down.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(wantedPort));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
      ::close(fd);
      return false;
    }
    socklen_t len = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len);
    // The new socket is published under the mutex, because the accept thread may already be
    // running and rereads listenFd on each turn.
    std::lock_guard<std::mutex> lock(mutex);
    listenFd = fd;
    port = ntohs(address.sin_port);
    return true;
  }

  void acceptLoop() {
    while (!stopping) {
      int fd;
      {
        std::lock_guard<std::mutex> lock(mutex);
        fd = listenFd;
      }
      // poll skips a negative descriptor, so while the receiver has vanished this still waits on
      // stopFd and keeps its pace.
      pollfd p[2] = {{fd, static_cast<short>(fd >= 0 ? POLLIN : 0), 0}, {stopFd, POLLIN, 0}};
      ::poll(p, 2, 100);
      if (p[1].revents & POLLIN) {
        std::uint64_t count;
        [[maybe_unused]] auto n = ::read(stopFd, &count, sizeof count);
      }
      tick();
      if (fd < 0 || !(p[0].revents & POLLIN)) continue;
      int client = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (client < 0) continue;
      int one = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto c = std::make_shared<CastPeer>();
      c->fd = client;
      c->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      std::weak_ptr<State> weak = weak_from_this();
      {
        std::lock_guard<std::mutex> lock(mutex);
        connections.push_back(c);
      }
      c->thread = std::thread([this, c] { serve(c); });
    }
  }

  // Drops every connection and waits for their threads.
  void dropConnections() {
    std::vector<std::shared_ptr<CastPeer>> all;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The list is taken out under the lock and joined without it: serve needs the mutex on its
      // way out, so joining while holding it would deadlock.
      all.swap(connections);
      joined.clear();
    }
    for (auto& c : all) {
      // All peers are told first and joined afterwards, so they wind down side by side and the
      // wait is that of the slowest, not the sum.
      c->drop = true;
      std::uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(c->wakeFd, &one, sizeof one);
    }
    for (auto& c : all) {
      if (c->thread.joinable()) c->thread.join();
      ::close(c->fd);
      ::close(c->wakeFd);
    }
  }

  // Counts up under the mutex and is not reset, so transport ids run "web-1", "web-2" and a sender
  // still using an old one is not mistaken for one of the new application.
  long launches = 0;
};

CastReceiver::CastReceiver(Options options) : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
  state_->stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CastReceiver::~CastReceiver() { stop(); }

// Returns the bound port, or 0 when the port couldn't be taken, in which case no thread is
// started. The TLS context is complete before listening begins, since the first connection uses it
// at once.
int CastReceiver::start(int port) {
  auto& s = *state_;
  s.identity = TlsIdentity::selfSigned("cast-receiver.local");
  s.ctx = SSL_CTX_new(TLS_server_method());
  // What waits to be written grows while a write waits for room (a slow
  // sender's socket full): a retry may come from a moved, longer buffer.
  SSL_CTX_set_mode(s.ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
  // The memory BIO reads the PEM text in place without copying it, so the identity's strings must
  // stay unchanged until the BIO is freed.
  BIO* certBio = BIO_new_mem_buf(s.identity.certificatePem.data(), static_cast<int>(s.identity.certificatePem.size()));
  X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
  BIO* keyBio = BIO_new_mem_buf(s.identity.privateKeyPem.data(), static_cast<int>(s.identity.privateKeyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  SSL_CTX_use_certificate(s.ctx, cert);
  SSL_CTX_use_PrivateKey(s.ctx, key);
  // The context holds its own references to the certificate and key, so these can be released
  // here.
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(certBio);
  BIO_free(keyBio);
  if (!s.listen(port)) return 0;
  s.acceptThread = std::thread([state = state_] { state->acceptLoop(); });
  s.addLog("listening on 127.0.0.1:" + std::to_string(s.port) + " as \"" + s.options.friendlyName + "\"");
  return s.port;
}

void CastReceiver::stop() {
  auto& s = *state_;
  // The destructor calls this too, and the exchange lets just the first call do the work. The flag
  // is not cleared again, so a stopped receiver can't be started anew.
  if (s.stopping.exchange(true)) return;
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(s.stopFd, &one, sizeof one);
  // The order matters: without the accept thread no connection is added, without connections no
  // LOAD starts a loader, and once the loaders are joined no player is added to retired. Joining a
  // loader can take as long as its stream takes to open.
  if (s.acceptThread.joinable()) s.acceptThread.join();
  s.dropConnections();
  std::vector<std::thread> loaders;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    loaders.swap(s.loaders);
  }
  for (auto& loader : loaders) loader.join();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.listenFd >= 0) ::close(s.listenFd);
  s.listenFd = -1;
  std::vector<mpv_handle*> players;
  players.swap(s.retired);
  if (s.mpv) players.push_back(s.mpv);
  s.mpv = nullptr;
  lock.unlock();
  // Destroyed after the unlock because this waits for the player's own threads.
  for (auto* player : players) libmpv::terminate_destroy(player);
}

int CastReceiver::port() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->port;
}

// Simulates a device dropping off the network: the listening socket and connections go, while the
// port, application and media state stay for comeBack.
void CastReceiver::vanish() {
  auto& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Shut first: the accept thread's poll holds the socket, and a closed
    // one would go on listening until that poll returns.
    if (s.listenFd >= 0) ::shutdown(s.listenFd, SHUT_RDWR), ::close(s.listenFd);
    s.listenFd = -1;
  }
  s.dropConnections();
  s.addLog("vanished");
}

void CastReceiver::comeBack() {
  auto& s = *state_;
  int port;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.listenFd >= 0) return;
    port = s.port;
  }
  // Up to 50 tries with 20 ms between them, so about one second at most for the port to become
  // free.
  for (int attempt = 0; attempt < 50 && !s.listen(port); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the old socket is still being released
  std::uint64_t one = 1;
  // Wakes the accept thread, which may be polling without a listening socket, so that it picks up
  // the new one at once.
  [[maybe_unused]] auto n = ::write(s.stopFd, &one, sizeof one);
  s.addLog("came back");
}

std::vector<std::string> CastReceiver::log() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->logLines;
}

bool CastReceiver::waitForLog(const std::string& needle, double timeoutSeconds) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // The condition is tested before the first wait, so a line logged before the call counts as
  // well. The needle may be part of a line: "SEEK 12" also matches "SEEK 12.5". False means the
  // time ran out.
  return state_->logChanged.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] {
    for (const auto& line : state_->logLines)
      if (line.find(needle) != std::string::npos) return true;
    return false;
  });
}

std::vector<CastReceiver::Received> CastReceiver::received() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->receivedMessages;
}

int CastReceiver::connectionCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Includes connections whose thread has ended, as peers leave the list only through
  // dropConnections.
  return static_cast<int>(state_->connections.size());
}

float CastReceiver::volume() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->volume;
}

bool CastReceiver::applicationRunning() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->appRunning;
}

std::string CastReceiver::playerState() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->hasMedia ? state_->playerState : std::string();
}

double CastReceiver::currentTime() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Doesn't ask for loaded media: after the application stops, this gives the last stored base
  // rather than 0.
  return state_->position();
}

void CastReceiver::setStalled(bool stalled) {
  auto& s = *state_;
  // The flag is set before the wake-ups, so a thread roused from its poll already sees the new
  // value.
  s.stalled = stalled;
  s.addLog(stalled ? "stalled" : "answering again");
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const auto& c : s.connections) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(c->wakeFd, &one, sizeof one);
  }
}

void CastReceiver::setReading(bool reading) {
  auto& s = *state_;
  // Affects incoming data only: frames to the sender still go out, while what it sends piles up in
  // the socket until its own writes have to wait.
  s.reading = reading;
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const auto& c : s.connections) {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(c->wakeFd, &one, sizeof one);
  }
}

void CastReceiver::sendApplicationText(const std::string& text) {
  auto& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const auto& [c, sender] : s.joined) s.queue(c, s.transportId, sender, s.options.applicationNamespace.c_str(), text);
}

// The bytes go out without framing or checks, so the caller can send broken or partial frames.
// They land behind whatever is already queued, which leaves earlier frames intact.
void CastReceiver::sendRaw(const std::string& bytes) {
  auto& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  // Every connection, joined or not yet: a sender whose join is still on
  // its way to the receiver gets them too.
  for (const auto& c : s.connections) {
    c->outgoing += bytes;
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(c->wakeFd, &one, sizeof one);
  }
}

}  // namespace lumidor::sim
