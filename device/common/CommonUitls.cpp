/*
 * Static helpers for folders, IPv4 text and string lists; the two list comparisons that take
 * non-const lists sort them in place, so callers see the new order.
 */
#include "common/CommonUitls.h"

#include <QDir>
#include <QFileInfo>
#include <QRegExp>

CommonUitls::CommonUitls(QObject* parent)
    : QObject(parent)
{
}

bool CommonUitls::makeDir(const QString& path)
{
    if (QDir(path).exists())
        return true;
    return QDir().mkpath(path);
}

bool CommonUitls::isIpAddress(const QString& text)
{
    static const QRegExp pattern(QStringLiteral(
        "((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"));
    return pattern.exactMatch(text);
}

bool CommonUitls::isSameList(QStringList& a, QStringList& b)
{
    // Empty or unequal-length lists answer false before sorting, so neither list is reordered
    // then.
    if (a.size() != b.size() || a.isEmpty())
        return false;
    a.sort(Qt::CaseSensitive);
    b.sort(Qt::CaseSensitive);
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}

void CommonUitls::retainCommon(QStringList& list, QStringList& other)
{
    if (list.isEmpty() || other.isEmpty()) {
        list.clear();
        return;
    }
    list.sort(Qt::CaseSensitive);
    other.sort(Qt::CaseSensitive);
    // p is where the next search in sorted `other` starts; with list {a,a} and other {a}, the
    // second "a" finds nothing past p and is removed.
    int p = 0;
    for (int i = 0; i < list.size();) {
        const int j = other.indexOf(list.at(i), p);
        if (j >= 0) {
            p = j + 1;
            ++i;
        } else {
            list.removeAt(i);
        }
    }
}

bool CommonUitls::isSameCameraList(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a.at(i) != b.at(i))
            return false;
    }
    return true;
}
