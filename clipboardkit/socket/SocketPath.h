#pragma once

#include <QString>

// Where the command server of a name listens: a socket in the user's runtime folder (private to
// the user, see QStandardPaths::RuntimeLocation), so that no other user can take or reach the
// name. A name that already holds a "/" is taken as the socket's path. Empty when there is no
// usable runtime folder.
QString serverSocketPath(const QString& serverName);

// The creation lock beside the socket.
QString serverLockPath(const QString& socketPath);
