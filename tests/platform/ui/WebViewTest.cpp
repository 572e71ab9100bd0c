#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/URL.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/WebView.h"

namespace {

namespace ui = platform::ui;
namespace net = platform::net;
using Entries = std::vector<std::string>;

struct Journal : ui::WebViewDelegate {
  Entries entries;
  bool allow = true;
  bool shouldStartLoadWithRequest(ui::WebView&, const net::URLRequest& request, ui::WebViewNavigationType) override {
    entries.push_back("shouldStart " + request.url().absoluteString());
    return allow;
  }
  void webViewDidStartLoad(ui::WebView&) override { entries.push_back("didStart"); }
  void webViewDidFinishLoad(ui::WebView&) override { entries.push_back("didFinish"); }
  void didFailLoadWithError(ui::WebView&, const platform::base::ErrorPtr& error) override {
    entries.push_back("didFail " + std::to_string(error ? error->code() : 0));
  }
};

struct WebViewTest : ::testing::Test {
  std::shared_ptr<platform::base::ManualClock> clock = std::make_shared<platform::base::ManualClock>();
  std::shared_ptr<ui::WebView> web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 480));
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();

  void SetUp() override {
    platform::base::Clock::setCurrent(clock);
    web->setDelegate(journal);
  }
  void TearDown() override {
    ui::WebView::resetScripts();
    platform::base::Clock::setCurrent(nullptr);
  }
  static net::URLRequest request(const std::string& url, double timeout = 10) {
    return net::URLRequest(*net::URL::parse(url), net::URLRequest::CachePolicy::useProtocolCachePolicy, timeout);
  }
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
    EXPECT_EQ(journal->entries, (Entries{"shouldStart " + url}));
    journal->entries.clear();
    advance(0);
    EXPECT_EQ(journal->entries, c.atStart);
    journal->entries.clear();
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
  EXPECT_EQ(journal->entries, (Entries{"shouldStart https://a.example/"}));

  journal->allow = true;
  journal->entries.clear();
  ui::WebView::scriptURL("https://b.example/", {.delay = 5});
  web->loadRequest(request("https://b.example/"));
  advance(1);
  web->stopLoading();
  advance(10);
  EXPECT_EQ(journal->entries, (Entries{"shouldStart https://b.example/", "didStart", "didFail -999"}));
}

TEST_F(WebViewTest, PageScriptCallsTheAppsNamedCallback) {
  web->loadRequest(request("https://register.example/"));  // unscripted: finishes
  advance(0);
  EXPECT_EQ(journal->entries.back(), "didFinish");
  int closed = 0;
  web->scriptContext()->setCallback("closeRegistration", [&](const std::vector<platform::base::Any>&) { ++closed; });
  EXPECT_TRUE(web->scriptContext()->call("closeRegistration"));
  EXPECT_FALSE(web->scriptContext()->call("other"));
  EXPECT_EQ(closed, 1);
  web->stringByEvaluatingJavaScriptFromString("document.title");
  EXPECT_EQ(web->scriptContext()->evaluatedScripts(), (Entries{"document.title"}));
}

}  // namespace
