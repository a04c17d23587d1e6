// Faults a test can plant in core's writes of file content: a kill, or a full disk, after so many bytes.
#pragma once

#include <cstdint>

namespace faults {

// Kills the process (SIGKILL) once `bytes` more bytes of file content have been written by core;
// the write that crosses the limit is cut there, as the kernel cuts a write that a kill
// interrupts at a page boundary. A negative value disarms.
void KillAfterBytes(int64_t bytes);
// Once `bytes` more bytes are written, every write of file content by core fails as on a full
// disk ("Disk full"). A negative value disarms.
void FailAfterBytes(int64_t bytes);
// How many of `wanted` bytes may be written now (0: the write fails); kills the process when the
// kill's limit is reached. Every write of file content in core asks this first.
int64_t WritableBytes(int64_t wanted);
// Whether either fault is armed: a copy then goes through plain writes, so every byte is counted.
bool Armed();

} // namespace faults
