// qxhost: the stand-in host's driver.  It loads the model-type library, makes
// objects through its exported factories (or a procedure through its exported
// constructor) and drives them in the host's order, then reports what they
// did.  Every run ends with status 0, or with status 2 and one line on
// stderr: bad input, a heap or time budget spent, a request the host refuses,
// a failure the library reports, or a report that could not be written.  The
// objects are released on every way out but a stop for time.
#include "modes.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>

namespace {

// The one line of a run that ends with status 2, written without allocating
// (the budget may be spent).  A run stopped for its time ends with the stop's
// reason, whatever failed after it: the heap answers null once a stop is
// asked.
int End(const char *why, const char *more = "", const char *rest = "")
{
    if (const char *stop = zidaza::StopReason())
        std::fprintf(stderr, "qxhost: %s\n", stop);
    else
        std::fprintf(stderr, "qxhost: %s%s%s\n", why, more, rest);
    qxhost::Ending(2);
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    using namespace qxhost;
    // A reader that leaves early (head) makes the next write fail, which ends
    // the run with its line, rather than killing the process unheard.
    std::signal(SIGPIPE, SIG_IGN);
    CLI::App app("qxhost: drives model types of the library through the stand-in host", "qxhost");
    app.footer(R"(Types (--type NAME): the library's top-level types
  GENERICMODEL GENERICSTRUCTURE GENERICSTREAM GENERICCONTROLSIGNAL CONTROLSIGNAL
  GENERICCONNECTION CONNECTION SECTIONDATAMODEL DOMAIN LENGTHDOMAIN ANGLEDOMAIN
  DISTRIBUTION1D DISTRIBUTION2D DISTRIBUTION3D

Names in --set PATH=VALUE: an object's name, then its property's path
  --type NAME: the object is named after its type
    qxhost --type DOMAIN --set DOMAIN.NUMSECTIONS=4
  --dims N: the domains are X, Y, Z and the distribution D
    qxhost --dims 2 --set X.DISCRETIZATIONMETHOD=CFD4 --set D.INTEGRALS=idx,idxdy
  An array element is NAME(INDEX), quoted for the shell; the domain uses
  sections 1 .. NUMSECTIONS:
    qxhost --dims 1 --set X.NUMSECTIONS=2 --set 'X.SECTION(2).SPACINGPREFERENCE=0.05'
  --procedure INTERP: the inputs x, X, Y, n and the output y
    qxhost --procedure INTERP --set x=3 --set X=0,1,2,4 --set Y=0,10,20,0 --set n=4)");
    CommonOptions common;
    AddCommonOptions(app, common);
    std::unique_ptr<Mode> modes[] = {ObjectsMode(app, common), ProcedureMode(app, common)};
    // The session outlives the handlers below, so that they still see why a
    // run was stopped; it releases the objects when main returns.
    std::optional<Session> session;
    try {
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp &e) {
            return app.exit(e);
        } catch (const CLI::ParseError &e) {
            Fail(std::string(e.what()) + " (see --help)");
        }
        Mode *chosen = nullptr;
        for (auto &mode : modes)
            if (mode->Chosen()) {
                if (chosen)
                    Fail("give the options of one mode only (see --help)");
                chosen = mode.get();
            }
        if (!chosen)
            Fail("give exactly one of --type, --dims and --procedure (see --help)");
        chosen->Check();
        Output out(common.json);  // a closed output ends the run before any work
        session.emplace(common, argv[0]);
        chosen->Run(*session, out);
        out.Finish();
        Ending(0);
        return 0;
    } catch (const Failure &f) {
        return End(f.what());
    } catch (const zidaza::HostFailure &f) {
        // A library failure after the heap answered null is the budget's doing.
        return End(f.what(), zidaza::Heap().failed ? " (the host's heap refused a request: --max-memory)" : "");
    } catch (const std::bad_alloc &) {
        return End("the host's memory budget is spent (--max-memory)");
    } catch (const std::system_error &e) {
        // A write of the text report ({fmt} checks each).
        return End(kWriteFailed, ": ", std::strerror(e.code().value()));
    }
}
