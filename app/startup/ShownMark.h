#pragma once

// Start-up timing for the benchmarks. With the environment variable QORVISTOLEN_SHOWN_MARK set,
// the program prints one line "shown <ns>" on its standard output once `window` has handled its
// first expose, that is once its first picture has been painted and handed to the display; <ns>
// is the monotonic clock (CLOCK_MONOTONIC, as std::chrono::steady_clock reads it) in
// nanoseconds, so that the process that started the program can subtract its own start time.
// Without the variable nothing is installed. GUI thread, before the window is shown.

class QWidget;

void markWhenShown(QWidget* window);
