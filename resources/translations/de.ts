<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>frmHighScanner</name>
    <message>
        <source>SCANNER_WINDOWTITLE</source>
        <translation>Vistolen</translation>
    </message>
    <message>
        <source>SCANNER_NAME</source>
        <translation>Vistolen</translation>
    </message>
    <message>
        <source>DELETE_IMAGE</source>
        <translation>Bild entfernen</translation>
    </message>
    <message>
        <source>SELECT_IMAGES</source>
        <translation>Bild importieren</translation>
    </message>
    <message>
        <source>EXPORT_IMAGE</source>
        <translation>Bild exportieren</translation>
    </message>
    <message>
        <source>EXPORT_PDF</source>
        <translation>PDF exportieren</translation>
    </message>
    <message>
        <source>EXPORT_OFD</source>
        <translation>OFD exportieren</translation>
    </message>
    <message>
        <source>EXPORT_RECORDVIDEO</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>DEVICES</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>RESOLUTION</source>
        <translation>Auflösung</translation>
    </message>
    <message>
        <source>FORMAT</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>jpg</source>
        <translation>jpg</translation>
    </message>
    <message>
        <source>bmp</source>
        <translation>bmp</translation>
    </message>
    <message>
        <source>png</source>
        <translation>png</translation>
    </message>
    <message>
        <source>COLORTYPE</source>
        <translation>Farbe</translation>
    </message>
    <message>
        <source>COLOUR</source>
        <translation>Farbig</translation>
    </message>
    <message>
        <source>GRAYSCALE</source>
        <translation>Graustufen</translation>
    </message>
    <message>
        <source>BLACKWHITE</source>
        <translation>Schwarzweiß</translation>
    </message>
    <message>
        <source>DPI</source>
        <translation>DPI</translation>
    </message>
    <message>
        <source>100</source>
        <translation>100</translation>
    </message>
    <message>
        <source>200</source>
        <translation>200</translation>
    </message>
    <message>
        <source>300</source>
        <translation>300</translation>
    </message>
    <message>
        <source>400</source>
        <translation>400</translation>
    </message>
    <message>
        <source>500</source>
        <translation>500</translation>
    </message>
    <message>
        <source>600</source>
        <translation>600</translation>
    </message>
    <message>
        <source>CUTTYPE_NO</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>CUTTYPE_AUTO</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>CUTTYPE_MANUAL</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>DELBGCOLOR</source>
        <translation>Hintergrund</translation>
    </message>
    <message>
        <source>DELBLACKEDGE</source>
        <translation>Schwarzer Rand</translation>
    </message>
    <message>
        <source>DELNOISE</source>
        <translation>Rauschen</translation>
    </message>
    <message>
        <source>FILTER2D</source>
        <translation>Schärfen</translation>
    </message>
    <message>
        <source>OPERATE_CAPTURE</source>
        <translation>Aufnehmen</translation>
    </message>
    <message>
        <source>OPERATE_PARAMSET</source>
        <translation>Parameter</translation>
    </message>
    <message>
        <source>OPERATE_TURNON</source>
        <translation>Einschalten</translation>
    </message>
    <message>
        <source>OPERATE_TURNOFF</source>
        <translation>Ausschalten</translation>
    </message>
    <message>
        <source>OPERATE_BARCODE</source>
        <translation>Barcode</translation>
    </message>
    <message>
        <source>OPERATE_QRCODE</source>
        <translation>QR-Code</translation>
    </message>
    <message>
        <source>DOC_RECOGNITION</source>
        <translation>Texterkennung</translation>
    </message>
    <message>
        <source>OPERATE_CONTINUSHOOT</source>
        <translation>Serienaufnahme</translation>
    </message>
    <message>
        <source>SAVE_PATH</source>
        <translation>Speicherort: </translation>
    </message>
    <message>
        <source>CHANAGE_DIRECTORY</source>
        <translation>Ordner ändern</translation>
    </message>
    <message>
        <source>OPEN_DIRECTORY</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>MENU_LANG_EN</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>MENU_LANG_ZH</source>
        <translation>Chinesisch</translation>
    </message>
    <message>
        <source>MENU_LANG_KO</source>
        <translation>Koreanisch</translation>
    </message>
    <message>
        <source>MENU_LANG_DE</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>MENU_LANG_JP</source>
        <translation>Japanisch</translation>
    </message>
    <message>
        <source>LOADING_DEFAULT</source>
        <translation>Wird geladen...</translation>
    </message>
    <message>
        <source>LOADING_WAITING</source>
        <translation>Verarbeitung, bitte warten...</translation>
    </message>
    <message>
        <source>LOADING_NOT_VISTOLEN</source>
        <translation>Keine Geräte verfügbar!</translation>
    </message>
    <message>
        <source>LOADING_OPEN_VISTOLEN</source>
        <translation>Gerät wird geöffnet!</translation>
    </message>
    <message>
        <source>LOADING_CLOSE_VISTOLEN</source>
        <translation>Gerät wird geschlossen!</translation>
    </message>
    <message>
        <source>PLEASE_INSERT_VISTOLEN</source>
        <translation>Bitte schließen Sie das Vistolen-Gerät an!</translation>
    </message>
    <message>
        <source>NOT_OPEN_VISTOLEN</source>
        <translation>Gerät kann nicht geöffnet werden!</translation>
    </message>
    <message>
        <source>FAILED_CLOSE_VISTOLEN</source>
        <translation>Kamera konnte nicht geschlossen werden!</translation>
    </message>
    <message>
        <source>MENU_COPY_IMAGE</source>
        <translation>Bild kopieren</translation>
    </message>
    <message>
        <source>MENU_PROPERT_IMAGE</source>
        <translation>Bildeigenschaften</translation>
    </message>
    <message>
        <source>MENU_OPEN_IMAGE</source>
        <translation>Bild öffnen</translation>
    </message>
    <message>
        <source>MENU_OPEN_DIR</source>
        <translation>Ordner öffnen</translation>
    </message>
    <message>
        <source>MENU_EXPORT_IMAGE</source>
        <translation>Bild exportieren</translation>
    </message>
    <message>
        <source>MENU_DELETE_IMAGE</source>
        <translation>Bild entfernen</translation>
    </message>
    <message>
        <source>MENU_ALLDEL_IMAGE</source>
        <translation>Alle entfernen</translation>
    </message>
    <message>
        <source>LOADING_OCR_DOC</source>
        <translation>Dokument wird erkannt!</translation>
    </message>
    <message>
        <source>LOADING_FAILED_DEVICE</source>
        <translation>Gerätefehler!</translation>
    </message>
    <message>
        <source>NO_BARCODE_DETECTED</source>
        <translation>Leider wurde kein Barcode erkannt!</translation>
    </message>
    <message>
        <source>NO_QRCODE_DETECTED</source>
        <translation>Leider wurde kein QR-Code erkannt!</translation>
    </message>
    <message>
        <source>FAILED_VIDEORECORD</source>
        <translation>Video kann nicht aufgenommen werden!</translation>
    </message>
    <message>
        <source>FAILED_OPERATE</source>
        <translation>Export fehlgeschlagen!</translation>
    </message>
    <message>
        <source>EXPORT_FAILED</source>
        <translation>Export fehlgeschlagen</translation>
    </message>
    <message>
        <source>EXPORT_SUCCESS</source>
        <translation>Export erfolgreich</translation>
    </message>
    <message>
        <source>EXPORT_SUCCESS_OPEN</source>
        <translation>Export erfolgreich. Möchten Sie das Ergebnis öffnen?</translation>
    </message>
    <message>
        <source>EXPORT</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>NO_PICTURES_DELETE</source>
        <translation>Es gibt keine Bilder zum Entfernen</translation>
    </message>
    <message>
        <source>STOP_VIDEORECORDING</source>
        <translation>Die Videoaufnahme läuft. Möchten Sie sie beenden?</translation>
    </message>
    <message>
        <source>DISPLAYWINDOW</source>
        <translation>Hauptfenster anzeigen</translation>
    </message>
    <message>
        <source>HIDEWINDOW</source>
        <translation>Hauptfenster ausblenden</translation>
    </message>
    <message>
        <source>EXITAPPLICATION</source>
        <translation>Programm beenden</translation>
    </message>
    <message>
        <source>EXPORT_DIRECTORY</source>
        <translation>Exportieren nach</translation>
    </message>
    <message>
        <source>SELECT_DIRECTORY</source>
        <translation>Pfad auswählen</translation>
    </message>
    <message>
        <source>UNIMPORT_IMAGES</source>
        <translation>Nicht importiert</translation>
    </message>
    <message>
        <source>MSG_WANTREMOVE</source>
        <translation>Möchten Sie wirklich entfernen?</translation>
    </message>
    <message>
        <source>OPERATE_COMPELETE</source>
        <translation>Vorgang abgeschlossen!</translation>
    </message>
    <message>
        <source>QOR_VERSION</source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>EXPORT_UNSELECT_IMAGE</source>
        <translation>Bitte wählen Sie zuerst ein Bild aus!</translation>
    </message>
    <message>
        <source>EXPORT_PARAMETERS_SET</source>
        <translation>Exporteinstellungen</translation>
    </message>
    <message>
        <source>PROPERTY_NAME</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>PROPERTY_FOLDER</source>
        <translation>Ordner:</translation>
    </message>
    <message>
        <source>PROPERTY_TYPE</source>
        <translation>Typ:</translation>
    </message>
    <message>
        <source>PROPERTY_SIZE</source>
        <translation>Größe:</translation>
    </message>
    <message>
        <source>PROPERTY_BYTES</source>
        <translation>%1 Bytes</translation>
    </message>
    <message>
        <source>PROPERTY_DIMENSIONS</source>
        <translation>Abmessungen:</translation>
    </message>
    <message>
        <source>PROPERTY_PIXELS</source>
        <translation>%1 x %2 Pixel</translation>
    </message>
    <message>
        <source>PROPERTY_DPI</source>
        <translation>DPI:</translation>
    </message>
    <message>
        <source>PROPERTY_DPI_NONE</source>
        <translation>Nicht gespeichert</translation>
    </message>
    <message>
        <source>PROPERTY_CREATED</source>
        <translation>Erstellt:</translation>
    </message>
    <message>
        <source>PROPERTY_MODIFIED</source>
        <translation>Geändert:</translation>
    </message>
    <message>
        <source>EXPORT_SUCCESS_SKIPPED</source>
        <translation>Export erfolgreich, %1 übersprungen: %2. Öffnen?</translation>
    </message>
    <message>
        <source>EXPORT_SUCCESS_SKIPPED_MORE</source>
        <translation>Export erfolgreich, %1 übersprungen: %2, ... Öffnen?</translation>
    </message>
</context>
<context>
    <name>frmMessageBox</name>
    <message>
        <source>MSG_INFO</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>MSG_QUESTION</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>MSG_WARNING</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>MSG_WRONG</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>MSG_WANTREMOVE</source>
        <translation>Möchten Sie wirklich entfernen?</translation>
    </message>
    <message>
        <source>MSG_CONFIRM</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>MSG_CANCAL</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>MSG_COPY</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>MSG_COPYSUCCESS</source>
        <translation>Kopiert</translation>
    </message>
</context>
<context>
    <name>ExportSetDialog</name>
    <message>
        <source>SCALEDTYPE</source>
        <translation>Skalierung: </translation>
    </message>
    <message>
        <source>SCALEDTYPE_ORIG</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>SCALEDTYPE_WIDTH</source>
        <translation>Breite fest</translation>
    </message>
    <message>
        <source>SCALEDTYPE_HEIGHT</source>
        <translation>Höhe fest</translation>
    </message>
    <message>
        <source>SCALEDTYPE_DEFINE</source>
        <translation>Eigene Größe</translation>
    </message>
    <message>
        <source>SCALEDW</source>
        <translation>B(px): </translation>
    </message>
    <message>
        <source>SCALEDH</source>
        <translation>H(px): </translation>
    </message>
    <message>
        <source>SCALEDWH</source>
        <translation>B*H(px): </translation>
    </message>
    <message>
        <source>WIDTH</source>
        <translation>Breite</translation>
    </message>
    <message>
        <source>HEIGHT</source>
        <translation>Höhe</translation>
    </message>
    <message>
        <source>IMAGEQUALITY</source>
        <translation>Qualität: </translation>
    </message>
    <message>
        <source>IMAGEQUALITYBEST</source>
        <translation>Beste</translation>
    </message>
    <message>
        <source>IMAGEQUALITYHIGH</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>IMAGEQUALITYMEDIUM</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>IMAGEQUALITYLOW</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>PDFPAGETYPE</source>
        <translation>Papierformat: </translation>
    </message>
    <message>
        <source>PDFPAGETYPEA3</source>
        <translation>A3</translation>
    </message>
    <message>
        <source>PDFPAGETYPEA4</source>
        <translation>A4</translation>
    </message>
    <message>
        <source>PDFPAGETYPE5</source>
        <translation>A5</translation>
    </message>
    <message>
        <source>PDFPAGELAYOUT</source>
        <translation>Ausrichtung: </translation>
    </message>
    <message>
        <source>PDFPAGELAYOUTPORTRAIT</source>
        <translation>Hochformat</translation>
    </message>
    <message>
        <source>PDFPAGELAYOUTLANDSCAPE</source>
        <translation>Querformat</translation>
    </message>
    <message>
        <source>SAVE_PATH</source>
        <translation>Zielordner: </translation>
    </message>
    <message>
        <source>SELECT_PATH</source>
        <translation>Pfad auswählen</translation>
    </message>
    <message>
        <source>EXPORT</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VistolenDev</name>
    <message>
        <source>Rotate left</source>
        <translation>Nach links drehen</translation>
    </message>
    <message>
        <source>Rotate right</source>
        <translation>Nach rechts drehen</translation>
    </message>
    <message>
        <source>Enlarge image</source>
        <translation>Bild vergrößern</translation>
    </message>
    <message>
        <source>Reduce image</source>
        <translation>Bild reduzieren</translation>
    </message>
    <message>
        <source>Restore image</source>
        <translation>Bild wiederherstellen</translation>
    </message>
</context>
<context>
    <name>ClientSocket</name>
    <message>
        <source>Failed to read message from client!</source>
        <translation>Nachricht des Clients konnte nicht gelesen werden!</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>&amp;clipboard</source>
        <comment>Default name of the tab that automatically stores new clipboard content</comment>
        <translation>&amp;Zwischenablage</translation>
    </message>
    <message>
        <source>&lt;HIDDEN&gt;</source>
        <comment>Label for hidden/secret clipboard content</comment>
        <translation>&lt;VERBORGEN&gt;</translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n lines)</source>
        <comment>Label for multi-line text in clipboard</comment>
        <translation>
            <numerusform>%1 (%n Zeile)</numerusform>
            <numerusform>%1 (%n Zeilen)</numerusform>
        </translation>
    </message>
    <message>
        <source>&lt;IMAGE&gt;</source>
        <comment>Label for image in clipboard</comment>
        <translation>&lt;BILD&gt;</translation>
    </message>
    <message>
        <source>&lt;FILES&gt;</source>
        <comment>Label for URLs/files in clipboard</comment>
        <translation>&lt;DATEIEN&gt;</translation>
    </message>
    <message>
        <source>&lt;EMPTY&gt;</source>
        <comment>Label for empty clipboard</comment>
        <translation>&lt;LEER&gt;</translation>
    </message>
    <message>
        <source>&lt;DATA&gt;</source>
        <comment>Label for data in clipboard</comment>
        <translation>&lt;DATEN&gt;</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>Key to remove item or MIME</comment>
        <translation>Entf</translation>
    </message>
</context>
</TS>
