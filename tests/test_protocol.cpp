// The protocol the equation passes follow with the host, as the stand-in
// logs it: every loop builds its set value, makes an iterator over it and
// releases the set value before the first Next(); the loop variable is read
// once per pass of the body, through v() in the structure pass and fv() in
// the expression pass; method names are compared in catalogue order and the
// INTEGRALS words tested in their listed order.  One configuration each in
// one, two and three directions.
#include "passes_support.h"

#include <climits>
#include <map>
#include <set>

namespace {

using Event = zidaza::ProtocolEvent;

struct Direction {
    const char *method;
    int sections;
    int order;
    const char *spacing = "0.25";
    const char *spacing2 = "0.25";
};

// The protocol of one pass.
struct Log {
    std::vector<Event> events;

    std::vector<Event> Of(Event::Kind kind) const
    {
        std::vector<Event> out;
        for (const Event &e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
};

template <class Rig, class Pass>
Log Logged(Rig &, Pass pass)
{
    zidaza::ClearLogs();
    zidaza::LogProtocol(true);
    pass();
    zidaza::LogProtocol(false);
    Log log{zidaza::ProtocolLog()};
    zidaza::ClearLogs();
    return log;
}

bool IsBuild(Event::Kind k) { return k == Event::SetRange || k == Event::SetEmpty || k == Event::SetCopy; }

// The loop protocol of one pass, checked event by event:
//  - an iterator is made over a set value that is live, and every set value
//    live then is released before anything else happens (the cross set's
//    two values, the range's or the single set's one);
//  - Next() runs until it answers false, then the iterator is released;
//  - each true Next() is followed by one read of the iterator, with the
//    pass's accessor, before anything else is asked of that iterator.
// Counts the loops; at most two set values are ever live.
void ExpectLoopProtocol(const Log &log, Event::Kind read, int &loops)
{
    std::set<const void *> liveSets;
    std::size_t mostLiveSets = 0;
    struct Iter {
        bool ended = false;
        bool awaitingRead = false;
        int steps = 0;
    };
    std::map<const void *, Iter> iters;
    loops = 0;
    const auto &e = log.events;
    for (std::size_t k = 0; k < e.size(); ++k) {
        switch (e[k].kind) {
        case Event::SetRange:
        case Event::SetEmpty:
        case Event::SetCopy:
            liveSets.insert(e[k].object);
            mostLiveSets = std::max(mostLiveSets, liveSets.size());
            break;
        case Event::SetReleased:
            EXPECT_EQ(liveSets.erase(e[k].object), 1u) << "event " << k;
            break;
        case Event::IterMade: {
            ++loops;
            EXPECT_EQ(liveSets.count(e[k].other), 1u) << "iterator over a set value that is not live, event " << k;
            EXPECT_EQ(iters.count(e[k].object), 0u) << "event " << k;
            iters[e[k].object] = {};
            // The set values of the loop go before anything else.
            while (!liveSets.empty()) {
                ++k;
                ASSERT_LT(k, e.size());
                ASSERT_EQ(e[k].kind, Event::SetReleased) << "set value still live after its iterator, event " << k;
                EXPECT_EQ(liveSets.erase(e[k].object), 1u);
            }
            break;
        }
        case Event::Next: {
            auto it = iters.find(e[k].object);
            ASSERT_NE(it, iters.end()) << "Next() on an unknown iterator, event " << k;
            EXPECT_FALSE(it->second.ended) << "Next() after the end, event " << k;
            EXPECT_FALSE(it->second.awaitingRead) << "loop variable not read, event " << k;
            it->second.ended = e[k].a == 0;
            it->second.awaitingRead = e[k].a != 0;
            ++it->second.steps;
            break;
        }
        case Event::ReadV:
        case Event::ReadFv: {
            EXPECT_EQ(e[k].kind, read) << "read with the other pass's accessor, event " << k;
            auto it = iters.find(e[k].object);
            if (it != iters.end()) {
                EXPECT_TRUE(it->second.awaitingRead) << "iterator read twice, event " << k;
                it->second.awaitingRead = false;
            }
            break;
        }
        case Event::IterReleased: {
            auto it = iters.find(e[k].object);
            ASSERT_NE(it, iters.end());
            EXPECT_TRUE(it->second.ended) << "iterator released before its end, event " << k;
            iters.erase(it);
            break;
        }
        default:
            break;
        }
    }
    EXPECT_TRUE(liveSets.empty());
    EXPECT_TRUE(iters.empty());
    EXPECT_LE(mostLiveSets, 2u);
}

// The method tests in order, as "literal|domain's method" texts.
std::vector<std::string> MethodTests(const Log &log)
{
    std::vector<std::string> out;
    for (const Event &e : log.Of(Event::CompareCI))
        out.push_back(e.text);
    return out;
}

// The INTEGRALS words tested, with their answers.
std::vector<std::pair<std::string, long long>> WordTests(const Log &log, std::size_t first)
{
    std::vector<std::pair<std::string, long long>> out;
    for (const Event &e : log.Of(Event::InStringSet))
        if (out.size() < first)
            out.emplace_back(e.text, e.a);
    return out;
}

const char *const kMethods[] = {"BFD1", "BFD2", "FFD1", "FFD2", "CFD2", "CFD4", "UBFD4", "OCFE2", "OCFE3", "OCFE4"};

// Both passes of a rig: their loop protocols, the same loops in both, and
// the method tests in catalogue order (each method once per direction).
template <class Rig, std::size_t N>
std::pair<Log, Log> ExpectBothPasses(Rig &r, const std::array<Direction, N> &dirs)
{
    const Log structure = Logged(r, [&] { r.structure = zidaza::RunStructurePass(*r.d); });
    const Log expression =
        Logged(r, [&] { r.expression = zidaza::RunExpressionPass(*r.d, r.structure.nonzeros.size()); });
    EXPECT_GT(r.structure.equations.size(), 0u);
    int loops = 0, expressionLoops = 0;
    ExpectLoopProtocol(structure, Event::ReadV, loops);
    ExpectLoopProtocol(expression, Event::ReadFv, expressionLoops);
    EXPECT_EQ(expressionLoops, loops);
    EXPECT_GT(loops, 0);

    std::vector<std::string> expected;
    for (const char *method : kMethods)
        for (const Direction &d : dirs)
            expected.push_back(std::string(method) + "|" + d.method);
    EXPECT_EQ(MethodTests(structure), expected);
    EXPECT_EQ(MethodTests(expression), expected);
    return {structure, expression};
}

// The events of the loops that iterate a set built in the given way, as
// kinds from the build to the first Next().
std::vector<std::vector<Event::Kind>> LoopShapes(const Log &log)
{
    std::vector<std::vector<Event::Kind>> shapes;
    std::vector<Event::Kind> pending;
    for (const Event &e : log.events) {
        if (IsBuild(e.kind) && (pending.empty() || pending.back() == Event::SetReleased))
            pending.clear();
        if (IsBuild(e.kind) || e.kind == Event::AddInt || e.kind == Event::AddSet || e.kind == Event::IterMade ||
            e.kind == Event::SetReleased)
            pending.push_back(e.kind);
        if (e.kind == Event::Next && !pending.empty()) {
            shapes.push_back(pending);
            pending.clear();
        }
    }
    return shapes;
}

using K = Event::Kind;
const std::vector<K> kRangeLoop = {K::SetRange, K::IterMade, K::SetReleased};
const std::vector<K> kSingleLoop = {K::SetEmpty, K::AddInt, K::IterMade, K::SetReleased};
const std::vector<K> kCrossLoop = {K::SetCopy,  K::AddInt,      K::SetRange,   K::AddSet,
                                   K::IterMade, K::SetReleased, K::SetReleased};

int CountShape(const std::vector<std::vector<K>> &shapes, const std::vector<K> &shape)
{
    return static_cast<int>(std::count(shapes.begin(), shapes.end(), shape));
}

TEST(Protocol, OneDirectionOcfe3)
{
    const std::array<Direction, 1> dirs = {Direction{"OCFE3", 2, 2}};
    qxtest::PassRig<QX_DISTRIBUTION1D, 1> r(dirs, "idx");
    const auto [structure, expression] = ExpectBothPasses(r, dirs);

    // Ranges and the element starts {e0}; nothing else builds a set.
    const auto shapes = LoopShapes(structure);
    EXPECT_EQ(CountShape(shapes, kRangeLoop) + CountShape(shapes, kSingleLoop), static_cast<int>(shapes.size()));
    EXPECT_GT(CountShape(shapes, kSingleLoop), 0);
    // The element start loops run once, with e0 = BASE + (e - 1) * 3.
    std::set<long long> starts;
    for (std::size_t k = 0; k + 1 < structure.events.size(); ++k)
        if (structure.events[k].kind == Event::AddInt)
            starts.insert(structure.events[k].a);
    const int ends = r.End(0);
    for (long long e0 : starts) {
        EXPECT_EQ(e0 % 3, 0);
        EXPECT_LT(e0, ends);
    }
    EXPECT_EQ(static_cast<int>(starts.size()), ends / 3);

    // "idx" is tested where the integral start and the IDX part begin.
    const auto words = WordTests(structure, 1);
    EXPECT_EQ(words, (std::vector<std::pair<std::string, long long>>{{"idx", 1}}));
}

TEST(Protocol, TwoDirectionsCfd2ByOcfe2)
{
    const std::array<Direction, 2> dirs = {Direction{"CFD2", 2, 2}, Direction{"ocfe2", 1, 1}};
    qxtest::PassRig<QX_DISTRIBUTION2D, 2> r(dirs, "idxdy");
    const auto [structure, expression] = ExpectBothPasses(r, dirs);
    const auto shapes = LoopShapes(structure);
    EXPECT_EQ(CountShape(shapes, kRangeLoop) + CountShape(shapes, kSingleLoop) + CountShape(shapes, kCrossLoop),
              static_cast<int>(shapes.size()));
    EXPECT_GT(CountShape(shapes, kCrossLoop), 0);
    EXPECT_EQ(CountShape(LoopShapes(expression), kCrossLoop), CountShape(shapes, kCrossLoop));

    // The cross set: a copy of INTERIOR extended by ENDNODE, then {0} built
    // from (0, least int) and extended by that copy.
    for (std::size_t k = 0; k + 3 < structure.events.size(); ++k) {
        const Event &e = structure.events[k];
        if (e.kind != Event::SetCopy)
            continue;
        EXPECT_EQ(structure.events[k + 1].object, e.object);
        EXPECT_EQ(structure.events[k + 2].kind, Event::SetRange);
        EXPECT_EQ(structure.events[k + 2].a, 0);
        EXPECT_EQ(structure.events[k + 2].b, INT_MIN);
        EXPECT_EQ(structure.events[k + 3].other, e.object);
        const long long end = structure.events[k + 1].a;
        EXPECT_TRUE(end == r.End(0) || end == r.End(1)) << end;
    }

    // "idxdy" without "idx": IDX's guard answers on its second word.
    EXPECT_EQ(WordTests(structure, 2), (std::vector<std::pair<std::string, long long>>{{"idx", 0}, {"idxdy", 1}}));
}

TEST(Protocol, ThreeDirectionsBfd1Cfd4Ocfe3)
{
    const std::array<Direction, 3> dirs = {Direction{"BFD1", 1, 2, "0.5"}, Direction{"CFD4", 1, 2, "0.125"},
                                           Direction{"OCFE3", 1, 2, "0.3"}};
    qxtest::PassRig<QX_DISTRIBUTION3D, 3> r(dirs, "idxdydz");
    const auto [structure, expression] = ExpectBothPasses(r, dirs);
    const auto shapes = LoopShapes(structure);
    EXPECT_EQ(CountShape(shapes, kRangeLoop) + CountShape(shapes, kSingleLoop) + CountShape(shapes, kCrossLoop),
              static_cast<int>(shapes.size()));
    EXPECT_GT(CountShape(shapes, kCrossLoop), 0);
    EXPECT_GT(CountShape(shapes, kSingleLoop), 0);
    EXPECT_EQ(LoopShapes(expression), shapes);

    // Template 1's guard: the words of IDX in order until one is found.
    EXPECT_EQ(WordTests(structure, 4),
              (std::vector<std::pair<std::string, long long>>{{"idx", 0}, {"idxdy", 0}, {"idxdz", 0}, {"idxdydz", 1}}));
    EXPECT_EQ(WordTests(expression, 4), WordTests(structure, 4));
}

}  // namespace
