// The rules that turn what a V4L2 node reports into the capture layer's devices, formats and
// controls, checked against tables of driver answers.

#include "QvTest.h"

#include "capture/platform/Interfaces.h"
#include "capture/platform/v4l2/V4l2Mapping.h"

#include <cerrno>
#include <climits>

using namespace vcap;
using namespace vcap::v4l2;

namespace {

// Latin-1 text is padded with blanks to four bytes, so a three-letter code gets a trailing space;
// characters past the fourth are dropped.
std::uint32_t fourccOf(const QString& text)
{
    const QByteArray b = text.toLatin1().leftJustified(4, ' ');
    return makeFourcc(b[0], b[1], b[2], b[3]);
}

// Reads the four characters from the low byte up, the order of V4L2 four-character codes.
QString fourccText(std::uint32_t fourcc)
{
    QString out;
    for (int i = 0; i < 4; ++i)
        out += QChar(char((fourcc >> (8 * i)) & 0xFF));
    return out;
}

// The subtype as the tables write it: RGB24, or the four characters of a standard subtype.
QString subtypeText(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_RGB24)
        return QStringLiteral("RGB24");
    // A subtype equal to the fourcc subtype built from its own Data1 prints as those four
    // characters; any other subtype falls back to its GUID text.
    if (subtype == fourccSubtype(subtype.Data1))
        return fourccText(subtype.Data1);
    return QString::fromStdString(subtype.toString());
}

// One frame-size entry written as "d640x480" (discrete), "s320x240-1920x1080/16x8" (stepwise,
// minimum-maximum/step) or "c1x1-4096x4096" (continuous); any other letter is an unknown type.
v4l2_frmsizeenum frameSizeEntry(const QString& text)
{
    v4l2_frmsizeenum entry{};
    const QChar kind = text.at(0);
    // Splits on x, slash and dash, so s320x240-1920x1080/16x8 gives 320, 240, 1920, 1080, 16 and
    // 8; n() gives 0 for a number that is absent.
    const QStringList numbers = text.mid(1).split(QRegularExpression("[x/-]"));
    auto n = [&](int i) { return std::uint32_t(numbers.value(i).toULongLong()); };
    if (kind == 'd') {
        entry.type = V4L2_FRMSIZE_TYPE_DISCRETE;
        entry.discrete.width = n(0);
        entry.discrete.height = n(1);
        return entry;
    }
    // Any letter other than s or c gives a type that is none of the three kinds; the unknown-entry
    // row relies on this.
    entry.type = kind == 's' ? V4L2_FRMSIZE_TYPE_STEPWISE : kind == 'c' ? V4L2_FRMSIZE_TYPE_CONTINUOUS : 99;
    entry.stepwise.min_width = n(0);
    entry.stepwise.min_height = n(1);
    entry.stepwise.max_width = n(2);
    entry.stepwise.max_height = n(3);
    // Continuous entries carry no step in the text, so they get a step of one in both directions.
    entry.stepwise.step_width = kind == 'c' ? 1 : n(4);
    entry.stepwise.step_height = kind == 'c' ? 1 : n(5);
    return entry;
}

// Writes the sizes as WxH joined by blanks; an empty list gives an empty string, which the rows
// use for no sizes.
QString sizesText(const std::vector<FrameSize>& sizes)
{
    QStringList out;
    for (const FrameSize& s : sizes)
        out << QStringLiteral("%1x%2").arg(s.width).arg(s.height);
    return out.join(' ');
}

} // namespace

class TestV4l2Mapping : public QObject
{
    Q_OBJECT

private slots:
    // Each errno maps to a single result. Codes for a vanished node, for access and for bad
    // arguments share a result within their group, and the last two rows show that other errors
    // become E_FAIL.
    void errnoBecomesResult_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("success") << 0 << qint64(S_OK);
        QTest::newRow("unplugged") << ENODEV << qint64(VFW_E_DEVICE_GONE);
        QTest::newRow("no such device or address") << ENXIO << qint64(VFW_E_DEVICE_GONE);
        QTest::newRow("node vanished") << ENOENT << qint64(VFW_E_DEVICE_GONE);
        QTest::newRow("unreadable") << EACCES << qint64(E_ACCESSDENIED);
        QTest::newRow("not permitted") << EPERM << qint64(E_ACCESSDENIED);
        QTest::newRow("busy") << EBUSY << qint64(E_DEVICE_BUSY);
        QTest::newRow("bad argument") << EINVAL << qint64(E_INVALIDARG);
        QTest::newRow("value out of range") << ERANGE << qint64(E_INVALIDARG);
        QTest::newRow("out of memory") << ENOMEM << qint64(E_OUTOFMEMORY);
        QTest::newRow("not a V4L2 call") << ENOTTY << qint64(E_NOTIMPL);
        QTest::newRow("input/output error") << EIO << qint64(E_FAIL);
        QTest::newRow("timed out") << ETIMEDOUT << qint64(E_FAIL);
    }
    void errnoBecomesResult()
    {
        QFETCH(int, error);
        QFETCH(qint64, expected);
        const HRESULT hr = hresultFromErrno(error);
        QCOMPARE(qint64(hr), expected);
        // Also checks that only an errno of zero counts as success.
        QCOMPARE(FAILED(hr), error != 0);
    }

    void videoNodesInNumberOrder_data()
    {
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("expected");
        // Names sort by the number after video, so video10 follows video2 even though it sorts
        // before it as text.
        QTest::newRow("numbers, not text order") << "video10 video2 video0 video1" << "video0 video1 video2 video10";
        QTest::newRow("other nodes left out")
            << "vbi0 media0 video3 radio0 v4l-subdev0 video1" << "video1 video3";
        QTest::newRow("not a plain number") << "video video1a video-1 videox video_2 video4" << "video4";
        // video99999999999 is too long to read as a number, so that name is dropped rather than
        // ordered.
        QTest::newRow("too long to be a number") << "video99999999999 video5" << "video5";
        // video09 is read as 9 and so sorts before video10, keeping its own spelling.
        QTest::newRow("leading zeros keep their number") << "video10 video09" << "video09 video10";
        QTest::newRow("none") << "null zero tty0 . .." << "";
    }
    void videoNodesInNumberOrder()
    {
        QFETCH(QString, names);
        QFETCH(QString, expected);
        std::vector<std::string> list;
        for (const QString& name : names.split(' ', Qt::SkipEmptyParts))
            list.push_back(name.toStdString());
        QStringList out;
        for (const std::string& name : sortedVideoNodes(list))
            out << QString::fromStdString(name);
        QCOMPARE(out.join(' '), expected);
    }

    void videoNodeNumbers()
    {
        QCOMPARE(videoNodeNumber("video0"), 0);
        QCOMPARE(videoNodeNumber("video63"), 63);
        // A name with no digits after video, or one that does not start with video, gives -1.
        QCOMPARE(videoNodeNumber("video"), -1);
        QCOMPARE(videoNodeNumber("xvideo1"), -1);
    }

    void captureNodes_data()
    {
        QTest::addColumn<uint>("capabilities");
        QTest::addColumn<uint>("deviceCaps");
        QTest::addColumn<bool>("expected");
        // A node counts as a camera only when it has both video capture and streaming. The
        // per-node caps take the place of the device-wide ones only when the device-wide set holds
        // V4L2_CAP_DEVICE_CAPS.
        const uint capture = V4L2_CAP_VIDEO_CAPTURE;
        const uint streaming = V4L2_CAP_STREAMING;
        const uint meta = V4L2_CAP_META_CAPTURE;
        const uint deviceCaps = V4L2_CAP_DEVICE_CAPS;
        QTest::newRow("camera node") << (capture | meta | streaming | deviceCaps) << (capture | streaming) << true;
        // The device-wide caps of a UVC camera include video capture also on its metadata node.
        QTest::newRow("metadata node of the same camera")
            << (capture | meta | streaming | deviceCaps) << (meta | streaming) << false;
        // Without that flag the device-wide caps decide, whatever the node caps say.
        QTest::newRow("old driver without node caps") << (capture | streaming) << 0u << true;
        QTest::newRow("node caps ignored without the flag") << (capture | streaming) << meta << true;
        QTest::newRow("read-only capture cannot stream")
            << (capture | V4L2_CAP_READWRITE | deviceCaps) << (capture | V4L2_CAP_READWRITE) << false;
        QTest::newRow("output node") << (uint(V4L2_CAP_VIDEO_OUTPUT) | streaming | deviceCaps)
                                     << (uint(V4L2_CAP_VIDEO_OUTPUT) | streaming) << false;
        // Multi-planar capture alone is not enough; single-planar video capture is required.
        QTest::newRow("multi-planar only") << (uint(V4L2_CAP_VIDEO_CAPTURE_MPLANE) | streaming | deviceCaps)
                                           << (uint(V4L2_CAP_VIDEO_CAPTURE_MPLANE) | streaming) << false;
        QTest::newRow("nothing") << 0u << 0u << false;
    }
    void captureNodes()
    {
        QFETCH(uint, capabilities);
        QFETCH(uint, deviceCaps);
        QFETCH(bool, expected);
        QCOMPARE(isCaptureNode(capabilities, deviceCaps), expected);
    }

    void cardNames_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("HD USB Camera") << "HD USB Camera";
        QTest::newRow("blanks trimmed") << QByteArray("  Doc Cam 8MP   ") << "Doc Cam 8MP";
        QTest::newRow("UTF-8") << QByteArray("Kamera f\xc3\xbcr Dokumente") << QString::fromUtf8("Kamera für Dokumente");
        QTest::newRow("fills the field without terminator") << QByteArray(32, 'A') << QString(32, 'A');
        // Empty or blank-only text falls back to the node name passed in, here video0.
        QTest::newRow("empty uses the node name") << QByteArray() << "video0";
        QTest::newRow("blanks only use the node name") << QByteArray("   ") << "video0";
    }
    void cardNames()
    {
        QFETCH(QByteArray, card);
        QFETCH(QString, expected);
        // A 32-byte field like the kernel's card name, filled with # first so that any byte read
        // past the text would show up in the name.
        std::uint8_t field[32];
        // What follows the text in the kernel's field must never reach the name.
        std::fill(std::begin(field), std::end(field), std::uint8_t('#'));
        const int length = std::min(card.size(), 32);
        std::copy(card.begin(), card.begin() + length, field);
        // The terminator is written only when the text is shorter than the field; a 32-byte name
        // fills it completely, so cardName must stop at the size it is given.
        if (length < 32)
            field[length] = 0;
        QCOMPARE(QString::fromStdWString(cardName(field, sizeof(field), L"video0")), expected);
    }

    void subtypes_data()
    {
        QTest::addColumn<QString>("fourcc");
        QTest::addColumn<QString>("expected");
        QTest::newRow("motion JPEG") << "MJPG" << "MJPG";
        // JPEG and MJPG map to the same subtype, which is why capabilities offers each size of the
        // two only once.
        QTest::newRow("JPEG is offered as motion JPEG") << "JPEG" << "MJPG";
        QTest::newRow("YUYV is YUY2") << "YUYV" << "YUY2";
        // RGB3 is the only code here with a named subtype; YUYV is renamed YUY2, and the other
        // codes keep their own characters.
        QTest::newRow("RGB24") << "RGB3" << "RGB24";
        QTest::newRow("NV12 keeps its code") << "NV12" << "NV12";
        QTest::newRow("H264 keeps its code") << "H264" << "H264";
    }
    void subtypes()
    {
        QFETCH(QString, fourcc);
        QFETCH(QString, expected);
        QCOMPARE(subtypeText(subtypeForFourcc(fourccOf(fourcc))), expected);
    }

    void frameSizes_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        QTest::newRow("discrete") << "d1920x1080" << "1920x1080";
        // A discrete size with zero width has no area and gives no size.
        QTest::newRow("discrete without area") << "d0x480" << "";
        // The expected list is the maximum, then each standard size within range that lies on the
        // step grid from the minimum, largest first. For example, 1280x960 is (1280-320)/16 = 60
        // and (960-240)/8 = 90 steps from 320x240.
        QTest::newRow("stepwise on a fine grid")
            << "s320x240-1920x1080/16x8" << "1920x1080 1280x960 1280x720 1024x768 800x600 640x480 320x240";
        // A step of 1952x1464 reaches only 2592x1944 from 640x480, so no size between the two ends
        // is kept.
        QTest::newRow("stepwise, coarse grid keeps only its ends")
            << "s640x480-2592x1944/1952x1464" << "2592x1944 640x480";
        // From 322x242 in steps of 4, widths stay 2 more than a multiple of 4, so no standard size
        // lies on the grid and only the maximum remains.
        QTest::newRow("stepwise off the standard grid") << "s322x242-1922x1082/4x4" << "1922x1082";
        QTest::newRow("continuous, maximum is a standard size")
            << "c320x240-1920x1080" << "1920x1080 1280x960 1280x720 1024x768 800x600 640x480 320x240";
        QTest::newRow("continuous, large")
            << "c1x1-4096x4096"
            << "4096x4096 4000x3000 3264x2448 2592x1944 1920x1080 1600x1200 1280x960 1280x720 1024x768 "
               "800x600 640x480 320x240";
        // A minimum larger than the maximum gives nothing, and so does a maximum width equal to
        // the largest 32-bit value.
        QTest::newRow("range turned round") << "c1920x1080-320x240" << "";
        QTest::newRow("maximum too large for a picture") << "c1x1-4294967295x480" << "";
        QTest::newRow("unknown entry type") << "x320x240-640x480/1x1" << "";
    }
    void frameSizes()
    {
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        QCOMPARE(sizesText(frameSizesOf(frameSizeEntry(entry))), expected);
    }

    void capabilities_data()
    {
        QTest::addColumn<QString>("formats");
        QTest::addColumn<QString>("expected");
        // Formats are separated by semicolons and written as FOURCC:sizes; each output item reads
        // subtype/fourcc WxH, in the order the device listed them.
        QTest::newRow("device order kept")
            << "MJPG:d1920x1080,d640x480;YUYV:d640x480,d320x240"
            << "MJPG/MJPG 1920x1080, MJPG/MJPG 640x480, YUY2/YUYV 640x480, YUY2/YUYV 320x240";
        // MJPG at 1280x720 repeats the size already taken from JPEG, so only the first entry, with
        // the JPEG code, is kept.
        QTest::newRow("JPEG and MJPG offer each size once")
            << "JPEG:d1280x720;MJPG:d1280x720,d640x480" << "MJPG/JPEG 1280x720, MJPG/MJPG 640x480";
        QTest::newRow("size listed twice") << "MJPG:d640x480,d640x480" << "MJPG/MJPG 640x480";
        QTest::newRow("range") << "RGB3:s640x480-1280x960/640x480" << "RGB24/RGB3 1280x960, RGB24/RGB3 640x480";
        // H264 with no sizes contributes nothing, and the formats after it are still read.
        QTest::newRow("format without sizes") << "H264:;MJPG:d640x480" << "MJPG/MJPG 640x480";
        QTest::newRow("no formats") << "" << "";
    }
    void capabilities()
    {
        QFETCH(QString, formats);
        QFETCH(QString, expected);
        std::vector<FormatSizes> list;
        for (const QString& format : formats.split(';', Qt::SkipEmptyParts)) {
            FormatSizes entry;
            entry.fourcc = fourccOf(format.section(':', 0, 0));
            for (const QString& size : format.section(':', 1).split(',', Qt::SkipEmptyParts))
                entry.sizes.push_back(frameSizeEntry(size));
            list.push_back(entry);
        }
        QStringList out;
        for (const V4l2Capability& cap : capabilitiesOf(list))
            out << QStringLiteral("%1/%2 %3x%4")
                       .arg(subtypeText(cap.subtype), fourccText(cap.fourcc))
                       .arg(cap.width)
                       .arg(cap.height);
        QCOMPARE(out.join(", "), expected);
    }

    void frameIntervals_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<uint>("numerator");
        QTest::addColumn<uint>("denominator");
        QTest::addColumn<qint64>("expected");
        // The expected values are the interval in units of 100 ns, truncated: 1/30 s gives
        // 10,000,000 / 30 = 333333, and 2/15 s gives 1333333.
        QTest::newRow("30 frames a second") << uint(V4L2_FRMIVAL_TYPE_DISCRETE) << 1u << 30u << qint64(333333);
        QTest::newRow("7.5 frames a second") << uint(V4L2_FRMIVAL_TYPE_DISCRETE) << 2u << 15u << qint64(1333333);
        // For stepwise and continuous ranges the minimum, which is the shortest interval, is
        // taken: 1/60 s gives 166666.
        QTest::newRow("stepwise takes the shortest") << uint(V4L2_FRMIVAL_TYPE_STEPWISE) << 1u << 60u << qint64(166666);
        QTest::newRow("continuous takes the shortest")
            << uint(V4L2_FRMIVAL_TYPE_CONTINUOUS) << 1u << 5u << qint64(2000000);
        // A zero denominator gives 0, and so does an unknown type.
        QTest::newRow("no denominator") << uint(V4L2_FRMIVAL_TYPE_DISCRETE) << 1u << 0u << qint64(0);
        QTest::newRow("unknown type") << 42u << 1u << 30u << qint64(0);
    }
    void frameIntervals()
    {
        QFETCH(uint, type);
        QFETCH(uint, numerator);
        QFETCH(uint, denominator);
        QFETCH(qint64, expected);
        v4l2_frmivalenum entry{};
        entry.type = type;
        // The unknown type is filled like a discrete entry, so its type alone makes the result 0.
        // Ranges take their minimum from the row, with a maximum and a step of 1/1.
        if (type == V4L2_FRMIVAL_TYPE_DISCRETE || type == 42) {
            entry.discrete = v4l2_fract{numerator, denominator};
        } else {
            entry.stepwise.min = v4l2_fract{numerator, denominator};
            entry.stepwise.max = v4l2_fract{1, 1};
            entry.stepwise.step = v4l2_fract{1, 1};
        }
        QCOMPARE(qint64(frameIntervalOf(entry)), expected);
    }

    void brightnessRanges_data()
    {
        QTest::addColumn<uint>("type");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("defaultValue");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<int>("expectedStep");
        const uint integer = V4L2_CTRL_TYPE_INTEGER;
        // Offered ranges copy the minimum, maximum and default unchanged; a step of 0 becomes 1.
        QTest::newRow("usual webcam") << integer << 0u << 0 << 255 << 1 << 128 << true << 1;
        QTest::newRow("signed range") << integer << 0u << -64 << 64 << 1 << 0 << true << 1;
        QTest::newRow("coarse step") << integer << 0u << 0 << 100 << 10 << 50 << true << 10;
        QTest::newRow("step zero means one") << integer << 0u << 0 << 15 << 0 << 8 << true << 1;
        // A read-only control still gives a range, while a disabled control, a boolean control and
        // one whose minimum exceeds its maximum give none.
        QTest::newRow("read-only still offered") << integer << uint(V4L2_CTRL_FLAG_READ_ONLY) << 0 << 255 << 1 << 128
                                                  << true << 1;
        QTest::newRow("disabled") << integer << uint(V4L2_CTRL_FLAG_DISABLED) << 0 << 255 << 1 << 128 << false << 0;
        QTest::newRow("on/off control") << uint(V4L2_CTRL_TYPE_BOOLEAN) << 0u << 0 << 1 << 1 << 0 << false << 0;
        QTest::newRow("empty range") << integer << 0u << 10 << 5 << 1 << 7 << false << 0;
    }
    void brightnessRanges()
    {
        QFETCH(uint, type);
        QFETCH(uint, flags);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, step);
        QFETCH(int, defaultValue);
        QFETCH(bool, offered);
        QFETCH(int, expectedStep);
        v4l2_queryctrl control{};
        control.id = V4L2_CID_BRIGHTNESS;
        control.type = type;
        control.flags = flags;
        control.minimum = minimum;
        control.maximum = maximum;
        control.step = step;
        control.default_value = defaultValue;
        const auto range = procAmpRangeOf(control);
        QCOMPARE(range.has_value(), offered);
        if (!range)
            return;
        QCOMPARE(range->min, long(minimum));
        QCOMPARE(range->max, long(maximum));
        QCOMPARE(range->step, long(expectedStep));
        QCOMPARE(range->defaultValue, long(defaultValue));
        // Every offered range reports manual control as its capability flag.
        QCOMPARE(range->capsFlags, long(VideoProcAmp_Flags_Manual));
    }

    void flipModes_data()
    {
        // -1: the control does not exist.
        QTest::addColumn<int>("horizontal");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<int>("expected");
        QTest::newRow("no flip controls") << -1 << -1 << 0;
        QTest::newRow("both off") << 0 << 0 << 0;
        QTest::newRow("mirrored") << 1 << 0 << int(VideoControlFlag_FlipHorizontal);
        QTest::newRow("upside down") << 0 << 1 << int(VideoControlFlag_FlipVertical);
        QTest::newRow("both") << 1 << 1 << int(VideoControlFlag_FlipHorizontal | VideoControlFlag_FlipVertical);
        QTest::newRow("only vertical exists, set") << -1 << 1 << int(VideoControlFlag_FlipVertical);
        // Any non-zero control value sets the flag, not only 1.
        QTest::newRow("any non-zero value is on") << 255 << 0 << int(VideoControlFlag_FlipHorizontal);
    }
    void flipModes()
    {
        QFETCH(int, horizontal);
        QFETCH(int, vertical);
        QFETCH(int, expected);
        // A -1 in a row becomes an absent control, which yields the same flags as a control that
        // is off.
        auto value = [](int v) { return v < 0 ? std::nullopt : std::optional<std::int32_t>(v); };
        QCOMPARE(flipModeOf(value(horizontal), value(vertical)), long(expected));
    }
};

QV_TEST_MAIN(TestV4l2Mapping)
#include "tst_v4l2mapping.moc"
