#pragma once

// The main window's form: the widget tree comes from frmHighScanner.ui through uic; this class adds
// what uic cannot say. Its retranslation clears the format, colour and DPI combos and inserts their
// translated items anew (uic would only rename them in place), so their index-change signals fire
// with -1 and then 0 at every language change, as the window's option slots expect.
//
// Texts are looked up in the translation context "frmHighScanner", the window's own.

#include <QCoreApplication>
#include <QString>

// uic is told to translate through this function so that the form keeps the window's context
// although its generated class carries a different name.
inline QString qvFormTr(const char* key, const char* disambiguation)
{
    return QCoreApplication::translate("frmHighScanner", key, disambiguation);
}

#include "ui_frmHighScanner.h"

namespace Ui {

class frmHighScanner : public Ui_frmHighScannerForm
{
public:
    // Builds the tree, gives it its texts once and connects the window's on_<object>_<signal>
    // slots by name.
    void setupUi(QMainWindow* window);
    // Sets every text of the form again. labSoftVersion, editSavePath, labelNumber and
    // labVideoRecordTime are the window's own and stay as they are.
    void retranslateUi(QMainWindow* window);

private:
    void fillOptionCombos();
};

} // namespace Ui
