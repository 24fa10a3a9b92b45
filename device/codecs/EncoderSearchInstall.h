#pragma once

// Tests only (internal library): where the encoder module is looked for.

#include <string>
#include <vector>

namespace qv::codecs {

// Looks for the module at `paths` only, from the next encode on (the module loaded so far stays
// loaded but unused).
void setEncoderModulePaths(std::vector<std::string> paths);

// Back to the usual places.
void resetEncoderModulePaths();

} // namespace qv::codecs
