#pragma once
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumidor {

// The app's status overlay: the information banner that tells the user
// something in passing (a message the operator pushed, say). Until the
// screens are drawn it only keeps what it was asked to show and tells its
// listener, so the UI layer can take over from here and tests can watch it.
// Shown from the main thread.
class KLStatusOverlay {
 public:
  using Listener = std::function<void(const std::optional<std::string>& text)>;

  static KLStatusOverlay& sharedInstance();

  // Shows the information state with the text (nothing: the state alone).
  void showInfoStatus(const std::optional<std::string>& text);

  // Every information text shown so far, oldest first.
  std::vector<std::optional<std::string>> shownInfoStatuses() const;
  // Called with each text as it is shown, on the showing thread.
  void setInfoStatusListener(Listener listener);

 private:
  KLStatusOverlay() = default;

  mutable std::mutex mutex_;
  std::vector<std::optional<std::string>> shown_;
  Listener listener_;
};

}  // namespace lumidor
