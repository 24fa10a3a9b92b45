<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="en_US">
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
        <translation>Remove picture</translation>
    </message>
    <message>
        <source>SELECT_IMAGES</source>
        <translation>Import picture</translation>
    </message>
    <message>
        <source>EXPORT_IMAGE</source>
        <translation>Export the picture</translation>
    </message>
    <message>
        <source>EXPORT_PDF</source>
        <translation>Export PDF</translation>
    </message>
    <message>
        <source>EXPORT_OFD</source>
        <translation>Export OFD</translation>
    </message>
    <message>
        <source>EXPORT_RECORDVIDEO</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>DEVICES</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>RESOLUTION</source>
        <translation>Resolution</translation>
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
        <translation>Color</translation>
    </message>
    <message>
        <source>COLOUR</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>GRAYSCALE</source>
        <translation>Grayscale</translation>
    </message>
    <message>
        <source>BLACKWHITE</source>
        <translation>Black or white</translation>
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
        <translation>Automatic</translation>
    </message>
    <message>
        <source>CUTTYPE_MANUAL</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>DELBGCOLOR</source>
        <translation>Bg color</translation>
    </message>
    <message>
        <source>DELBLACKEDGE</source>
        <translation>Black edge</translation>
    </message>
    <message>
        <source>DELNOISE</source>
        <translation>Noise</translation>
    </message>
    <message>
        <source>FILTER2D</source>
        <translation>Sharp</translation>
    </message>
    <message>
        <source>OPERATE_CAPTURE</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>OPERATE_PARAMSET</source>
        <translation>Parameter setting</translation>
    </message>
    <message>
        <source>OPERATE_TURNON</source>
        <translation>Turn on</translation>
    </message>
    <message>
        <source>OPERATE_TURNOFF</source>
        <translation>Turn off</translation>
    </message>
    <message>
        <source>OPERATE_BARCODE</source>
        <translation>Barcode</translation>
    </message>
    <message>
        <source>OPERATE_QRCODE</source>
        <translation>QR Code</translation>
    </message>
    <message>
        <source>DOC_RECOGNITION</source>
        <translation>Document Recognition</translation>
    </message>
    <message>
        <source>OPERATE_CONTINUSHOOT</source>
        <translation>Intelligent continuous shooting</translation>
    </message>
    <message>
        <source>SAVE_PATH</source>
        <translation>Save location: </translation>
    </message>
    <message>
        <source>CHANAGE_DIRECTORY</source>
        <translation>Change directory</translation>
    </message>
    <message>
        <source>OPEN_DIRECTORY</source>
        <translation>Open directory</translation>
    </message>
    <message>
        <source>MENU_LANG_EN</source>
        <translation>English</translation>
    </message>
    <message>
        <source>MENU_LANG_ZH</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>MENU_LANG_KO</source>
        <translation>Korean</translation>
    </message>
    <message>
        <source>MENU_LANG_DE</source>
        <translation>German</translation>
    </message>
    <message>
        <source>MENU_LANG_JP</source>
        <translation>Japanese</translation>
    </message>
    <message>
        <source>LOADING_DEFAULT</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>LOADING_WAITING</source>
        <translation>Processing, please wait...</translation>
    </message>
    <message>
        <source>LOADING_NOT_VISTOLEN</source>
        <translation>No devices available!</translation>
    </message>
    <message>
        <source>LOADING_OPEN_VISTOLEN</source>
        <translation>Openning the Scanner!</translation>
    </message>
    <message>
        <source>LOADING_CLOSE_VISTOLEN</source>
        <translation>Closing the Scanner!</translation>
    </message>
    <message>
        <source>PLEASE_INSERT_VISTOLEN</source>
        <translation>Please insert the Vistolen!</translation>
    </message>
    <message>
        <source>NOT_OPEN_VISTOLEN</source>
        <translation>Unable to open device!</translation>
    </message>
    <message>
        <source>FAILED_CLOSE_VISTOLEN</source>
        <translation>Failed to close camera!</translation>
    </message>
    <message>
        <source>MENU_COPY_IMAGE</source>
        <translation>Copy this picture</translation>
    </message>
    <message>
        <source>MENU_PROPERT_IMAGE</source>
        <translation>Picture properties</translation>
    </message>
    <message>
        <source>MENU_OPEN_IMAGE</source>
        <translation>Open this picture</translation>
    </message>
    <message>
        <source>MENU_OPEN_DIR</source>
        <translation>Open Directory</translation>
    </message>
    <message>
        <source>MENU_EXPORT_IMAGE</source>
        <translation>Export the picture</translation>
    </message>
    <message>
        <source>MENU_DELETE_IMAGE</source>
        <translation>Remove the picture</translation>
    </message>
    <message>
        <source>MENU_ALLDEL_IMAGE</source>
        <translation>Remove all</translation>
    </message>
    <message>
        <source>LOADING_OCR_DOC</source>
        <translation>File identification in progress!</translation>
    </message>
    <message>
        <source>LOADING_FAILED_DEVICE</source>
        <translation>Error on device!</translation>
    </message>
    <message>
        <source>NO_BARCODE_DETECTED</source>
        <translation>Sorry, Barcode not detected!</translation>
    </message>
    <message>
        <source>NO_QRCODE_DETECTED</source>
        <translation>Sorry, QR code not detected!</translation>
    </message>
    <message>
        <source>FAILED_VIDEORECORD</source>
        <translation>Unable to record video!</translation>
    </message>
    <message>
        <source>FAILED_OPERATE</source>
        <translation>Export failed!</translation>
    </message>
    <message>
        <source>EXPORT_FAILED</source>
        <translation>Export failed</translation>
    </message>
    <message>
        <source>EXPORT_SUCCESS</source>
        <translation>Export succeeded</translation>
    </message>
    <message>
        <source>EXPORT_SUCCESS_OPEN</source>
        <translation>Export succeeded. Are you sure you want to open it?</translation>
    </message>
    <message>
        <source>EXPORT</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>NO_PICTURES_DELETE</source>
        <translation>There are currently no pictures to delete</translation>
    </message>
    <message>
        <source>STOP_VIDEORECORDING</source>
        <translation>Recording video, are you sure you want to stop?</translation>
    </message>
    <message>
        <source>DISPLAYWINDOW</source>
        <translation>Display main interface</translation>
    </message>
    <message>
        <source>HIDEWINDOW</source>
        <translation>Hide main interface</translation>
    </message>
    <message>
        <source>EXITAPPLICATION</source>
        <translation>Exit application</translation>
    </message>
    <message>
        <source>EXPORT_DIRECTORY</source>
        <translation>Export to</translation>
    </message>
    <message>
        <source>SELECT_DIRECTORY</source>
        <translation>Select path</translation>
    </message>
    <message>
        <source>UNIMPORT_IMAGES</source>
        <translation>Not imported</translation>
    </message>
    <message>
        <source>MSG_WANTREMOVE</source>
        <translation>Are you sure you want to remove?</translation>
    </message>
    <message>
        <source>OPERATE_COMPELETE</source>
        <translation>Operation completed!</translation>
    </message>
    <message>
        <source>QOR_VERSION</source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>EXPORT_UNSELECT_IMAGE</source>
        <translation>Please select a picture first!</translation>
    </message>
    <message>
        <source>EXPORT_PARAMETERS_SET</source>
        <translation>Export parameters</translation>
    </message>
    <message>
        <source>PROPERTY_NAME</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>PROPERTY_FOLDER</source>
        <translation>Folder:</translation>
    </message>
    <message>
        <source>PROPERTY_TYPE</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>PROPERTY_SIZE</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>PROPERTY_BYTES</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>PROPERTY_DIMENSIONS</source>
        <translation>Dimensions:</translation>
    </message>
    <message>
        <source>PROPERTY_PIXELS</source>
        <translation>%1 x %2 pixels</translation>
    </message>
    <message>
        <source>PROPERTY_DPI</source>
        <translation>DPI:</translation>
    </message>
    <message>
        <source>PROPERTY_DPI_NONE</source>
        <translation>Not stored</translation>
    </message>
    <message>
        <source>PROPERTY_CREATED</source>
        <translation>Created:</translation>
    </message>
    <message>
        <source>PROPERTY_MODIFIED</source>
        <translation>Modified:</translation>
    </message>
    <message>
        <source>EXPORT_SUCCESS_SKIPPED</source>
        <translation>Export succeeded, %1 skipped: %2. Open it?</translation>
    </message>
    <message>
        <source>EXPORT_SUCCESS_SKIPPED_MORE</source>
        <translation>Export succeeded, %1 skipped: %2, ... Open it?</translation>
    </message>
</context>
<context>
    <name>frmMessageBox</name>
    <message>
        <source>MSG_INFO</source>
        <translation>Prompt</translation>
    </message>
    <message>
        <source>MSG_QUESTION</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>MSG_WARNING</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>MSG_WRONG</source>
        <translation>Wrong</translation>
    </message>
    <message>
        <source>MSG_WANTREMOVE</source>
        <translation>Are you sure you want to remove?</translation>
    </message>
    <message>
        <source>MSG_CONFIRM</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>MSG_CANCAL</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>MSG_COPY</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>MSG_COPYSUCCESS</source>
        <translation>Copy successed</translation>
    </message>
</context>
<context>
    <name>ExportSetDialog</name>
    <message>
        <source>SCALEDTYPE</source>
        <translation>Zoom type：</translation>
    </message>
    <message>
        <source>SCALEDTYPE_ORIG</source>
        <translation>Original drawing</translation>
    </message>
    <message>
        <source>SCALEDTYPE_WIDTH</source>
        <translation>Width Limited</translation>
    </message>
    <message>
        <source>SCALEDTYPE_HEIGHT</source>
        <translation>Height Limited</translation>
    </message>
    <message>
        <source>SCALEDTYPE_DEFINE</source>
        <translation>Custom size</translation>
    </message>
    <message>
        <source>SCALEDW</source>
        <translation>W(px)：</translation>
    </message>
    <message>
        <source>SCALEDH</source>
        <translation>H(px)：</translation>
    </message>
    <message>
        <source>SCALEDWH</source>
        <translation>W*H(px)：</translation>
    </message>
    <message>
        <source>WIDTH</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>HEIGHT</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>IMAGEQUALITY</source>
        <translation>Quality: </translation>
    </message>
    <message>
        <source>IMAGEQUALITYBEST</source>
        <translation>Best</translation>
    </message>
    <message>
        <source>IMAGEQUALITYHIGH</source>
        <translation>High</translation>
    </message>
    <message>
        <source>IMAGEQUALITYMEDIUM</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>IMAGEQUALITYLOW</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>PDFPAGETYPE</source>
        <translation>Paper type：</translation>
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
        <translation>Paper orientation：</translation>
    </message>
    <message>
        <source>PDFPAGELAYOUTPORTRAIT</source>
        <translation>Portrait</translation>
    </message>
    <message>
        <source>PDFPAGELAYOUTLANDSCAPE</source>
        <translation>Landscape</translation>
    </message>
    <message>
        <source>SAVE_PATH</source>
        <translation>Export location：</translation>
    </message>
    <message>
        <source>SELECT_PATH</source>
        <translation>Select path</translation>
    </message>
    <message>
        <source>EXPORT</source>
        <translation>Ok</translation>
    </message>
</context>
<context>
    <name>VistolenDev</name>
    <message>
        <source>Rotate left</source>
        <translation>Rotate left</translation>
    </message>
    <message>
        <source>Rotate right</source>
        <translation>Rotate right</translation>
    </message>
    <message>
        <source>Enlarge image</source>
        <translation>Enlarge image</translation>
    </message>
    <message>
        <source>Reduce image</source>
        <translation>Reduce image</translation>
    </message>
    <message>
        <source>Restore image</source>
        <translation>Restore image</translation>
    </message>
</context>
<context>
    <name>ClientSocket</name>
    <message>
        <source>Failed to read message from client!</source>
        <translation>Failed to read message from client!</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>&amp;clipboard</source>
        <comment>Default name of the tab that automatically stores new clipboard content</comment>
        <translation>&amp;clipboard</translation>
    </message>
    <message>
        <source>&lt;HIDDEN&gt;</source>
        <comment>Label for hidden/secret clipboard content</comment>
        <translation>&lt;HIDDEN&gt;</translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n lines)</source>
        <comment>Label for multi-line text in clipboard</comment>
        <translation>
            <numerusform>%1 (%n line)</numerusform>
            <numerusform>%1 (%n lines)</numerusform>
        </translation>
    </message>
    <message>
        <source>&lt;IMAGE&gt;</source>
        <comment>Label for image in clipboard</comment>
        <translation>&lt;IMAGE&gt;</translation>
    </message>
    <message>
        <source>&lt;FILES&gt;</source>
        <comment>Label for URLs/files in clipboard</comment>
        <translation>&lt;FILES&gt;</translation>
    </message>
    <message>
        <source>&lt;EMPTY&gt;</source>
        <comment>Label for empty clipboard</comment>
        <translation>&lt;EMPTY&gt;</translation>
    </message>
    <message>
        <source>&lt;DATA&gt;</source>
        <comment>Label for data in clipboard</comment>
        <translation>&lt;DATA&gt;</translation>
    </message>
    <message>
        <source>Delete</source>
        <comment>Key to remove item or MIME</comment>
        <translation>Delete</translation>
    </message>
</context>
</TS>
