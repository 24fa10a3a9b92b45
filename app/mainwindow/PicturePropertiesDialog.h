#pragma once

// "Picture properties": what a file manager's property sheet shows for a picture, in a small
// read-only dialog of the program's own: name, folder, type, size in bytes, pixel size, the DPI
// as the file stores it, and the creation and modification times. Every value is plain text (a
// file name is outside text). The dialog deletes itself when it closes. GUI thread only.

#include <QDialog>
#include <QString>

// The shown texts of one picture, in the window's language (context "frmHighScanner").
struct PictureProperties
{
    QString name;
    QString folder;
    QString type;
    QString size;       // "<bytes> bytes"
    QString dimensions; // "<width> x <height> pixels"; empty when the picture does not load
    QString dpi;        // "300", "300 x 200" or the text for none stored
    QString created;    // the text for none stored where the file system keeps no birth time
    QString modified;

    static PictureProperties of(const QString& path);
};

class PicturePropertiesDialog : public QDialog
{
    Q_OBJECT

public:
    // Object names of the value labels, in the order shown.
    static const char* const kValueNames[8];

    PicturePropertiesDialog(const QString& path, const QString& title, QWidget* parent = nullptr);
    ~PicturePropertiesDialog() override;

    QString path() const { return m_path; }

private:
    QString m_path;
};
