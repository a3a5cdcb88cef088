#include "LargePages.h"

#include <jemalloc/jemalloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// jemalloc reads its settings from this when it starts, before main: the memory it takes comes
// in 2 MiB pages where the system allows it (transparent huge pages on request). A check of a
// large mailbox then takes one page fault per 2 MiB of headers instead of one per 4 KiB. All
// threads share one arena, so that each does not start large pages of its own; jemalloc's own
// bookkeeping gets large pages only once it is large itself.
extern "C" {
const char *malloc_conf = "thp:always,metadata_thp:auto,narenas:1";
}

namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;

extent_hooks_t g_defaultHooks;
extent_hooks_t g_alignedHooks;

// The system gives a large page only to a whole aligned 2 MiB of a mapping. jemalloc grows its
// memory in mappings of 2, 2.5, 3, 3.5, 5 MiB and so on, placed wherever the system puts them:
// about a third of a large check's memory then came in 4 KiB pages, a page fault each. Here
// every new mapping starts on a 2 MiB boundary and runs to one; the rest of its last large
// page is never handed out, and only takes address space (jemalloc keeps its mappings until
// the program ends).
void *AlignedAlloc(extent_hooks_t *, void *at, std::size_t size, std::size_t alignment, bool *zero,
                   bool *commit, unsigned arena)
{
  if (at != nullptr) // a given address: as jemalloc itself would
    return g_defaultHooks.alloc(&g_defaultHooks, at, size, alignment, zero, commit, arena);
  const std::size_t align = std::max(alignment, kLargePage); // both powers of two
  if (size == 0 || size > SIZE_MAX / 2 - align)
    return nullptr;
  const std::size_t length = (size + kLargePage - 1) & ~(kLargePage - 1);
  const std::size_t span = length + align;
  void *const mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED)
    return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (first + align - 1) & ~(std::uintptr_t(align) - 1);
  if (start > first)
    munmap(mapped, start - first);
  if (const std::uintptr_t end = start + length; first + span > end)
    munmap(reinterpret_cast<void *>(end), first + span - end);
  void *const memory = reinterpret_cast<void *>(start);
  // Only a request: where the system says no, the pages are small.
  madvise(memory, length, MADV_HUGEPAGE);
  *zero = true; // fresh anonymous memory is zeroed and committed
  *commit = true;
  return memory;
}

} // namespace

void UseLargePagesForNewMemory()
{
  extent_hooks_t *current = nullptr;
  std::size_t size = sizeof current;
  if (mallctl("arena.0.extent_hooks", &current, &size, nullptr, 0) != 0 || current == nullptr)
    return; // memory as jemalloc maps it
  g_defaultHooks = *current;
  g_alignedHooks = *current;
  g_alignedHooks.alloc = AlignedAlloc;
  extent_hooks_t *aligned = &g_alignedHooks;
  mallctl("arena.0.extent_hooks", nullptr, nullptr, &aligned, sizeof aligned);
}
