// The resolution list as the main window takes it from the library's "setresolutions" record:
// arbitrary bytes split into the entries of the size box, and each entry read as the width and
// height the camera is then opened at.
//
// Input: the list text.

#include "FuzzSupport.h"

#include "DeviceRules.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string list(reinterpret_cast<const char*>(data), size);
    const QStringList entries = DeviceRules::resolutionEntries(list);
    const QString text = QString::fromUtf8(list.data(), int(list.size()));

    // One entry per ",", none for an empty list, and nothing lost or made up.
    FUZZ_CHECK(entries.isEmpty() == text.isEmpty());
    if (!entries.isEmpty()) {
        FUZZ_CHECK(entries.size() == text.count(QLatin1Char(',')) + 1);
        FUZZ_CHECK(entries.join(QLatin1Char(',')) == text);
    }

    for (const QString& entry : entries) {
        // An empty entry opens nothing; any other is split at "x".
        if (entry.isEmpty())
            continue;
        int width = -7, height = -7;
        const bool parsed = DeviceRules::parseResolution(entry, &width, &height);
        const QStringList parts = entry.split(QLatin1Char('x'));
        FUZZ_CHECK(parsed == (parts.size() >= 2));
        if (parsed) {
            // Text that is no number reads as 0, whatever else it holds.
            bool ok = false;
            const int w = parts.at(0).toInt(&ok);
            FUZZ_CHECK(width == (ok ? w : 0));
            const int h = parts.at(1).toInt(&ok);
            FUZZ_CHECK(height == (ok ? h : 0));
        } else {
            FUZZ_CHECK(width == -7 && height == -7);
        }
    }
    return 0;
}
