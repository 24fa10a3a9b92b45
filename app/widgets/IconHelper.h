#pragma once

// Glyphs of the icon font (":/image/fontawesome-webfont.ttf") on labels and buttons, for title-bar
// buttons drawn without pictures. GUI thread only; Instance() creates the shared helper under a
// mutex of its own.

#include <QChar>
#include <QFont>
#include <QObject>

class QAbstractButton;
class QLabel;

class IconHelper : public QObject
{
    Q_OBJECT

public:
    // One shared helper; on "uos" a new one per call, as that system's font handling needs.
    // Each lives as a child of the application object.
    static IconHelper* Instance();

    // Gives the label or button the icon font at `size` points and the one glyph as its text.
    // The size stays in the shared font until the next call; widgets set earlier keep theirs.
    void setIcon(QLabel* label, QChar glyph, quint32 size = 9);
    void setIcon(QAbstractButton* button, QChar glyph, quint32 size = 9);

    // The family the font file registered, empty when it could not be loaded.
    QString family() const { return m_family; }

private:
    explicit IconHelper(QObject* parent);

    QFont iconFont;
    QString m_family;
};
