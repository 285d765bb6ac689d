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

void App::spawn(std::function<Msg::Apply(const Handles&)> job, bool any_account) {
  Handles h = handles();
  g_running.fetch_add(1);
  auto body = [h = std::move(h), job = std::move(job), any_account]() mutable {
    // A job that fails in a way it did not plan for (memory, a library's exception) is a
    // failed operation the user is told of, never the end of the client.
    Msg::Apply answer = [&]() -> Msg::Apply {
      try {
        return job(h);
      } catch (const std::bad_alloc&) {
        applog::error(kLogTarget, "Tâche arrêtée : mémoire insuffisante");
        return toast_answer(kJobOutOfMemory, true);
      } catch (const std::exception& e) {
        applog::error(kLogTarget, applog::fill("Tâche arrêtée : {}", {e.what()}));
        return toast_answer(kJobFailed, true);
      }
    }();
    Msg m{h.generation, std::move(answer), any_account};
    // A closed receiver means the window is gone: the answer is dropped silently.
    h.tx.send(std::move(m));
    if (h.repaint) h.repaint();
    // Counted out only once the answer is queued. The reply's text and the parser's tree are
    // freed by now; the answer itself lives on.
    if (g_running.fetch_sub(1) == 1) heap::release_freed();
  };
  if (platform::spawn_thread("job", std::move(body))) applog::fatal("failed to spawn thread");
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
