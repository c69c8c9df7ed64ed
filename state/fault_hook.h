#pragma once
// Test seam for full disks, I/O errors and crashes in the file steps of the saved state. No Qt.

#include <functional>
#include <string>

namespace kel {

enum class FileStep { Open, Read, Create, Write, Sync, Rename };

// While a hook is set, each step (opening or reading a file, creating, writing, syncing or
// renaming a staged file) first calls hook(step, path), path being the file the user knows
// (never a temporary name); a nonzero answer makes that step fail with it as errno (e.g.
// ENOSPC). A hook may also end the process to stand for a crash. An empty hook, the default,
// injects nothing.
using FaultHook = std::function<int(FileStep step, const std::string& path)>;
void SetFaultHook(FaultHook hook);
// 0 when the step may go on; otherwise the errno it fails with (also left in errno).
int InjectedFault(FileStep step, const std::string& path);

} // namespace kel
