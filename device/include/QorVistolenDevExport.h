#pragma once

// Marks the names the device library exports. The library is built with hidden symbols, so what
// does not carry this mark stays inside it.
#define QORVISTOLENDEV_EXPORT __attribute__((visibility("default")))
