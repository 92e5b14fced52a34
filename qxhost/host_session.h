// What every mode of qxhost shares: the options that bound a run (library,
// memory, time, output form), the session that applies them to the stand-in
// host, and the objects made through the library's factories, released on
// every way out.
#pragma once

#include "standin.h"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qxhost {

// A bad input or a run that cannot go on: one line on stderr, exit 2.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void Fail(const std::string &message);
// Ends the run once its time is up: the loops of the report call it, so that
// --max-time bounds the report too.
void CheckTime();

struct CommonOptions {
    std::string library;        // empty: libqxtypes.so beside qxhost
    std::size_t maxMemory = 0;  // bytes the host may use; 0: the default
    double maxTime = 600.0;     // seconds a run may take, its report included
    bool json = false;
    std::vector<std::string> sets;  // --set: values the user fixes, in the chosen mode's form
};

// Registers the common options on the command line.
void AddCommonOptions(CLI::App &app, CommonOptions &options);

// The run's outcome is out, its report written and its status decided: a
// time limit reached from here on (while the objects are released) ends the
// process at once with that status.
void Ending(int status);

// Half the machine's memory: the default budget.
std::size_t DefaultMemoryBudget();

// The library loaded and the host bounded for one run.  Objects made through
// Create are released, last first, when the session ends, however it ends,
// unless the run's time is up (then the process's end takes them).
class Session {
public:
    Session(const CommonOptions &options, const char *argv0);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // A top-level object of the library's type, registered under name.
    QX_Type *Create(const std::string &type, const std::string &name);
    const std::vector<std::pair<std::string, QX_Type *>> &Objects() const { return m_Objects; }
    // The address of a symbol the library exports under the name given; null if none.
    void *Find(const std::string &symbol) const;
    // The path of a file in qxhost's own directory.
    std::string Beside(const std::string &file) const { return m_Directory + "/" + file; }

private:
    std::string m_Directory;
    void *m_Handle = nullptr;
    std::vector<std::pair<std::string, QX_Type *>> m_Objects;
};

}  // namespace qxhost
