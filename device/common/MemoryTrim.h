#pragma once

namespace qv {

// Hands the heap's free pages back to the system. Called after a capture stops, after a camera
// poll and after a picture is added, so that the memory of large frames does not stay resident
// while nothing uses it. Safe from any thread.
void trimWorkingSet();

} // namespace qv
