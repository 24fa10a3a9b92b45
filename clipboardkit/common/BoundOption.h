#pragma once

#include <QVariant>

class QObject;

// A value with a default, optionally bound to a property of a Qt object (usually the widget that
// edits it). Bound, the object holds the value; unbound, the option holds it. Neither the property
// name nor the object is owned.
class BoundOption
{
public:
    BoundOption() = default;
    BoundOption(const QVariant& defaultValue, const char* propertyName = nullptr,
        QObject* obj = nullptr);

    QVariant value() const;
    // False when the bound object does not read back the value it was given.
    bool setValue(const QVariant& value);
    bool reset();
    QString tooltip() const;

private:
    QVariant m_defaultValue;
    QVariant m_value;
    const char* m_propertyName = nullptr;
    QObject* m_obj = nullptr;
};
