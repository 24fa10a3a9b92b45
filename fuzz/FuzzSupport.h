#pragma once

// What every fuzz target shares: reading the input as fields, the property check and the start-up.
// Include it in exactly one source file of a target (it defines the start-up function).

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Reads the fuzzer's bytes as a few fixed fields followed by a payload: each field takes the
// next bytes, or zero once the input is used up, so every input is valid.
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size)
        : m_data(data), m_size(size)
    {
    }

    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Little-endian, as the corpus files are written.
    uint16_t word()
    {
        const uint16_t low = byte();
        return uint16_t(low | uint16_t(byte()) << 8);
    }
    int16_t signedWord() { return int16_t(word()); }

    const uint8_t* rest() const { return m_data + m_pos; }
    size_t restSize() const { return m_size - m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Library warnings about damaged input are expected by the thousand; printing them would only
// slow the run down.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

// A property every input must keep; a broken one stops the run with the input saved.
#define FUZZ_CHECK(condition)                                                                 \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (false)

// The one application object of a target that runs events or widgets, made on first use and
// kept for the whole run (App: QCoreApplication or QApplication).
template <typename App>
App& fuzzApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static App* app = new App(argc, argv);
    return *app;
}

// Runs the thread's events, sleeping while there are none, until `done()` holds or `ms`
// milliseconds have passed; whether it holds.
template <typename Done>
bool runEventsUntil(Done done, int ms)
{
    const QDeadlineTimer deadline(ms);
    QTimer wake; // bounds each sleep, so that the deadline is seen
    wake.start(20);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}
