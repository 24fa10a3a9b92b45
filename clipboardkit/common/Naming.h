#pragma once

#include <QString>

#include <sys/types.h>

// A per-user name for a local command server: the application name in lower case, the user and
// the suffix, joined by "_". The user comes from USERNAME, else from the effective user.
QString commandServerName(const QString& suffix);
// commandServerName("s").
QString defaultServerName();

// The user's name from the passwd entry of the uid, or the uid in decimal when it has none.
QString userNameForUid(uid_t uid);

// The translated default name of the tab that stores new clipboard content.
QString defaultClipboardTabName();
