#pragma once

#include "OfdObject.h"

#include <QVector>

#include <array>

// A run of objects laid out as one flowing line, wrapped where it does not fit.
struct OfdBlock
{
    std::array<double, 5> reservedNumbers {}; // not read by the writer; the export sets the first four to 12
    int reservedInt = 0;                      // not read by the writer
    bool blankLine = false;                   // one empty line; the objects are ignored
    QVector<OfdObject> objects;               // reading order
};
