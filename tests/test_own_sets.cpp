// The own index sets of every array of the two- and three-dimensional
// distributions, at every index position, over domains of every method whose
// assignments ran as the host runs them: with second derivatives the
// collocation methods leave their element joins out of INTERIOR, so a cross
// set {0} + INTERIOR + {ENDNODE} differs from the full range of a direction
// and from INTERIOR alone.  Each set is checked against its definition from
// the domains' end nodes and interiors.
#include "passes_support.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using qxtest::Elements;
using qxtest::PassRig;
using qxtest::Range;

const char *const kMethodNames[] = {"BFD1", "BFD2", "FFD1", "FFD2", "CFD2", "CFD4", "UBFD4", "OCFE2", "OCFE3", "OCFE4"};

struct Direction {
    const char *method;
    int sections;
    int order;
    const char *spacing = "0.125";
    const char *spacing2 = "0.0625";
};

// An array of the distributions: a derivative of `order` along `along`
// (1 x, 2 y, 3 z), or an integral (order 0) that a type of `needs`
// directions has.
struct ArrayCase {
    const char *name;
    int order;
    int along;
    int needs;
};

const ArrayCase kArrays[] = {
    {"DDX", 1, 1, 1},   {"DDY", 1, 2, 2},   {"DDZ", 1, 3, 3},     {"D2DX2", 2, 1, 1}, {"D2DY2", 2, 2, 2},
    {"D2DZ2", 2, 3, 3}, {"IDX", 0, 0, 1},   {"IDY", 0, 0, 2},     {"IDZ", 0, 0, 3},   {"IDXDY", 0, 0, 2},
    {"IDXDZ", 0, 0, 3}, {"IDYDZ", 0, 0, 3}, {"IDXDYDZ", 0, 0, 3},
};

std::vector<int> Intersect(const std::vector<int> &a, const std::vector<int> &b)
{
    std::vector<int> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

template <class Dist, std::size_t N>
void ExpectOwnSets(const std::array<Direction, N> &dirs, bool integralsActive)
{
    PassRig<Dist, N> r(dirs, integralsActive ? "idx,idy,idz,idxdy,idxdz,idydz,idxdydz" : "None");
    std::vector<int> end(N), used(N);
    std::vector<std::vector<int>> interior(N), cross(N);
    for (std::size_t k = 0; k < N; ++k) {
        end[k] = r.End(k);
        used[k] = dirs[k].order;
        interior[k] = Elements(*zidaza::ValueOf(&r.dom[k]->INTERIOR));
        std::set<int> c(interior[k].begin(), interior[k].end());
        c.insert(0);
        c.insert(end[k]);
        cross[k].assign(c.begin(), c.end());
    }
    // The collocation methods' joins are left out of the interior.
    for (std::size_t k = 0; k < N; ++k) {
        if (std::string(dirs[k].method).rfind("OCFE", 0) == 0 && dirs[k].order == 2) {
            ASSERT_NE(cross[k], Range(0, end[k])) << "no join left out";
        }
    }

    for (const ArrayCase &a : kArrays) {
        if (a.needs > static_cast<int>(N))
            continue;
        for (int q = 1; q <= static_cast<int>(N); ++q) {
            if (a.order == 2 && q == a.along && q > 1)
                continue;  // the domain's INTERIOR itself
            std::vector<int> expected;
            if (q > 1)
                expected = a.order == 2 ? cross[q - 1] : Range(0, end[q - 1]);
            else if (a.order == 0)
                expected = integralsActive ? Range(0, end[0]) : std::vector<int>{};
            else if (a.order == 1)
                expected = Range(0, used[a.along - 1] > 0 ? end[0] : 0);
            else if (a.along == 1)
                expected = Intersect(Range(1, used[0] > 1 ? end[0] : 0), interior[0]);
            else
                expected = Intersect(Range(0, used[a.along - 1] > 1 ? end[0] : 0), cross[0]);
            const std::string set = "QX_" + std::string(a.name) + "_SET" + std::to_string(q);
            const QX_SetValue *value = zidaza::ValueOf(zidaza::Lookup("D." + set));
            ASSERT_NE(value, nullptr) << set;
            EXPECT_EQ(Elements(*value), expected) << set;
        }
    }
    EXPECT_TRUE(zidaza::HostErrors().empty());
}

// Each method along each direction, the other directions under collocation
// methods with gaps in their interiors; every derivative active, then first
// derivatives only along the method's direction and none along another.
TEST(OwnSets, EveryArrayAtEveryPositionForEachMethodAndDirection)
{
    for (const char *method : kMethodNames) {
        for (std::size_t p = 0; p < 3; ++p) {
            SCOPED_TRACE(std::string(method) + " along " + "xyz"[p]);
            std::array<Direction, 3> all{{{"OCFE3", 2, 2}, {"OCFE4", 2, 2}, {"OCFE2", 2, 2}}};
            all[p] = {method, 2, 2};
            ExpectOwnSets<QX_DISTRIBUTION3D>(all, true);
            std::array<Direction, 3> mixed = all;
            mixed[p].order = 1;
            mixed[(p + 1) % 3].order = 0;
            ExpectOwnSets<QX_DISTRIBUTION3D>(mixed, false);
            if (p < 2) {
                std::array<Direction, 2> two{{all[0], all[1]}};
                ExpectOwnSets<QX_DISTRIBUTION2D>(two, true);
                std::array<Direction, 2> twoMixed{{mixed[0], mixed[1]}};
                ExpectOwnSets<QX_DISTRIBUTION2D>(twoMixed, false);
            }
        }
    }
}

}  // namespace
