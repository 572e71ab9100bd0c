#pragma once
#include <memory>
#include <mutex>

namespace lumidor {

class KLProgram;
class KLUserChannel;

// A channel with its programme on air and the next one, for the dashboard's
// favourite channels. Not mapped from JSON.
class KLFavouriteChannel {
 public:
  std::shared_ptr<KLUserChannel> channel() const {
    std::lock_guard lock(mutex_);
    return channel_;
  }
  void setChannel(std::shared_ptr<KLUserChannel> channel) {
    std::lock_guard lock(mutex_);
    channel_ = std::move(channel);
  }
  std::shared_ptr<KLProgram> currentProgram() const {
    std::lock_guard lock(mutex_);
    return currentProgram_;
  }
  void setCurrentProgram(std::shared_ptr<KLProgram> program) {
    std::lock_guard lock(mutex_);
    currentProgram_ = std::move(program);
  }
  std::shared_ptr<KLProgram> nextProgram() const {
    std::lock_guard lock(mutex_);
    return nextProgram_;
  }
  void setNextProgram(std::shared_ptr<KLProgram> program) {
    std::lock_guard lock(mutex_);
    nextProgram_ = std::move(program);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<KLUserChannel> channel_;
  std::shared_ptr<KLProgram> currentProgram_, nextProgram_;
};

// A channel with its programme on air, for the dashboard's most-watched
// channels. Not mapped from JSON.
class KLTopWatchedChannel {
 public:
  std::shared_ptr<KLUserChannel> channel() const {
    std::lock_guard lock(mutex_);
    return channel_;
  }
  void setChannel(std::shared_ptr<KLUserChannel> channel) {
    std::lock_guard lock(mutex_);
    channel_ = std::move(channel);
  }
  std::shared_ptr<KLProgram> program() const {
    std::lock_guard lock(mutex_);
    return program_;
  }
  void setProgram(std::shared_ptr<KLProgram> program) {
    std::lock_guard lock(mutex_);
    program_ = std::move(program);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<KLUserChannel> channel_;
  std::shared_ptr<KLProgram> program_;
};

}  // namespace lumidor
