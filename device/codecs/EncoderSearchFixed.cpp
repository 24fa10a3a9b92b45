#include "codecs/EncoderSearch.h"

// The shipped library's side: the module is looked for beside the library only, and nothing can
// name another path (setEncoderModulePaths exists only in the internal library the tests link).

namespace qv::codecs {

EncoderSearch encoderSearch(const std::vector<std::string>& besideLibrary)
{
    EncoderSearch search;
    search.paths = besideLibrary;
    return search;
}

} // namespace qv::codecs
