// Helpers shared by the tests: the library loaded by name, a fixture that
// starts each test on a clean host session and checks the host saw no misuse,
// and set values as plain vectors.
#pragma once

#include "standin.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qxtest {

// The library as the host loads it.
struct Loaded {
    void *handle = dlopen(QX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Loaded()
    {
        if (handle)
            dlclose(handle);
    }
    template <class T>
    T *Symbol(const std::string &name) const
    {
        return reinterpret_cast<T *>(dlsym(handle, name.c_str()));
    }
};

// Each test starts on a clean session, with the assignments logged, and ends
// without host errors.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zidaza::Reset();
        zidaza::LogAssignments(true);
    }
    void TearDown() override
    {
        zidaza::FailNextAllocations(0);
        EXPECT_TRUE(zidaza::HostErrors().empty()) << zidaza::HostErrors().front();
        zidaza::Reset();
    }
};

inline std::vector<int> Elements(const SUValue &set)
{
    std::vector<int> out;
    for (int k = 0; k < set.SetSize(); ++k)
        out.push_back(set.IntAt(k));
    return out;
}

inline std::vector<int> Range(int lo, int hi)
{
    std::vector<int> out;
    for (int v = lo; v <= hi; ++v)
        out.push_back(v);
    return out;
}

}  // namespace qxtest
