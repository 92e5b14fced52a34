// qxhost end to end: hostile and bad inputs end with status 0 or 2 (and one
// line on stderr) within bounded time and memory, whatever the budget; the
// JSON report is valid and writes integer sets by their runs; the procedure
// mode's residuals and Jacobian rows against hand values; every example of
// the README, of docs/ and of --help runs as pasted.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

std::string Slurp(const std::string &path)
{
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The shell command of one run: its stdout to the file out, or where output
// sends it (a redirection, or a pipe into a reader when it starts with '|'),
// its stderr to err and its status to status.  Stopped from outside only if
// it ran away (it never should).
std::string Command(const std::string &args, const char *output, const std::string &base)
{
    const bool piped = output != nullptr && output[0] == '|';
    const std::string to = output == nullptr ? ">" + base + ".out" : piped ? std::string() : std::string(output);
    return "{ timeout 300 " + std::string(QX_QXHOST_PATH) + " " + args + " " + to + " 2>" + base + ".err; echo $? >" +
           base + ".status; }" + (piped ? std::string(" ") + output : std::string());
}

// Where the files of a run go: this process's own, since other test runs
// may share the directory.
std::string Base(const std::string &tag)
{
    return testing::TempDir() + "qxhost_" + std::to_string(getpid()) + "_" + tag;
}

// What a run left in its files, which go.
Result Collect(const std::string &base)
{
    Result r;
    const std::string status = Slurp(base + ".status");
    r.status = status.empty() ? -1 : std::atoi(status.c_str());
    r.out = Slurp(base + ".out");
    r.err = Slurp(base + ".err");
    for (const char *file : {".out", ".err", ".status"})
        std::remove((base + file).c_str());
    return r;
}

// One shell command, its stdout and stderr to the run's files.  Stopped from
// outside only if it ran away (it never should).
Result RunShell(const std::string &command, const std::string &tag)
{
    const std::string base = Base(tag);
    std::system(("{ " + command + " >" + base + ".out 2>" + base + ".err; echo $? >" + base + ".status; }").c_str());
    return Collect(base);
}

Result RunQxhost(const std::string &args, const std::string &tag, const char *output = nullptr)
{
    const std::string base = Base(tag);
    std::system(Command(args, output, base).c_str());
    return Collect(base);
}

// Status 2 comes with one line on stderr: "qxhost: " and the reason.
void ExpectOneLine(const Result &r, const std::string &args)
{
    EXPECT_EQ(r.err.rfind("qxhost: ", 0), 0u) << args << "\n" << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": one line: " << r.err;
}

struct Case {
    const char *name;
    const char *args;
    int status;
    const char *err;               // in the one line on stderr (status 2)
    const char *out;               // in the report (status 0), or null
    const char *output = nullptr;  // where stdout goes (see Command); null: a file
};

const Case kCases[] = {
    {"sections", "--dims 1 --set X.NUMSECTIONS=2147483647 --max-time 2", 2, "--max-time", nullptr},
    {"minnodecount", "--dims 1 --set X.MINNODECOUNT=2147483647 --max-memory 256M", 2, "--max-memory", nullptr},
    {"endnode", "--dims 1 --set X.ENDNODE=2147483647", 2, "a set holds at most 2147483647", nullptr},
    {"elements", "--dims 1 --set 'X.SECTION(1).NUMELEMENTS=100000000' --max-memory 256M", 2, "--max-memory", nullptr},
    {"polypoints", "--dims 2 --set X.NUMPOLYPOINTS=2147483647 --json --max-memory 256M", 0, nullptr, "\"rounds\""},
    {"sparse", "--dims 0 --set X.INTERIOR=0..2000000000,2000000002", 0, nullptr,
     "INTERIOR = {0..2000000000,2000000002}"},
    {"sparse_json", "--dims 0 --set X.INTERIOR=0..2000000000,2000000002 --json", 0, nullptr,
     "\"INTERIOR\": [[0, 2000000000], [2000000002, 2000000002]]"},
    {"cross", "--dims 2 --set Y.INTERIOR=0..2000000000 --max-memory 256M", 0, nullptr, "structure pass"},
    {"oversized", "--dims 0 --set X.INTERIOR=-1..2147483646", 2, "a set holds at most 2147483647", nullptr},
    {"tiny_budget", "--type GENERICMODEL --max-memory 1K", 2, "", nullptr},
    {"not_utf8", "--dims 1 --set \"X.DISCRETIZATIONMETHOD=$(printf '\\377')\" --json", 2, "UTF-8", nullptr},
    {"dims", "--dims 4", 2, "--dims", nullptr},
    {"set_form", "--dims 1 --set X", 2, "PATH=VALUE", nullptr},
    {"both_modes", "--dims 1 --type DOMAIN", 2, "exactly one", nullptr},
    {"help", "--help", 0, nullptr, "--max-memory"},
    // Bounds read strictly: a time finite and within its range, a budget a
    // size above 0 that fits.
    {"time_nan", "--max-time nan --dims 0 --set X.NUMSECTIONS=2", 2,
     "--max-time: takes a number of seconds from 0.001 to 1e+07, not 'nan'", nullptr},
    {"time_zero", "--max-time 0 --dims 0", 2, "--max-time: takes a number of seconds", nullptr},
    {"time_unit", "--max-time 3s --dims 0", 2, "--max-time: takes a number of seconds", nullptr},
    {"budget_negative", "--max-memory -5 --dims 0", 2, "--max-memory: takes a size above 0", nullptr},
    {"budget_past_64_bits", "--max-memory 99999999999999999999 --dims 0", 2, "--max-memory: takes a size above 0",
     nullptr},
    {"budget_unit_past_64_bits", "--max-memory 16E --dims 0", 2, "--max-memory: takes a size above 0", nullptr},
    {"budget_zero", "--max-memory 0 --dims 0", 2, "--max-memory: takes a size above 0", nullptr},
    {"budget_unit", "--max-memory 64Q --dims 0", 2, "--max-memory: takes a size above 0", nullptr},
    {"budget_units", "--max-memory 1gib --dims 0", 0, nullptr, "ENDNODE = 8"},
    // Budgets spent where an allocation must not throw (the heap's first
    // use), and while a domain is built.
    {"budget_first_use", "--max-memory 16K --dims 1", 2, "the host's memory budget is spent (--max-memory)", nullptr},
    {"budget_first_use_2d", "--max-memory 40K --dims 2", 2, "the host's memory budget is spent (--max-memory)",
     nullptr},
    {"budget_domain", "--max-memory 58368 --dims 3", 2, "the host's memory budget is spent (--max-memory)", nullptr},
    // A stop for time names the time, in the build and in the report alike
    // (there the reader takes the report only after the limit).
    {"time_stop", "--max-time 0.001 --dims 3", 2, "the run took longer than 0.001 s (--max-time)", nullptr},
    {"time_stop_report", "--max-time 0.5 --dims 3 --json", 2, "the run took longer than 0.5 s (--max-time)", nullptr,
     "| (sleep 1.5; cat >/dev/null)"},
    // Outputs that cannot take the report, text and JSON alike.
    {"full", "--dims 2", 2, "the report could not be written out: No space left on device", nullptr, ">/dev/full"},
    {"full_json", "--dims 2 --json", 2, "the report could not be written out: No space left on device", nullptr,
     ">/dev/full"},
    {"closed", "--dims 3", 2, "the report could not be written out: Bad file descriptor", nullptr, ">&-"},
    {"closed_json", "--dims 3 --json", 2, "the report could not be written out: Bad file descriptor", nullptr, ">&-"},
    {"reader_gone", "--dims 3", 2, "the report could not be written out: Broken pipe", nullptr, "| true"},
    {"reader_gone_json", "--dims 3 --json", 2, "the report could not be written out: Broken pipe", nullptr, "| true"},
    // Values checked as a host checks them, against the valid set (method
    // names in any case) and the bounds the library registers.
    {"method_outside", "--dims 1 --set X.DISCRETIZATIONMETHOD=OCFE9", 2,
     "cannot set X.DISCRETIZATIONMETHOD to 'OCFE9': it must be one of BFD1, BFD2, CFD2, CFD4, FFD1, FFD2, "
     "OCFE2, OCFE3, OCFE4, UBFD4 (in any letter case)",
     nullptr},
    {"method_case", "--dims 1 --set X.DISCRETIZATIONMETHOD=ocfe3", 0, nullptr, "NUMPOLYPOINTS = 2"},
    {"sections_zero", "--dims 1 --set X.NUMSECTIONS=0", 2, "cannot set X.NUMSECTIONS to '0': it must be at least 1",
     nullptr},
    {"sections_negative", "--dims 1 --set X.NUMSECTIONS=-3", 2,
     "cannot set X.NUMSECTIONS to '-3': it must be at least 1", nullptr},
    {"polypoints_negative", "--dims 0 --set X.NUMPOLYPOINTS=-1", 2,
     "cannot set X.NUMPOLYPOINTS to '-1': it must be at least 0", nullptr},
    {"sections_word", "--dims 0 --set X.NUMSECTIONS=many", 2, "cannot set X.NUMSECTIONS to 'many': it takes an integer",
     nullptr},
    {"no_value", "--dims 0 --set X.SECTION=3", 2, "cannot set X.SECTION to '3': it holds no value", nullptr},
    {"unknown_path", "--dims 0 --set X.SECTIONS=3", 2, "unknown path 'X.SECTIONS'", nullptr},
    // The procedure mode: bad settings end with a one-line error, or with the
    // failed call reported (status 2).
    {"interp", "--procedure INTERP", 0, nullptr, "value: 10.0 (INTERP's output; y = 0.0)"},
    {"interp_n_low", "--procedure INTERP --set n=1", 2, "failure code 2", nullptr},
    {"interp_n_high", "--procedure INTERP --set n=5", 2, "failure code 2", nullptr},
    {"interp_n_negative", "--procedure INTERP --set n=-2147483648", 2, "failure code 2", nullptr},
    {"interp_n_form", "--procedure INTERP --set n=4.0", 2, "not an integer", nullptr},
    {"interp_equal_X", "--procedure INTERP --set X=0,1,1,4", 2, "failure code 4", nullptr},
    {"interp_falling_X", "--procedure INTERP --set X=0,2,1,4", 2, "failure code 4", nullptr},
    {"interp_nan_x", "--procedure INTERP --set x=nan", 2, "failure code 5", nullptr},
    {"interp_inf_X", "--procedure INTERP --set X=0,1,inf,4", 2, "failure code 5", nullptr},
    {"interp_nan_Y", "--procedure INTERP --set Y=0,-nan,20,0", 2, "failure code 5", nullptr},
    {"interp_nan_y", "--procedure INTERP --set y=nan", 2, "must be finite", nullptr},
    {"interp_short_Y", "--procedure INTERP --set Y=0,10,20", 2, "failure code 2", nullptr},
    {"interp_n_past_X", "--procedure INTERP --set X=0,1,2 --set Y=0,10,20,0 --set n=4", 2, "failure code 2", nullptr},
    {"interp_empty_X", "--procedure INTERP --set X=", 2, "--set X", nullptr},
    {"interp_number", "--procedure INTERP --set x=3,5", 2, "not a number", nullptr},
    {"interp_range", "--procedure INTERP --set x=1e999", 2, "not a number in range", nullptr},
    {"interp_name", "--procedure INTERP --set z=1", 2, "unknown name 'z'", nullptr},
    {"interp_fixed_n", "--procedure INTERP --fixed n", 2, "--fixed n", nullptr},
    {"interp_unknown", "--procedure INTERPOLATE", 2, "unknown procedure", nullptr},
    {"interp_fixed_alone", "--fixed x", 2, "--procedure", nullptr},
    {"interp_two_modes", "--procedure INTERP --dims 1", 2, "one mode only", nullptr},
    {"interp_budget", "--procedure INTERP --max-memory 64K", 2, "--max-memory", nullptr},
};

TEST(Qxhost, HostileAndBadInputsEndWithStatus0Or2)
{
    for (const Case &c : kCases) {
        const Result r = RunQxhost(c.args, c.name, c.output);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        if (c.status == 2) {
            ExpectOneLine(r, c.args);
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
        } else {
            EXPECT_TRUE(r.err.empty()) << c.args << "\n" << r.err;
            EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args;
        }
    }
}

// Every budget, from one too small for the heap's first block to one that
// holds the whole model, ends the run with status 0, or 2 and its line: no
// terminate, and under the sanitizers no leak report (which would change the
// status).  The runs go a few at a time.
TEST(Qxhost, EveryBudgetEndsWithStatus0Or2)
{
    const char *const modes[] = {"--dims 1", "--dims 3 --json", "--procedure INTERP"};
    std::vector<std::string> runs;
    for (const char *mode : modes)
        for (std::size_t budget = 4096; budget < (std::size_t(3) << 19); budget += budget / 4 + 1)
            runs.push_back(std::string(mode) + " --max-memory " + std::to_string(budget));
    constexpr std::size_t kAtOnce = 4;
    std::size_t started = 0, running = 0;
    while (started < runs.size() || running > 0) {
        for (; running < kAtOnce && started < runs.size(); ++running, ++started) {
            const std::string command = Command(runs[started], ">/dev/null", Base("budget" + std::to_string(started)));
            const char *argv[] = {"sh", "-c", command.c_str(), nullptr};
            pid_t pid;
            ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char *const *>(argv), environ), 0);
        }
        int status;
        ASSERT_GT(waitpid(-1, &status, 0), 0);
        --running;
    }
    std::size_t ended[3] = {};  // status 0, status 2, other
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const Result r = Collect(Base("budget" + std::to_string(k)));
        EXPECT_TRUE(r.status == 0 || r.status == 2) << runs[k] << ": status " << r.status << "\n" << r.err;
        if (r.status == 2)
            ExpectOneLine(r, runs[k]);
        ++ended[r.status == 0 ? 0 : r.status == 2 ? 1 : 2];
    }
    EXPECT_GE(ended[0], std::size(modes)) << "the largest budgets hold the models";
    EXPECT_GT(ended[1], ended[0]);
}

TEST(Qxhost, JsonReportIsValidAndSetsGoByRuns)
{
    const Result r = RunQxhost("--dims 2 --set D.INTEGRALS=idxdy --json", "json");
    ASSERT_EQ(r.status, 0) << r.err;
    rapidjson::Document doc;
    doc.Parse(r.out.c_str());
    ASSERT_FALSE(doc.HasParseError());
    const auto &x = doc["objects"]["X"]["properties"];
    ASSERT_TRUE(x.HasMember("QX_VALUE_SET1"));
    const auto &set = x["QX_VALUE_SET1"];
    ASSERT_TRUE(set.IsArray());
    ASSERT_EQ(set.Size(), 1u);
    EXPECT_EQ(set[0][0].GetInt(), 0);
    EXPECT_EQ(set[0][1].GetInt(), doc["objects"]["X"]["properties"]["ENDNODE"].GetInt());
    EXPECT_EQ(doc["structure"]["equations"].Size(), doc["expression"]["equations"].Size());
    EXPECT_GT(doc["expression"]["equations"].Size(), 0u);
    EXPECT_EQ(doc["structure"]["result"].GetInt(), static_cast<int>(doc["structure"]["equations"].Size()));
}

// A user's text with a quote, a backslash, a tab and a letter past ASCII
// comes back from the JSON report as it was given.
TEST(Qxhost, JsonReportCarriesTextsThatNeedEscapes)
{
    const Result r = RunQxhost(
        "--dims 0 --set \"$(printf 'X.SECTION(1).USERNOTES=say \"hi\" \\\\ \\t caf\\303\\251')\" --json", "escapes");
    ASSERT_EQ(r.status, 0) << r.err;
    rapidjson::Document doc;
    doc.Parse(r.out.c_str());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_STREQ(doc["objects"]["X"]["properties"]["SECTION(1).USERNOTES"].GetString(), "say \"hi\" \\ \t caf\xc3\xa9");
    EXPECT_NE(r.out.find("\"say \\\"hi\\\" \\\\ \\t caf\xc3\xa9\""), std::string::npos);
}

// The procedure mode over the table X = 0, 1, 2, 4, Y = 0, 10, 20, 0 (and its
// first three points): the value, the residual y - value, and the Jacobian
// row of the residual with the returned derivatives (the output's column
// first, then the solver inputs), by hand.  The row by forward differences is
// close to it, with one external call per solver input.  qxhost itself checks
// that the host heap is back where it began (status 2 otherwise).
struct ProcedureCase {
    const char *args;
    double y, value;
    std::vector<const char *> columns;
    std::vector<double> row;
};

const std::vector<const char *> kAllColumns = {"y",    "x",    "X(1)", "X(2)", "X(3)",
                                               "X(4)", "Y(1)", "Y(2)", "Y(3)", "Y(4)"};

const ProcedureCase kProcedureCases[] = {
    {"--set x=3 --set X=0,1,2,4 --set Y=0,10,20,0 --set n=4",
     0.0,
     10.0,
     kAllColumns,
     {1, 10, 0, 0, -5, -5, 0, 0, -0.5, -0.5}},
    {"--set x=-1", 0.0, -10.0, kAllColumns, {1, -10, 20, -10, 0, 0, -2, 1, 0, 0}},
    {"--set x=5", 0.0, -10.0, kAllColumns, {1, 10, 0, 0, 5, -15, 0, 0, 0.5, -1.5}},
    {"--set x=3 --set n=3", 0.0, 30.0, kAllColumns, {1, -10, 0, -10, 20, 0, 0, 1, -2, 0}},
    {"--set x=3 --set y=2", 2.0, 10.0, kAllColumns, {1, 10, 0, 0, -5, -5, 0, 0, -0.5, -0.5}},
    {"--fixed X", 0.0, 10.0, {"y", "x", "Y(1)", "Y(2)", "Y(3)", "Y(4)"}, {1, 10, 0, 0, -0.5, -0.5}},
    {"--fixed x --fixed Y --set x=1.5", 0.0, 15.0, {"y", "X(1)", "X(2)", "X(3)", "X(4)"}, {1, 0, 5, 5, 0}},
};

TEST(Qxhost, ProcedureResidualAndJacobianRows)
{
    int tag = 0;
    for (const ProcedureCase &c : kProcedureCases) {
        const Result r =
            RunQxhost(std::string("--procedure INTERP --json ") + c.args, "interp" + std::to_string(tag++));
        ASSERT_EQ(r.status, 0) << c.args << "\n" << r.err;
        rapidjson::Document doc;
        doc.Parse(r.out.c_str());
        ASSERT_FALSE(doc.HasParseError()) << c.args;
        EXPECT_EQ(doc["value"].GetDouble(), c.value) << c.args;
        EXPECT_EQ(doc["y"].GetDouble(), c.y) << c.args;
        std::size_t calls = 0;
        for (const char *run : {"returned", "differenced"}) {
            const auto &p = doc[run];
            EXPECT_EQ(p["nonzeros"].GetInt(), static_cast<int>(c.columns.size())) << run;
            EXPECT_EQ(p["residuals"]["result"].GetInt(), 0) << run;
            ASSERT_EQ(p["residuals"]["values"].Size(), 1u) << run;
            EXPECT_EQ(p["residuals"]["values"][0].GetDouble(), c.y - c.value) << run << " " << c.args;
            EXPECT_EQ(p["residuals"]["calls"].GetInt(), 1) << run;
            EXPECT_EQ(p["jacobian"]["result"].GetInt(), 0) << run;
            ASSERT_EQ(p["jacobian"]["rows"].Size(), 1u) << run;
            const auto &row = p["jacobian"]["rows"][0];
            ASSERT_EQ(row["columns"].Size(), c.columns.size()) << run << " " << c.args;
            ASSERT_EQ(row["values"].Size(), c.row.size()) << run;
            const bool returned = run[0] == 'r';
            for (std::size_t k = 0; k < c.columns.size(); ++k) {
                EXPECT_STREQ(row["columns"][k].GetString(), c.columns[k]) << run << " " << c.args;
                // Forward differences: first-order error of steps of a millionth.
                const double tolerance = returned ? 1e-12 : 1e-5 * std::max(1.0, std::fabs(c.row[k]));
                EXPECT_NEAR(row["values"][k].GetDouble(), c.row[k], tolerance)
                    << run << " " << c.columns[k] << " " << c.args;
            }
            // Values and derivatives in one call; differences one call per solver input.
            EXPECT_EQ(p["jacobian"]["calls"].GetInt(), returned ? 0 : static_cast<int>(c.columns.size()) - 1) << run;
            EXPECT_EQ(p["calls"].Size(), p["residuals"]["calls"].GetUint() + p["jacobian"]["calls"].GetUint());
            for (const auto &check : p["calls"].GetArray()) {
                EXPECT_EQ(check["type"].GetInt(), returned ? 4 : 0);
                EXPECT_EQ(check["code"].GetInt(), 0);
                EXPECT_EQ(check["result"].GetInt(), 0);
            }
            EXPECT_EQ(p["errors"].Size(), 0u) << run;
            calls += p["calls"].Size();
        }
        EXPECT_EQ(doc["calls"].GetUint(), calls);
    }
}

// A failed call still gives the whole report, with the failure in it.
TEST(Qxhost, ProcedureFailureIsReportedWithStatus2)
{
    const Result r = RunQxhost("--procedure INTERP --json --set X=0,1,1,4", "interp_failed");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Residuals gave -1"), std::string::npos) << r.err;
    rapidjson::Document doc;
    doc.Parse(r.out.c_str());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_TRUE(doc["value"].IsNull());
    for (const char *run : {"returned", "differenced"}) {
        EXPECT_LT(doc[run]["residuals"]["result"].GetInt(), 0) << run;
        EXPECT_TRUE(doc[run]["residuals"]["values"][0].IsNull()) << run;
        EXPECT_LT(doc[run]["jacobian"]["result"].GetInt(), 0) << run;
        ASSERT_GT(doc[run]["calls"].Size(), 0u) << run;
        EXPECT_EQ(doc[run]["calls"][0]["code"].GetInt(), 4) << run;
    }
}

// The procedure is the loaded library's (--lib): a library without it is refused.
TEST(Qxhost, ProcedureComesFromTheLibraryLoaded)
{
    const Result own = RunQxhost("--procedure INTERP --lib " + std::string(QX_LIBRARY_PATH), "interp_lib");
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_NE(own.out.find("value: 10.0"), std::string::npos) << own.out;
    const Result other = RunQxhost("--procedure INTERP --lib " + std::string(QX_DOZOVOZE_PATH), "interp_nolib");
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("does not export _ZN18QXProc_INTERPOLATEC1Ebi"), std::string::npos) << other.err;
    EXPECT_EQ(other.err.find('\n'), other.err.size() - 1) << other.err;
}

// ---------------------------------------------------------------------------
// The examples, pasted as a reader pastes them: each runs as it stands in a
// shell, from a folder whose build/ is this build, and succeeds.

// The qxhost command lines of a Markdown text: each from "./build/qxhost" to
// the closing backtick of inline code, or else to the end of the line (what
// comes before it on the line builds the program); a line ending in a
// backslash goes on in the next.
std::vector<std::string> ExampleCommands(const std::string &text)
{
    static const std::string kCommand = "./build/qxhost";
    std::vector<std::string> commands;
    std::istringstream lines(text);
    std::string line, part;
    while (std::getline(lines, part)) {
        line += part;
        if (!line.empty() && line.back() == '\\') {
            line += '\n';
            continue;
        }
        for (auto at = line.find(kCommand); at != std::string::npos; at = line.find(kCommand, at + 1)) {
            const bool inline_code = at > 0 && line[at - 1] == '`';
            commands.push_back(line.substr(at, inline_code ? line.find('`', at) - at : std::string::npos));
        }
        line.clear();
    }
    return commands;
}

// Runs each command from a folder of its own whose build/ is this build.
void ExpectEachRuns(const std::vector<std::string> &commands, const std::string &where)
{
    const std::string folder = Base("examples");
    const std::string qxhost = QX_QXHOST_PATH, build = qxhost.substr(0, qxhost.rfind('/'));
    ASSERT_EQ(std::system(("mkdir -p " + folder + " && ln -sfn " + build + " " + folder + "/build").c_str()), 0);
    int tag = 0;
    for (const std::string &command : commands) {
        const std::string script = Base("example.sh");
        if (FILE *f = std::fopen(script.c_str(), "w")) {
            std::fputs((command + "\n").c_str(), f);
            std::fclose(f);
        }
        const Result r = RunShell("cd " + folder + " && timeout 300 sh " + script, "example" + std::to_string(tag++));
        std::remove(script.c_str());
        EXPECT_EQ(r.status, 0) << where << ": " << command << "\n" << r.err;
        if (r.status == 0) {
            EXPECT_TRUE(r.err.empty()) << where << ": " << command << "\n" << r.err;
            EXPECT_FALSE(r.out.empty()) << where << ": " << command;
        }
    }
    std::system(("rm -rf " + folder).c_str());
}

TEST(Qxhost, ReadmeAndDocsExamplesRunAsPasted)
{
    const std::string root = QX_SOURCE_DIR;
    for (const char *file : {"README.md", "docs/qxhost.md"}) {
        const std::string text = Slurp(root + "/" + file);
        ASSERT_FALSE(text.empty()) << file;
        const std::vector<std::string> commands = ExampleCommands(text);
        EXPECT_GE(commands.size(), 3u) << file;
        ExpectEachRuns(commands, file);
    }
}

// --help names every top-level type the library exports, each of which
// --type makes, and its examples run (qxhost standing for ./build/qxhost).
TEST(Qxhost, HelpListsTheTypesAndItsExamplesRun)
{
    const Result help = RunQxhost("--help", "help_types");
    ASSERT_EQ(help.status, 0) << help.err;
    const char *const types[] = {
#define QX_TOPLEVEL(NAME, CLASS) #NAME,
#include "exports/toplevel.def"
#undef QX_TOPLEVEL
    };
    std::string words = " " + help.out + " ";
    std::replace(words.begin(), words.end(), '\n', ' ');
    for (const std::string type : types) {
        EXPECT_NE(words.find(" " + type + " "), std::string::npos) << type;
        const Result r = RunQxhost("--type " + type, "type_" + type);
        EXPECT_EQ(r.status, 0) << type << "\n" << r.err;
    }
    std::vector<std::string> commands;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("    qxhost ", 0) == 0)
            commands.push_back("./build/" + line.substr(4));
    EXPECT_GE(commands.size(), 4u);
    ExpectEachRuns(commands, "--help");
}

// A spacing whose share of the length gives no node count (zero, negative,
// not a number, infinite, too fine for an int) gives every domain the
// method's minimum mesh at once: BFD1's two intervals, within a second.
TEST(Qxhost, SpacingsWithoutACountGiveTheMinimumMesh)
{
    for (const char *dims : {"1", "2"})
        for (const char *spacing : {"0", "-0.125", "nan", "inf", "1e-300"}) {
            std::string args = std::string("--dims ") + dims + " --json --max-time 1";
            const std::vector<const char *> domains =
                dims[0] == '1' ? std::vector<const char *>{"X"} : std::vector<const char *>{"X", "Y"};
            for (const char *domain : domains)
                args += std::string(" --set ") + domain + ".SPACINGPREFERENCE=" + spacing;
            const Result r = RunQxhost(args, std::string("spacing") + dims + "_" + spacing);
            ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
            rapidjson::Document doc;
            doc.Parse(r.out.c_str());
            ASSERT_FALSE(doc.HasParseError()) << args;
            for (const char *domain : domains) {
                const auto &p = doc["objects"][domain]["properties"];
                EXPECT_EQ(p["SECTION(1).NODECOUNT"].GetInt(), 2) << args;
                EXPECT_EQ(p["SECTION(1).BASE"].GetInt(), 0) << args;
                EXPECT_EQ(p["ENDNODE"].GetInt(), 2) << args;
            }
            EXPECT_GT(doc["structure"]["result"].GetInt(), 0) << args;
        }
}

// The procedure mode gives the function's own output, not y minus the
// residual (16.0 for y = 1e17); a finite table whose value and slope are
// infinite (abscissae 5e-324 apart) fails with the function's failure code 5,
// where it succeeded with infinite values.
TEST(Qxhost, ProcedureGivesTheFunctionsOwnValueAndRefusesInfiniteOnes)
{
    const Result far = RunQxhost("--procedure INTERP --set y=1e17", "interp_far");
    ASSERT_EQ(far.status, 0) << far.err;
    EXPECT_NE(far.out.find("value: 10.0 (INTERP's output; y = 1e+17)"), std::string::npos) << far.out;
    const Result json = RunQxhost("--procedure INTERP --json --set y=1e17", "interp_far_json");
    ASSERT_EQ(json.status, 0) << json.err;
    rapidjson::Document doc;
    doc.Parse(json.out.c_str());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_EQ(doc["value"].GetDouble(), 10.0);
    EXPECT_EQ(doc["returned"]["residuals"]["values"][0].GetDouble(), 1e17 - 10.0);

    const Result tiny =
        RunQxhost("--procedure INTERP --json --set X=0,5e-324 --set Y=0,1 --set x=1 --fixed X", "interp_tiny");
    EXPECT_EQ(tiny.status, 2);
    EXPECT_NE(tiny.err.find("failure code 5"), std::string::npos) << tiny.err;
    doc.Parse(tiny.out.c_str());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_TRUE(doc["value"].IsNull());
    for (const char *run : {"returned", "differenced"}) {
        EXPECT_LT(doc[run]["residuals"]["result"].GetInt(), 0) << run;
        EXPECT_LT(doc[run]["jacobian"]["result"].GetInt(), 0) << run;
        for (const auto &check : doc[run]["calls"].GetArray())
            EXPECT_EQ(check["code"].GetInt(), 5) << run;
    }
}

}  // namespace
