#pragma once

class PlatformWindow;

// Whether pasting into the window must use Ctrl+V instead of the standard paste shortcut: the
// option "paste_with_ctrl_v_windows" of the application's settings is a regular expression searched
// in the window's title. An empty or invalid pattern never chooses Ctrl+V.
bool pasteWithCtrlV(PlatformWindow& window);
