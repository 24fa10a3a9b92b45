#pragma once

// A host for the device class like the program's: a window with the preview in its layout, the
// virtual camera, and the result records collected.

#include "BenchSupport.h"

#include "QorVistolenDev.h"
#include "capture/platform/Backend.h"
#include "capture/platform/virtual/VirtualCamera.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <string>
#include <vector>

namespace bench {

struct RecordCopy
{
    std::string type, command, result, message;
    int code = 0;
};

inline std::vector<RecordCopy>& records()
{
    static std::vector<RecordCopy> list;
    return list;
}

inline void collect(ScannerCb* cb)
{
    records().push_back({cb->type, cb->command, cb->result, cb->message, cb->code});
}

class Host
{
public:
    // A virtual camera with one MJPG size (its page picture), at `fps` frames a second.
    Host(QSize size, double fps, bool stepMode = false)
        : setup(cameraSetup(size, fps, stepMode))
        , handle(plugCamera(setup))
    {
        dev.setResultCallBack(&collect);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        dev.setVideoView(layout);
        window.resize(1280, 800);
        window.show();
        dev.setVisible(true);
        dev.setPicPath((QDir(pictures.path()).absolutePath() + "/").toStdString());
        dev.getCameraList();
        dev.setCamera("Bench Camera", 0);
        opened = dev.openCamera(0, size.width(), size.height());
        // A free-running camera encodes its page once before its first frame, which can take
        // seconds on a busy machine: a request before the first frame would wait for ever.
        if (opened && !stepMode)
            opened = turnEventLoop([this] { return vcap::VirtualCameraHub::instance().delivered(handle) >= 2; },
                                   now() + 120);
    }

    // Automatic cut with background, black-edge and noise removal: the heaviest capture.
    void enableFullProcessing()
    {
        dev.SetCutType(1);
        dev.SetDelBgColor(1);
        dev.SetDelBlackEdge(1);
        dev.SetDelNoise(1);
    }

    // Waits for the next record of `type`, turning the event loop; false on time-out.
    bool waitRecord(const std::string& type, RecordCopy* out, double timeoutSeconds = 60)
    {
        const auto take = [&] {
            auto& list = records();
            for (size_t i = 0; i < list.size(); ++i) {
                if (list[i].type == type) {
                    if (out)
                        *out = list[i];
                    list.erase(list.begin() + long(i));
                    return true;
                }
            }
            return false;
        };
        return turnEventLoop(take, now() + timeoutSeconds);
    }

private:
    static vcap::VirtualCameraSetup cameraSetup(QSize size, double fps, bool stepMode)
    {
        vcap::VirtualCameraSetup made;
        made.description = L"Bench Camera";
        made.capabilities = {{vcap::MEDIASUBTYPE_MJPG, size.width(), size.height()}};
        made.framesPerSecond = fps;
        made.stepMode = stepMode;
        return made;
    }

    static int plugCamera(const vcap::VirtualCameraSetup& made)
    {
        vcap::setEnabledBackends(vcap::BackendVirtual);
        auto& hub = vcap::VirtualCameraHub::instance();
        hub.unplugAll();
        return hub.plug(made);
    }

public:
    QTemporaryDir pictures;
    // The camera is plugged in before the device object exists, as the program finds it at start.
    vcap::VirtualCameraSetup setup;
    int handle = 0;
    QorVistolenDev dev;
    QWidget window;
    bool opened = false;
};

} // namespace bench
