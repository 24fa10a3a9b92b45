#pragma once

// Item delegate of the picture list: an editor takes exactly the item's rectangle.
// Owned by the parent it is given, like any QObject.

#include <QStyledItemDelegate>

class ListWidgetDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ListWidgetDelegate(QObject* parent = nullptr);
    ~ListWidgetDelegate() override;

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
