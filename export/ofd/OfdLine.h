#pragma once

#include "OfdItem.h"

#include <QVector>

// One laid-out line: its tallest item fixes the height.
struct OfdLine
{
    QString height;      // millimetres as written into the parts; empty reads as 0
    double spacing = 0;  // gap below the line, millimetres
    QVector<OfdItem> items;
};
