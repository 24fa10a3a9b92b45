#pragma once

// Picture encoding through the encoder module (libQorVistolenCodecs.so, see EncoderAbi.h). The
// module is loaded once, on first need, from beside the library itself: the folder of its file,
// links resolved, then the folder it was loaded from (BinaryLocation.h). It is opened by absolute
// path, never from a path an environment variable or other outside input names for it; a program
// can have it loaded in the background before its first capture with preloadPictureEncoder().
//
// Threads: every function may be called from any thread; the load happens once under a mutex,
// and a caller that needs the module while another thread loads it waits for that load.

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace qv::codecs {

// cv::imencode(extension, image, out, params) run by the module: true when `out` holds the file.
// False when the encoder answered false or when the module cannot be loaded (logged once, with
// every path looked at). OpenCV's own errors (an empty image, no writer for the extension) are
// thrown as the cv::Exception OpenCV threw, with its code and message.
bool encodePicture(const std::string& extension, const cv::Mat& image, const std::vector<int>& params,
                   std::vector<unsigned char>& out);

// Starts loading the module on a pool thread, once; does nothing when it is loaded or loading.
// Called after the preview's first picture, so that a program's start-up never pays for it and
// its first capture finds the module in place.
void preloadPictureEncoder();

} // namespace qv::codecs
