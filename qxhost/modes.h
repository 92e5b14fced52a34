// The modes of qxhost.  A mode adds its own options to the command line,
// tells whether the command line chose it, and runs on a session (the
// library loaded, the host bounded) writing its report to an output.  Exactly
// one mode runs; a new mode is a file of its own with a factory below and a
// line in main.cpp's table.
#pragma once

#include "host_session.h"
#include "report.h"

#include <memory>

namespace qxhost {

class Mode {
public:
    virtual ~Mode() = default;
    virtual bool Chosen() const = 0;
    // Checks the mode's options once the command line is read; Fail on bad input.
    virtual void Check() const {}
    virtual void Run(Session &session, Output &out) = 0;
};

// Objects through their factories: one type (--type), or domains and a
// distribution over them (--dims), with user values (--set); the host's
// order of calls, then what they registered, assigned and declared.
std::unique_ptr<Mode> ObjectsMode(CLI::App &app, const CommonOptions &common);

// One call of a procedure of the library (--procedure INTERP) over host
// variables whose values the user gives (--set x=3, --set X=0,1,2,4, ...;
// --fixed NAME: no solver input): the host's sequence once with the derivatives
// the function returns and once by forward differences, then the residual,
// the Jacobian rows and the external calls.
std::unique_ptr<Mode> ProcedureMode(CLI::App &app, const CommonOptions &common);

}  // namespace qxhost
