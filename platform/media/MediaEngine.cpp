/*
 * Holds the process-wide choice of what plays a stream and turns an address into an engine
 * session, or null. One mutex guards every setting, and the getters return copies made under it.
 * sessionForURL copies what it needs under that lock and decides without it, so a setter that runs
 * meanwhile counts from the next call.
 */
#include "platform/media/MediaEngine.h"

#include "platform/media/StreamCatalogue.h"
#include "platform/net/URL.h"

namespace platform::media {

MediaEngineFactory& MediaEngineFactory::shared() {
  // Never deleted, so threads still running while the process exits can use it.
  static MediaEngineFactory* factory = new MediaEngineFactory();
  return *factory;
}

MediaEngineKind MediaEngineFactory::kind() const {
  std::lock_guard lock(mutex_);
  return kind_;
}

void MediaEngineFactory::setKind(MediaEngineKind kind) {
  std::lock_guard lock(mutex_);
  kind_ = kind;
}

std::string MediaEngineFactory::audioOutput() const {
  std::lock_guard lock(mutex_);
  return audioOutput_;
}

void MediaEngineFactory::setAudioOutput(std::string output) {
  std::lock_guard lock(mutex_);
  audioOutput_ = std::move(output);
}

EngineOptions MediaEngineFactory::options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

void MediaEngineFactory::setOptions(EngineOptions options) {
  std::lock_guard lock(mutex_);
  options_ = options;
}

void MediaEngineFactory::setSessionMaker(SessionMaker maker) {
  std::lock_guard lock(mutex_);
  maker_ = std::move(maker);
}

void MediaEngineFactory::setEngine(EngineMaker engine) {
  std::lock_guard lock(mutex_);
  engine_ = std::move(engine);
}

EngineSessionPtr MediaEngineFactory::sessionForURL(const net::URL& url) const {
  std::string audio;
  SessionMaker maker;
  EngineMaker engine;
  EngineOptions options;
  {
    // The makers are called after this block: mutex_ is not recursive, so one that called back
    // into the factory under the lock would deadlock.
    std::lock_guard lock(mutex_);
    if (kind_ == MediaEngineKind::scripted) return nullptr;
    audio = audioOutput_;
    maker = maker_;
    engine = engine_;
    options = options_;
  }
  // A test that scripted this address wants its exact timing.
  if (StreamCatalogue::shared().hasScriptForURL(url.absoluteString())) return nullptr;
  // A session maker's answer is final: when it returns null, the engine is not tried.
  if (maker) return maker(url);
  return engine ? engine(url, audio, options) : nullptr;
}

}  // namespace platform::media
