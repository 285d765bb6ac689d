// Background jobs and the application of their messages on the UI thread.
#include <atomic>
#include <exception>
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
}  // namespace

int jobs_in_flight() { return g_running.load(); }

bool start_job(std::string name, std::function<void()> body, std::function<void(std::string)> failed) {
  g_running.fetch_add(1);
  auto run = [body = std::move(body), failed = std::move(failed)] {
    const char* lost = nullptr;
    try {
      body();
    } catch (const std::bad_alloc&) {
      applog::error(kLogTarget, "Tâche arrêtée : mémoire insuffisante");
      lost = kJobOutOfMemory;
    } catch (const std::exception& e) {
      applog::error(kLogTarget, applog::fill("Tâche arrêtée : {}", {e.what()}));
      lost = kJobFailed;
    }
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
