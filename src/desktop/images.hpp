#pragma once
// The client's one source of pictures: covers, avatars, banners, tiny blurred covers and the
// glass scenes. Loader threads read an image from the disk cache or the network, decode and
// scale it; the UI thread uploads the results as textures within a per-frame budget.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/channel.hpp"
#include "base/imaging.hpp"

// Toolkit types, declared only: the toolkit sits above the engines.
namespace ui {
struct Texture;
}  // namespace ui

namespace images {

inline constexpr std::size_t kMaxDownload = 16u << 20;              // 16 MiB
inline constexpr std::uint64_t kDiskHigh = 157'286'400;             // 150 MiB
inline constexpr std::uint64_t kDiskLow = 117'964'800;              // 112.5 MiB
inline constexpr std::uint64_t kUploadBudget = 2'097'152;           // per frame
inline constexpr std::uint64_t kMemoryHigh = 67'108'864;            // 64 MiB
inline constexpr std::uint64_t kMemoryLow = 50'331'648;             // 48 MiB
inline constexpr int kPlainMax = 480;
inline constexpr const char* kLogTarget = "onmira_tavrel::images";

// The image cache folder in the data directory, formed anew at each call.
std::string cache_dir();
// The URL's cache file: its SipHash (with a closing 0xFF byte) as 16 lower-case hex digits.
std::string cache_file(std::string_view url);
// Whether a name in the cache folder is one the cache gives its files (16 lower-case hex digits):
// only those are read, pruned or emptied, whatever else lies there.
bool cache_entry_name(std::string_view name);
// The image bytes from the disk cache or else the network (no access token). A complete
// download is cached; a body cut at 16 MiB is returned but not cached.
std::optional<std::string> fetch(std::string_view url);
// Trims the disk cache to 112.5 MiB once it holds more than 150 MiB, oldest files first. Only
// the cache's own files count and go; a cache folder reached through a link is left alone.
void prune_disk_cache();
// Removes every file of the cache's own; whatever else lies in its folder stays. How many could
// not be removed.
std::size_t empty_disk_cache();

// The URL a key downloads: the text after "glass:", "glass-color:", "tiny:" or "fit:N:" (with an
// optional "vivid:" before the first two), else the whole key.
std::string_view url_of(std::string_view key);
// The side a picture drawn over `px` × `px` physical pixels is kept at: rounded up to a multiple
// of 16 so that nearly equal sizes share one texture, at least 16, at most 480 (the full bound);
// 480 too when no size is given (0).
int fit_side(float px);
// The loader job of a plain picture kept at that side: "fit:N:" before the URL, scaled so that
// its shorter side is N (a square crop of it is drawn). At 480 the plain key itself.
std::string fit_key(std::string_view url, int side);
// One loader job: the picture a key names, decoded and scaled (straight alpha), or none.
// A cached file that does not decode is deleted so that a later try downloads it again.
std::optional<imaging::Image> load(std::string_view key);

// First wait before a failed key is asked for again; it doubles with each failure.
inline constexpr double kRetryFirst = 15;
inline constexpr double kRetryMax = 600;

struct Entry {
  enum class State { Loading, Ready, Failed };
  State state = State::Loading;
  std::shared_ptr<const ui::Texture> texture;  // Ready
  std::uint64_t last_used = 0;  // Ready: frame number
  std::uint64_t bytes = 0;      // Ready: width x height x 4
  int side = 0;                 // Ready: the side it was scaled for (fit_side)
  int asked = 0;                // the largest side asked for; a larger one is loaded again
  double retry_at = 0;          // Failed: clock time after which the key may be asked again
  int failures = 0;             // failed loads so far, kept across retries
};

// The keys waiting for a loader, newest last; idle loaders wait on `wake`.
struct Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> keys;
  bool closed = false;  // the owner is gone: loaders end
  // How many times each address was forgotten. A load begun before the last time fetched the
  // picture of before: its bytes do not go to the disk cache, nor its picture to a texture.
  // Guarded by `disk`, which a loader also holds while it writes a cache file, so that a
  // forget deletes whatever such a write left.
  std::mutex disk;
  std::map<std::string, std::uint64_t, std::less<>> forgotten;
};

struct Result {
  std::string key;
  std::optional<imaging::Image> image;
  std::uint64_t stamp = 0;  // the address's forget count when the load began
};

// Where the cache keeps its pictures as textures: the window's toolkit, which sits above the
// cache, fills it in. Uploads and frees come from the UI thread; repaint requests from loaders.
class Textures {
 public:
  virtual ~Textures() = default;
  // The picture as the name's texture (straight alpha, linear filtering, clamped edges),
  // replacing what the name held.
  virtual std::shared_ptr<const ui::Texture> upload(const std::string& name, const imaging::Image& img) const = 0;
  virtual void free(const std::string& name) const = 0;
  // Asks the window for a frame; any thread.
  virtual void request_repaint() const = 0;
};

// Owned by the app; used on the UI thread only. Loader threads and the prune pass start with it.
class Images {
 public:
  // `clock` gives seconds on a monotonic scale (the retry back-off); tests pass their own.
  explicit Images(std::shared_ptr<const Textures> textures, std::function<double()> clock = {});
  ~Images();
  Images(const Images&) = delete;
  Images& operator=(const Images&) = delete;

  // The ready texture of the key, or none; a key met for the first time is queued. `px` is the
  // side in physical pixels of the square the picture is drawn over (0: the full picture, at
  // most 480 px). A plain picture is kept at the largest side asked for, not the size sent: a
  // larger ask loads it again and the smaller texture shows until the larger one arrives.
  std::optional<std::shared_ptr<const ui::Texture>> get(const std::string& key, float px = 0);
  // Forgets a picture that changed at its address: its texture, its memory entry and its disk
  // cache file, and what a load of it already under way brings back; the next get fetches it
  // again.
  void forget(const std::string& key);
  // Takes the loaders' results within the upload budget, then evicts textures not used in the
  // last two frames while more than 64 MiB are held. Once per frame, before the views draw.
  void begin_frame();

  std::uint64_t frame() const { return frame_; }
  std::uint64_t bytes() const { return bytes_; }
  const std::map<std::string, Entry>& entries() const { return entries_; }
  std::size_t queued() const;
  // Loads finished by the loaders and not yet taken by a frame.
  std::size_t arrived() const { return results_.pending(); }

 private:
  void push(const std::string& key);
  void release(const std::string& key, Entry& e);

  std::shared_ptr<const Textures> textures_;
  std::map<std::string, Entry> entries_;
  std::shared_ptr<Queue> jobs_;
  channel::Receiver<Result> results_;
  // The queue's forget counts as this thread set them, read without waiting for a loader
  // that is writing a cache file.
  std::map<std::string, std::uint64_t, std::less<>> forgotten_;
  std::function<double()> clock_;
  std::uint64_t frame_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace images
