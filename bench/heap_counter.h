// Live and peak heap bytes of the whole program, for benchmarks that report memory.
// heap_counter.cpp replaces the global operator new and delete of the executable it is linked
// into; every allocation is counted by its usable size. malloc() itself is not counted.
#pragma once

#include <cstddef>

namespace qm::bench {

size_t HeapLiveBytes();
size_t HeapPeakBytes();
// Starts a new peak from the bytes live now.
void ResetHeapPeak();

}  // namespace qm::bench
