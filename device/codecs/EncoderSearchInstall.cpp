#include "codecs/EncoderSearch.h"
#include "codecs/EncoderSearchInstall.h"

#include <mutex>

// The internal library's side. Its code sits in the test or benchmark executable, whose folder
// holds no module, so the module's place in the build tree comes after the folder beside the
// code; a test may name other paths in place of both.

namespace qv::codecs {
namespace {

struct Named
{
    std::mutex mutex;
    bool set = false;
    std::vector<std::string> paths;
    std::uint64_t generation = 0;

    static Named& instance()
    {
        static Named named;
        return named;
    }
};

} // namespace

EncoderSearch encoderSearch(const std::vector<std::string>& besideLibrary)
{
    Named& named = Named::instance();
    std::lock_guard<std::mutex> lock(named.mutex);
    EncoderSearch search;
    search.generation = named.generation;
    if (named.set) {
        search.paths = named.paths;
        return search;
    }
    search.paths = besideLibrary;
    search.paths.emplace_back(QV_ENCODER_MODULE_BUILD_PATH);
    return search;
}

void setEncoderModulePaths(std::vector<std::string> paths)
{
    Named& named = Named::instance();
    std::lock_guard<std::mutex> lock(named.mutex);
    named.set = true;
    named.paths = std::move(paths);
    ++named.generation;
}

void resetEncoderModulePaths()
{
    Named& named = Named::instance();
    std::lock_guard<std::mutex> lock(named.mutex);
    named.set = false;
    named.paths.clear();
    ++named.generation;
}

} // namespace qv::codecs
