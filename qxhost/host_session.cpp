#include "host_session.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qxhost {

void Fail(const std::string &message) { throw Failure(message); }

void CheckTime()
{
    if (const char *reason = zidaza::StopReason())
        Fail(reason);
}

namespace {

// The bounds of --max-time: the timer counts microseconds.
constexpr double kShortestTime = 0.001, kLongestTime = 1.0e7;

// A size in bytes, with an optional binary unit in any case: "65536", "64K",
// "512M", "8GiB".  False unless it is a whole number above 0 that fits.
bool ReadSize(const std::string &text, std::size_t &bytes)
{
    std::size_t k = 0, value = 0;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) {
        const std::size_t digit = static_cast<std::size_t>(text[k] - '0');
        if (value > (SIZE_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    if (k == 0 || value == 0)
        return false;
    std::string unit;
    for (; k < text.size(); ++k)
        unit += static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
    // None, "b", or a prefix alone or followed by "b", "i" or "ib".
    static const char kPrefixes[] = "kmgtpe";
    std::size_t factor = 1;
    if (!unit.empty() && unit != "b") {
        const char *prefix = std::strchr(kPrefixes, unit[0]);
        const std::string rest = unit.substr(1);
        if (prefix == nullptr || !(rest.empty() || rest == "b" || rest == "i" || rest == "ib"))
            return false;
        for (const char *p = kPrefixes; p <= prefix; ++p)
            factor *= 1024;  // at most 2^60
    }
    if (value > SIZE_MAX / factor)
        return false;
    bytes = value * factor;
    return true;
}

// A number of seconds within the bounds (NaN is not).
bool IsSeconds(const std::string &text)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    const double value = std::strtod(begin, &end);
    return end != begin && *end == '\0' && value >= kShortestTime && value <= kLongestTime;
}

}  // namespace

void AddCommonOptions(CLI::App &app, CommonOptions &o)
{
    app.add_option("--lib", o.library, "the model-type library (default: libqxtypes.so beside qxhost)");
    // Read here rather than by CLI11's own conversions, which let a negative
    // or overflowing size and a NaN time through.
    const CLI::Validator size(
        [](std::string &text) {
            std::size_t bytes = 0;
            if (!ReadSize(text, bytes))
                return "takes a size above 0 in bytes, with K, M, G or T for binary units (64K, 512M, 8G), not '" +
                       text + "'";
            text = std::to_string(bytes);
            return std::string();
        },
        "SIZE");
    const CLI::Validator seconds(
        [](std::string &text) {
            if (!IsSeconds(text))
                return "takes a number of seconds from " + CLI::detail::to_string(kShortestTime) + " to " +
                       CLI::detail::to_string(kLongestTime) + ", not '" + text + "'";
            return std::string();
        },
        "SECONDS");
    app.add_option("--max-memory", o.maxMemory,
                   "memory the host may use, e.g. 512M or 8G (default: half the machine's memory)")
        ->transform(size);
    app.add_option("--max-time", o.maxTime, "seconds the run may take, its report included (default: 600)")
        ->check(seconds);
    app.add_flag("--json", o.json, "write the report as JSON");
    app.add_option("--set", o.sets,
                   "fix a value: PATH=VALUE before the assignments (--type DOMAIN: DOMAIN.NUMSECTIONS=4; "
                   "--dims: X.NUMSECTIONS=4), NAME=VALUE of an argument (--procedure: x=3, X=0,1,2,4)")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

std::size_t DefaultMemoryBudget()
{
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0)
        return std::size_t(4) << 30;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(size) / 2;
}

namespace {

std::string DirectoryOf(const char *argv0)
{
    const std::string self = argv0;
    const auto slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

std::string g_TimeLimitReason;
// The status of a run whose outcome is out (Ending), else -1.
volatile std::sig_atomic_t g_Status = -1;

extern "C" void OnTimeLimit(int)
{
    if (g_Status >= 0)
        _exit(g_Status);
    zidaza::RequestStop(g_TimeLimitReason.c_str());
}

// The run stops at its next loop step once the time is up (the heap answers
// null from then on), and a write that waits for a slow reader is cut short;
// once its outcome is out, the process ends at once.
void ArmTimeLimit(double seconds)
{
    g_TimeLimitReason = "the run took longer than " + CLI::detail::to_string(seconds) + " s (--max-time)";
    struct sigaction action {};
    action.sa_handler = OnTimeLimit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked write fails with EINTR
    sigaction(SIGALRM, &action, nullptr);
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(seconds);
    timer.it_value.tv_usec = static_cast<suseconds_t>((seconds - std::floor(seconds)) * 1e6);
    setitimer(ITIMER_REAL, &timer, nullptr);
}

void DisarmTimeLimit()
{
    itimerval timer{};
    setitimer(ITIMER_REAL, &timer, nullptr);
    zidaza::ClearStop();
}

}  // namespace

void Ending(int status) { g_Status = status; }

Session::Session(const CommonOptions &o, const char *argv0) : m_Directory(DirectoryOf(argv0))
{
    zidaza::SetMemoryBudget(o.maxMemory ? o.maxMemory : DefaultMemoryBudget());
    zidaza::LibraryFailuresThrow(true);
    ArmTimeLimit(o.maxTime);
    const std::string path = o.library.empty() ? Beside("libqxtypes.so") : o.library;
    m_Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_Handle == nullptr)
        Fail("cannot load " + path + ": " + dlerror());
}

// A run stopped for its time leaves its objects to the process's end: giving
// back the memory of a large model takes a while.  Else they are released
// while the time limit still holds.
Session::~Session()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend() && !zidaza::StopReason(); ++it) {
        zidaza::Forget(it->second);
        it->second->Release();
    }
    DisarmTimeLimit();
    // The library stays loaded: the host's records may still name its
    // function-local statics until the process ends.
}

void *Session::Find(const std::string &symbol) const { return dlsym(m_Handle, symbol.c_str()); }

QX_Type *Session::Create(const std::string &type, const std::string &name)
{
    using Factory = QX_Type *(*)();
    auto factory = reinterpret_cast<Factory>(dlsym(m_Handle, (type + "Factory").c_str()));
    if (factory == nullptr)
        Fail("unknown type '" + type + "'");
    QX_Type *object = factory();
    if (object == nullptr)
        Fail("the factory of " + type + " returned no object (the host's memory is spent)");
    m_Objects.emplace_back(name, object);
    zidaza::Name(object, name.c_str());
    return object;
}

}  // namespace qxhost
