#pragma once

#include <QObject>
#include <QStringList>

// Small helpers for folders, address checks and name lists. All static; no object is made.
class CommonUitls : public QObject
{
    Q_OBJECT
public:
    explicit CommonUitls(QObject* parent = nullptr);

    // Makes the absolute folder `path` with every missing parent. True when it exists afterwards;
    // false when a plain file stands there or it cannot be made.
    static bool makeDir(const QString& path);

    // Whether the whole text is a dotted IPv4 address (four parts 0-255, one to three digits).
    static bool isIpAddress(const QString& text);

    // Whether both lists hold the same strings, ignoring order. Sorts both lists in place.
    // Two empty lists are not "the same".
    static bool isSameList(QStringList& a, QStringList& b);

    // Leaves in `list` (sorted) the strings that also occur in `other`, each occurrence in `other`
    // matching at most one in `list`. Sorts both lists.
    static void retainCommon(QStringList& list, QStringList& other);

    // Whether two camera lists name the same cameras in the same order. An empty list never
    // matches. Cameras are compared by their device names.
    static bool isSameCameraList(const QStringList& a, const QStringList& b);
};
