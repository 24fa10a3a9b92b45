#pragma once

#include "OfdBlock.h"
#include "OfdUnits.h"

#include <QByteArray>
#include <QVector>

// One page as the caller describes it. Page size is in layout units of 0.2 mm; margins are in
// units of 0.2058 mm and the line spacing in units of 0.22 mm (OfdUnits).
struct OfdPage
{
    int reservedInt = 0;     // not read by the writer
    double height = 0;       // an A4 page is 1485
    double width = 0;        // an A4 page is 1050
    double lineSpacing = 0;
    double charScale = 0;    // factor on every character advance; 0 makes all text zero-width
    double marginLeft = 0;
    double marginRight = 0;
    double marginBottom = 0; // carried, not used by the layout
    double marginTop = 0;
    QVector<OfdBlock> blocks; // top to bottom
    QByteArray reservedBytes; // not read by the writer
};
