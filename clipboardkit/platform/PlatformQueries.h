#pragma once

// One-call questions to a platform object made for the purpose and released at once.

#include <QString>

// The platform's command for an external editor; "%1" stands for the file.
QString platformDefaultEditorCommand();
// Whether the platform can keep windows out of screen captures.
bool platformCapabilityFlag();
