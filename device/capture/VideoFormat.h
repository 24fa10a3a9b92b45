#pragma once

#include "capture/platform/Com.h"

// One capture capability of one camera. A copy shares the media type's format block, so records
// can be copied freely and outlive the enumeration that made them.
struct VideoFormat
{
    vcap::AM_MEDIA_TYPE mediaType;
    int width = 0;
    int height = 0;
    vcap::GUID subtype;
    bool flipHorizontal = false;
    bool flipVertical = false;
};
