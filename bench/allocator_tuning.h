// The allocator settings of the yanzhou program's main, for benchmarks that
// compare our calls with a peer in one process: set once, they apply to both
// sides alike. Freed memory at the heap top is kept (up to 64 MB) instead of
// being handed back after every call, and blocks up to 4 MB come from the
// heap rather than fresh mappings; handing memory back costs a TLB flush on
// every core the process runs on.
#ifndef YANZHOU_BENCH_ALLOCATOR_TUNING_H_
#define YANZHOU_BENCH_ALLOCATOR_TUNING_H_

#include <malloc.h>

namespace yz::bench {

inline void tune_allocator() {
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

}  // namespace yz::bench

#endif  // YANZHOU_BENCH_ALLOCATOR_TUNING_H_
