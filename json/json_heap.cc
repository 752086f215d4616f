/*
 * Provides the out-of-line paths of JsonHeap and the process-wide byte accounting behind it. Every
 * byte taken from the system goes through system_allocate and system_free, which keep g_in_use
 * against the optional g_limit. A small request is rounded to an 8-byte granule and served from
 * that size's free list, the current bump region, or a new chunk. Chunks double in size and are
 * freed together by the destructor, and chunks of the largest size pass through a small global
 * cache. Large blocks carry a LargeBlock header on a doubly linked list, so they can be freed one
 * at a time or all at once. The heap object lives in system memory too, and it destroys itself
 * when free_slow drops live_blocks_ to zero, or on release_everything or discard_if_unused.
 */
#include "json/json_heap.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace yz {
namespace {

// g_limit is the cap in bytes, where 0 means no cap; g_in_use counts heap objects, chunks and
// large blocks held from the system, and cached chunks are not counted.
std::atomic<std::size_t> g_limit{0};
std::atomic<std::size_t> g_in_use{0};

// System memory for heaps, counted against the test limit.
void* system_allocate(std::size_t bytes) {
  // Reserving before the check makes concurrent callers see each other's bytes. For example, with
  // a limit of 1000 and 900 in use, a request for 200 finds 1100 > 1000, so it undoes its
  // reservation and returns null.
  std::size_t before = g_in_use.fetch_add(bytes, std::memory_order_relaxed);
  std::size_t limit = g_limit.load(std::memory_order_relaxed);
  if (limit != 0 && before + bytes > limit) {
    g_in_use.fetch_sub(bytes, std::memory_order_relaxed);
    return nullptr;
  }
  void* p = std::malloc(bytes);
  // A failed malloc also gives its reservation back.
  if (!p) g_in_use.fetch_sub(bytes, std::memory_order_relaxed);
  return p;
}

void system_free(void* p, std::size_t bytes) {
  if (!p) return;
  std::free(p);
  g_in_use.fetch_sub(bytes, std::memory_order_relaxed);
}

// The first chunk is 512 bytes and each new one doubles, so sizes run 512, 1024 and so on up to
// 262144, and stay there.
constexpr std::size_t kFirstChunk = 512;
constexpr std::size_t kLargestChunk = 256 * 1024;

// Largest chunks given back are kept for the next heap instead of going back
// to the system: a tree parsed again and again would otherwise fault in fresh
// pages every time. At most kCachedChunks are kept; they count as not in use.
constexpr std::size_t kCachedChunks = 16;
std::mutex g_cache_mutex;
void* g_cache[kCachedChunks];
std::size_t g_cached = 0;

// Reusing a cached chunk is counted against the limit just as fresh memory would be, so the limit
// behaves the same with or without the cache.
void* chunk_allocate(std::size_t bytes) {
  if (bytes == kLargestChunk) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    if (g_cached > 0) {
      std::size_t before = g_in_use.fetch_add(bytes, std::memory_order_relaxed);
      std::size_t limit = g_limit.load(std::memory_order_relaxed);
      if (limit != 0 && before + bytes > limit) {
        g_in_use.fetch_sub(bytes, std::memory_order_relaxed);
        return nullptr;
      }
      return g_cache[--g_cached];
    }
  }
  return system_allocate(bytes);
}

// A cached chunk stops counting as in use; once all 16 slots are full, the chunk goes back to the
// system.
void chunk_free(void* p, std::size_t bytes) {
  if (bytes == kLargestChunk) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    if (g_cached < kCachedChunks) {
      g_cache[g_cached++] = p;
      g_in_use.fetch_sub(bytes, std::memory_order_relaxed);
      return;
    }
  }
  system_free(p, bytes);
}

}  // namespace

struct JsonHeap::Chunk {
  Chunk* next;
  std::size_t bytes;  // including this header
};

// A large block's header: its neighbours on the heap's list and its size.
struct JsonHeap::LargeBlock {
  LargeBlock* prev;
  LargeBlock* next;
  std::size_t bytes;  // including this header
};

void set_json_heap_limit(std::size_t bytes) { g_limit.store(bytes); }
std::size_t json_heap_bytes_in_use() { return g_in_use.load(); }

// The first chunk size is set here because the member defaults to 0.
JsonHeap* JsonHeap::create() {
  void* p = system_allocate(sizeof(JsonHeap));
  if (!p) return nullptr;
  JsonHeap* heap = new (p) JsonHeap();
  heap->next_chunk_size_ = kFirstChunk;
  return heap;
}

// Free-list blocks live inside chunks, so freeing the large blocks and the chunks returns
// everything.
JsonHeap::~JsonHeap() {
  while (large_) {
    LargeBlock* next = large_->next;
    system_free(large_, large_->bytes);
    large_ = next;
  }
  Chunk* c = chunks_;
  while (c) {
    Chunk* next = c->next;
    chunk_free(c, c->bytes);
    c = next;
  }
}

void* JsonHeap::allocate_slow(std::size_t bytes) {
  // A zero-byte request takes one granule. Rounding examples: 13 becomes 16, 256 stays 256, and
  // 257 becomes 264, which takes the large path.
  if (bytes == 0) bytes = 1;
  std::size_t rounded = (bytes + kGranule - 1) & ~(kGranule - 1);
  // Sizes near SIZE_MAX wrap to a small value when rounded; this check catches that.
  if (rounded < bytes) return nullptr;  // wrapped
  void* block;
  if (rounded > kSmallLimit) {
    std::size_t total = rounded + sizeof(LargeBlock);
    if (total < rounded) return nullptr;
    auto* large = static_cast<LargeBlock*>(system_allocate(total));
    block = nullptr;
    if (large) {
      large->prev = nullptr;
      large->next = large_;
      large->bytes = total;
      if (large_) large_->prev = large;
      large_ = large;
      // The caller gets the bytes just after the header, so free_slow finds the header at block -
      // 1.
      block = large + 1;
    }
  } else {
    // The list index is rounded / 8, giving 1 to 32 for small blocks.
    void*& head = free_lists_[rounded / kGranule];
    if (head) {
      block = head;
      head = *static_cast<void**>(block);
    } else if (static_cast<std::size_t>(bump_end_ - bump_) >= rounded) {
      block = bump_;
      bump_ += rounded;
    } else {
      block = allocate_from_new_chunk(rounded);
    }
  }
  if (block) ++live_blocks_;
  return block;
}

void* JsonHeap::allocate_from_new_chunk(std::size_t rounded) {
  // The tail of the old chunk is kept on the free lists rather than lost.
  std::size_t tail = static_cast<std::size_t>(bump_end_ - bump_);
  // The leftover tail is always a multiple of 8. A tail of 296 goes as 256 bytes onto list 32 and
  // then 40 bytes onto list 5, which empties the bump region.
  while (tail >= kGranule) {
    std::size_t piece = tail > kSmallLimit ? kSmallLimit : tail;
    piece &= ~(kGranule - 1);
    void*& head = free_lists_[piece / kGranule];
    *reinterpret_cast<void**>(bump_) = head;
    head = bump_;
    bump_ += piece;
    tail -= piece;
  }
  std::size_t size = next_chunk_size_;
  auto* chunk = static_cast<Chunk*>(chunk_allocate(size));
  if (!chunk) return nullptr;
  // The size doubles only after a successful allocation, so a failed allocation retries at the
  // same size.
  if (next_chunk_size_ < kLargestChunk) next_chunk_size_ *= 2;
  chunk->next = chunks_;
  chunk->bytes = size;
  chunks_ = chunk;
  // The header is rounded to a granule so that blocks in the chunk stay 8-aligned.
  constexpr std::size_t header = (sizeof(Chunk) + kGranule - 1) & ~(kGranule - 1);
  bump_ = reinterpret_cast<char*>(chunk) + header;
  bump_end_ = reinterpret_cast<char*>(chunk) + size;
  void* block = bump_;
  bump_ += rounded;
  return block;
}

// The inline free() sends null, zero-size and large blocks here, along with any block when
// live_blocks_ is 1 or less.
void JsonHeap::free_slow(void* block, std::size_t bytes) {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  std::size_t rounded = (bytes + kGranule - 1) & ~(kGranule - 1);
  if (rounded > kSmallLimit) {
    LargeBlock* large = static_cast<LargeBlock*>(block) - 1;
    if (large->prev) {
      large->prev->next = large->next;
    } else {
      large_ = large->next;
    }
    if (large->next) large->next->prev = large->prev;
    system_free(large, large->bytes);
  } else {
    void*& head = free_lists_[rounded / kGranule];
    *static_cast<void**>(block) = head;
    head = block;
  }
  // Freeing the last live block destroys the heap; after this the heap must not be touched.
  if (--live_blocks_ == 0) {
    this->~JsonHeap();
    system_free(this, sizeof(JsonHeap));
  }
}

// This ignores live_blocks_, so any block still held becomes invalid.
void JsonHeap::release_everything() {
  this->~JsonHeap();
  system_free(this, sizeof(JsonHeap));
}

void JsonHeap::discard_if_unused() {
  if (live_blocks_ != 0) return;
  this->~JsonHeap();
  system_free(this, sizeof(JsonHeap));
}

}  // namespace yz
