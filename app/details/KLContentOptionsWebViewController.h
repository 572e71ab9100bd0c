#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/net/URL.h"
#include "platform/ui/WebView.h"
#include "shell/KLBaseViewController.h"
#include "shell/KLRoutedScreens.h"

namespace platform::ui {
class Button;
}

namespace lumidor {

// One web page with a close button: a promotion's page, or the sign-in on the
// web. The page closes the screen itself through the function the screen
// gives every page it finishes, "closeRegistration". A page that cannot be
// loaded (10 s at most) is logged and the screen stays open to be closed by
// its button. Main thread only.
class KLContentOptionsWebViewController : public KLBaseViewController,
                                          public platform::ui::WebViewDelegate,
                                          public KLContentOptionsWebSetup {
 public:
  static constexpr double kLoadTimeout = 10;

  KLContentOptionsWebViewController();
  static void registerScreen();

  // Makes an address of the text; called before the screen loads.
  void contentUrl(const std::string& url) override;
  const std::optional<platform::net::URL>& contentUrlValue() const { return contentUrl_; }

  const std::shared_ptr<platform::ui::WebView>& webView() const { return webView_; }
  const std::shared_ptr<platform::ui::Button>& closeButton() const { return closeButton_; }

  // The close button's action, and what the page's "closeRegistration" runs.
  void closeOptionsView(const std::shared_ptr<platform::ui::Button>& sender);

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

  void webViewDidStartLoad(platform::ui::WebView& webView) override;
  void webViewDidFinishLoad(platform::ui::WebView& webView) override;
  void didFailLoadWithError(platform::ui::WebView& webView, const platform::base::ErrorPtr& error) override;

 private:
  std::shared_ptr<platform::ui::WebView> webView_;
  std::shared_ptr<platform::ui::Button> closeButton_;
  std::optional<platform::net::URL> contentUrl_;
};

}  // namespace lumidor
