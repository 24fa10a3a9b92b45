#pragma once

// The forms name Windows font families ("微软雅黑" on the main window, "Arial" in the text
// dialog). This maps each of them to a family installed here that draws the texts of all five
// interface languages, so that no language falls back to replacement boxes.
//
// Call once on the GUI thread after the QApplication exists and before any window is built.
void installFontSubstitutions();
