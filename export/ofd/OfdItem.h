#pragma once

#include <QString>

// One positioned object of a laid-out page. Coordinates and sizes are millimetres; the texts are
// copied into the page part as they stand.
struct OfdItem
{
    QString fontId;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    QString boundary;     // "x y width height"
    QString size;         // text size
    double charScale = 0;
    QString textX;        // glyph origin inside the box
    QString textY;
    QString deltaX;       // advances between consecutive characters, blank separated
    QString text;
    QString underline;    // "true" or "false"
    QString italic;       // "true" or "false"
    QString weight;       // "400" or "500"
    QString fillColor;
    bool isImage = false;
    bool boxed = false;   // table cell frame
    QString imagePath;
    int resourceIndex = 0;
    double imageHeight = 0; // layout units
    double imageWidth = 0;  // layout units
};
