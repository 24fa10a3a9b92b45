#pragma once

// The V4L2 cameras of the machine as a back end of the system device enumerator: one moniker per
// video capture node, named by its card string ("FriendlyName"; V4L2 has no "Description") and
// told apart by its node path and bus ("DevicePath").
// Enumeration only opens each node briefly to ask what it is, so the camera poll stays cheap; the
// node is opened for good when the capture manager binds the moniker to its source filter.
//
// Threads: enumeration and binding come from the capture manager's thread; monikers are
// immutable.

#include "capture/platform/Backend.h"
#include "capture/platform/v4l2/V4l2Node.h"

namespace vcap {
namespace v4l2 {

// The capture nodes among the "videoN" entries of `devDir`, ordered by number. Nodes that cannot
// be opened or asked (missing, unreadable, busy, vanished, not V4L2) are left out, except a node
// that is busy because a source filter of this process holds it. A node at a path whose held
// descriptor lost its device is marked renewed. A failure only when the folder itself cannot be
// read.
HRESULT scanCaptureNodes(const std::shared_ptr<V4l2System>& system, const std::string& devDir,
                         std::vector<V4l2NodeInfo>& nodes);

// A moniker whose source filter opens `node` through `system`.
std::shared_ptr<IMoniker> makeMoniker(std::shared_ptr<V4l2System> system, const V4l2NodeInfo& node);

} // namespace v4l2
} // namespace vcap
