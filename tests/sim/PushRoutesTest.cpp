/*
 * Reads the simulator's push channel over real connections and checks who may open a stream, what
 * arrives on it and how it ends. StreamReader holds one request open on its own thread and gathers
 * the bytes, while the test thread pushes through sim_.push() and waits on the reader. The two
 * sides run independently, so a test waits for the server to register a stream before it pushes,
 * and for the stream to be gone before the next one. The last test needs no server and checks the
 * timing rule for operator messages.
 */
#include "SimTestSupport.h"

#include "sim/PushChannel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lumidor::sim::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// One stream read by the server library's client on a thread of its own.
class StreamReader {
 public:
  // Splits the address into host and port, because the client is built from those two. The path's
  // slash is looked for only after the scheme, whose own slashes would otherwise be found first.
  StreamReader(const std::string& address, const std::string& pathAndQuery, const std::string& authorization) {
    const auto hostStart = address.find("://") + 3;
    const auto pathStart = address.find('/', hostStart);
    const auto hostPort = address.substr(hostStart, pathStart - hostStart);
    const auto colon = hostPort.rfind(':');
    client_ = std::make_unique<httplib::Client>(hostPort.substr(0, colon), std::stoi(hostPort.substr(colon + 1)));
    // The path must go out exactly as it was signed; encoding it again could change the bytes and
    // spoil the signature.
    client_->set_url_encode(false);
    // Longer than the 20 seconds the wait methods allow, so a stream that is merely quiet does not
    // end by itself during one wait.
    client_->set_read_timeout(60, 0);
    // Path and authorization are copied into the thread, since callers pass temporaries that are
    // gone once the constructor returns. The thread starts in the constructor's body, when the
    // mutex and condition declared after thread_ already exist.
    thread_ = std::thread([this, pathAndQuery, authorization] {
      httplib::Headers headers{{"Authorization", authorization}};
      auto result = client_->Get(pathAndQuery.c_str(), headers, [this](const char* data, size_t length) {
        std::lock_guard lock(mutex_);
        body_.append(data, length);
        changed_.notify_all();
        // Returning false would make the client abandon the request.
        return true;
      });
      // Status and done_ are set under one lock, so a waiter that sees done_ also sees the final
      // status.
      std::lock_guard lock(mutex_);
      status_ = result ? result->status : -1;
      done_ = true;
      changed_.notify_all();
    });
  }
  ~StreamReader() {
    // Waits for the request to end. A stream left open therefore holds the destructor until the
    // server closes it or the read times out.
    if (thread_.joinable()) thread_.join();
  }

  bool waitForBody(const std::string& text) {
    std::unique_lock lock(mutex_);
    // The body accumulates over all pushes, so the text has to be everything received so far, not
    // just the latest message.
    return changed_.wait_for(lock, 20s, [&] { return body_ == text; });
  }
  // Waits until at least `size` body bytes have come and answers them.
  std::string waitForSize(std::size_t size) {
    std::unique_lock lock(mutex_);
    // The result of the wait is not looked at: after a timeout the caller gets what has come and
    // checks the size itself.
    changed_.wait_for(lock, 20s, [&] { return body_.size() >= size; });
    return body_;
  }
  // The answer's status once the request has ended (-1: no answer).
  int waitForEnd() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 20s, [&] { return done_; });
    // Zero means the request was still running after 20 seconds, which keeps a timeout distinct
    // from -1, an end without a complete answer.
    return done_ ? status_ : 0;
  }

 private:
  std::unique_ptr<httplib::Client> client_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string body_;
  int status_ = 0;
  bool done_ = false;
};

class PushRoutesTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    token_ = sim_.signIn(1001);
    address_ = sim_.push().address();
  }

  std::string streamPath(const std::string& channel) const {
    return "/sub?type=nginxstream&takeover=true&channel=" + channel;
  }
  std::string signedFor(const std::string& channel) const {
    // streamPath begins with /sub too, so the four characters are cut from the address to keep the
    // signed URL from holding them twice.
    const std::string base = address_.substr(0, address_.size() - 4);  // without "/sub"
    return authorization("GET", base + streamPath(channel), "", as(token_));
  }

  AccessToken token_;
  std::string address_;
};

TEST_F(PushRoutesTest, ModesNameThePollAndTheStreamAddress) {
  const auto answer = get(sim_.pathTemplate("MESSAGING_OPTIONS_URL").value(), as(token_));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200);
  const json modes = body(answer);
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0]["type"], "poll");
  EXPECT_EQ(modes[1]["type"], "nginxstream");
  EXPECT_EQ(modes[1]["address"], address_);
  EXPECT_EQ(address_.rfind("http://127.0.0.1:", 0), 0u);

  const auto unsigned_ = client_->Get(sim_.pathTemplate("MESSAGING_OPTIONS_URL").value().c_str());
  ASSERT_TRUE(unsigned_);
  EXPECT_EQ(unsigned_->status, 401);
}

TEST_F(PushRoutesTest, AStreamStaysOpenCarriesEveryPushAndEndsWithTheLastChunk) {
  StreamReader reader(address_, streamPath(token_.key), signedFor(token_.key));
  // The reader connects on its own thread. A push sent before the server knows the stream could
  // miss it.
  ASSERT_TRUE(sim_.push().waitForStreams(1, 20s));

  const json hello = json::array({PushChannel::generic("Hello")});
  sim_.push().send(hello);
  ASSERT_TRUE(reader.waitForBody(hello.dump()));
  // One message is cut in the middle of its JSON and sent as two chunks. The reader must get the
  // plain concatenation, right behind the first message.
  sim_.push().sendChunks({"[{\"type\":", "\"Generic\"}]"});
  ASSERT_TRUE(reader.waitForBody(hello.dump() + "[{\"type\":\"Generic\"}]"));

  sim_.push().endStreams();
  EXPECT_EQ(reader.waitForEnd(), 200);
  EXPECT_TRUE(sim_.push().waitForStreams(0, 20s));

  const auto requests = sim_.push().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].status, 200);
  EXPECT_EQ(requests[0].channel, token_.key);
  EXPECT_FALSE(requests[0].secure);
}

TEST_F(PushRoutesTest, RefusesUnsignedForeignChannelAndUnknownPath) {
  struct Case {
    const char* name;
    std::string path;
    std::string authorization;
    int status;
  };
  // The second case is signed correctly, but the channel is not the token's own, hence 403. In the
  // third the signature was made for a different channel than the one requested, so it does not
  // verify and gives 401.
  const Case cases[] = {
      {"unsigned", streamPath(token_.key), "", 401},
      {"signed for another channel", streamPath("someone-else"), signedFor("someone-else"), 403},
      {"signature of another query", streamPath(token_.key), signedFor("other"), 401},
  };
  // std::stoi stops at the first character that is not a digit, so the /sub after the port does no
  // harm.
  httplib::Client client("127.0.0.1", std::stoi(address_.substr(address_.rfind(':') + 1)));
  client.set_url_encode(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Headers headers;
    if (!c.authorization.empty()) headers.emplace("Authorization", c.authorization);
    const auto result = client.Get(c.path.c_str(), headers);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_TRUE(body(result).contains("errors"));
  }
  EXPECT_EQ(sim_.push().openStreams(), 0u);
}

TEST_F(PushRoutesTest, ANewStreamOnTheChannelTakesItOverAndDropStreamsCutsWithoutTheLastChunk) {
  StreamReader first(address_, streamPath(token_.key), signedFor(token_.key));
  ASSERT_TRUE(sim_.push().waitForStreams(1, 20s));
  StreamReader second(address_, streamPath(token_.key), signedFor(token_.key));
  // Waiting for one open stream would succeed at once, as the first already counts. Only the
  // second request's arrival shows that the takeover is under way.
  ASSERT_TRUE(sim_.push().waitForRequests(2, 20s));
  // Zero would mean that the first reader was still waiting; either kind of ending is accepted.
  EXPECT_NE(first.waitForEnd(), 0);  // the older one was dropped
  ASSERT_TRUE(sim_.push().waitForStreams(1, 20s));

  sim_.push().dropStreams();
  EXPECT_EQ(second.waitForEnd(), -1);  // cut short: no complete answer
  EXPECT_TRUE(sim_.push().waitForStreams(0, 20s));
}

TEST_F(PushRoutesTest, FaultsPlayedIntoAStream) {
  {
    SCOPED_TRACE("oversized: one valid message of the size, then the stream goes on");
    StreamReader reader(address_, streamPath(token_.key), signedFor(token_.key));
    ASSERT_TRUE(sim_.push().waitForStreams(1, 20s));
    const std::size_t size = 200 * 1024;
    sim_.push().playFault(Fault::oversizedBody(size));
    const std::string body = reader.waitForSize(size);
    ASSERT_EQ(body.size(), size);
    const json message = json::parse(body);
    ASSERT_EQ(message.size(), 1u);
    EXPECT_EQ(message[0]["type"], "CommandInvoke");
    const std::string text = message[0]["body"]["arguments"][0];
    // The size of 204800 bytes covers the whole message. The envelope around the text must take
    // less than 200 of them, and the rest is filler.
    EXPECT_GT(text.size(), size - 200);
    EXPECT_EQ(text.find_first_not_of('x'), std::string::npos);
    sim_.push().endStreams();
    EXPECT_EQ(reader.waitForEnd(), 200);
    // The client can see the end before the server has let the stream go:
    // the next fault must not be played into this one.
    ASSERT_TRUE(sim_.push().waitForStreams(0, 20s));
  }
  {
    SCOPED_TRACE("truncated: half a message, then the connection drops");
    StreamReader reader(address_, streamPath(token_.key), signedFor(token_.key));
    ASSERT_TRUE(sim_.push().waitForStreams(1, 20s));
    sim_.push().playFault(Fault::truncatedBody());
    EXPECT_EQ(reader.waitForEnd(), -1);
    // The request has already ended, so this returns the whole received part at once. It opens
    // like a message but does not parse.
    const std::string half = reader.waitForSize(1);
    EXPECT_EQ(half.rfind("[{", 0), 0u);
    EXPECT_FALSE(json::accept(half));
    EXPECT_TRUE(sim_.push().waitForStreams(0, 20s));
  }
  // An open stream has already sent its status, so a fault that consists of a status is rejected
  // by exception.
  EXPECT_THROW(sim_.push().playFault(Fault::withStatus(500)), std::invalid_argument);
}

TEST_F(PushRoutesTest, TheModesAnswerCanBeReplaced) {
  // The innermost pairs form one object with two members, so the replacement is a list with a
  // single mode, and it must be served unchanged.
  sim_.push().setModes(json::array({{{"type", "poll"}, {"address", "http://x/poll"}}}));
  const auto answer = get(sim_.pathTemplate("MESSAGING_OPTIONS_URL").value(), as(token_));
  ASSERT_TRUE(answer);
  EXPECT_EQ(body(answer), json::array({{{"type", "poll"}, {"address", "http://x/poll"}}}));
}

// The running middleware's operator messages: the first comes at the
// delay asked for (tools/run asks five minutes of a window; it came at five
// plus the fifteen between messages), else one period in.
TEST(OperatorAnnouncements, TheFirstComesAtTheDelayAskedForElseAPeriodIn) {
  struct Case {
    double after, every, first;
  };
  const Case cases[] = {{300, 900, 300}, {180, 5, 180}, {0, 5, 5}, {0, 900, 900}, {10, 0, 10}};
  for (const auto& c : cases) {
    // A positive delay wins whatever the period is: 180 with 5 gives 180. A delay of 0 falls back
    // to the period, so 0 with 900 gives 900. Exact comparison of doubles works here as these are
    // whole numbers.
    EXPECT_EQ(PushChannel::firstAnnouncementAt(c.after, c.every), c.first) << "after " << c.after << ", every " << c.every;
  }
}

}  // namespace
}  // namespace lumidor::sim::testing
