#pragma once

// The one call between the device library and its encoder module (libQorVistolenCodecs.so). The
// module holds OpenCV's image writers, whose libraries pull in some seventy more shared
// libraries; the device library loads it only when a picture is first saved, so that a program
// does not load them all before its window shows.
//
// Both sides are built from this tree with the same compiler, C++ library and OpenCV, so the
// call passes C++ objects by pointer; no exception crosses it (the module answers one of the
// results below instead). The symbol's name carries the version of this call.

#include <opencv2/core.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace qv::codecs {

constexpr char kEncodeSymbol[] = "qv_codecs_encode_v1";

enum EncodeResult : int {
    kEncoded = 1,      // `out` holds the file's bytes
    kRefused = 0,      // the encoder answered false
    kOpenCvError = -1, // OpenCV threw: `errorCode` and `errorText` hold its code and what()
    kOtherError = -2,  // anything else threw: `errorText` holds its what(), if any
};

// cv::imencode(extension, *image, *out, params[0 .. paramCount)), "extension" with its dot.
using EncodeFunction = int (*)(const char* extension, const cv::Mat* image, const int* params,
                               std::size_t paramCount, std::vector<unsigned char>* out,
                               int* errorCode, std::string* errorText) noexcept;

} // namespace qv::codecs
