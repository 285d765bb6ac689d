// Background jobs on a bounded pool of workers, and the application of their messages on the UI
// thread.
//
// The pool: jobs wait in one queue in the order asked, parts of run_together in a queue of
// their own that is served first (their caller already holds a worker), and the jobs that go
// first ahead of both. A worker is started when something can run and every worker is busy;
// at most job_workers() run at once, but a worker that has waited on a reply for the set-aside
// wait is set aside, not counted, until its reply comes (then it may run over the limit until
// its job ends). Only so many stand aside, one at a time as their waits grow long, and no more
// workers than the flight cap ever have a job, but for the jobs that go first, which start a
// worker past it: a slow service is asked a bounded number of requests at once whatever its
// pace. A cancelled job leaves the queue, or, running, is woken out of its wait, its reads
// ending at once, and no longer counts among the active. A worker idle for the idle limit
// ends. Delayed jobs wait in a list by due time; the clock thread moves them to the queue when
// due, sets waiting workers aside and wakes the cancelled ones, and runs only while it has any
// of that to do.
// A merge key has one slot: the job of that key queued or parked (waiting for the running one
// to end), so a key never has more than one running and one waiting.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <pthread.h>

#include "app/app.hpp"
#include "app/job_runner.hpp"
#include "base/applog.hpp"
#include "base/blocking.hpp"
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
  std::string scope;
  std::string group;
  bool first = false;
  // Set once nobody wants the answer; the transfers of the body read it.
  std::atomic<bool> cancelled{false};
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
  // The caller's: a part is cancelled with the job that asked for it.
  const std::atomic<bool>* cancel = nullptr;

  bool take(std::size_t i) {
    std::lock_guard<std::mutex> g(mu);
    if (state[i] != Part::Waiting) return false;
    state[i] = Part::Taken;
    return true;
  }
  void run(std::size_t i) {
    const std::atomic<bool>* own = blocking::cancel_flag();
    blocking::set_cancel_flag(cancel);
    const char* l = run_caught(parts[i]);
    blocking::set_cancel_flag(own);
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

using Clock = std::chrono::steady_clock;

// Files a worker waiting on a reply holds: its socket and two of the transport's own.
constexpr long kFilesPerWorker = 3;
// Files kept for the rest of the client (window, sound, channels, the files it writes, the jobs
// that go first) however many workers wait on a reply.
constexpr long kFilesKept = 256;
// A job needs little stack (its buffers of 64 KiB at most, JSON of a bounded depth); a
// sanitized build's frames are several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kJobStack = 4u << 20;
#else
constexpr std::size_t kJobStack = 512u << 10;
#endif
// How long a worker waits on a reply before it is set aside, whatever other jobs do: a quick
// reply comes well within it, so floods of them stay on the usual workers.
constexpr std::chrono::milliseconds kSetAsideAfter{200};
// How often a worker whose job was cancelled is woken while it still waits: a wake that came
// just before it began to wait is not lost.
constexpr std::chrono::milliseconds kWakeAgain{20};
// Wakes a worker out of its wait (its transfer then sees its job cancelled). Ignored by
// default, so a stray one does nothing.
const int kWakeSignal = SIGURG;

std::atomic<long long> g_idle_limit_ms{60'000};

// A worker thread as the pool sees it; lives on the thread's stack.
struct Worker final : blocking::Watcher {
  bool blocked = false;    // in a transfer
  bool set_aside = false;  // and not counted among the active
  bool leaving = false;    // its job cancelled: counted among the leaving until it ends
  Job* job = nullptr;      // the job it runs, if any
  pthread_t thread = pthread_self();
  Clock::time_point since;
  Worker* prev = nullptr;  // the pool's list of workers, kept without allocating
  Worker* next = nullptr;
  void waiting() noexcept override;
  void going_on() noexcept override;
};

void on_wake(int) {}

// How many workers may stand aside: as many as make progress, so that a slow service is asked
// twice the workers' requests at once at most (a browser keeps 6 connections to a host); fewer
// where the open-file limit, less the files open and those kept, leaves fewer than three files
// to each worker, those making progress included.
int aside_cap() {
  const long free_files = platform::open_file_limit() - platform::files_open() - kFilesKept;
  return static_cast<int>(std::clamp(free_files / kFilesPerWorker - job_workers(), 1L, long{job_workers()}));
}

struct Pool {
  Pool() : cap(aside_cap()) {
    struct sigaction sa {};
    sa.sa_handler = &on_wake;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // not restarted: a wait the signal breaks returns to the transport
    (void)::sigaction(kWakeSignal, &sa, nullptr);
  }
  const int cap;  // the most workers set aside at once
  std::mutex mu;
  std::condition_variable wake;        // idle workers
  std::condition_variable clock_wake;  // the clock thread
  std::deque<std::unique_ptr<Job>> first;
  std::deque<PartRef> parts;
  std::deque<std::unique_ptr<Job>> jobs;
  std::multimap<Clock::time_point, std::unique_ptr<Job>> later;
  // A merge key's jobs: the one in the queue, not started yet; or, with none queued, the one
  // running and the one parked to run after it.
  struct Slot {
    Job* queued = nullptr;
    std::unique_ptr<Job> parked;
  };
  std::map<std::string, Slot, std::less<>> merged;
  Worker* workers = nullptr;  // every running worker
  int threads = 0;            // workers started and not ended
  int idle = 0;               // of them, not running anything
  int active = 0;             // running something and not set aside
  int aside = 0;              // set aside, their reply not come yet
  int leaving = 0;            // running a cancelled job, which ends at once
  bool capped = false;        // work waits for the set-aside ones, and the log said so
  bool clock = false;         // the clock thread runs
  std::optional<Clock::time_point> clock_at;  // when it looks next, while it sleeps
};

// Never destroyed: the workers outlive main's static objects.
Pool& pool() {
  static Pool* p = new Pool();
  return *p;
}

// With the pool locked, for all of the following.

int flight_cap(const Pool& p) { return job_workers() + p.cap; }

// Workers with a job, those that go first aside.
int busy(const Pool& p) { return p.active + p.aside + p.leaving; }

bool room(const Pool& p) { return p.active < job_workers() && busy(p) < flight_cap(p); }

bool queued(const Pool& p) { return !p.parts.empty() || !p.jobs.empty(); }

bool takeable(const Pool& p) { return !p.first.empty() || (room(p) && queued(p)); }

void work();
void tick_clock();

// Starts a thread; false when the system refused it. Throws (memory), having started nothing.
bool start_thread(const char* name, void (*body)()) {
  const std::optional<std::string> refused =
      platform::spawn_thread(name, body, platform::ThreadLife::Listener, kJobStack);
  if (refused) log_error([&] { return applog::fill("Aucun fil de tâche disponible : {}", {*refused}); });
  return !refused;
}

// Wakes idle workers for what may run now, and starts workers where they are too few. False
// when no worker runs at all and none could be started; throws when that is for want of memory.
bool dispatch(Pool& p) {
  const std::size_t ready = p.parts.size() + p.jobs.size();
  const std::size_t spare =
      room(p) ? static_cast<std::size_t>(std::min(job_workers() - p.active, flight_cap(p) - busy(p))) : 0;
  const int want = static_cast<int>(p.first.size() + std::min(ready, spare));
  for (int i = 0; i < std::min(want, p.idle); ++i) p.wake.notify_one();
  // No more workers than the work that may run: what goes first, and what the limits leave room for.
  while (want > p.idle) {
    ++p.threads;
    ++p.idle;
    bool started = false;
    try {
      started = start_thread(kWorkerName, work);
    } catch (const std::bad_alloc&) {
      --p.threads;
      --p.idle;
      // The workers there are take the work in their turn.
      if (p.threads == 0) throw;
      break;
    }
    if (!started) {
      --p.threads;
      --p.idle;
      break;
    }
  }
  // Told once per time the replies long in coming hold work back: it waits for one to end.
  if (!queued(p) || room(p)) {
    p.capped = false;
  } else if (!p.capped && p.aside + p.leaving >= p.cap) {
    p.capped = true;
    log_error([&] {
      return applog::fill("{} requêtes attendent déjà leur réponse : les {} suivantes attendent leur tour",
                          {std::to_string(busy(p)), std::to_string(ready)});
    });
  }
  return p.threads > 0;
}

// Makes sure the clock looks at `at` at the latest. False when it is not running and could
// not be started; throws when that is for want of memory.
bool clock_by(Pool& p, Clock::time_point at) {
  if (p.clock) {
    if (!p.clock_at || at < *p.clock_at) p.clock_wake.notify_one();
    return true;
  }
  p.clock = true;
  try {
    if (start_thread("job-clock", tick_clock)) return true;
  } catch (const std::bad_alloc&) {
    p.clock = false;
    throw;
  }
  p.clock = false;
  return false;
}

void clock_quietly(Pool& p, Clock::time_point at) noexcept {
  try {
    (void)clock_by(p, at);
  } catch (const std::bad_alloc&) {
    // The next look, or the next ask, starts it.
  }
}

// Sets aside, one at a time and while there is room, the workers whose wait grew long.
void fill_aside(Pool& p, Clock::time_point now) noexcept {
  for (Worker* w = p.workers; w && p.aside < p.cap; w = w->next) {
    if (!w->blocked || w->set_aside || w->leaving || now < w->since + kSetAsideAfter) continue;
    w->set_aside = true;
    --p.active;
    ++p.aside;
  }
}

// Starts workers for what the set-aside ones leave room for.
void dispatch_quietly(Pool& p) noexcept {
  try {
    (void)dispatch(p);
  } catch (const std::bad_alloc&) {
    // The work waits for a worker to end instead.
  }
}

void wake(Worker& w) noexcept { (void)::pthread_kill(w.thread, kWakeSignal); }

// The worker's job is no longer wanted: it stops counting against the limits (it ends at once)
// and is woken out of its wait.
void cancel_running(Pool& p, Worker& w) noexcept {
  w.job->cancelled.store(true);
  if (w.leaving) return;
  w.leaving = true;
  if (w.set_aside) {
    w.set_aside = false;
    --p.aside;
  } else {
    --p.active;
  }
  ++p.leaving;
  if (w.blocked) {
    wake(w);
    clock_quietly(p, Clock::now() + kWakeAgain);
  }
}

void Worker::waiting() noexcept {
  Pool& p = pool();
  std::lock_guard<std::mutex> g(p.mu);
  blocked = true;
  since = Clock::now();
  // A cancelled job's transfer ends at its first look at the flag; the clock wakes it the while.
  // Otherwise the clock sets this worker aside once its wait grows long.
  clock_quietly(p, since + (leaving ? kWakeAgain : kSetAsideAfter));
}

void Worker::going_on() noexcept {
  Pool& p = pool();
  std::lock_guard<std::mutex> g(p.mu);
  blocked = false;
  if (set_aside) {
    set_aside = false;
    --p.aside;
    ++p.active;
    // Its place aside is free for the next long wait, which leaves room for more work.
    fill_aside(p, Clock::now());
    dispatch_quietly(p);
  }
}

void tick_clock() {
  Pool& p = pool();
  std::unique_lock<std::mutex> lk(p.mu);
  for (;;) {
    const auto now = Clock::now();
    try {
      while (!p.later.empty() && p.later.begin()->first <= now) {
        p.jobs.push_back(std::move(p.later.begin()->second));
        p.later.erase(p.later.begin());
      }
    } catch (const std::bad_alloc&) {
      // The job stays in the list; the next look moves it.
    }
    std::optional<Clock::time_point> next;
    auto sooner = [&](Clock::time_point t) {
      if (!next || t < *next) next = t;
    };
    fill_aside(p, now);
    for (Worker* w = p.workers; w; w = w->next) {
      if (!w->blocked || w->set_aside) continue;
      if (w->leaving) {
        wake(*w);
        sooner(now + kWakeAgain);
      } else if (now < w->since + kSetAsideAfter) {
        sooner(w->since + kSetAsideAfter);
      }
      // A long wait with no room aside is set aside when a place frees (fill_aside).
    }
    try {
      (void)dispatch(p);
    } catch (const std::bad_alloc&) {
      // No worker could start: the next ask, or the next look, tries again.
      sooner(now + kSetAsideAfter);
    }
    if (!p.later.empty()) sooner(std::max(p.later.begin()->first, now + std::chrono::milliseconds(1)));
    if (!next) {
      p.clock = false;
      return;
    }
    p.clock_at = next;
    p.clock_wake.wait_until(lk, *next);
    p.clock_at.reset();
  }
}

void finish_one() {
  if (g_in_flight.fetch_sub(1) == 1) heap::release_freed();
}

// Runs one job, and the refreshes of its key asked meanwhile; with the pool locked on entry
// and on return.
void run_job(Pool& p, std::unique_lock<std::mutex>& lk, Worker& me, std::unique_ptr<Job> job) {
  // Only this worker erases the slot of the job it runs.
  const auto slot = job->merge.empty() ? p.merged.end() : p.merged.find(job->merge);
  if (slot != p.merged.end()) slot->second.queued = nullptr;
  while (job) {
    me.job = job.get();
    lk.unlock();
    name_thread(job->name);
    blocking::set_cancel_flag(&job->cancelled);
    // Cancelled before it began: nothing of it goes out.
    const char* lost = job->cancelled.load() ? nullptr : run_caught(job->body);
    // A cancelled job's answer, a failure included, is nobody's.
    if (!job->cancelled.load()) tell_failed(job->failed, lost);
    blocking::set_cancel_flag(nullptr);
    lk.lock();
    me.job = nullptr;
    if (me.leaving) {
      me.leaving = false;
      --p.leaving;
      ++p.active;
    }
    lk.unlock();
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

void work() {
  Pool& p = pool();
  Worker me;
  std::unique_lock<std::mutex> lk(p.mu);
  me.next = p.workers;
  if (p.workers) p.workers->prev = &me;
  p.workers = &me;
  blocking::watch_this_thread(&me);
  for (;;) {
    // The limit is read again on each wake: tests shorten it while workers wait.
    const auto idle_since = Clock::now();
    while (!takeable(p)) {
      const auto until = idle_since + std::chrono::milliseconds(g_idle_limit_ms.load());
      if (Clock::now() >= until) break;
      p.wake.wait_until(lk, until);
    }
    if (!takeable(p)) break;
    --p.idle;
    ++p.active;
    if (!p.first.empty()) {
      std::unique_ptr<Job> job = std::move(p.first.front());
      p.first.pop_front();
      run_job(p, lk, me, std::move(job));
    } else if (!p.parts.empty()) {
      PartRef r = std::move(p.parts.front());
      p.parts.pop_front();
      lk.unlock();
      if (r.t->take(r.i)) {
        name_thread(r.t->name);
        r.t->run(r.i);
      }
      r.t.reset();
      lk.lock();
    } else {
      std::unique_ptr<Job> job = std::move(p.jobs.front());
      p.jobs.pop_front();
      run_job(p, lk, me, std::move(job));
    }
    --p.active;
    ++p.idle;
    fill_aside(p, Clock::now());
    dispatch_quietly(p);
  }
  // Idle too long: the thread ends, and its connections with it.
  blocking::watch_this_thread(nullptr);
  (me.prev ? me.prev->next : p.workers) = me.next;
  if (me.next) me.next->prev = me.prev;
  --p.threads;
  --p.idle;
}

// Cancels the jobs `which` picks among those that do not go first: the waiting ones move to
// `dropped` (their closures go outside the lock, each then counted out), the running ones are
// told. Throws only on memory, having moved nothing.
template <class Which>
void cancel_where(Pool& p, Which which, std::vector<std::unique_ptr<Job>>& dropped) {
  std::size_t more = 0;
  for (const auto& j : p.jobs) more += which(*j);
  for (const auto& [at, j] : p.later) more += which(*j);
  for (const auto& [key, s] : p.merged) more += s.parked && which(*s.parked);
  dropped.reserve(dropped.size() + more);
  for (auto it = p.jobs.begin(); it != p.jobs.end();) {
    if (!which(**it)) {
      ++it;
      continue;
    }
    // A queued refresh is its key's only job: none runs.
    if (!(*it)->merge.empty()) p.merged.erase((*it)->merge);
    dropped.push_back(std::move(*it));
    it = p.jobs.erase(it);
  }
  for (auto it = p.later.begin(); it != p.later.end();) {
    if (!which(*it->second)) {
      ++it;
      continue;
    }
    dropped.push_back(std::move(it->second));
    it = p.later.erase(it);
  }
  for (auto& [key, s] : p.merged)
    if (s.parked && which(*s.parked)) dropped.push_back(std::move(s.parked));
  for (Worker* w = p.workers; w; w = w->next)
    if (w->job && !w->job->first && which(*w->job)) cancel_running(p, *w);
}

// Counts out the dropped jobs, their closures gone; without the pool's lock.
void count_out(std::vector<std::unique_ptr<Job>>& dropped) noexcept {
  const std::size_t n = dropped.size();
  dropped.clear();
  for (std::size_t i = 0; i < n; ++i) finish_one();
}

// Queues the job (or merges it) and counts it. False, the job still holding its closures, when
// it cannot run; throws only on memory, likewise.
bool enqueue(Pool& p, std::unique_ptr<Job>& job, std::unique_ptr<Job>& replaced, JobTurn turn) {
  if (turn.first) {
    p.first.push_back(std::move(job));
    bool served = false;
    try {
      served = dispatch(p);
    } catch (...) {
      job = std::move(p.first.back());
      p.first.pop_back();
      throw;
    }
    if (!served) {
      job = std::move(p.first.back());
      p.first.pop_back();
      return false;
    }
    g_in_flight.fetch_add(1);
    return true;
  }
  if (turn.after.count() > 0) {
    const auto due = Clock::now() + turn.after;
    auto it = p.later.emplace(due, std::move(job));
    bool watched = false;
    try {
      watched = clock_by(p, due);
    } catch (...) {
      job = std::move(it->second);
      p.later.erase(it);
      throw;
    }
    if (!watched) {
      job = std::move(it->second);
      p.later.erase(it);
      return false;
    }
    g_in_flight.fetch_add(1);
    return true;
  }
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
    served = dispatch(p);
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
  // dispatch ran before the job was in place: a worker woken for it waits on the lock.
  return true;
}
}  // namespace

int jobs_in_flight() { return g_in_flight.load(); }

int job_workers() {
  static const int n = std::clamp(2 * static_cast<int>(std::thread::hardware_concurrency()), 8, 16);
  return n;
}

int job_flight_cap() { return flight_cap(pool()); }

void cancel_jobs(const std::string& key) {
  if (key.empty()) return;
  std::vector<std::unique_ptr<Job>> dropped;
  Pool& p = pool();
  {
    std::lock_guard<std::mutex> g(p.mu);
    try {
      cancel_where(p, [&](const Job& j) { return j.scope == key || j.group == key; }, dropped);
    } catch (const std::bad_alloc&) {
      // Nothing moved: the jobs run and their answers are dropped as any old answer is.
      log_error([] { return "Tâches non annulées : mémoire insuffisante"; });
    }
    dispatch_quietly(p);
  }
  count_out(dropped);
}

bool job_cancelled() {
  const std::atomic<bool>* f = blocking::cancel_flag();
  return f && f->load();
}

int jobs_waiting() {
  Pool& p = pool();
  std::lock_guard<std::mutex> g(p.mu);
  return p.aside;
}

int job_threads() {
  Pool& p = pool();
  std::lock_guard<std::mutex> g(p.mu);
  return p.threads;
}

void set_job_idle_limit(std::chrono::milliseconds limit) {
  g_idle_limit_ms = limit.count();
  // Idle workers take the new limit from their next wait.
  Pool& p = pool();
  std::lock_guard<std::mutex> g(p.mu);
  p.wake.notify_all();
}

bool start_job(std::string name, std::function<void()> body, std::function<void(std::string)> failed,
               std::string merge, JobTurn turn) {
  const char* lost = kJobFailed;
  std::unique_ptr<Job> job, replaced;
  std::vector<std::unique_ptr<Job>> superseded;
  bool queued_ok = false;
  try {
    job = std::make_unique<Job>();
    job->name = std::move(name);
    if (turn.after.count() <= 0 && !turn.first) job->merge = std::move(merge);
    job->first = turn.first;
    // A refresh is one thing however often asked: it serves no scope.
    if (job->merge.empty() && !turn.first) job->scope = std::move(turn.scope);
    job->group = std::move(turn.group);
    job->body = std::move(body);
    job->failed = std::move(failed);
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.mu);
    // What this job serves, the older ones of its scope served before it: their answers would
    // be replaced by its own.
    if (!job->scope.empty()) cancel_where(p, [&](const Job& j) { return j.scope == job->scope; }, superseded);
    queued_ok = enqueue(p, job, replaced, turn);
  } catch (const std::bad_alloc&) {
    lost = kJobOutOfMemory;
  }
  count_out(superseded);
  if (queued_ok) return true;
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
  t->cancel = blocking::cancel_flag();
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
    }
    try {
      (void)dispatch(p);
    } catch (const std::bad_alloc&) {
      // No worker: this thread runs the parts itself below.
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

void App::spawn(std::function<Msg::Apply(const Handles&)> job, bool any_account, std::string merge, JobTurn turn) {
  Handles h = handles();
  // A refresh belongs to the account that asked: the next account's never waits behind it.
  if (!merge.empty() && !any_account) merge = std::to_string(h.generation) + ":" + merge;
  // The account's work goes with it at sign-out.
  if (!any_account && turn.group.empty()) turn.group = account_jobs(h.generation);
  // What the client is asking for now (a page, a track to play) supersedes what it asked before.
  if (turn.scope.empty()) turn.scope = jobs_scope;
  // A closed receiver means the window is gone: the answer is dropped silently, as is the
  // answer of a job cancelled meanwhile.
  auto answer = [h, any_account](Msg::Apply body) {
    if (job_cancelled()) return;
    h.tx.send(Msg{h.generation, std::move(body), any_account});
    if (h.repaint) h.repaint();
  };
  // A job that fails in a way it did not plan for, or cannot start, is a failed operation the
  // user is told of.
  (void)start_job(
      "job", [h, job = std::move(job), answer] { answer(job(h)); },
      [answer](std::string text) { answer(toast_answer(std::move(text), true)); }, std::move(merge), std::move(turn));
}

std::string account_jobs(std::uint64_t generation) { return "account:" + std::to_string(generation); }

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
