// A model set up as the host sets it up, once its objects are made and
// named: a distribution's links to its domains, then the user's values fixed,
// SetDims of every object in order, and the assignments until nothing
// changes.  The drivers (qxhost, the fuzz targets, the benchmarks) differ in
// what a value that cannot be fixed means to them, and the benchmarks fix
// each object's values just before its SetDims.
#pragma once

#include "standin.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zidaza {

// A value the user gives, PATH=VALUE.
struct Setting {
    std::string path, value;
};

// Links the distribution's <distribution>.<name>DOMAIN to each named domain,
// in order.  Empty when every link is set, else the first path that is no
// external link of the distribution (nothing after it is linked).
std::string LinkDomains(const std::string &distribution, const std::vector<std::pair<std::string, QX_Type *>> &domains);

// Calls SetDims on every object in order, fixing the values of groups[k]
// through fix, in order, just before SetDims of objects[k] (the host fixes
// all the user's values first: one group), then runs the assignments of the
// objects that are containers, at level 1 in context 0, until nothing
// changes (at most 10 rounds).  fix decides what an unknown path or a
// refused value means, and answers false for a failure.  The rounds run; -1
// when fix answered false, and then no assignment runs.
int SetUp(const std::vector<QX_Type *> &objects, const std::vector<std::vector<Setting>> &groups,
          const std::function<bool(const Setting &)> &fix);

}  // namespace zidaza
