#pragma once
// The process heap's free memory handed back to the system. A burst of work on worker threads
// (decoding covers, reading a large reply) leaves freed blocks in those threads' heaps, which
// the allocator otherwise keeps for the rest of the run; called once a burst is over.

namespace heap {

// Returns the freed pages of every thread's heap to the system; a few hundred microseconds.
void release_freed();

}  // namespace heap
