#pragma once

// Where the binary that holds this code sits, however the loader reached it: through an absolute
// path, a relative path (a relative LD_LIBRARY_PATH entry, or a relative name given to dlopen) or
// a symbolic link into another folder. The encoder module is looked for beside it.
//
// Threads: both functions may be called from any thread.

#include <string>
#include <vector>

namespace qv::codecs {

struct BinaryLocation
{
    // The name the loader found the binary under (dladdr's dli_fname): relative when it was
    // reached through a relative path, a link when it was reached through one.
    std::string named;
    // The working folder when the binary was loaded, against which the loader took a relative
    // name; it stays right however often the process changes its working folder later.
    std::string loadFolder;
    // The file the process maps, every link resolved (from /proc/self/maps); empty when unknown.
    std::string mapped;
};

// The binary that holds `address`.
BinaryLocation locateBinary(const void* address);

// The absolute paths of `fileName` beside the binary, in the order they are to be tried: in the
// folder of the binary's file, every link resolved (the mapped file, else the resolved name), then
// in the folder of the name it was loaded under. A folder is named once, however it is spelt; a
// relative name with no known load folder gives only the resolved file's folder.
std::vector<std::string> besideBinary(const BinaryLocation& binary, const std::string& fileName);

} // namespace qv::codecs
