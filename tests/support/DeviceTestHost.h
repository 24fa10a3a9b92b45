#pragma once

// The start of a test host for the device class, as the program does it: the virtual document
// camera alone, the one device object with the test's callback, its preview in a shown window,
// pictures saved under the working folder.

#include "QorVistolenDev.h"

#include "capture/platform/Backend.h"
#include "capture/platform/virtual/VirtualCamera.h"
#include "preview/VideoLabelView.h"

#include <QDir>
#include <QTextCodec>
#include <QVBoxLayout>
#include <QWidget>

namespace qvtest {

struct DeviceHost
{
    QorVistolenDev* dev = nullptr; // kept until the process ends, as a program keeps it
    VideoLabelView* preview = nullptr;
    int camera = 0;                // hub handle of the document camera
    QString folder;                // ends with "/"
};

// False when the host could not be set up (no preview widget, no picture folder).
inline bool startDeviceHost(DeviceHost& host, QWidget& window, ResultCallback callback, const QString& pictures)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    vcap::setEnabledBackends(vcap::BackendVirtual);
    auto& hub = vcap::VirtualCameraHub::instance();
    hub.unplugAll();
    host.camera = hub.plug(vcap::VirtualCameraSetup::documentCamera());
    host.dev = new QorVistolenDev;
    host.dev->setResultCallBack(callback);
    auto* layout = new QVBoxLayout(&window);
    host.dev->setVideoView(layout);
    host.preview = qobject_cast<VideoLabelView*>(layout->itemAt(0)->widget());
    window.resize(640, 480);
    window.show();
    host.dev->setVisible(true);
    host.folder = QDir::current().absoluteFilePath(pictures) + "/";
    if (!host.preview || !QDir().mkpath(host.folder))
        return false;
    host.dev->setPicPath(host.folder.toStdString());
    return true;
}

} // namespace qvtest
