#pragma once
// The process's job runner: how a job starts, and how many are in flight (asked for, their
// answer not yet sent). Once none is, the next ticks apply every answer; tests wait on it before
// asserting that an answer changed nothing.
//
// Jobs run on a bounded set of workers, started as the queue needs them: a flood of asks waits
// its turn in the order asked instead of costing a thread each, and each worker keeps its own
// connections to the service from one job to the next. A worker left waiting on a reply for a
// short while no longer counts against the limit, whatever other jobs do, so that replies that
// never come do not hold up what is asked after them; a waiting worker costs little (a small
// stack, a socket), and no flood passes job_thread_cap() threads all the same. A worker idle
// for a minute ends, and its connections with it.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

int jobs_in_flight();

// The most workers that run jobs at once, those left waiting on a reply aside: twice the
// hardware threads, at least 8 (a home feed's nine requests go out together on a small
// machine), at most 16 (the service is one origin, and more requests at once only queue there).
int job_workers();

// The most worker threads there ever are, waiting ones included, but for the jobs that go
// first: 4,096, fewer where the open-file limit (raised to the hard one when the runner starts)
// leaves fewer sockets, 256 of them kept for the rest of the client.
int job_thread_cap();

// The workers set aside now, their reply long in coming.
int jobs_waiting();

// The worker threads running now, idle ones included.
int job_threads();

// How long a worker waits for work before it ends: a minute; tests shorten it.
void set_job_idle_limit(std::chrono::milliseconds limit);

// When a job takes a worker. In the order asked by default. `after`: once that long has passed
// (jobs due at the same time in the order asked), so that a delay never holds a worker; a
// delayed job is not merged. `first`: at once, ahead of every job waiting and beyond the
// workers' limit and the thread cap, for what must go out before the window closes or the
// account goes (the session save, the sign-out).
struct JobTurn {
  std::chrono::milliseconds after{0};
  bool first = false;
};

// Runs `body` on a worker thread named `name` (the worker's own name when empty), counted among
// the jobs in flight until it returns; jobs start in the order asked. A body that throws
// (memory, a library's exception) is logged and `failed` gets the words the user is told; so
// does a job that cannot be queued or find a worker, for which the call also returns false. A
// job never ends the client.
//
// With a `merge` key, the job is a refresh of one thing: while one of that key runs, one more
// waits; a later ask of the key replaces the waiting one's body and `failed` (its answer is
// the newest) and is otherwise dropped, as it would fetch the same thing.
//
// App::spawn answers through the App's channel; the DJ console's jobs answer through its own.
bool start_job(std::string name, std::function<void()> body, std::function<void(std::string)> failed = {},
               std::string merge = {}, JobTurn turn = {});

// Runs the parts at the same time, each named `name`, and returns once every part has ended and
// every part's closure is destroyed: the parts may borrow from the caller. The calling thread
// runs the parts no worker has taken, so a job that waits here never waits on a worker held by
// another such job. The slot of a part that threw, or that could not be started, holds the
// words the user is told; the others are empty. Throws (memory) only before any part started.
std::vector<std::optional<std::string>> run_together(const std::string& name,
                                                     std::vector<std::function<void()>> parts);

}  // namespace app
