// Background jobs and the application of their messages on the UI thread.
#include <atomic>
#include <condition_variable>
#include <exception>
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
// Jobs started and not finished; the last one of a burst hands the memory it freed back.
std::atomic<int> g_running{0};

// Runs the body; when it throws, the reason is logged and the words the user is told come
// back (static texts: nothing is allocated to say that memory ran out).
const char* run_caught(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    applog::error(kLogTarget, "Tâche arrêtée : mémoire insuffisante");
    return kJobOutOfMemory;
  } catch (const std::exception& e) {
    applog::error(kLogTarget, applog::fill("Tâche arrêtée : {}", {e.what()}));
    return kJobFailed;
  }
  return nullptr;
}
}  // namespace

int jobs_in_flight() { return g_running.load(); }

bool start_job(std::string name, std::function<void()> body, std::function<void(std::string)> failed) {
  g_running.fetch_add(1);
  auto run = [body = std::move(body), failed = std::move(failed)] {
    const char* lost = run_caught(body);
    if (lost && failed) {
      try {
        failed(lost);
      } catch (const std::exception&) {
        // Nothing is left to tell the user with; the job ends quietly rather than the client.
      }
    }
    // Counted out only once the answer is queued. The reply's text and the parser's tree are
    // freed by now; the answer itself lives on.
    if (g_running.fetch_sub(1) == 1) heap::release_freed();
  };
  if (platform::spawn_thread(std::move(name), std::move(run))) {
    g_running.fetch_sub(1);
    return false;
  }
  return true;
}

std::vector<std::optional<std::string>> run_together(const std::string& name,
                                                     std::vector<std::function<void()>> parts) {
  // Shared with the part threads, which may still be unwinding when the caller has gone on.
  struct Together {
    std::mutex mu;
    std::condition_variable cv;
    std::size_t running = 0;
    std::vector<const char*> lost;
  };
  auto t = std::make_shared<Together>();
  t->lost.assign(parts.size(), nullptr);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    {
      std::lock_guard<std::mutex> g(t->mu);
      ++t->running;
    }
    const bool started = start_job(name, [t, i, part = std::move(parts[i])] {
      const char* lost = run_caught(part);
      std::lock_guard<std::mutex> g(t->mu);
      t->lost[i] = lost;
      if (--t->running == 0) t->cv.notify_all();
    });
    if (!started) {
      // The parts already started still run to their end; this one is a failure of its own.
      applog::error(kLogTarget, applog::fill("Requête non lancée ({}) : aucun fil disponible", {name}));
      std::lock_guard<std::mutex> g(t->mu);
      t->lost[i] = kJobFailed;
      --t->running;
    }
  }
  std::unique_lock<std::mutex> g(t->mu);
  t->cv.wait(g, [&] { return t->running == 0; });
  std::vector<std::optional<std::string>> out;
  for (const char* lost : t->lost) out.push_back(lost ? std::optional<std::string>(lost) : std::nullopt);
  return out;
}

void App::spawn(std::function<Msg::Apply(const Handles&)> job, bool any_account) {
  Handles h = handles();
  // A closed receiver means the window is gone: the answer is dropped silently.
  auto answer = [h, any_account](Msg::Apply body) {
    h.tx.send(Msg{h.generation, std::move(body), any_account});
    if (h.repaint) h.repaint();
  };
  // A job that fails in a way it did not plan for is a failed operation the user is told of.
  const bool started = start_job(
      "job", [h, job = std::move(job), answer] { answer(job(h)); },
      [answer](std::string text) { answer(toast_answer(std::move(text), true)); });
  if (!started) applog::fatal("failed to spawn thread");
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
