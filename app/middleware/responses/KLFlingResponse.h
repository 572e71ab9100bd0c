#pragma once
#include <memory>
#include <string>
#include <vector>

#include "middleware/rest/KLServerResponse.h"

namespace lumidor {

// A fling command to the operator's set-top box: GET COMMAND_INVOKE_URL
// ({regionId} the active region, {userId} the current user) with
// "?command=", "&device_id=" when a device id is given and "&arguments="
// with the arguments joined by "," when there are any. Every value is
// percent-encoded as a query value (an argument's own "," too), so no value
// can start a field of its own; the joining commas stay as they are.
//
// Command words: "live-channel-change", "vod-movie-playout",
// "recording-playout".
class KLFlingResponse : public KLServerResponse {
 public:
  KLFlingResponse(std::string command, std::vector<std::string> arguments, std::string deviceUid)
      : command_(std::move(command)), arguments_(std::move(arguments)), deviceUid_(std::move(deviceUid)) {}
  static std::shared_ptr<KLFlingResponse> initWithCommand(std::string command, std::vector<std::string> arguments,
                                                          std::string deviceUid) {
    return std::make_shared<KLFlingResponse>(std::move(command), std::move(arguments), std::move(deviceUid));
  }

  const std::string& command() const { return command_; }
  const std::vector<std::string>& arguments() const { return arguments_; }
  const std::string& deviceUid() const { return deviceUid_; }

  std::string requestUrl() const override;

  // True when the answer passed the common check and its `state` is
  // "success"; otherwise logged, false.
  bool processFlingResponse(const Any& response);
  // processFlingResponse as a boolean Any.
  Any processResponse(const Any& response) override;
  using KLServerResponse::processResponse;

 private:
  std::string command_;
  std::vector<std::string> arguments_;
  std::string deviceUid_;
};

}  // namespace lumidor
