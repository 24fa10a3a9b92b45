#pragma once

// Start-up helpers of the program: the English catalogue that stays installed under every
// language, and the application style sheet with its palette. GUI thread, after the application
// object exists.

#include <QString>

// Loads ":/image/qt_en_US.qm" into a translator owned by the application and installs it. A
// catalogue that does not load leaves the translation keys showing until a language is chosen.
void installDefaultTranslator();

// Makes ":/image/<name>.css" the application's style sheet (its bytes as UTF-8 up to the first NUL)
// and sets the palette Qt derives from the button colour #F0F0F0. A missing sheet leaves the
// style sheet empty. The sheet's fonts and colours reach the children of the widgets they are
// declared on, as they would in a web page's style sheet.
void loadStyleSheet(const QString& name);
