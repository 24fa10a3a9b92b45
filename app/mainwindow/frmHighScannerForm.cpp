#include "frmHighScannerForm.h"

#include <QStringList>

namespace Ui {

void frmHighScanner::setupUi(QMainWindow* window)
{
    Ui_frmHighScannerForm::setupUi(window);
    fillOptionCombos();
    QMetaObject::connectSlotsByName(window);
}

void frmHighScanner::retranslateUi(QMainWindow* window)
{
    fillOptionCombos();
    Ui_frmHighScannerForm::retranslateUi(window);
}

// The item positions are the option codes handed to the device library: format 0 jpg, 1 bmp,
// 2 png; colour 0 colour, 1 grey, 2 black and white; DPI index 0 to 5 for 100 to 600.
void frmHighScanner::fillOptionCombos()
{
    scanner_formattype->clear();
    scanner_formattype->insertItems(0, QStringList()
                                           << qvFormTr("jpg", nullptr) << qvFormTr("bmp", nullptr)
                                           << qvFormTr("png", nullptr));
    scanner_colortype->clear();
    scanner_colortype->insertItems(0, QStringList() << qvFormTr("COLOUR", nullptr)
                                                    << qvFormTr("GRAYSCALE", nullptr)
                                                    << qvFormTr("BLACKWHITE", nullptr));
    scanner_dpi->clear();
    scanner_dpi->insertItems(0, QStringList()
                                    << qvFormTr("100", nullptr) << qvFormTr("200", nullptr)
                                    << qvFormTr("300", nullptr) << qvFormTr("400", nullptr)
                                    << qvFormTr("500", nullptr) << qvFormTr("600", nullptr));
}

} // namespace Ui
