/*
 * Splits input text into lines, words and numbers, and brackets one run of the host between a
 * Session's constructor and destructor. The constructor resets the host, sets its limits, records
 * the live heap block count and arms a timer whose signal asks the host to stop. The destructor
 * disarms it, compares the count and resets the host again. Host state and timer are shared by the
 * whole process, so sessions must not overlap.
 */
#include "harness.h"

#include "foundation/integers.h"
#include "standin.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <signal.h>
#include <time.h>

namespace qxfuzz {

void Broken(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("qxfuzz: invariant broken: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::fflush(stderr);
    std::abort();
}

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        const std::size_t first = line.find_first_not_of(" \t\r");
        // A comment keeps its place as an empty view, so later lines keep their index. A final
        // newline adds no line: "a\n" gives one.
        out.push_back(first != std::string_view::npos && line[first] == '#' ? std::string_view() : line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t' || line[k] == '\r'))
            ++k;
        const std::size_t start = k;
        while (k < line.size() && line[k] != ' ' && line[k] != '\t' && line[k] != '\r')
            ++k;
        if (k > start)
            out.push_back(line.substr(start, k - start));
    }
    return out;
}

bool ReadReal(std::string_view word, double &out)
{
    const std::string text(word);
    char *end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole word must be consumed, so "1.5x" fails, though out has then already been written.
    return !text.empty() && end == text.c_str() + text.size();
}

bool ReadInt(std::string_view word, int &out)
{
    const std::string text(word);
    char *end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size())
        return false;
    // strtoll itself saturates at the 64-bit limits, so even longer digit strings end at INT_MIN
    // or INT_MAX.
    out = qx::ClampToInt(v);
    return true;
}

namespace {

// The stop timer: its signal asks the host to stop the run.
void OnStopTimer(int) { zidaza::RequestStop("the input's time is spent"); }

class StopTimer {
public:
    StopTimer()
    {
        struct sigaction action {};
        action.sa_handler = OnStopTimer;
        sigemptyset(&action.sa_mask);
        sigaction(kSignal, &action, nullptr);
        struct sigevent event {};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = kSignal;
        m_Ready = timer_create(CLOCK_MONOTONIC, &event, &m_Timer) == 0;
    }
    void Arm(int milliseconds) { Set(milliseconds); }
    void Disarm() { Set(0); }

private:
    static inline const int kSignal = SIGRTMIN + 1;  // libFuzzer keeps SIGALRM and SIGUSR1/2

    void Set(int milliseconds)
    {
        if (!m_Ready)
            return;
        struct itimerspec when {};
        when.it_value.tv_sec = milliseconds / 1000;
        // 300 ms becomes 0 s and 300000000 ns; zero in both fields disarms the timer.
        when.it_value.tv_nsec = (milliseconds % 1000) * 1000000L;
        timer_settime(m_Timer, 0, &when, nullptr);
    }

    timer_t m_Timer{};
    bool m_Ready = false;
};

StopTimer &Timer()
{
    static StopTimer timer;
    return timer;
}

}  // namespace

Session::Session()
{
    zidaza::Reset();
    zidaza::FailNextAllocations(0);
    zidaza::ClearStop();
    // Measured after the reset, so memory the host still holds does not eat into the input's
    // share.
    zidaza::SetMemoryBudget(zidaza::MemoryInUse() + kMemoryBytesPerInput);
    zidaza::LibraryFailuresThrow(true);
    m_HeapLive = zidaza::Heap().live;
    Timer().Arm(kMillisecondsBeforeStop);
}

Session::~Session()
{
    // Disarmed before the stop is cleared; a later expiry could otherwise request a stop again.
    Timer().Disarm();
    zidaza::ClearStop();
    zidaza::FailNextAllocations(0);
    const std::size_t live = zidaza::Heap().live;
    QXFUZZ_CHECK(live == m_HeapLive, "the host heap holds %zu blocks after the run, %zu before it", live, m_HeapLive);
    zidaza::Reset();
    zidaza::SetMemoryBudget(0);
    zidaza::LibraryFailuresThrow(false);
}

void Session::MarkHostErrors() { m_HostErrors = zidaza::HostErrors().size(); }

void Session::CheckHostErrors(const char *during) const
{
    const auto &errors = zidaza::HostErrors();
    // The marked count is also the index of the first new error, which is the one reported.
    QXFUZZ_CHECK(errors.size() == m_HostErrors, "host error during %s: %s", during,
                 errors.size() > m_HostErrors ? errors[m_HostErrors].c_str() : "");
}

}  // namespace qxfuzz
