// qxpasscost: one warm equation pass of a distribution, for counting its
// instructions under callgrind (bench/pass_instructions.sh).
//
//   qxpasscost DIRECTIONS INTERVALS structure|expression
//
// The model is built and both passes run twice untimed (the elements made,
// the host's buffers sized); then the named pass runs once more inside
// qxpasscost_measured_pass, the function that callgrind's --toggle-collect
// names.  Prints the number of equations that pass declared.
#include "../pass_model.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Warm {
    qxbench::DistributionModel &model;
    zidaza::StructurePass structure;
    zidaza::ExpressionPass expression;
};

}  // namespace

// Out of line and unmangled, so that callgrind finds it by name.
extern "C" __attribute__((noinline)) std::size_t qxpasscost_measured_pass(Warm &w, bool expression)
{
    if (expression) {
        zidaza::RunExpressionPass(w.model.Distribution(), w.structure.nonzeros.size(), w.expression);
        return w.expression.equations.size();
    }
    zidaza::RunStructurePass(w.model.Distribution(), w.structure);
    return w.structure.equations.size();
}

int main(int argc, char **argv)
{
    const std::string pass = argc == 4 ? argv[3] : "";
    const int directions = argc == 4 ? std::atoi(argv[1]) : 0;
    const int intervals = argc == 4 ? std::atoi(argv[2]) : 0;
    if (directions < 1 || directions > 3 || intervals < 1 || (pass != "structure" && pass != "expression")) {
        std::fprintf(stderr, "usage: qxpasscost DIRECTIONS(1-3) INTERVALS structure|expression\n");
        return 2;
    }
    char spacing[32];
    std::snprintf(spacing, sizeof spacing, "%.17g", 1.0 / intervals);
    // CFD4 with second derivatives, and the integrals of qxbench's shapes.
    const std::vector<qxbench::DomainSettings> dirs(directions, {"CFD4", 1, spacing, "", 2});
    qxbench::DistributionModel model(dirs, directions == 1 ? "idx" : "idxdydz");
    if (!model.Ok())
        return 1;
    Warm w{model, {}, {}};
    for (int round = 0; round < 2; ++round) {
        zidaza::RunStructurePass(model.Distribution(), w.structure);
        zidaza::RunExpressionPass(model.Distribution(), w.structure.nonzeros.size(), w.expression);
    }
    const std::size_t equations = qxpasscost_measured_pass(w, pass == "expression");
    const bool ok = w.structure.errors.empty() && w.expression.errors.empty();
    std::printf("%zu\n", equations);
    return ok ? 0 : 1;
}
