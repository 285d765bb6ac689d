#pragma once
// How many background jobs of the process are running: started, their answer not yet sent.
// Once it is zero, the next ticks apply every answer; tests wait on it before asserting that
// an answer changed nothing.
namespace app {
int jobs_in_flight();
}  // namespace app
