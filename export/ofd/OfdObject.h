#pragma once

#include <QString>

// One text run, table cell or image of a block, as the caller describes it. Lengths are layout
// units of 0.2 mm unless a field says otherwise.
struct OfdObject
{
    QString fontFamily;   // looked up in the writer's font table; unknown families use font 1
    double fontSize = 0;  // × 0.343 gives the text size in millimetres
    bool underline = false;
    int weight = 0;       // 50 is normal weight; every other value is written as "500"
    bool italic = false;
    QString color;        // three decimal components separated by blanks, "0 0 0" is black
    QString text;

    bool isImage = false; // the text fields above are ignored for an image
    QString imagePath;    // staged file, as OfdWriter::addImage returned it
    int resourceIndex = 0; // image resource number, from 0 over the whole document
    double height = 0;    // image height, layout units
    double width = 0;     // image width, layout units

    bool isCell = false;  // table cell: fixed width and a frame
    int row = 0;          // a row number above the previous one starts a new line
    int reservedInt = 0;  // not read by the writer
    double cellWidth = 0; // × 0.215 gives millimetres
    double reservedNumber = 0; // not read by the writer
    int reservedInt2 = 0;      // not read by the writer
};
