#include "codecs/PictureEncoder.h"

#include "codecs/BinaryLocation.h"
#include "codecs/EncoderAbi.h"
#include "codecs/EncoderSearch.h"

#include <QDebug>
#include <QRunnable>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include <dlfcn.h>
#include <unistd.h>

namespace qv::codecs {
namespace {

struct Loader
{
    std::mutex mutex;
    bool tried = false;
    std::uint64_t generation = 0;
    EncodeFunction encode = nullptr;

    static Loader& instance()
    {
        static Loader loader;
        return loader;
    }
};

// The module's paths beside the binary that holds this code (libQorVistolenDev.so for a
// program), found once: the binary does not move while it is loaded.
const std::vector<std::string>& besideLibrary()
{
    static const std::vector<std::string> paths =
        besideBinary(locateBinary(reinterpret_cast<const void*>(&encodePicture)), QV_ENCODER_MODULE_NAME);
    return paths;
}

// Loads the module from the first of `paths` that exists. Logs one line naming every path looked
// at, each with what was wrong with it, when none can be used.
EncodeFunction load(const std::vector<std::string>& paths)
{
    QStringList looked;
    const auto note = [&looked](const std::string& path, const char* reason) {
        looked << QString::fromLocal8Bit(path.c_str()) + QStringLiteral(" (") + QString::fromLocal8Bit(reason)
                      + QLatin1Char(')');
    };
    for (const std::string& path : paths) {
        if (::access(path.c_str(), F_OK) != 0) {
            note(path, std::strerror(errno));
            continue;
        }
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = ::dlerror();
            note(path, error ? error : "cannot be loaded");
            break;
        }
        if (void* symbol = ::dlsym(handle, kEncodeSymbol)) {
            EncodeFunction encode = nullptr;
            static_assert(sizeof(encode) == sizeof(symbol));
            std::memcpy(&encode, &symbol, sizeof(encode));
            return encode;
        }
        const char* error = ::dlerror();
        note(path, error ? error : "no encode function");
        ::dlclose(handle);
        break;
    }
    qDebug().noquote() << QStringLiteral("PictureEncoder: cannot load the encoder module; looked at: ")
                              + (looked.isEmpty() ? QStringLiteral("no path") : looked.join(QStringLiteral(", ")));
    return nullptr;
}

// The module's function, loaded on the first call (and again after a test named other paths);
// null when it cannot be loaded.
EncodeFunction encoder()
{
    const EncoderSearch search = encoderSearch(besideLibrary());
    Loader& loader = Loader::instance();
    std::lock_guard<std::mutex> lock(loader.mutex);
    if (!loader.tried || loader.generation != search.generation) {
        loader.encode = load(search.paths);
        loader.tried = true;
        loader.generation = search.generation;
    }
    return loader.encode;
}

} // namespace

bool encodePicture(const std::string& extension, const cv::Mat& image, const std::vector<int>& params,
                   std::vector<unsigned char>& out)
{
    const EncodeFunction encode = encoder();
    if (!encode)
        return false;
    int errorCode = 0;
    std::string errorText;
    const int result =
        encode(extension.c_str(), &image, params.data(), params.size(), &out, &errorCode, &errorText);
    if (result == kOpenCvError) {
        cv::Exception error;
        error.code = errorCode;
        error.msg = errorText;
        throw error;
    }
    if (result == kOtherError)
        throw std::runtime_error(errorText.empty() ? "unknown error in the encoder module" : errorText);
    return result == kEncoded;
}

void preloadPictureEncoder()
{
    static std::atomic<bool> asked{false};
    if (asked.exchange(true))
        return;
    // The global pool: the application waits for it when it ends, so no load is cut off half-way.
    QThreadPool::globalInstance()->start(QRunnable::create([] { encoder(); }));
}

} // namespace qv::codecs
