#pragma once

// Where the encoder module is looked for. The shipped library looks only beside itself (see
// BinaryLocation.h); the internal library that the project's tests link (which sit in folders of
// their own) also looks at the module's place in the build tree, and lets a test name other paths
// (setEncoderModulePaths). The two sides are EncoderSearchFixed.cpp and EncoderSearchInstall.cpp.

#include <cstdint>
#include <string>
#include <vector>

namespace qv::codecs {

struct EncoderSearch
{
    std::vector<std::string> paths; // absolute paths, tried in order
    // Changes when a test names other paths, so that the loader tries again.
    std::uint64_t generation = 0;
};

// The paths to try, given the module's paths beside the library (besideBinary: absolute, in the
// order they are to be tried; none when the library's folder is not known).
EncoderSearch encoderSearch(const std::vector<std::string>& besideLibrary);

} // namespace qv::codecs
