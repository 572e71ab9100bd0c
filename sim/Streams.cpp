/*
 * Makes thirty-second test loops with ffmpeg, plays them as endless streams, and signs and checks
 * the addresses they are served at. Streams::segment is the main path: loopFolder finds or makes
 * the loop, the remainder of the segment number picks a file, and the quotient says by how many
 * whole loops its timestamps and continuity counters move on. Signatures are not stored; refusal
 * computes them again from the secret. mutex_ guards the stall and the cached counter shifts,
 * while making a loop is guarded by a lock per folder name, so a running ffmpeg does not hold up
 * live playlists.
 */
#include "sim/Streams.h"

#include "sim/MiddlewareTime.h"
#include "sim/Playback.h"

#include <openssl/hmac.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <vector>

extern char** environ;

namespace lumidor::sim {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kTicks = 90000;  // the transport stream's clock
// Transport stream timestamps are 33 bits wide, so they start again from 0 here.
constexpr std::int64_t kWrap = std::int64_t{1} << 33;

std::string hex(const unsigned char* bytes, unsigned length) {
  std::string out;
  char pair[3];
  for (unsigned i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    out += pair;
  }
  return out;
}

std::int64_t secondsSinceEpoch(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// A folder name for a title: its letters and digits, and a digest so that
// titles differing elsewhere do not meet.
std::string folderName(const std::string& title) {
  // A run of other characters becomes one dash, and none is put at the start: "Film 1: A" gives
  // film-1-a before the digest.
  std::string name;
  // The bytes are taken as unsigned because std::isalnum is undefined for negative values, which
  // UTF-8 bytes would be where char is signed.
  for (unsigned char c : title) {
    if (std::isalnum(c)) name += static_cast<char>(std::tolower(c));
    else if (!name.empty() && name.back() != '-') name += '-';
    if (name.size() >= 32) break;
  }
  // Runs over the whole title and not the shortened name, so titles that agree in their first 32
  // characters still normally get different folders.
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : title) hash = (hash ^ c) * 16777619u;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", hash);
  // A cached folder is reused without asking how it was made. A change to what generateLoop
  // produces reaches titles already in the cache only if the name changes too.
  return name + "-" + suffix + "-v2";
}

std::string folderName(const std::string& title, Streams::Picture picture) {
  return folderName(title) + (picture == Streams::Picture::FullHD ? "-1080" : "");
}

std::string fontFile() {
  for (const char* path : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"}) {
    if (fs::exists(path)) return path;
  }
  return {};
}

// Starts the program without a shell, so titles and paths need no quoting, and blocks until it
// exits. Only a normal exit with status 0 counts as success.
bool runProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers refer to the strings in `args`, which must stay unchanged until the spawn has
  // returned.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input and output are cut off from the server's own; standard error is inherited, so
  // ffmpeg's messages still show up.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  // A signal can interrupt the wait, which is then repeated. Leaving early would lose the exit
  // status and leave the child unreaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Rate and frame size have to fit the loop: 30 s at 64000 Hz is 1920000 samples, exactly 1875
// frames, and leaving out the priming frame ends the tone at sample 1918976. At 48000 Hz it would
// be 1406.25 frames and the joins would not meet.
constexpr int kAudioRate = 64000;
constexpr int kAacFrame = 1024;

// Writes the segments into `folder` and returns false when ffmpeg fails. Partial files may then be
// left behind, which the caller removes.
bool generateLoop(const std::string& title, const fs::path& folder, Streams::Picture picture) {
  const bool hd = picture == Streams::Picture::FullHD;
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  const fs::path titleFile = folder / "title.txt";
  // The title reaches ffmpeg through a file, so its quotes and colons need no escaping in the
  // filter text. The temporary stream closes at the end of this statement, before ffmpeg reads the
  // file.
  std::ofstream(titleFile) << title;
  const std::string font = fontFile();
  const std::string fontOption = font.empty() ? "" : "fontfile=" + font + ":";
  // The title, and the stream's clock, each on a dark band.
  const std::string video =
      std::string(hd ? "testsrc2=size=1920x1080:rate=25," : "testsrc2=size=320x180:rate=25,") +
      "drawtext=" + fontOption + "textfile=" + titleFile.string() +
      ":x=(w-text_w)/2:y=12:fontsize=" + (hd ? "96" : "20") +
      ":fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=6,"
      "drawtext=" + fontOption + "text='%{pts\\:hms}':x=(w-text_w)/2:y=h-" + (hd ? "160" : "36") +
      ":fontsize=" + (hd ? "80" : "18") + ":fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=6";
  const int loopSeconds = Streams::kLoopSegments * Streams::kSegmentSeconds;
  const std::string seconds = std::to_string(loopSeconds);
  // The audio fills the loop exactly, its encoder's priming frame included
  // (64 kHz: 30 s is a whole number of 1024-sample frames), so the next
  // pass's first frame follows the last without a gap or an overlap.
  const std::string audioEnd = std::to_string(loopSeconds * kAudioRate - kAacFrame);
  auto tone = [&](const char* frequency) {
    return std::string("sine=frequency=") + frequency + ":sample_rate=" + std::to_string(kAudioRate) +
           ",atrim=end_sample=" + audioEnd;
  };
  // At 25 frames a second, a key frame every 25 frames with scene cuts off puts one at each whole
  // second, where the HLS muxer can cut. The seg%03d.ts pattern is the one loopFolder and
  // readSegment look for.
  return runProgram({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                     "-f", "lavfi", "-i", video,
                     "-f", "lavfi", "-i", tone("440"),
                     "-f", "lavfi", "-i", tone("660"),
                     "-t", seconds, "-map", "0:v", "-map", "1:a", "-map", "2:a",
                     "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-threads", hd ? "2" : "1",
                     "-g", "25", "-keyint_min", "25", "-sc_threshold", "0",
                     "-b:v", hd ? "4000k" : "250k", "-maxrate", hd ? "4500k" : "300k", "-bufsize", hd ? "4500k" : "300k",
                     "-c:a", "aac", "-b:a", "32k", "-ac", "1",
                     "-metadata:s:a:0", "language=eng", "-metadata:s:a:1", "language=slv",
                     "-f", "hls", "-hls_time", std::to_string(Streams::kSegmentSeconds),
                     "-hls_playlist_type", "vod", "-hls_segment_filename", (folder / "seg%03d.ts").string(),
                     (folder / "loop.m3u8").string()});
}

// The 33 bits are spread over five bytes as 3, 15 and 15, each group followed by a marker bit that
// the masks and the last shift drop.
std::uint64_t readTimestamp(const unsigned char* p) {
  return (static_cast<std::uint64_t>(p[0] & 0x0E) << 29) | (static_cast<std::uint64_t>(p[1]) << 22) |
         (static_cast<std::uint64_t>(p[2] & 0xFE) << 14) | (static_cast<std::uint64_t>(p[3]) << 7) |
         (static_cast<std::uint64_t>(p[4]) >> 1);
}

// Keeps the prefix and marker in the first byte and sets the other two markers. From the second
// byte on, 90000 is written as 00 05 BF 21, which readTimestamp turns back into 90000.
void writeTimestamp(unsigned char* p, std::uint64_t value) {
  p[0] = static_cast<unsigned char>((p[0] & 0xF1) | ((value >> 29) & 0x0E));
  p[1] = static_cast<unsigned char>(value >> 22);
  p[2] = static_cast<unsigned char>(((value >> 14) & 0xFE) | 0x01);
  p[3] = static_cast<unsigned char>(value >> 7);
  p[4] = static_cast<unsigned char>(((value << 1) & 0xFE) | 0x01);
}

// The second remainder is for negative sums, since % keeps the sign: 0 moved by -90000 becomes
// 2^33 - 90000. Going forward, 8589934000 moved by 90000 wraps to 89408.
std::uint64_t shifted(std::uint64_t value, std::int64_t offset) {
  return static_cast<std::uint64_t>(((static_cast<std::int64_t>(value) + offset) % kWrap + kWrap) % kWrap);
}

}  // namespace

void shiftTransportStreamTime(std::string& ts, std::int64_t offset) {
  auto* data = reinterpret_cast<unsigned char*>(ts.data());
  // Rewrites fields inside the fixed 188-byte packets, so no size or position changes. An
  // incomplete packet at the end is left as it is.
  for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) {
    unsigned char* packet = data + at;
    if (packet[0] != 0x47) continue;
    const unsigned pid = ((packet[1] & 0x1F) << 8) | packet[2];
    // ffmpeg puts its elementary streams at 0x100 and on; tables (PAT 0,
    // PMT 0x1000) carry no time.
    if (pid < 0x100 || pid >= 0x1000) continue;
    const bool unitStart = packet[1] & 0x40;
    // Two flags: 2 says an adaptation field is present, 1 says a payload is, and 3 means the field
    // comes first.
    const unsigned control = (packet[3] >> 4) & 0x3;
    std::size_t payload = 4;
    if (control & 0x2) {
      const unsigned length = packet[4];
      // A clock reference needs seven bytes of field: one of flags and six of PCR.
      if (length > 0 && (packet[5] & 0x10) && length >= 7) {
        unsigned char* pcr = packet + 6;
        std::uint64_t base = (static_cast<std::uint64_t>(pcr[0]) << 25) | (static_cast<std::uint64_t>(pcr[1]) << 17) |
                             (static_cast<std::uint64_t>(pcr[2]) << 9) | (static_cast<std::uint64_t>(pcr[3]) << 1) |
                             (pcr[4] >> 7);
        base = shifted(base, offset);
        pcr[0] = static_cast<unsigned char>(base >> 25);
        pcr[1] = static_cast<unsigned char>(base >> 17);
        pcr[2] = static_cast<unsigned char>(base >> 9);
        pcr[3] = static_cast<unsigned char>(base >> 1);
        // The low seven bits belong to the reserved bits and the finer 27 MHz extension. Offsets
        // are whole 90 kHz ticks, so these stay unchanged.
        pcr[4] = static_cast<unsigned char>((pcr[4] & 0x7F) | ((base & 1) << 7));
      }
      payload = 5 + length;
    }
    // Nineteen bytes reach to the end of a DTS: nine of PES header, five of PTS and five of DTS.
    // The check keeps the accesses below inside the packet.
    if (!(control & 0x1) || !unitStart || payload + 19 > 188) continue;
    unsigned char* pes = packet + payload;
    if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1) continue;
    // 2 means a PTS alone, 3 a PTS followed by a DTS.
    const unsigned flags = pes[7] >> 6;
    if (flags & 0x2) writeTimestamp(pes + 9, shifted(readTimestamp(pes + 9), offset));
    if (flags == 0x3) writeTimestamp(pes + 14, shifted(readTimestamp(pes + 14), offset));
  }
}

// The secret is drawn anew for each object, so addresses signed before a restart no longer match
// after it.
Streams::Streams(std::string cacheDir) : cacheDir_(std::move(cacheDir)) {
  std::random_device random;
  for (int i = 0; i < 4; ++i) secret_ += std::to_string(random());
}

void Streams::setSignatureLifetime(std::chrono::seconds lifetime) {
  // Without sim:: the name would find this method itself. Addresses already signed keep the expiry
  // written in them.
  sim::setSignatureLifetime(static_cast<int>(lifetime.count()));
}

std::chrono::seconds Streams::signatureLifetime() const { return std::chrono::seconds(sim::signatureLifetime()); }

// Start and end change under one lock, so a reader cannot see half of a new stall. A later call
// replaces the earlier one, and a zero duration ends it.
void Streams::stallLivePlaylists(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  const auto now = middlewareNow();
  stallStart_ = now;
  stallEnd_ = now + duration;
}

std::chrono::system_clock::time_point Streams::livePlaylistTime() const {
  std::lock_guard lock(mutex_);
  const auto now = middlewareNow();
  // stallStart_ stays set after the stall; the comparison with the end is what finishes it. A 10 s
  // stall begun at second 100 answers 100 until 110, then the live edge jumps forward.
  if (stallStart_ && now < stallEnd_) return *stallStart_;
  return now;
}

namespace {

std::string signatureOf(const std::string& secret, const std::string& base, const std::string& expires) {
  // The line break keeps the two parts from running together: without it "/a1" with "0" and "/a"
  // with "10" would give the same message.
  const std::string message = base + "\n" + expires;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
  return hex(digest, length);
}

}  // namespace

Streams::Signature Streams::sign(const std::string& base) const {
  // Whole seconds turned into milliseconds: signed at second 1000 with a lifetime of 3600 s, the
  // address expires at 4600000. The digits are signed as text, so the query must carry exactly the
  // same string.
  const long long expiresAt =
      (secondsSinceEpoch(middlewareNow()) + signatureLifetime().count()) * 1000;
  const auto expires = std::to_string(expiresAt);
  return {"token=" + signatureOf(secret_, base, expires) + "&expires=" + expires, expiresAt};
}

std::string Streams::refusal(const std::string& base, const std::string& expires, const std::string& token) const {
  if (expires.empty() || token.empty()) return "The address is not signed";
  if (signatureOf(secret_, base, expires) != token) return "The signature does not match";
  long long until = 0;
  try {
    until = std::stoll(expires);
  } catch (const std::exception&) {
    return "The signature does not match";
  }
  // The second of expiry still plays: with 4600000, a request at second 4600 passes and one at
  // 4601 is refused.
  if (until < secondsSinceEpoch(middlewareNow()) * 1000) return "The signature expired";
  return {};
}

std::optional<std::string> Streams::loopFolder(const std::string& title, Picture picture) {
  // One maker per title in this process; another process making the same
  // loop writes its own folder and the first rename wins.
  static std::mutex makers;
  static std::map<std::string, std::shared_ptr<std::mutex>> perTitle;
  std::shared_ptr<std::mutex> mine;
  {
    std::lock_guard lock(makers);
    // The map's lock covers only this lookup. The long wait for ffmpeg happens under the folder's
    // own lock, so different titles can be made at the same time.
    auto& m = perTitle[folderName(title, picture)];
    if (!m) m = std::make_shared<std::mutex>();
    mine = m;
  }
  std::lock_guard lock(*mine);
  const fs::path folder = fs::path(cacheDir_) / folderName(title, picture);
  // The last segment stands for the whole loop, because a folder gets its final name only after
  // ffmpeg has succeeded. The number is kLoopSegments - 1 and has to change with it.
  const auto last = folder / ("seg" + std::string("029") + ".ts");
  if (fs::exists(last)) return folder.string();
  std::error_code ignored;
  fs::create_directories(cacheDir_, ignored);
  std::random_device random;
  // Placed in the cache folder itself so that the rename is a single step within one directory and
  // no reader finds a half-made loop.
  const fs::path scratch = fs::path(cacheDir_) / (folderName(title, picture) + ".making-" +
                                                  std::to_string(getpid()) + "-" + std::to_string(random()));
  if (!generateLoop(title, scratch, picture)) {
    // A failure is not remembered, so the next request for this title tries again.
    fs::remove_all(scratch, ignored);
    return std::nullopt;
  }
  std::error_code renamed;
  fs::rename(scratch, folder, renamed);
  if (renamed) fs::remove_all(scratch, ignored);  // made meanwhile by another process
  // The rename fails when another process has already put its loop there, but it can fail for
  // other reasons too. This check tells them apart.
  if (!fs::exists(last)) return std::nullopt;
  return folder.string();
}

namespace {

std::string readSegment(const std::string& folder, std::int64_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "seg%03lld.ts", static_cast<long long>(index));
  std::ifstream in(fs::path(folder) / name, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Each packet's PID and continuity counter, with whether it carries a payload.
template <typename Visit>
void eachPacket(std::string& ts, Visit visit) {
  auto* data = reinterpret_cast<unsigned char*>(ts.data());
  for (std::size_t at = 0; at + 188 <= ts.size(); at += 188) {
    unsigned char* packet = data + at;
    if (packet[0] != 0x47) continue;
    const unsigned pid = ((packet[1] & 0x1F) << 8) | packet[2];
    if (pid == 0x1FFF) continue;  // stuffing carries no counter
    visit(pid, packet);
  }
}

}  // namespace

// Compares the counter that would follow a loop's last payload packet with the one the loop starts
// on. Start 0 and last 11 give 12; start 3 and last 1 give (2 + 16 - 3) % 16 = 15. A PID missing
// from either segment gets no entry.
ContinuityShift loopContinuityShift(const std::string& firstSegment, const std::string& lastSegment) {
  std::map<unsigned, unsigned> first;
  std::map<unsigned, unsigned> last;
  std::string a = firstSegment;
  std::string b = lastSegment;
  // Counters count packets with a payload: the first of the loop starts,
  // the one after its last continues.
  eachPacket(a, [&](unsigned pid, unsigned char* packet) {
    // emplace keeps the first counter seen for a PID, while the assignment in the second pass
    // keeps overwriting until the last.
    if (packet[3] & 0x10) first.emplace(pid, packet[3] & 0x0F);
  });
  eachPacket(b, [&](unsigned pid, unsigned char* packet) {
    if (packet[3] & 0x10) last[pid] = (packet[3] & 0x0F) + 1;
  });
  ContinuityShift shift;
  for (const auto& [pid, start] : first) {
    auto end = last.find(pid);
    if (end == last.end()) continue;
    shift.emplace_back(pid, (end->second + 16 - start) % 16);
  }
  return shift;
}

void shiftContinuity(std::string& ts, const ContinuityShift& shift, std::int64_t times) {
  if (times <= 0 || shift.empty()) return;
  std::map<unsigned, unsigned> by(shift.begin(), shift.end());
  eachPacket(ts, [&](unsigned pid, unsigned char* packet) {
    auto it = by.find(pid);
    if (it == by.end()) return;
    // Counter 5 with a shift of 12 after two loops becomes (5 + 24) % 16 = 13. The product is
    // unsigned, and since 2^64 is a multiple of 16 a wrap would not change the remainder.
    const auto moved = static_cast<unsigned>(((packet[3] & 0x0F) + (static_cast<std::uint64_t>(times) * it->second)) % 16);
    packet[3] = static_cast<unsigned char>((packet[3] & 0xF0) | moved);
  });
}

std::string Streams::segment(const std::string& title, std::int64_t sequence, Picture picture) {
  const auto folder = loopFolder(title, picture);
  if (!folder || sequence < 0) return {};
  // Segment 65 is file 5 after two whole loops, so its timestamps move on by 60 s, or 5400000
  // ticks. Segments 0 to 29 are served as ffmpeg wrote them.
  const std::int64_t index = sequence % kLoopSegments;
  const std::int64_t loops = sequence / kLoopSegments;
  std::string ts = readSegment(*folder, index);
  if (ts.empty()) return {};
  if (loops > 0) {
    shiftTransportStreamTime(ts, loops * kLoopSegments * kSegmentSeconds * kTicks);
    ContinuityShift shift;
    {
      std::lock_guard lock(mutex_);
      auto known = continuity_.find(*folder);
      if (known != continuity_.end()) shift = known->second;
    }
    // The two segments are read without holding mutex_, so disk access does not block playlists.
    // Two threads may both do this work, but they store the same result.
    if (shift.empty()) {
      shift = loopContinuityShift(readSegment(*folder, 0), readSegment(*folder, kLoopSegments - 1));
      std::lock_guard lock(mutex_);
      continuity_[*folder] = shift;
    }
    shiftContinuity(ts, shift, loops);
  }
  return ts;
}

}  // namespace lumidor::sim
