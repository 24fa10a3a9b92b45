#pragma once

// Looks at the top-level windows of another process on the X display the test runs on, and asks
// one of them to close as a window manager's close button would (WM_DELETE_WINDOW). Xlib is kept
// out of this header: its macros clash with Qt's names.

#include <QString>
#include <QtGlobal>

namespace qvtest {

struct XWindowInfo
{
    unsigned long id = 0; // 0: no mapped window of that process
    QString title;        // _NET_WM_NAME
};

// The first viewable top-level window whose _NET_WM_PID is `pid`.
XWindowInfo findMappedWindow(qint64 pid);

// Sends WM_DELETE_WINDOW to the window; false when the display cannot be opened.
bool requestClose(unsigned long window);

} // namespace qvtest
