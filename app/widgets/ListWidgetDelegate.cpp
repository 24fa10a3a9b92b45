/*
 * A delegate whose editors cover exactly the item's rectangle; everything else is
 * QStyledItemDelegate's own behaviour.
 */
#include "ListWidgetDelegate.h"

#include <QWidget>

ListWidgetDelegate::ListWidgetDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

ListWidgetDelegate::~ListWidgetDelegate() = default;

void ListWidgetDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const
{
    // The index is unused, so every item is treated alike.
    editor->setGeometry(option.rect);
}
