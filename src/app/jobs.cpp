// Background jobs on a bounded pool of workers, and the application of their messages on the UI
// thread.
//
// The pool: jobs wait in one queue in the order asked, and parts of run_together in a queue of
// their own that is served first (their caller already holds a worker). A worker is started
// when something waits and every worker is busy, up to job_workers(); workers live as long as
// the process. A merge key has one slot: the job of that key queued or parked (waiting for the
// running one to end), so a key never has more than one running and one waiting.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "app/app.hpp"
#include "app/job_count.hpp"
#include "base/applog.hpp"
#include "base/heap.hpp"
#include "base/platform.hpp"

namespace app {

namespace {
// Jobs asked for and not finished; the last one of a burst hands the memory it freed back.
std::atomic<int> g_in_flight{0};

constexpr const char* kWorkerName = "job";

// Logging allocates: where memory may have run out, a line that cannot be written is skipped.
template <class F>
void log_error(F&& line) noexcept {
  try {
    applog::error(kLogTarget, line());
  } catch (...) {
  }
}

// Runs the body; when it throws, the reason is logged and the words the user is told come
// back (static texts: nothing is allocated to say that memory ran out).
const char* run_caught(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    log_error([] { return "Tâche arrêtée : mémoire insuffisante"; });
    return kJobOutOfMemory;
  } catch (const std::exception& e) {
    log_error([&] { return applog::fill("Tâche arrêtée : {}", {e.what()}); });
    return kJobFailed;
  } catch (...) {
    log_error([] { return "Tâche arrêtée : exception inconnue"; });
    return kJobFailed;
  }
  return nullptr;
}

void tell_failed(const std::function<void(std::string)>& failed, const char* lost) {
  if (!failed) return;
  try {
    failed(lost);
  } catch (...) {
    // Nothing is left to tell the user with; the job ends quietly rather than the client.
  }
}

void name_thread(const std::string& name) {
  // The system keeps 15 bytes of a thread's name and refuses a longer one.
  char shown[16] = {};
  name.copy(shown, 15);
  platform::set_thread_name(name.empty() ? kWorkerName : shown);
}

struct Job {
  std::string name;
  std::function<void()> body;
  std::function<void(std::string)> failed;
  std::string merge;
};

// The parts of one run_together call, shared by the caller and the workers that take them.
struct Together {
  enum class Part : unsigned char { Waiting, Taken, Done };
  std::string name;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::function<void()>> parts;
  std::vector<Part> state;
  std::vector<const char*> lost;

  bool take(std::size_t i) {
    std::lock_guard<std::mutex> g(mu);
    if (state[i] != Part::Waiting) return false;
    state[i] = Part::Taken;
    return true;
  }
  void run(std::size_t i) {
    const char* l = run_caught(parts[i]);
    {
      std::lock_guard<std::mutex> g(mu);
      lost[i] = l;
      state[i] = Part::Done;
    }
    cv.notify_all();
  }
  void fail(std::size_t i, const char* why) {
    std::lock_guard<std::mutex> g(mu);
    lost[i] = why;
    state[i] = Part::Done;
  }
};

struct PartRef {
  std::shared_ptr<Together> t;
  std::size_t i = 0;
};

struct Pool {
  std::mutex mu;
  std::condition_variable wake;
  std::deque<PartRef> parts;
  std::deque<std::unique_ptr<Job>> jobs;
  // A merge key's jobs: the one in the queue, not started yet; or, with none queued, the one
  // running and the one parked to run after it.
  struct Slot {
    Job* queued = nullptr;
    std::unique_ptr<Job> parked;
  };
  std::map<std::string, Slot, std::less<>> merged;
  int workers = 0;
  int idle = 0;  // waiting for work, woken or not
};

// Never destroyed: the workers outlive main's static objects.
Pool& pool() {
  static Pool* p = new Pool();
  return *p;
}

void work();

// With the pool locked: starts a worker when more waits than idle workers can take. False when
// no worker runs at all and none could be started; throws when that is for want of memory.
bool ensure_worker(Pool& p) {
  const std::size_t waiting = p.jobs.size() + p.parts.size();
  if (waiting <= static_cast<std::size_t>(p.idle) || p.workers >= job_workers()) return true;
  ++p.workers;
  std::optional<std::string> refused;
  try {
    refused = platform::spawn_thread(kWorkerName, work, platform::ThreadLife::Listener);
  } catch (const std::bad_alloc&) {
    // The workers there are take the job in their turn.
    if (--p.workers == 0) throw;
    return true;
  }
  if (refused && --p.workers == 0) {
    log_error([&] { return applog::fill("Aucun fil de tâche disponible : {}", {*refused}); });
    return false;
  }
  return true;
}

void finish_one() {
  if (g_in_flight.fetch_sub(1) == 1) heap::release_freed();
}

void work() {
  Pool& p = pool();
  std::unique_lock<std::mutex> lk(p.mu);
  for (;;) {
    ++p.idle;
    p.wake.wait(lk, [&] { return !p.parts.empty() || !p.jobs.empty(); });
    --p.idle;
    if (!p.parts.empty()) {
      PartRef r = std::move(p.parts.front());
      p.parts.pop_front();
      lk.unlock();
      if (r.t->take(r.i)) {
        name_thread(r.t->name);
        r.t->run(r.i);
      }
      r.t.reset();
      lk.lock();
      continue;
    }
    std::unique_ptr<Job> job = std::move(p.jobs.front());
    p.jobs.pop_front();
    // Only this worker erases the slot of the job it runs.
    const auto slot = job->merge.empty() ? p.merged.end() : p.merged.find(job->merge);
    if (slot != p.merged.end()) slot->second.queued = nullptr;
    while (job) {
      lk.unlock();
      name_thread(job->name);
      tell_failed(job->failed, run_caught(job->body));
      // The closures go before the job is counted out: what they hold is freed by then.
      job.reset();
      finish_one();
      lk.lock();
      if (slot == p.merged.end()) break;
      // A refresh asked while this one ran is answered next, by this worker.
      job = std::move(slot->second.parked);
      if (!job) p.merged.erase(slot);
    }
  }
}

// With the pool locked: queues the job (or merges it) and counts it. Throws only on memory,
// with `job` still holding its closures.
bool enqueue(Pool& p, std::unique_ptr<Job>& job, std::unique_ptr<Job>& replaced) {
  if (!job->merge.empty()) {
    auto it = p.merged.find(job->merge);
    if (it != p.merged.end()) {
      Pool::Slot& s = it->second;
      if (Job* waiting = s.queued ? s.queued : s.parked.get()) {
        // The waiting one takes the newest closures; the old ones are dropped by the caller,
        // outside the lock.
        replaced = std::move(job);
        std::swap(waiting->name, replaced->name);
        std::swap(waiting->body, replaced->body);
        std::swap(waiting->failed, replaced->failed);
        return true;
      }
      s.parked = std::move(job);
      g_in_flight.fetch_add(1);
      return true;
    }
  }
  p.jobs.emplace_back();
  Pool::Slot* slot = nullptr;
  bool served = false;
  try {
    if (!job->merge.empty()) slot = &p.merged[job->merge];
    served = ensure_worker(p);
  } catch (...) {
    p.jobs.pop_back();
    if (slot) p.merged.erase(job->merge);
    throw;
  }
  if (!served) {
    p.jobs.pop_back();
    if (slot) p.merged.erase(job->merge);
    return false;
  }
  if (slot) slot->queued = job.get();
  p.jobs.back() = std::move(job);
  g_in_flight.fetch_add(1);
  p.wake.notify_one();
  return true;
}
}  // namespace

int jobs_in_flight() { return g_in_flight.load(); }

int job_workers() {
  static const int n = std::clamp(2 * static_cast<int>(std::thread::hardware_concurrency()), 8, 16);
  return n;
}

bool start_job(std::string name, std::function<void()> body, std::function<void(std::string)> failed,
               std::string merge) {
  const char* lost = kJobFailed;
  std::unique_ptr<Job> job, replaced;
  try {
    job = std::make_unique<Job>();
    job->name = std::move(name);
    job->merge = std::move(merge);
    job->body = std::move(body);
    job->failed = std::move(failed);
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.mu);
    if (enqueue(p, job, replaced)) return true;
  } catch (const std::bad_alloc&) {
    lost = kJobOutOfMemory;
  }
  log_error([] { return "Tâche non lancée"; });
  // The job was never counted: it fails as any job does, with its own words.
  tell_failed(job ? job->failed : failed, lost);
  return false;
}

std::vector<std::optional<std::string>> run_together(const std::string& name,
                                                     std::vector<std::function<void()>> parts) {
  const std::size_t n = parts.size();
  std::vector<std::optional<std::string>> out(n);
  if (n == 0) return out;
  auto t = std::make_shared<Together>();
  t->name = name;
  t->state.assign(n, Together::Part::Waiting);
  t->lost.assign(n, nullptr);
  t->parts = std::move(parts);
  // Nothing above has started a part; from here every path waits for all of them.
  Pool& p = pool();
  {
    std::lock_guard<std::mutex> g(p.mu);
    for (std::size_t i = 1; i < n; ++i) {
      try {
        p.parts.push_back(PartRef{t, i});
      } catch (const std::bad_alloc&) {
        log_error([&] { return applog::fill("Requête non lancée ({}) : mémoire insuffisante", {name}); });
        t->fail(i, kJobOutOfMemory);
        continue;
      }
      try {
        (void)ensure_worker(p);
      } catch (const std::bad_alloc&) {
        // No worker: this thread runs the part itself below.
      }
      p.wake.notify_one();
    }
  }
  // The first part here, then every part no worker has taken yet, from the last: the workers
  // take them from the first.
  if (t->take(0)) t->run(0);
  for (std::size_t i = n; i-- > 1;)
    if (t->take(i)) t->run(i);
  {
    std::lock_guard<std::mutex> g(p.mu);
    std::erase_if(p.parts, [&](const PartRef& r) { return r.t == t; });
  }
  {
    std::unique_lock<std::mutex> g(t->mu);
    t->cv.wait(g, [&] {
      return std::all_of(t->state.begin(), t->state.end(), [](auto s) { return s == Together::Part::Done; });
    });
  }
  // Every part has ended: its closure goes now, on the caller's thread, before the caller's
  // locals it may borrow.
  t->parts.clear();
  for (std::size_t i = 0; i < n; ++i)
    if (t->lost[i]) out[i] = t->lost[i];
  return out;
}

void App::spawn(std::function<Msg::Apply(const Handles&)> job, bool any_account, std::string merge) {
  Handles h = handles();
  // A closed receiver means the window is gone: the answer is dropped silently.
  auto answer = [h, any_account](Msg::Apply body) {
    h.tx.send(Msg{h.generation, std::move(body), any_account});
    if (h.repaint) h.repaint();
  };
  // A job that fails in a way it did not plan for, or cannot start, is a failed operation the
  // user is told of.
  (void)start_job(
      "job", [h, job = std::move(job), answer] { answer(job(h)); },
      [answer](std::string text) { answer(toast_answer(std::move(text), true)); }, std::move(merge));
}

Msg::Apply toast_answer(std::string text, bool error) {
  return Msg::Apply{Once([text = std::move(text), error](App& app) mutable {
    if (text.empty()) return;
    if (error) app.toast_error(std::move(text));
    else app.toast(std::move(text));
  })};
}

void App::handle(Msg msg) {
  if (!msg.any_account && msg.generation != login.account_gen) {
    applog::debug(kLogTarget, "Réponse d'une session précédente ignorée");
    return;
  }
  msg.body.f(*this);
}

}  // namespace app
