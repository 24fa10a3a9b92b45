#pragma once

// Runs a row-wise step over bands of rows in OpenCV's thread pool, so that a step whose own OpenCV
// call is single-threaded, or that would need a whole-image temporary, works on one band at a time
// on every core. Safe on any thread; `body` runs on several threads at once.

#include <opencv2/core/utility.hpp>

#include <algorithm>

namespace qv::proc {

// Calls body(first, end) for the bands [0, rowsPerBand), [rowsPerBand, 2 rowsPerBand), ... up to
// `rows`; bands are never split, so a band may keep its own scratch images.
template <class Body>
void forRowBands(int rows, int rowsPerBand, const Body& body)
{
    if (rows <= 0)
        return;
    const int bands = (rows + rowsPerBand - 1) / rowsPerBand;
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int band = range.start; band < range.end; ++band)
            body(band * rowsPerBand, std::min(rows, (band + 1) * rowsPerBand));
    });
}

} // namespace qv::proc
