// Replays inputs through a fuzz target without libFuzzer: the target's
// LLVMFuzzerTestOneInput runs once per file, each in a child process of its
// own, within the budget of harness.h.  A crash, a sanitizer report, a broken
// invariant, or a run over the time or memory budget fails the file.
//
//   qxfuzz_replay_<target> [--open LIST] [--all] PATH...
//
// PATH is a file or a directory of files (not recursive). LIST names cases
// that are known to be open, one path a line relative to the list's own
// directory ("settings/endnode-int-min"; '#' starts a comment): they are
// skipped, or with --all run and reported like the others.
#include "harness.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::set<fs::path> ReadOpenList(const fs::path &list)
{
    std::set<fs::path> open;
    std::ifstream in(list);
    if (!in) {
        std::fprintf(stderr, "replay: cannot read %s\n", list.c_str());
        std::exit(2);
    }
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        line.erase(line.find_last_not_of(" \t\r") + 1);
        line.erase(0, line.find_first_not_of(" \t"));
        if (!line.empty())
            open.insert(fs::weakly_canonical(list.parent_path() / line));
    }
    return open;
}

std::vector<fs::path> Inputs(const std::vector<fs::path> &paths)
{
    std::vector<fs::path> out;
    for (const fs::path &p : paths) {
        if (fs::is_directory(p)) {
            std::vector<fs::path> files;
            for (const auto &entry : fs::directory_iterator(p))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            out.insert(out.end(), files.begin(), files.end());
        } else if (fs::is_regular_file(p)) {
            out.push_back(p);
        } else {
            std::fprintf(stderr, "replay: no such input: %s\n", p.c_str());
            std::exit(2);
        }
    }
    return out;
}

[[noreturn]] void RunChild(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(data.data()), data.size());
    std::exit(0);  // through exit, so that the leak check runs
}

long ResidentMegabytes(pid_t pid)
{
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024) / 1024;
}

// Runs one input in a child within the budget; empty when it passed, else why not.
std::string Replay(const fs::path &file)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return "cannot fork";
    if (pid == 0)
        RunChild(file);
    const auto start = std::chrono::steady_clock::now();
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status))
                return WEXITSTATUS(status) == 0 ? "" : "exit status " + std::to_string(WEXITSTATUS(status));
            return std::string("signal ") + strsignal(WTERMSIG(status));
        }
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long megabytes = ResidentMegabytes(pid);
        std::string over;
        if (seconds > qxfuzz::kSecondsPerInput)
            over = "over the time budget (" + std::to_string(qxfuzz::kSecondsPerInput) + " s)";
        else if (megabytes > qxfuzz::kMegabytesPerInput)
            over = "over the memory budget (" + std::to_string(megabytes) + " MB resident, budget " +
                   std::to_string(qxfuzz::kMegabytesPerInput) + " MB)";
        if (!over.empty()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return over;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

}  // namespace

int main(int argc, char **argv)
{
    std::set<fs::path> open;
    bool all = false;
    std::vector<fs::path> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--open" && i + 1 < argc)
            open = ReadOpenList(argv[++i]);
        else if (arg == "--all")
            all = true;
        else
            paths.emplace_back(arg);
    }
    int failed = 0, skipped = 0, replayed = 0;
    for (const fs::path &file : Inputs(paths)) {
        const bool known = open.count(fs::weakly_canonical(file)) != 0;
        if (known && !all) {
            ++skipped;
            continue;
        }
        ++replayed;
        const std::string why = Replay(file);
        if (!why.empty()) {
            ++failed;
            std::printf("FAILED %s%s: %s\n", file.c_str(), known ? " (open)" : "", why.c_str());
        } else if (known) {
            std::printf("passes, still listed as open: %s\n", file.c_str());
        }
    }
    std::printf("%d input(s) replayed, %d failed, %d open case(s) skipped\n", replayed, failed, skipped);
    return failed == 0 ? 0 : 1;
}
