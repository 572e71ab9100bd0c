/*
 * Exercises the web view's loading along two paths and the page parser on its own. Scripted loads
 * run against a manual clock, so delays and time-outs pass without waiting, while fetched loads go
 * to a loopback server in real time. Both fixtures give the web view a journal as its delegate,
 * and the tests compare the order of its entries. The answer to a load request comes within the
 * call, but the later callbacks need the main loop to turn, so each test drains or runs it before
 * looking.
 */
#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/URL.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"
#include "../net/LoopbackServer.h"

namespace {

namespace ui = platform::ui;
namespace net = platform::net;
using Entries = std::vector<std::string>;

struct Journal : ui::WebViewDelegate {
  Entries entries;
  // The answer given to the next load request; false refuses the load.
  bool allow = true;
  bool shouldStartLoadWithRequest(ui::WebView&, const net::URLRequest& request, ui::WebViewNavigationType) override {
    entries.push_back("shouldStart " + request.url().absoluteString());
    return allow;
  }
  void webViewDidStartLoad(ui::WebView&) override { entries.push_back("didStart"); }
  void webViewDidFinishLoad(ui::WebView&) override { entries.push_back("didFinish"); }
  void didFailLoadWithError(ui::WebView&, const platform::base::ErrorPtr& error) override {
    // A missing error is written as code 0, so the journal never dereferences null.
    entries.push_back("didFail " + std::to_string(error ? error->code() : 0));
  }
};

struct WebViewTest : ::testing::Test {
  std::shared_ptr<platform::base::ManualClock> clock = std::make_shared<platform::base::ManualClock>();
  std::shared_ptr<ui::WebView> web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 480));
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();

  void SetUp() override {
    // The clock is process-wide and is replaced before any load starts, so that delays are
    // measured on the manual one.
    platform::base::Clock::setCurrent(clock);
    web->setDelegate(journal);
  }
  void TearDown() override {
    // Scripts and clock are shared by the whole process. Left in place, they would give later
    // tests scripted answers and a clock that stands still.
    ui::WebView::resetScripts();
    platform::base::Clock::setCurrent(nullptr);
  }
  static net::URLRequest request(const std::string& url, double timeout = 10) {
    // The parse result is dereferenced unchecked, so callers must pass a valid URL.
    return net::URLRequest(*net::URL::parse(url), net::URLRequest::CachePolicy::useProtocolCachePolicy, timeout);
  }
  // Drains first, so that work already queued can set its timers at the present time, then moves
  // the clock and drains again to deliver what has come due. advance(0) just runs the queue.
  void advance(double seconds) {
    platform::dispatch::drainMain();
    clock->advance(seconds);
    platform::dispatch::drainMain();
  }
};

TEST_F(WebViewTest, ScriptedOutcomesArriveAfterTheirDelay) {
  struct Case {
    std::string name;
    ui::WebLoadScript script;
    Entries atStart;
    Entries atEnd;
  };
  auto failure = net::makeURLError(net::kURLErrorNotConnectedToInternet, *net::URL::parse("https://x"));
  // The third case is scripted to succeed after 30 seconds, but the request allows only 10, so the
  // time-out ends it first with -1001.
  std::vector<Case> cases = {
      {"finish", {.succeeds = true, .delay = 2}, {"didStart"}, {"didFinish"}},
      {"fail", {.succeeds = false, .error = failure, .delay = 1}, {"didStart"}, {"didFail -1009"}},
      {"timeout", {.succeeds = true, .delay = 30}, {"didStart"}, {"didFail -1001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string url = "https://register.example/" + c.name;
    ui::WebView::scriptURL(url, c.script);
    journal->entries.clear();
    web->loadRequest(request(url));
    EXPECT_TRUE(web->isLoading());
    // The delegate is asked within loadRequest itself; didStart has to wait for the main loop,
    // although isLoading is already true.
    EXPECT_EQ(journal->entries, (Entries{"shouldStart " + url}));
    journal->entries.clear();
    advance(0);
    EXPECT_EQ(journal->entries, c.atStart);
    journal->entries.clear();
    // Stops half a second before the end, whichever of delay and time-out comes first: 1.5, 0.5
    // and 9.5 seconds. Nothing may arrive until the last half second has passed.
    advance(std::min(c.script.delay, 10.0) - 0.5);
    EXPECT_TRUE(journal->entries.empty());
    advance(0.5);
    EXPECT_EQ(journal->entries, c.atEnd);
    EXPECT_FALSE(web->isLoading());
  }
}

TEST_F(WebViewTest, DelegateCanRefuseAndStopCancels) {
  journal->allow = false;
  web->loadRequest(request("https://a.example/"));
  EXPECT_FALSE(web->isLoading());
  advance(1);
  // A refused load leaves no trace beyond the question: no start and no failure.
  EXPECT_EQ(journal->entries, (Entries{"shouldStart https://a.example/"}));

  journal->allow = true;
  journal->entries.clear();
  ui::WebView::scriptURL("https://b.example/", {.delay = 5});
  web->loadRequest(request("https://b.example/"));
  advance(1);
  web->stopLoading();
  // Goes well past the scripted 5 seconds, so a load that went on after the stop would show up as
  // an extra didFinish.
  advance(10);
  EXPECT_EQ(journal->entries, (Entries{"shouldStart https://b.example/", "didStart", "didFail -999"}));
}

TEST_F(WebViewTest, PageScriptCallsTheAppsNamedCallback) {
  ui::WebView::scriptURL("https://register.example/", {.succeeds = true});
  web->loadRequest(request("https://register.example/"));
  advance(0);
  EXPECT_EQ(journal->entries.back(), "didFinish");
  int closed = 0;
  web->scriptContext()->setCallback("closeRegistration", [&](const std::vector<platform::base::Any>&) { ++closed; });
  EXPECT_TRUE(web->scriptContext()->call("closeRegistration"));
  // A name with no callback answers false and runs nothing.
  EXPECT_FALSE(web->scriptContext()->call("other"));
  EXPECT_EQ(closed, 1);
  web->stringByEvaluatingJavaScriptFromString("document.title");
  // Only evaluated strings are listed here; the two calls by name above are not.
  EXPECT_EQ(web->scriptContext()->evaluatedScripts(), (Entries{"document.title"}));
}

TEST(WebPage, ReadsTitleTextAndWhatCanBePressed) {
  const auto page = ui::WebPage::parse(
      "<!DOCTYPE html><HTML><head><title> Kids &amp; family </title><style>p{color:red}</style>"
      "<script>function closeRegistration(){}</script></head><body><h1>Cartoons</h1>"
      "<p>All week,\n   without  adverts &#8211; &#x263A;</p><!-- not text --><br>"
      "<button onclick=\"closeRegistration()\">Close</button>"
      "<a href='javascript:window.closeRegistration(1)'>Done</a> <a href=\"next.html\">Next page</a>"
      "<a href=\"#\" onclick=\"track(); return false\">Track</a><a name=\"x\">plain</a></body></html>");
  EXPECT_EQ(page.title, "Kids & family");
  // Runs of white space collapse to one space, and the heading and paragraph each get a line.
  // Decimal and hexadecimal character references are decoded. Comments, styles, scripts and the
  // labels of controls stay out, but an anchor without a link counts as ordinary text.
  EXPECT_EQ(page.text, "Cartoons\nAll week, without adverts \u2013 \u263A\nplain");
  ASSERT_EQ(page.controls.size(), 4u);
  EXPECT_EQ(page.controls[0].label, "Close");
  EXPECT_EQ(page.controls[0].function, "closeRegistration");
  // The script link is reduced to the bare function name: the javascript: prefix, the window.
  // qualifier and the argument are all dropped.
  EXPECT_EQ(page.controls[1].function, "closeRegistration");
  EXPECT_EQ(page.controls[2].href, "next.html");
  EXPECT_FALSE(page.controls[2].function);
  EXPECT_EQ(page.controls[3].function, "track");
  EXPECT_FALSE(page.controls[3].href) << "a script link is not followed";
  EXPECT_EQ(ui::WebPage::parse("").text, "");
  // An empty title counts as no title, not as an empty string.
  EXPECT_FALSE(ui::WebPage::parse("<title></title>text").title);
  // Unknown or malformed references keep their characters, while the unfinished tag at the end is
  // dropped.
  EXPECT_EQ(ui::WebPage::parse("a &bogus; &#xZZ; & b <p").text, "a &bogus; &#xZZ; & b") << "kept as written";
}

// Pages fetched over HTTP: a loopback server answers (or not), the real
// clock runs the request's time-out.
struct WebViewLoad : ::testing::Test {
  std::shared_ptr<ui::WebView> web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 480));
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  void SetUp() override { web->setDelegate(journal); }
  static net::URLRequest request(const std::string& url, double timeout = 10) {
    return net::URLRequest(*net::URL::parse(url), net::URLRequest::CachePolicy::useProtocolCachePolicy, timeout);
  }
  // Turns the main loop until the load has ended, and returns false if that does not happen within
  // the limit, so callers assert on it.
  bool settled() {
    return platform::dispatch::runMainUntil([&] { return !web->isLoading(); }, 30);
  }
  static std::string page(const std::string& html, int status = 200) {
    // The length is the size of the body in bytes, and the connection is declared closed after it,
    // so each request gets one complete answer.
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(html.size()) + "\r\nConnection: close\r\n\r\n" + html;
  }
};

TEST_F(WebViewLoad, AFetchedPageShowsItsTextAndCallsTheAppOrFollowsALink) {
  lumidor_test::LoopbackServer server([](lumidor_test::LoopbackServer::Connection& c) {
    const std::string request = c.readRequest();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // Any other path gets the first page.
    if (request.rfind("GET /second", 0) == 0) {
      c.send(page("<title>Second</title><p>Gone</p>", 404));
    } else {
      c.send(page("<title>Register</title><p>Sign in on the web.</p>"
                  "<button onclick=\"closeRegistration()\">Close</button><a href=\"second\">More</a>"));
    }
  });
  web->loadRequest(request(server.url("/first")));
  ASSERT_TRUE(settled());
  EXPECT_EQ(journal->entries, (Entries{"shouldStart " + server.url("/first"), "didStart", "didFinish"}));
  EXPECT_EQ(web->pageTitle(), "Register");
  // Lays out at once, so that the heights checked in the loop are set without waiting for a turn
  // of the main loop.
  web->layoutIfNeeded();
  std::vector<std::string> texts;
  for (const auto& view : web->subviews()) {
    if (auto label = std::dynamic_pointer_cast<ui::Label>(view)) texts.push_back(label->text().value_or(""));
    if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) texts.push_back(button->currentTitle().value_or(""));
    EXPECT_GT(view->frame().size.height, 0);
  }
  EXPECT_EQ(texts, (Entries{"Register", "Sign in on the web.", "Close", "More"}));

  int closed = 0;
  web->scriptContext()->setCallback("closeRegistration", [&](const std::vector<platform::base::Any>&) { ++closed; });
  // The subviews follow the order of the page: title, paragraph, then the two controls, which puts
  // the Close button at index 2.
  auto close = std::dynamic_pointer_cast<ui::Button>(web->subviews()[2]);
  close->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(closed, 1);

  journal->entries.clear();
  // This index counts the controls only, so 1 is the link after the button. Its relative address
  // resolves against /first to /second.
  web->pressControl(1);
  ASSERT_TRUE(settled());
  EXPECT_EQ(journal->entries, (Entries{"shouldStart " + server.url("/second"), "didStart", "didFinish"}))
      << "a server's error page still finishes, as the platform's view shows it";
  EXPECT_EQ(web->pageTitle(), "Second");
  // The callback was set for the first page, so an app has to set its callbacks again after every
  // load.
  EXPECT_FALSE(web->scriptContext()->hasCallback("closeRegistration")) << "each page has its own context";
}

TEST_F(WebViewLoad, ASilentServerTimesOutAndAStopCancels) {
  lumidor_test::LoopbackServer server([](lumidor_test::LoopbackServer::Connection& c) {
    // Reads the request but sends nothing and holds the connection open, so only the client can
    // end the load.
    c.readRequest();
    c.waitUntilClosed();
  });
  web->loadRequest(request(server.url("/slow"), 0.5));
  ASSERT_TRUE(settled());
  EXPECT_EQ(journal->entries.back(), "didFail " + std::to_string(net::kURLErrorTimedOut));

  journal->entries.clear();
  web->loadRequest(request(server.url("/slow")));
  // Waits for shouldStart and didStart, so that the stop hits a load that is really under way.
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return journal->entries.size() == 2; }, 10));
  web->stopLoading();
  platform::dispatch::drainMain();
  EXPECT_EQ(journal->entries.back(), "didFail -999");
  // Exactly one failure follows the stop; cancelling must not be reported twice.
  EXPECT_EQ(journal->entries.size(), 3u);
}

TEST_F(WebViewLoad, NothingListeningFailsTheLoad) {
  // Declared outside the block below so that the port number outlives the server. Once the block
  // ends, nothing listens on that port.
  int port = 0;
  { lumidor_test::LoopbackServer closed([](lumidor_test::LoopbackServer::Connection&) {}); port = closed.port(); }
  web->loadRequest(request("http://127.0.0.1:" + std::to_string(port) + "/"));
  ASSERT_TRUE(settled());
  EXPECT_EQ(journal->entries.back(), "didFail " + std::to_string(net::kURLErrorCannotConnectToHost));
  EXPECT_FALSE(web->pageTitle());
}

}  // namespace
