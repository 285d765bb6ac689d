#include "base/heap.hpp"

#include <malloc.h>

namespace heap {

void release_freed() { malloc_trim(0); }

}  // namespace heap
