#pragma once

// The program's allocator settings (jemalloc, in builds that link it): its memory comes in
// 2 MiB pages where the system allows it. Call once, first thing in main.
void UseLargePagesForNewMemory();
