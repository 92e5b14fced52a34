// qxhost end to end: hostile and bad inputs end with status 0 or 2 (and one
// line on stderr) within bounded time and memory; the JSON report is valid
// and writes integer sets by their runs.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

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

// One run, stopped from outside only if it ran away (it never should).
Result RunQxhost(const std::string &args, const std::string &tag)
{
    const std::string out = testing::TempDir() + "qxhost_" + tag + ".out", err = testing::TempDir() + "qxhost_" + tag + ".err";
    const std::string command =
        "timeout 300 " + std::string(QX_QXHOST_PATH) + " " + args + " >" + out + " 2>" + err;
    const int rc = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

struct Case {
    const char *name;
    const char *args;
    int status;
    const char *err;  // in the one line on stderr (status 2)
    const char *out;  // in the report (status 0), or null
};

const Case kCases[] = {
    {"sections", "--dims 1 --set X.NUMSECTIONS=2147483647 --max-time 2", 2, "--max-time", nullptr},
    {"minnodecount", "--dims 1 --set X.MINNODECOUNT=2147483647 --max-memory 256M", 2, "--max-memory", nullptr},
    {"endnode", "--dims 1 --set X.ENDNODE=2147483647", 2, "a set holds at most 2147483647", nullptr},
    {"elements", "--dims 1 --set 'X.SECTION(1).NUMELEMENTS=100000000' --max-memory 256M", 2, "--max-memory",
     nullptr},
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
};

TEST(Qxhost, HostileAndBadInputsEndWithStatus0Or2)
{
    for (const Case &c : kCases) {
        const Result r = RunQxhost(c.args, c.name);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
        if (c.status == 2) {
            EXPECT_EQ(r.err.rfind("qxhost: ", 0), 0u) << c.args << "\n" << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
        } else {
            EXPECT_TRUE(r.err.empty()) << c.args << "\n" << r.err;
            EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args;
        }
    }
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

}  // namespace
