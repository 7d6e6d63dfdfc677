#pragma once

namespace tovik {

// How the process's heap gives memory back, set once at the start, before any thread exists.
//
// The window keeps long lists of small blocks that workers allocate and the UI thread lets go of
// later. With an arena per worker thread, every arena keeps the blocks freed into it and the idle
// window held several times the heap it used. One arena for every thread, large blocks from the
// system (given back when freed), and a small threshold for handing back the free top of the
// heap keep what the idle window holds near what it uses. Nothing is trimmed while it runs:
// walking a fragmented arena holds it, and the window's own allocations would wait.
void applyHeapSettings();

}  // namespace tovik
