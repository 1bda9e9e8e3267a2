// A program run as a user starts it: over pairs in a scratch directory, on
// the headless console, with keys scripted in virtual time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support.h"

namespace testing_support {

class pairrun : public ::testing::Test {
protected:
    using entry = int (*)(int, char **);
    pairrun(const char *name, entry start) : program(name), main(start) {}

    scratch dir;
    // The attribute of cell 0 whenever a picture of 'P's changed while the
    // program waited.
    std::vector<int> shown;

    void SetUp() override { fresh(); }
    void TearDown() override;
    // A new console: no keys left over from a run that never read them.
    void fresh();

    // The pair name.DEB, every cell 'P' in attribute n, and name.DET unless
    // doc is empty; the default's window lies away from the top-left cell.
    void pair(const std::string &name, int n, const std::string &doc = "5,30,10,20,31,0,0\r\nline one\r\nline two\r\n");
    // The program with these arguments to its exit code, out of the viewing
    // state afterwards.
    int run(std::vector<std::string> args);
    // A pattern in the scratch directory.
    std::string p(const std::string &pattern) const { return dir.path() + "/" + pattern; }
    // Keys three seconds apart, longer than any transition, so that the
    // viewer waits (and is seen) between them.
    void keys(std::initializer_list<uint16_t> codes);

private:
    const char *program;
    entry main;
};

} // namespace testing_support
