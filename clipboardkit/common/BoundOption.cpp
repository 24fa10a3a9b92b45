/*
 * Keeps an option's value in the bound object's Qt property or, with no object, in the option
 * itself; every accessor branches on m_obj.
 */
#include "common/BoundOption.h"

#include <QObject>

BoundOption::BoundOption(const QVariant& defaultValue, const char* propertyName, QObject* obj)
    : m_defaultValue(defaultValue)
    , m_value(defaultValue)
    , m_propertyName(propertyName)
    , m_obj(obj)
{
    // The object starts at the default, so value() is right before any setValue.
    if (m_obj)
        m_obj->setProperty(m_propertyName, m_defaultValue);
}

QVariant BoundOption::value() const
{
    return m_obj ? m_obj->property(m_propertyName) : m_value;
}

bool BoundOption::setValue(const QVariant& value)
{
    if (m_obj) {
        m_obj->setProperty(m_propertyName, value);
        // Reading back catches a property that refuses or converts the value.
        return m_obj->property(m_propertyName) == value;
    }
    m_value = value;
    return true;
}

bool BoundOption::reset()
{
    return setValue(m_defaultValue);
}

QString BoundOption::tooltip() const
{
    if (!m_obj)
        return QString();
    const QString own = m_obj->property("toolTip").toString();
    // An empty own tooltip falls back to the parent's, one level only.
    if (own.isEmpty() && m_obj->parent())
        return m_obj->parent()->property("toolTip").toString();
    return own;
}
