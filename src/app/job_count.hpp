#pragma once
// The process's job threads: how one starts, and how many are running (started, their answer
// not yet sent). Once none runs, the next ticks apply every answer; tests wait on it before
// asserting that an answer changed nothing.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace app {

int jobs_in_flight();

// Runs `body` on a detached thread named `name`, counted among the jobs in flight until it
// returns. A body that throws (memory, a library's exception) is logged and `failed` gets the
// words the user is told; a job never ends the client. False when no thread could start.
// App::spawn answers through the App's channel; the DJ console's jobs answer through its own.
bool start_job(std::string name, std::function<void()> body, std::function<void(std::string)> failed = {});

// Runs the parts at the same time, each as a job of its own named `name`, and returns once
// every part that started has ended. The slot of a part that threw, or that no thread could
// be started for, holds the words the user is told; the others are empty. The parts may
// borrow from the caller: none outlives the call.
std::vector<std::optional<std::string>> run_together(const std::string& name,
                                                     std::vector<std::function<void()>> parts);

}  // namespace app
