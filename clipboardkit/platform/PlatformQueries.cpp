/*
 * Each call creates a platform object, asks one question and releases it when the shared pointer
 * goes.
 */
#include "platform/PlatformQueries.h"

#include "platform/PlatformNativeInterface.h"

QString platformDefaultEditorCommand()
{
    return createPlatformNativeInterface()->editorCommand();
}

bool platformCapabilityFlag()
{
    return createPlatformNativeInterface()->canPreventScreenCapture();
}
