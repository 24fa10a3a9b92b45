#pragma once

// A camera frame whose pixels are made only when a job needs them, on the job's thread: the
// frame path keeps each frame compressed, and only a request decodes one at full size.

#include <opencv2/core.hpp>

#include <memory>

namespace qv::proc {

class FrameSource
{
public:
    virtual ~FrameSource() = default;
    // The frame at full size as 8-bit blue, green, red. It is written into `reuse` when that
    // already has the frame's size and type and nobody else holds its pixels (so a worker can
    // keep one full-size buffer from job to job); otherwise a new matrix. Empty when the frame
    // cannot be decoded. Safe on any thread; the source itself does not change.
    virtual cv::Mat bgr(cv::Mat& reuse) const = 0;
};

using FrameSourcePtr = std::shared_ptr<const FrameSource>;

} // namespace qv::proc
