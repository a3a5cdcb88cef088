#include "LargePages.h"

#include <jemalloc/jemalloc.h>
#include <sys/mman.h>

#include <atomic>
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
// Address space only: none of it is memory until it is used.
constexpr std::size_t kReservation = std::size_t(4) << 30;

extent_hooks_t g_defaultHooks;
extent_hooks_t g_reservedHooks;
std::atomic<std::uintptr_t> g_next{0};
std::uintptr_t g_end = 0;

// The system gives a large page only to a whole aligned 2 MiB of one mapping. jemalloc grows
// its memory in mappings of 2, 2.5, 3, 3.5, 5 MiB and so on, placed wherever the system puts
// them: about a third of a large check's memory then came in 4 KiB pages, a page fault each.
// Here its memory comes from one reserved range instead, each piece right after the last, so
// every aligned 2 MiB of what it uses can be one large page, and no page is left half used
// at the end of a mapping. jemalloc never hands back what it got (it keeps its memory until
// the program ends), so the range is only ever used from its start onwards; when it is used
// up, memory comes as jemalloc maps it itself.
void *ReservedAlloc(extent_hooks_t *, void *at, std::size_t size, std::size_t alignment,
                    bool *zero, bool *commit, unsigned arena)
{
  if (at == nullptr && size > 0 && alignment > 0) {
    std::uintptr_t next = g_next.load(std::memory_order_relaxed);
    while (true) {
      const std::uintptr_t start = (next + alignment - 1) & ~(std::uintptr_t(alignment) - 1);
      if (start < next || start > g_end || g_end - start < size)
        break;
      if (g_next.compare_exchange_weak(next, start + size, std::memory_order_relaxed)) {
        *zero = true; // never handed out before: as the system gave it, zeroed
        *commit = true;
        return reinterpret_cast<void *>(start);
      }
    }
  }
  return g_defaultHooks.alloc(&g_defaultHooks, at, size, alignment, zero, commit, arena);
}

} // namespace

void UseLargePagesForNewMemory()
{
  extent_hooks_t *current = nullptr;
  std::size_t size = sizeof current;
  if (mallctl("arena.0.extent_hooks", &current, &size, nullptr, 0) != 0 || current == nullptr)
    return; // memory as jemalloc maps it
  void *const mapped = mmap(nullptr, kReservation + kLargePage, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED)
    return; // no room (a limit on the address space): memory as jemalloc maps it
  const auto first = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (first + kLargePage - 1) & ~(std::uintptr_t(kLargePage) - 1);
  // Only a request: where the system says no, the pages are small.
  madvise(reinterpret_cast<void *>(start), kReservation, MADV_HUGEPAGE);
  g_next.store(start, std::memory_order_relaxed);
  g_end = start + kReservation;
  g_defaultHooks = *current;
  g_reservedHooks = *current;
  g_reservedHooks.alloc = ReservedAlloc;
  extent_hooks_t *reserved = &g_reservedHooks;
  mallctl("arena.0.extent_hooks", nullptr, nullptr, &reserved, sizeof reserved);
}
