#include "host_session.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <csignal>

namespace qxhost {

void Fail(const std::string &message) { throw Failure(message); }

void AddCommonOptions(CLI::App &app, CommonOptions &o)
{
    app.add_option("--lib", o.library, "the model-type library (default: libqxtypes.so beside qxhost)");
    app.add_option("--max-memory", o.maxMemory,
                   "memory the host may use, e.g. 512M or 8G (default: half the machine's memory; 0 is the default)")
        ->transform(CLI::AsSizeValue(false));
    app.add_option("--max-time", o.maxTime, "seconds a run may take (default: 600)")
        ->check(CLI::Range(0.001, 1.0e7));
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

extern "C" void OnTimeLimit(int) { zidaza::RequestStop(g_TimeLimitReason.c_str()); }

// The run stops at its next loop step once the time is up (the heap answers
// null from then on).
void ArmTimeLimit(double seconds)
{
    g_TimeLimitReason = "the run took longer than " + CLI::detail::to_string(seconds) + " s (--max-time)";
    std::signal(SIGALRM, OnTimeLimit);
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

Session::~Session()
{
    DisarmTimeLimit();
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it) {
        zidaza::Forget(it->second);
        it->second->Release();
    }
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
