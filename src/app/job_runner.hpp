#pragma once
// The process's job runner: how a job starts, and how many are in flight (asked for, their
// answer not yet sent). Once none is, the next ticks apply every answer; tests wait on it before
// asserting that an answer changed nothing.
//
// Jobs run on a bounded set of workers, started as the queue needs them: a flood of asks waits
// its turn in the order asked instead of costing a thread each, and each worker keeps its own
// connections to the service from one job to the next. A worker left waiting on a reply for a
// short while stands aside: it no longer counts against the workers' limit, so that a few
// replies that never come do not hold up what is asked after them; but only so many stand
// aside, so that a slow service is never asked more than job_flight_cap() requests at once
// whatever its pace. Work nobody wants any more is cancelled, not waited for: a newer job of
// its scope, or a cancel of its group (the account that signed out), drops it from the queue
// or ends its transfer at once. A worker idle for a minute ends, and its connections with it.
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

// The most jobs in flight toward the service at once, and the most workers there are, but
// for the jobs that go first: job_workers() making progress and as many set aside, their reply
// long in coming; fewer set aside where the open-file limit less the files open when the runner
// starts leaves fewer than three files (a socket and two of the transport's own) for each.
int job_flight_cap();

// The workers set aside now, their reply long in coming.
int jobs_waiting();

// Cancels every job of the scope or group `key`: those not started yet are dropped, those
// running end their transfer at once (a read in flight ends; a write goes on) and their answer
// is never given. Jobs that go first are never cancelled.
void cancel_jobs(const std::string& key);

// Whether the job the calling thread runs has been cancelled: its answer is not wanted.
bool job_cancelled();

// The worker threads running now, idle ones included.
int job_threads();

// How long a worker waits for work before it ends: a minute; tests shorten it.
void set_job_idle_limit(std::chrono::milliseconds limit);

// When a job takes a worker. In the order asked by default. `after`: once that long has passed
// (jobs due at the same time in the order asked), so that a delay never holds a worker; a
// delayed job is not merged. `first`: at once, ahead of every job waiting and beyond the
// workers' limit and the flight cap, for what must go out before the window closes or the
// account goes (the session save, the sign-out, the sign-in of the next account).
// `scope`: what the job serves (the page open, the track to play): a later job of the scope
// cancels it, as its answer would be replaced. `group`: cancelled with the rest of it by
// cancel_jobs (an account's work at sign-out).
struct JobTurn {
  std::chrono::milliseconds after{0};
  bool first = false;
  std::string scope{};
  std::string group{};
};

// Runs `body` on a worker thread named `name` (the worker's own name when empty), counted among
// the jobs in flight until it returns; jobs start in the order asked. A body that throws
// (memory, a library's exception) is logged and `failed` gets the words the user is told; so
// does a job that cannot be queued or find a worker, for which the call also returns false. A
// job never ends the client.
//
// With a `merge` key, the job is a refresh of one thing: while one of that key runs, one more
// waits; a later ask of the key replaces the waiting one's body and `failed` (its answer is
// the newest) and is otherwise dropped, as it would fetch the same thing. A merged job takes
// no scope.
//
// A cancelled job is told nothing: `failed` is not called for it.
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
