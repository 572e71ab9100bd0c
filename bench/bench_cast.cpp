// Casting to a television: from the tap on a receiver in the device picker
// (the fling manager connects, launches the receiver application and loads
// the stream) to the receiver's first report that it is PLAYING, against
// the same connect, launch and load sent by a bare client of the protocol
// (a blocking TLS socket, the frames written and read in line). Both cast
// a signed stream of the simulated middleware to the simulated receiver,
// which fetches it and opens it with libmpv before it reports PLAYING.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Goal.h"
#include "casting/FlingManager.h"
#include "model/KLFlingData.h"
#include "casting/KLGoogleCast.h"
#include "platform/cast/CastFrame.h"
#include "platform/cast/DeviceScanner.h"
#include "platform/dispatch/RunLoop.h"
#include "sim/CastReceiver.h"
#include "sim/Middleware.h"
#include "sim/Streams.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace cast = platform::cast;

constexpr int kRuns = 7;

// How many times the receiver has said it plays.
int playingReports(const lumidor::sim::CastReceiver& receiver) {
  int count = 0;
  for (const auto& line : receiver.log()) count += line.rfind("PLAYING ", 0) == 0;
  return count;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The app's road: the manager the picker's toolbox holds, its devices
// already found (the picker shows them before the tap).
double appTap(lumidor::sim::CastReceiver& receiver, const std::string& address) {
  auto manager = lumidor::FlingManager::make(2);
  std::vector<std::shared_ptr<lumidor::FlingDeviceProtocol>> found;
  bool scanned = false;
  manager->scanCastDevices([&](auto list) {
    found = list;
    scanned = true;
  });
  if (!platform::dispatch::runMainUntil([&] { return scanned; }, 30) || found.empty()) return 0;
  auto data = std::make_shared<lumidor::KLFlingData>();
  data->contentId = platform::base::Any(101);
  data->contentType = 1;
  data->contentSourceUrl = address;
  data->title = "TV Slovenija 1";
  const int before = playingReports(receiver);
  const auto start = Clock::now();
  bool failed = false;
  manager->connectWithDevice(found.front(), [&](bool connected, const auto&, const auto&) {
    if (!connected) {
      failed = true;
      return;
    }
    manager->flingContent(data, found.front(), [&](bool ok, const auto&) { failed = failed || !ok; });
  });
  const bool playing = platform::dispatch::runMainUntil([&] { return failed || playingReports(receiver) > before; }, 60);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  manager->disconnectDevice();
  manager->tearDown();
  platform::dispatch::runMainUntil([] { return false; }, 0.05);
  return playing && !failed ? ms : 0;
}

// A bare client: one blocking TLS connection, each step written and its
// answer read before the next.
class BareClient {
 public:
  explicit BareClient(int port) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_NONE, nullptr);
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    ok_ = ok_ && SSL_connect(ssl_) == 1;
  }
  ~BareClient() {
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    if (fd_ >= 0) ::close(fd_);
    SSL_CTX_free(ctx_);
  }
  bool ok() const { return ok_; }
  void send(const std::string& to, const char* nameSpace, const nlohmann::json& payload) {
    cast::CastEnvelope envelope{"sender-bare", to, nameSpace, false, payload.dump()};
    const std::string frame = cast::encodeFrame(envelope);
    ok_ = ok_ && SSL_write(ssl_, frame.data(), static_cast<int>(frame.size())) == static_cast<int>(frame.size());
  }
  // The next message of that namespace whose payload satisfies `wanted`.
  std::optional<nlohmann::json> await(const char* nameSpace, const std::function<bool(const nlohmann::json&)>& wanted) {
    char buffer[16384];
    while (ok_) {
      while (auto envelope = reader_.next()) {
        if (envelope->nameSpace != nameSpace) continue;
        auto payload = nlohmann::json::parse(envelope->payload, nullptr, false);
        if (!payload.is_discarded() && wanted(payload)) return payload;
      }
      const int got = SSL_read(ssl_, buffer, sizeof buffer);
      if (got <= 0) ok_ = false;
      else reader_.append(std::string_view(buffer, static_cast<std::size_t>(got)));
      ok_ = ok_ && !reader_.failed();
    }
    return std::nullopt;
  }

 private:
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  int fd_ = -1;
  bool ok_ = false;
  cast::FrameReader reader_;
};

double bareTap(lumidor::sim::CastReceiver& receiver, int port, const std::string& address) {
  const int before = playingReports(receiver);
  const auto start = Clock::now();
  BareClient client(port);
  client.send(cast::kReceiverId, cast::kNamespaceConnection, {{"type", "CONNECT"}});
  client.send(cast::kReceiverId, cast::kNamespaceReceiver,
              {{"type", "LAUNCH"}, {"requestId", 1}, {"appId", lumidor::KLGoogleCast::kReceiverAppID}});
  auto status = client.await(cast::kNamespaceReceiver, [](const nlohmann::json& p) {
    return p.value("type", "") == "RECEIVER_STATUS" && p.contains("status") && p["status"].contains("applications") &&
           !p["status"]["applications"].empty();
  });
  if (!status) return 0;
  const auto& application = (*status)["status"]["applications"][0];
  const std::string transport = application.value("transportId", "");
  client.send(transport, cast::kNamespaceConnection, {{"type", "CONNECT"}});
  client.send(transport, cast::kNamespaceMedia,
              {{"type", "LOAD"},
               {"requestId", 2},
               {"sessionId", application.value("sessionId", "")},
               {"autoplay", true},
               {"media",
                {{"contentId", address},
                 {"streamType", "NONE"},
                 {"contentType", "application/vnd.apple.mpegurl"},
                 {"customData", {{"content_type", 1}, {"content_id", 101}}}}}});
  auto playing = client.await(cast::kNamespaceMedia, [](const nlohmann::json& p) {
    if (p.value("type", "") != "MEDIA_STATUS" || !p.contains("status")) return false;
    for (const auto& s : p["status"])
      if (s.value("playerState", "") == "PLAYING") return true;
    return false;
  });
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return playing && playingReports(receiver) > before ? ms : 0;
}

}  // namespace

int main() {
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
  lumidor::sim::Middleware sim;
  sim.start();
  // Signed as the middleware signs it: the stream's playlist beside its
  // origin, the signature over the stream's folder.
  const std::string base = "/streams/live/101";
  const std::string address = sim.baseUrl() + base + "/playlist.m3u8?" + sim.streams().signedQuery(base);

  lumidor::sim::CastReceiver::Options options;
  options.friendlyName = "Living Room TV";
  options.applicationId = lumidor::KLGoogleCast::kReceiverAppID;
  options.applicationNamespace = lumidor::KLGoogleCast::kCustomNamespace;
  lumidor::sim::CastReceiver receiver(options);
  const int port = receiver.start();
  cast::DeviceScanner::setConfiguredReceivers(
      cast::DeviceScanner::parseReceiverList("127.0.0.1:" + std::to_string(port) + "/Living Room TV"));

  // Turn about, so that both see the same receiver and the same machine.
  std::vector<double> app, bare;
  bareTap(receiver, port, address);  // the stream's first fetch warms the origin for both
  for (int run = 0; run < kRuns; ++run) {
    if (double ms = appTap(receiver, address); ms > 0) app.push_back(ms);
    if (double ms = bareTap(receiver, port, address); ms > 0) bare.push_back(ms);
  }
  const double appMs = median(app), bareMs = median(bare);
  std::printf("tap to PLAYING: app %.1f ms (%zu runs), bare protocol client %.1f ms (%zu runs)\n", appMs, app.size(),
              bareMs, bare.size());
  lumidor::bench::reportGoal("cast tap to PLAYING / bare protocol client", bareMs > 0 ? appMs / bareMs : 0,
                             lumidor::bench::Want::AtMost, 1.5);
  receiver.stop();
  sim.stop();
  return 0;
}
