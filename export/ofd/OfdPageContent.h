#pragma once

#include "OfdLine.h"

#include <QVector>

// One laid-out page, millimetres throughout.
struct OfdPageContent
{
    QString physicalBox; // "0 0 width height"
    QString marginLeft;
    QString marginRight;
    QString marginTop;
    QString marginBottom;
    QVector<OfdLine> lines;
};
