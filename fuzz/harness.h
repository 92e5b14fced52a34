// What the fuzz targets share: the report of a broken invariant, the input
// read as lines of words, numbers read from words, and the host session each
// input runs in (a clean stand-in whose heap must come back to where it was).
#pragma once

#include "standin.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace qxfuzz {

// The budget of one input, the same for libFuzzer (-timeout, -rss_limit_mb,
// see .ci/run) and for the replay: a run over it is a failure.
constexpr int kSecondsPerInput = 10;
constexpr int kMegabytesPerInput = 2048;

// What the host grants one input, well inside that budget, beyond the memory
// it holds when the input starts (its kept record blocks): past its memory
// budget the host's heap answers null, as a real heap does, and its own
// stores refuse to grow (std::bad_alloc); past its time the host stops the
// run at its next loop step.  A run ended that way (zidaza::HostFailure,
// std::bad_alloc) is an input the host refused, not a failure; the heap must
// still come back to where it was.
constexpr std::size_t kMemoryBytesPerInput = std::size_t(2) << 20;
constexpr int kMillisecondsBeforeStop = 300;

// A broken invariant: the message goes to stderr and the process aborts, which
// libFuzzer and the replay both report as a failure of the input.
[[noreturn]] void Broken(const char *format, ...) __attribute__((format(printf, 1, 2)));

#define QXFUZZ_CHECK(condition, ...)       \
    do {                                   \
        if (!(condition))                  \
            ::qxfuzz::Broken(__VA_ARGS__); \
    } while (0)

// The input as lines; a line whose first word starts with '#' is a comment
// (given as an empty line).
std::vector<std::string_view> Lines(std::string_view text);
// The blank-separated words of a line.
std::vector<std::string_view> Words(std::string_view line);

// A real from a word ("1.5", "-0.0", "nan", "-inf", "1e-300", "0x1p-1074");
// false when the word is no number.
bool ReadReal(std::string_view word, double &out);
// An integer from a word, saturated to the int range ("-2147483649" gives
// INT_MIN); false when the word is no integer.
bool ReadInt(std::string_view word, int &out);

// One input's host session: a clean stand-in at the start; at the end the
// host heap holds as many blocks as at the start and the session is cleared
// again, so nothing of one input reaches the next.
class Session {
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Host errors (misuse of host operations) since the mark are a failure.
    void MarkHostErrors();
    void CheckHostErrors(const char *during) const;

    // Runs body; true when it ran to its end, false when the host refused
    // the run (its memory or time budget spent, a set past the int range, or
    // a failure the library reported).
    template <class F>
    bool Refusable(F body);

private:
    std::size_t m_HeapLive;
    std::size_t m_HostErrors = 0;
};

template <class F>
bool Session::Refusable(F body)
{
    try {
        body();
        return true;
    } catch (const zidaza::HostFailure &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

}  // namespace qxfuzz
