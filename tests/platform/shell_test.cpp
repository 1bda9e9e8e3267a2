// The command interpreter: which program system("") starts, and how.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support.h"

#include "console.h"
#include "headless.h"
#include "host.h"

using namespace testing_support;
namespace hl = con::headless;

namespace {

class shell : public ::testing::Test {
protected:
    scratch dir;
    void SetUp() override {
        hl::install();
        textmode(C80);
        // A SHELL or COMSPEC from the surrounding environment would otherwise be started by the
        // tests.
        unsetenv("COMSPEC");
        unsetenv("SHELL");
    }
    void TearDown() override {
        con::shutdown();
        unsetenv("COMSPEC");
        unsetenv("SHELL");
    }
    std::string script(const std::string &name, const std::string &mark) {
        // The script records its own path and its argument count, so the mark file tells which
        // program ran and with what.
        dir.write(name, "#!/bin/sh\necho \"$0 $#\" > " + dir.file(mark) + "\n");
        chmod(dir.file(name).c_str(), 0755);
        return dir.file(name);
    }
};

TEST_F(shell, noInterpreterGivesMinusOne) {
    EXPECT_EQ(dossystem(""), -1);
    // An empty COMSPEC counts as no interpreter, just as an unset one does.
    setenv("COMSPEC", "", 1);
    EXPECT_EQ(dossystem(""), -1);
}

TEST_F(shell, comspecComesBeforeShellAndRunsWithoutArguments) {
    setenv("COMSPEC", script("com.sh", "ran-com").c_str(), 1);
    setenv("SHELL", script("sh.sh", "ran-sh").c_str(), 1);
    EXPECT_EQ(dossystem(""), 0);
    // The 0 is $#: the program got no arguments.
    EXPECT_EQ(slurp(dir.file("ran-com")), dir.file("com.sh") + " 0\n");
    EXPECT_EQ(access(dir.file("ran-sh").c_str(), F_OK), -1);
    unsetenv("COMSPEC");
    EXPECT_EQ(dossystem(""), 0);
    EXPECT_EQ(access(dir.file("ran-sh").c_str(), F_OK), 0) << "SHELL when COMSPEC is unset";
}

TEST_F(shell, anInterpreterThatCannotStartGivesMinusOne) {
    setenv("SHELL", dir.file("missing").c_str(), 1);
    EXPECT_EQ(dossystem(""), -1);
    dir.write("plain", "not a program");
    // Without an execute bit the file cannot be started, even though it exists.
    chmod(dir.file("plain").c_str(), 0644);
    setenv("SHELL", dir.file("plain").c_str(), 1);
    EXPECT_EQ(dossystem(""), -1);
}

TEST_F(shell, theValueIsAProgramNotACommandLine) {
    std::string mark = dir.file("injected");
    std::string value = "/bin/true; touch " + mark;
    setenv("SHELL", value.c_str(), 1);
    // The whole value is taken as one path, and no file has that name, so the start fails. A shell
    // would have run /bin/true and then touch, creating the mark file.
    EXPECT_EQ(dossystem(""), -1);
    EXPECT_EQ(access(mark.c_str(), F_OK), -1);
    EXPECT_EQ(dossystem("touch x"), -1) << "only the interactive interpreter is started";
}

} // namespace
