// The include rule scripts/includes keeps: the tree as it is, and a small
// tree of its own for each kind of edge it must let through or refuse.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support.h"

namespace {

struct ran {
    int status;
    std::string output;
};

ran includes(const std::string &root) {
    std::string line = "'" + root + "/scripts/includes' 2>&1";
    FILE *p = popen(line.c_str(), "r");
    if (!p) return {-1, ""};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(includes, theTreeRunsOneWay) {
    ran r = includes(SOURCE_DIR);
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(includes, eachKindOfEdgeIsLetThroughOrRefused) {
    namespace fs = std::filesystem;
    // every case's tree holds these headers, one in each part of drift and
    // below it
    const char *headers[] = {"drift/commands.h",       "drift/shared/files.h", "drift/import/canvas.h",
                             "drift/import/formats/formats.h", "drift/export/exports.h", "drift/slides/slides.h",
                             "drift/slides/code.h",    "drift/record/record.h", "engine/engine.h",
                             "platform/tty.h"};
    struct edge {
        const char *file, *include;
        bool allowed;
    } cases[] = {
        {"drift/main.cpp", "slides/slides.h", true},          // command -> room
        {"drift/new.cpp", "shared/files.h", true},            // command -> floor
        {"drift/export/png.cpp", "shared/files.h", true},     // room -> floor
        {"drift/shared/screens.cpp", "engine.h", true},       // floor -> engine
        {"drift/slides/text.cpp", "import/canvas.h", true},   // a listed room edge
        {"drift/record/art.cpp", "import/formats/formats.h", true},
        {"drift/slides/text.cpp", "slides/code.h", true},     // its own room, by its path
        {"drift/shared/pairs.h", "import/canvas.h", false},   // floor -> room
        {"drift/shared/pairs.cpp", "commands.h", false},      // floor -> command
        {"drift/export/export.cpp", "commands.h", false},     // room -> command
        {"drift/import/import.cpp", "slides/slides.h", false}, // against a listed edge
        {"drift/export/ans.cpp", "record/record.h", false},   // an edge not listed
        {"drift/slides/text.cpp", "code.h", false},           // its own room, by a bare name
        {"engine/window.cpp", "shared/files.h", false},       // engine -> drift
        {"platform/tty.cpp", "engine.h", false},              // host -> engine
    };
    for (const edge &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " includes " + c.include);
        testing_support::scratch dir;
        fs::create_directories(dir.file("scripts"));
        fs::copy_file(SOURCE_DIR "/scripts/includes", dir.file("scripts/includes"));
        for (const char *top : {"platform", "engine", "lumora", "vespin", "drift"})
            fs::create_directories(dir.file(top));
        for (const char *h : headers) {
            fs::create_directories(fs::path(dir.file(h)).parent_path());
            dir.write(h, "#pragma once\n");
        }
        fs::create_directories(fs::path(dir.file(c.file)).parent_path());
        dir.write(c.file, std::string("#include \"") + c.include + "\"\n");
        ran r = includes(dir.path());
        EXPECT_EQ(r.status, c.allowed ? 0 : 1) << r.output;
    }
}

} // namespace
