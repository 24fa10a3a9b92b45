// libQorVistolenCodecs.so: OpenCV's image writers behind one C function, loaded by the device
// library when it first saves a picture (see EncoderAbi.h). Everything but that function is
// hidden.

#include "codecs/EncoderAbi.h"

#include <opencv2/imgcodecs.hpp>

#include <exception>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) int
qv_codecs_encode_v1(const char* extension, const cv::Mat* image, const int* params,
                    std::size_t paramCount, std::vector<unsigned char>* out, int* errorCode,
                    std::string* errorText) noexcept
{
    try {
        const std::vector<int> list(params, params + paramCount);
        return cv::imencode(extension, *image, *out, list) ? qv::codecs::kEncoded : qv::codecs::kRefused;
    } catch (const cv::Exception& e) {
        try {
            *errorCode = e.code;
            *errorText = e.what();
        } catch (...) {
        }
        return qv::codecs::kOpenCvError;
    } catch (const std::exception& e) {
        try {
            *errorText = e.what();
        } catch (...) {
        }
        return qv::codecs::kOtherError;
    } catch (...) {
        return qv::codecs::kOtherError;
    }
}

// The library looks the function up as this type.
static_assert(std::is_same_v<decltype(&qv_codecs_encode_v1), qv::codecs::EncodeFunction>);
