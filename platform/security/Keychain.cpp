/*
 * Keeps items as a JSON tree, service then account, and makes each change by loading the tree,
 * editing it in memory and storing it whole. get, set and remove take the same mutex before
 * loading, so one thread's rewrite cannot drop another's change. load hands back an empty tree for
 * a missing or unparsable file and marks the second case as corrupt. store acts on that mark, then
 * writes a temporary file and renames it over the real one.
 */
#include "platform/security/Keychain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/base/CocoaError.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/base/SystemLog.h"
#include "platform/security/Digest.h"

namespace platform::security {
namespace {

using nlohmann::json;

// One lock for every item: the file is read, changed and rewritten whole.
std::mutex& keychainMutex() {
  static std::mutex m;
  return m;
}

// A full disk (or a file past the size allowed) is said as such.
long writeCode(int err) {
  return base::FileUtil::isOutOfSpace(err) ? base::kFileWriteOutOfSpaceError : base::kFileWriteUnknownError;
}

// The outer error carries the Cocoa code and the path; the raw errno travels inside it as the
// underlying POSIX error, so a caller can still see the exact cause.
ErrorPtr posixError(long cocoaCode, int err, const std::string& path) {
  base::Dictionary info;
  info.set(base::kLocalizedDescriptionKey, std::string("The keychain file could not be written: ") + std::strerror(err));
  info.set(base::kFilePathErrorKey, path);
  info.set(base::kUnderlyingErrorKey, base::Any::object(base::Error::make(base::kPOSIXErrorDomain, err, std::strerror(err))));
  return base::Error::make(base::kCocoaErrorDomain, cocoaCode, std::move(info));
}

struct Loaded {
  json items = json::object();  // service -> account -> {"value": text} or {"data": base64}
  bool corrupt = false;
};

// Text that does not parse and a top level that is not an object, such as [1, 2], both end in the
// catch. The assignment to items comes last in the try, so it is still the empty object then.
Loaded load(const std::string& path) {
  Loaded out;
  auto text = base::FileUtil::readFile(path);
  if (!text) return out;  // no file yet
  try {
    json j = json::parse(*text);
    if (!j.is_object()) throw std::runtime_error("not an object");
    out.items = std::move(j);
  } catch (const std::exception& e) {
    base::SystemLog::write(std::string("Keychain: ignoring unreadable ") + path + ": " + e.what());
    out.corrupt = true;
  }
  return out;
}

// Reads either form that set writes, trying "value" first. An item of another shape, or Base64
// that does not decode, answers nullopt just like a missing item.
std::optional<std::string> itemValue(const json& item) {
  if (!item.is_object()) return std::nullopt;
  if (auto it = item.find("value"); it != item.end() && it->is_string()) return it->get<std::string>();
  if (auto it = item.find("data"); it != item.end() && it->is_string()) {
    if (auto bytes = base64Decode(it->get<std::string>())) return std::string(bytes->begin(), bytes->end());
  }
  return std::nullopt;
}

// The JSON library is the judge: dump() throws on invalid UTF-8 by default. Testing the value here
// lets set choose Base64 before store dumps the whole tree, where the same exception would not be
// caught.
bool validUtf8(std::string_view s) {
  try {
    (void)json(std::string(s)).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

bool store(const std::string& path, const Loaded& loaded, ErrorPtr* error) {
  if (loaded.corrupt) {
    // Keep what could not be read for a person to look at; never lose it silently.
    std::string aside = path + ".corrupt";
    // This has to come before the final rename below, which would otherwise replace the unreadable
    // content.
    if (::rename(path.c_str(), aside.c_str()) == 0)
      base::SystemLog::write("Keychain: moved the unreadable file to " + aside);
  }
  std::string text = loaded.items.dump(2);
  // The temporary file lies in the same folder because rename() cannot cross file systems. mkstemp
  // fills in the X's in place, so tmp holds the real name for the later unlink or rename.
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());  // created with mode 0600
  if (fd < 0) {
    base::setError(error, posixError(writeCode(errno), errno, path));
    return false;
  }
  ::fchmod(fd, 0600);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO stands in when errno is zero.
      int err = errno ? errno : EIO;
      ::close(fd);
      ::unlink(tmp.c_str());
      base::setError(error, posixError(writeCode(err), err, path));
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so the real name does not come to point at content
  // still waiting to reach the disk. errno is copied before unlink can change it.
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    base::setError(error, posixError(writeCode(err), err, path));
    return false;
  }
  return true;
}

}  // namespace

std::string Keychain::filePath() {
  std::string dir = base::Paths::join(base::Paths::library(), "Keychains");
  // An existing folder is the normal case. Another failure is only logged, and the path is
  // returned all the same.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    base::SystemLog::write("Keychain: cannot create " + dir + ": " + std::strerror(errno));
  return base::Paths::join(dir, "keychain.json");
}

std::optional<std::string> Keychain::get(std::string_view service, std::string_view account, ErrorPtr* error) {
  std::lock_guard lock(keychainMutex());
  Loaded loaded = load(filePath());
  auto s = loaded.items.find(std::string(service));
  if (s == loaded.items.end() || !s->is_object()) return std::nullopt;
  auto a = s->find(std::string(account));
  if (a == s->end()) return std::nullopt;
  return itemValue(*a);
}

bool Keychain::set(std::string_view service, std::string_view account, std::string_view value, ErrorPtr* error) {
  std::lock_guard lock(keychainMutex());
  std::string path = filePath();
  Loaded loaded = load(path);
  // Indexing inserts null for a new service. The check below turns that, or an entry of a wrong
  // type, into an object so that the account can be added.
  json& s = loaded.items[std::string(service)];
  if (!s.is_object()) s = json::object();
  // JSON holds text only; bytes that are not UTF-8 are kept in Base64.
  s[std::string(account)] = validUtf8(value) ? json{{"value", std::string(value)}} : json{{"data", base64Encode(value)}};
  return store(path, loaded, error);
}

bool Keychain::remove(std::string_view service, std::string_view account, ErrorPtr* error) {
  std::lock_guard lock(keychainMutex());
  std::string path = filePath();
  Loaded loaded = load(path);
  if (loaded.corrupt) return true;  // nothing readable to remove; leave the file for inspection
  auto s = loaded.items.find(std::string(service));
  if (s == loaded.items.end() || !s->is_object() || !s->contains(std::string(account))) return true;
  s->erase(std::string(account));
  // Removing a service's last account removes the service too, so no empty object stays in the
  // file.
  if (s->empty()) loaded.items.erase(s);
  return store(path, loaded, error);
}

}  // namespace platform::security
