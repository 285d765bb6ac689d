#include "desktop/images.hpp"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cerrno>
#include <thread>
#include <tuple>
#include <vector>

#include "service/api.hpp"
#include "base/applog.hpp"
#include "base/siphash.hpp"
#include "base/heap.hpp"
#include "desktop/glass/scene.hpp"
#include "base/files.hpp"
#include "base/platform.hpp"

namespace images {

namespace {

constexpr std::string_view kVivid = "vivid:", kGlass = "glass:", kGlassColour = "glass-color:",
                           kTiny = "tiny:", kFit = "fit:";

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

std::string cache_dir() {
  return platform::join(platform::join(platform::data_dir(), "cache"), "images");
}

namespace {

constexpr std::string_view kCacheRel = "cache/images";

std::string cache_name(std::string_view url) {
  std::string bytes(url);
  bytes.push_back('\xFF');
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(om::siphash13(bytes)));
  return name;
}

// The cache folder, only when it is ours: "cache" and "images" real folders of the data
// directory. One a link (to a folder of the user's) leaves the run without a disk cache, so that
// nothing is written, read or deleted there.
std::optional<std::string> own_cache(bool make) {
  return platform::own_dir(platform::data_dir(), kCacheRel, make);
}

}  // namespace

bool cache_entry_name(std::string_view name) {
  if (name.size() != 16) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string cache_file(std::string_view url) { return platform::join(cache_dir(), cache_name(url)); }

namespace {

// A loader's load: the queue that tells whether its address was forgotten since it began.
struct Stamp {
  Queue* queue = nullptr;
  std::uint64_t count = 0;
};

std::uint64_t forgotten_count(Queue& q, std::string_view url) {
  auto it = q.forgotten.find(url);
  return it == q.forgotten.end() ? 0 : it->second;
}

std::optional<std::string> fetch_stamped(std::string_view url, const Stamp& stamp) {
  const std::string name = cache_name(url);
  // Only whole downloads are kept, none past kMaxDownload: a larger file is no image of ours. An
  // entry that is no regular file of the cache (a link to a file of the user's) is never read.
  if (const auto dir = own_cache(false); dir && platform::own_file(*dir, name))
    if (auto cached = platform::read_file(platform::join(*dir, name), kMaxDownload); cached && !cached->empty())
      return cached;
  api::http::Request req;
  req.url = std::string(url);
  // One byte over the cap tells a body of exactly 16 MiB from a longer one.
  api::http::Outcome out = api::http::fetch(req, kMaxDownload + 1, 0);
  if (!out.replied() || out.status() >= 400 || out.read_error) return std::nullopt;
  if (out.body.size() > kMaxDownload) {
    // Cut at the cap: not a whole picture, so it is not kept on disk to be read as one.
    out.body.resize(kMaxDownload);
    return std::move(out.body);
  }
  const auto dir = own_cache(true);
  if (!dir) return std::move(out.body);
  std::unique_lock<std::mutex> lock;
  if (stamp.queue) {
    lock = std::unique_lock<std::mutex>(stamp.queue->disk);
    if (forgotten_count(*stamp.queue, url) != stamp.count) return std::move(out.body);
  }
  // Written aside and renamed, so a reader never takes a partly written file for a whole one;
  // never through a link, nor in place of anything but a cache file.
  (void)platform::write_own(*dir, name, out.body);
  return std::move(out.body);
}

}  // namespace

std::optional<std::string> fetch(std::string_view url) { return fetch_stamped(url, {}); }

namespace {

// The cache's own files: its pictures and the temporaries a crash left.
bool own_entry(std::string_view name) {
  return cache_entry_name(name) || platform::stale_temporary(name, cache_entry_name);
}

// The cache folder when it is ours, else absent; a link or a file in its place is told once
// per call in the log.
std::optional<std::string> cache_to_tend(bool make) {
  const auto dir = own_cache(make);
  if (!dir && (errno == ELOOP || errno == ENOTDIR))
    applog::warn(kLogTarget,
                 applog::fill(errno == ELOOP ? "Cache des pochettes sur disque inutilisé : {} passe par un lien symbolique"
                                             : "Cache des pochettes sur disque inutilisé : {} n'est pas un dossier",
                              {cache_dir()}));
  return dir;
}

}  // namespace

std::size_t empty_disk_cache() {
  // Left as an empty folder, as a fresh cache would be.
  const auto dir = cache_to_tend(true);
  if (!dir) return 0;
  const auto listed = platform::list_own(*dir, own_entry);
  if (!listed) return 1;
  std::size_t failed = 0;
  for (const platform::OwnEntry& e : *listed)
    if (!platform::remove_own(*dir, e.name) && errno != ENOENT) ++failed;
  return failed;
}

void prune_disk_cache() {
  const auto dir = cache_to_tend(false);
  if (!dir) return;
  // Only the cache's own files count and go.
  const auto listed = platform::list_own(*dir, own_entry);
  if (!listed) return;
  std::vector<std::tuple<std::int64_t, std::uint64_t, std::string>> files;
  std::uint64_t total = 0;
  for (const platform::OwnEntry& e : *listed) {
    files.emplace_back(e.mtime_ns, e.size, e.name);
    total += e.size;
  }
  if (total <= kDiskHigh) return;
  std::stable_sort(files.begin(), files.end());
  std::size_t removed = 0;
  for (const auto& [mtime, size, name] : files) {
    if (total <= kDiskLow) break;
    if (platform::remove_own(*dir, name)) {
      total -= size;
      ++removed;
    }
  }
  applog::info(kLogTarget, applog::fill("Cache des pochettes élagué : {} fichiers supprimés",
                                        {std::to_string(removed)}));
}

namespace {

// What a key asks for, read once: the kind of picture, the vivid flag and the URL.
struct Job {
  enum class Kind { Glass, GlassColour, Tiny, Plain } kind = Kind::Plain;
  bool vivid = false;
  std::string_view url;
  int fit = 0;  // Plain: the largest side asked for, 0 for the usual bound
};

Job job_of(std::string_view key) {
  Job j;
  std::string_view rest = key;
  const std::string_view after = key.substr(std::min(key.size(), kVivid.size()));
  // "vivid:" counts only before a glass key; elsewhere it is part of the URL.
  if (starts(key, kVivid) && (starts(after, kGlass) || starts(after, kGlassColour))) {
    j.vivid = true;
    rest = after;
  }
  if (starts(rest, kGlass)) return {Job::Kind::Glass, j.vivid, rest.substr(kGlass.size())};
  if (starts(rest, kGlassColour)) return {Job::Kind::GlassColour, j.vivid, rest.substr(kGlassColour.size())};
  if (starts(key, kTiny)) return {Job::Kind::Tiny, false, key.substr(kTiny.size())};
  if (starts(key, kFit)) {
    const std::string_view n = key.substr(kFit.size());
    const std::size_t colon = n.find(':');
    int px = 0;
    if (colon != std::string_view::npos && colon > 0 && colon <= 4 &&
        std::all_of(n.begin(), n.begin() + colon, [](char c) { return c >= '0' && c <= '9'; })) {
      for (std::size_t i = 0; i < colon; ++i) px = px * 10 + (n[i] - '0');
      if (px > 0) return {Job::Kind::Plain, false, n.substr(colon + 1), std::min(px, kPlainMax)};
    }
  }
  j.url = key;
  return j;
}

}  // namespace

std::string_view url_of(std::string_view key) { return job_of(key).url; }

int fit_side(float px) {
  if (!(px > 0)) return kPlainMax;
  return std::clamp(static_cast<int>(std::ceil(std::min(px, float(kPlainMax)) / 16.0f)) * 16, 16, kPlainMax);
}

std::string fit_key(std::string_view url, int side) {
  if (side >= kPlainMax) return std::string(url);
  return std::string(kFit) + std::to_string(side) + ":" + std::string(url);
}

namespace {

std::optional<imaging::Image> load_stamped(std::string_view key, const Stamp& stamp) {
  const Job job = job_of(key);
  std::optional<std::string> bytes = fetch_stamped(job.url, stamp);
  if (!bytes) return std::nullopt;
  // A picture kept smaller than it came decodes at that size when its format allows it, and its
  // bytes go as soon as it is decoded.
  std::optional<imaging::Image> img = imaging::decode_at_least(*bytes, job.kind == Job::Kind::Plain ? job.fit : 0);
  bytes.reset();
  if (!img) {
    // Bytes that do not decode are not kept: the next ask downloads them afresh.
    if (const auto dir = own_cache(false)) (void)platform::remove_own(*dir, cache_name(job.url));
    return std::nullopt;
  }
  if (job.kind == Job::Kind::Glass || job.kind == Job::Kind::GlassColour) {
    imaging::Image scene;
    if (job.kind == Job::Kind::Glass) {
      scene = glass::scene_from_cover(*img);
    } else {
      const auto c = glass::dominant(*img);
      scene = glass::scene_of(c ? om::Color::rgb(c->r, c->g, c->b) : glass::kDefaultColour);
    }
    if (job.vivid) glass::vivid_grade(scene);
    return scene;
  }
  if (job.kind == Job::Kind::Tiny) return imaging::resize(*img, 12, 12, imaging::Filter::Triangle);
  // Within 480 × 480; a fitted picture also down to its shorter side, the side of the square
  // crop it is drawn as.
  double ratio = std::min(double(kPlainMax) / img->width, double(kPlainMax) / img->height);
  if (job.fit > 0) ratio = std::min(ratio, double(job.fit) / std::min(img->width, img->height));
  if (ratio < 1) {
    const int w = std::max(1, static_cast<int>(std::lround(img->width * ratio)));
    const int h = std::max(1, static_cast<int>(std::lround(img->height * ratio)));
    return imaging::resize(*img, w, h, imaging::Filter::Triangle);
  }
  return img;
}

}  // namespace

std::optional<imaging::Image> load(std::string_view key) { return load_stamped(key, {}); }

}  // namespace images

namespace images {

namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void loader(std::shared_ptr<Queue> jobs, channel::Sender<Result> out, std::shared_ptr<const Textures> textures) {
  for (;;) {
    std::string key;
    {
      std::unique_lock<std::mutex> lock(jobs->mutex);
      jobs->wake.wait(lock, [&] { return jobs->closed || !jobs->keys.empty(); });
      if (jobs->closed) return;
      // Newest first: what the views asked for last is what is on screen now.
      key = std::move(jobs->keys.back());
      jobs->keys.pop_back();
    }
    Stamp stamp{jobs.get(), 0};
    {
      std::lock_guard<std::mutex> lock(jobs->disk);
      stamp.count = forgotten_count(*jobs, url_of(key));
    }
    std::optional<imaging::Image> img = load_stamped(key, stamp);
    if (!out.send(Result{std::move(key), std::move(img), stamp.count})) return;
    textures->request_repaint();
    // A burst of loads is over: the decoding buffers freed in this thread's heap go back to the
    // system instead of staying with the process for the rest of its run.
    bool idle;
    {
      std::lock_guard<std::mutex> lock(jobs->mutex);
      idle = jobs->keys.empty();
    }
    if (idle) heap::release_freed();
  }
}

}  // namespace

Images::Images(std::shared_ptr<const Textures> textures, std::function<double()> clock)
    : textures_(std::move(textures)), jobs_(std::make_shared<Queue>()), clock_(clock ? std::move(clock) : steady_seconds) {
  auto [tx, rx] = channel::make<Result>();
  results_ = std::move(rx);
  // A thread that cannot be started is skipped: its images wait for the others.
  (void)platform::spawn_thread("images-prune", prune_disk_cache);
  for (int i = 0; i < 4; ++i)
    (void)platform::spawn_thread("images-" + std::to_string(i),
                                 [jobs = jobs_, tx, t = textures_] { loader(jobs, tx, t); }, platform::ThreadLife::Service);
}

Images::~Images() {
  {
    std::lock_guard<std::mutex> lock(jobs_->mutex);
    jobs_->closed = true;
  }
  jobs_->wake.notify_all();
}

std::size_t Images::queued() const {
  std::lock_guard<std::mutex> lock(jobs_->mutex);
  return jobs_->keys.size();
}

void Images::push(const std::string& key) {
  {
    std::lock_guard<std::mutex> lock(jobs_->mutex);
    jobs_->keys.push_back(key);
  }
  jobs_->wake.notify_one();
}

void Images::release(const std::string& key, Entry& e) {
  if (e.state != Entry::State::Ready) return;
  bytes_ -= std::min(bytes_, e.bytes);
  e.texture.reset();
  textures_->free(key);
}

void Images::forget(const std::string& key) {
  if (auto it = entries_.find(key); it != entries_.end()) {
    release(key, it->second);
    entries_.erase(it);
  }
  const std::string url(url_of(key));
  const std::uint64_t count = ++forgotten_[url];
  std::lock_guard<std::mutex> lock(jobs_->disk);
  jobs_->forgotten[url] = count;
  if (const auto dir = own_cache(false)) (void)platform::remove_own(*dir, cache_name(url));
}

std::optional<std::shared_ptr<const ui::Texture>> Images::get(const std::string& key, float px) {
  // Only plain pictures are kept at a size; scenes and tiny covers have their own.
  const int side = px > 0 && job_of(key).kind == Job::Kind::Plain && !starts(key, kFit) ? fit_side(px) : kPlainMax;
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    Entry e;
    e.asked = side;
    entries_.emplace(key, std::move(e));
    push(fit_key(key, side));
    return std::nullopt;
  }
  Entry& e = it->second;
  switch (e.state) {
    case Entry::State::Ready:
      e.last_used = frame_;
      if (side > e.asked) {  // drawn larger than it was kept: the smaller one shows meanwhile
        e.asked = side;
        push(fit_key(key, side));
      }
      return e.texture;
    case Entry::State::Failed:
      // A failure may be passing (the network, the service): ask again after a back-off.
      e.asked = std::max(e.asked, side);
      if (clock_() >= e.retry_at) {
        e.state = Entry::State::Loading;
        push(fit_key(key, e.asked));
      }
      return std::nullopt;
    case Entry::State::Loading:
      if (side > e.asked) {
        e.asked = side;
        push(fit_key(key, side));
      }
      break;
  }
  return std::nullopt;
}

void Images::begin_frame() {
  ++frame_;
  std::uint64_t budget = kUploadBudget;
  while (budget > 0) {
    std::optional<Result> r = results_.try_recv();
    if (!r) break;
    // A fitted job answers for the entry of its plain key.
    const Job job = job_of(r->key);
    // The picture of before a forget: the next ask fetches the new one.
    if (auto f = forgotten_.find(job.url); (f == forgotten_.end() ? 0 : f->second) != r->stamp) continue;
    const bool fitted = job.kind == Job::Kind::Plain && job.fit > 0;
    const std::string key = fitted ? std::string(job.url) : std::move(r->key);
    int side = fitted ? job.fit : kPlainMax;
    // Not made smaller for the side asked (the picture or the 480 bound was smaller): it is the
    // whole picture, which no later ask loads again.
    if (fitted && r->image && std::min(r->image->width, r->image->height) < side) side = kPlainMax;
    Entry& e = entries_[key];
    if (e.state == Entry::State::Ready && (!r->image || side < e.side)) continue;  // keep the sharper
    if (!r->image) {
      const int failures = e.failures + 1, asked = e.asked;
      e = Entry{};
      e.state = Entry::State::Failed;
      e.failures = failures;
      e.asked = asked;
      e.retry_at = clock_() + std::min(kRetryMax, kRetryFirst * std::pow(2.0, failures - 1));
      continue;
    }
    const imaging::Image& img = *r->image;
    const std::uint64_t size = static_cast<std::uint64_t>(img.width) * img.height * 4;
    if (size >= budget) {
      budget = 0;
      textures_->request_repaint();  // the rest waits for the next frame
    } else {
      budget -= size;
    }
    release(key, e);
    // The toolkit takes straight alpha, as the decoders give it.
    std::shared_ptr<const ui::Texture> tex = textures_->upload(key, img);
    bytes_ += size;
    Entry ready;
    ready.state = Entry::State::Ready;
    ready.texture = std::move(tex);
    ready.last_used = frame_;
    ready.bytes = size;
    ready.side = side;
    ready.asked = std::max(e.asked, side);
    e = std::move(ready);
  }
  if (bytes_ <= kMemoryHigh) return;
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>> old;
  for (const auto& [key, e] : entries_)
    if (e.state == Entry::State::Ready && e.last_used + 1 < frame_) old.emplace_back(e.last_used, e.bytes, key);
  std::sort(old.begin(), old.end());
  for (const auto& [used, size, key] : old) {
    if (bytes_ <= kMemoryLow) break;
    auto it = entries_.find(key);
    release(key, it->second);
    entries_.erase(it);
  }
}

}  // namespace images
