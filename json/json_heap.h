// JsonHeap: the allocator every node, member table, node list and string of a
// JSON tree comes from.
//
// A heap is a small-block arena: blocks are carved from growing chunks, freed
// blocks go to per-size free lists and are reused, and large blocks go to the
// system allocator. The heap counts its live blocks and destroys itself (all
// chunks at once) when the last one is freed, so it has no owner: it lives as
// long as anything allocated from it. A heap made by create() with nothing
// ever allocated from it must be given back with discard_if_unused().
//
// Failure: allocate() returns null when memory runs out (or the process-wide
// limit below is reached); callers report that as a value.
//
// Threading: a heap is not locked. The nodes of one heap (one tree, and
// copies made on its heap) are used by one thread at a time.
#ifndef YANZHOU_JSON_JSON_HEAP_H_
#define YANZHOU_JSON_JSON_HEAP_H_

#include <cstddef>
#include <cstdint>

namespace yz {

class JsonHeap {
 public:
  // A new, empty heap, or null when memory runs out.
  static JsonHeap* create();

  // `bytes` bytes aligned for any node field, not zeroed; null on failure.
  // The common case (a small block from a free list or the current chunk)
  // is inline: a parse allocates several blocks per value.
  void* allocate(std::size_t bytes) {
    std::size_t rounded = (bytes + kGranule - 1) & ~(kGranule - 1);
    if (bytes - 1 < kSmallLimit) {  // 1..kSmallLimit; 0 and large go the long way
      void*& head = free_lists_[rounded / kGranule];
      void* block = head;
      if (block) {
        head = *static_cast<void**>(block);
      } else if (static_cast<std::size_t>(bump_end_ - bump_) >= rounded) {
        block = bump_;
        bump_ += rounded;
      } else {
        return allocate_slow(bytes);
      }
      ++live_blocks_;
      return block;
    }
    return allocate_slow(bytes);
  }
  // Gives back a block; `bytes` must be the size it was allocated with.
  // The heap destroys itself when this was its last live block.
  void free(void* block, std::size_t bytes) {
    if (block && bytes - 1 < kSmallLimit && live_blocks_ > 1) {
      void*& head = free_lists_[((bytes + kGranule - 1) & ~(kGranule - 1)) / kGranule];
      *static_cast<void**>(block) = head;
      head = block;
      --live_blocks_;
      return;
    }
    free_slow(block, bytes);
  }
  // Destroys a heap that holds no live block; does nothing otherwise.
  void discard_if_unused();
  // Frees every block at once and destroys the heap. Only for a caller that
  // knows no live block is in use any more (a whole tree going away).
  void release_everything();

  std::size_t live_blocks() const { return live_blocks_; }

  // The member names of every object on this heap, shared by text (the same
  // name in a thousand objects is stored once). Kept by the member tables;
  // the bucket array exists only while a name does.
  struct SharedKeys {
    void** buckets = nullptr;
    std::uint32_t capacity = 0;
    std::uint32_t count = 0;
  } shared_keys;

  JsonHeap(const JsonHeap&) = delete;
  JsonHeap& operator=(const JsonHeap&) = delete;

 private:
  struct Chunk;
  struct LargeBlock;
  static constexpr std::size_t kGranule = 8;
  static constexpr std::size_t kSmallLimit = 256;  // larger blocks: system allocator

  JsonHeap() = default;
  ~JsonHeap();
  void* allocate_slow(std::size_t bytes);
  void free_slow(void* block, std::size_t bytes);
  void* allocate_from_new_chunk(std::size_t bytes);

  void* free_lists_[kSmallLimit / kGranule + 1] = {};
  char* bump_ = nullptr;
  char* bump_end_ = nullptr;
  Chunk* chunks_ = nullptr;
  LargeBlock* large_ = nullptr;  // blocks from the system allocator, so that they can all go at once
  std::size_t next_chunk_size_ = 0;
  std::size_t live_blocks_ = 0;
};

// Test hook: caps the bytes all heaps together may hold from the system
// (0 = no cap), so that running out of memory can be exercised for real.
void set_json_heap_limit(std::size_t bytes);
// Bytes all heaps together hold from the system right now.
std::size_t json_heap_bytes_in_use();

}  // namespace yz

#endif  // YANZHOU_JSON_JSON_HEAP_H_
