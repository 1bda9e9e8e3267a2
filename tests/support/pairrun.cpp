/*
 * Runs a program's entry point inside the test process and records which pictures it showed. Pairs
 * are written and keys queued first; the idle hook then fills shown while run is under way.
 */
#include "pairrun.h"

#include "headless.h"
#include "host.h"

namespace testing_support {

void pairrun::fresh() {
    shown.clear();
    con::headless::install();
    con::headless::onidle([this] {
        // Byte 0 is the character, byte 1 its attribute; neighbouring pairs with equal attributes
        // would count as one picture.
        int a = vram()[1];
        if (vram()[0] == 'P' && (shown.empty() || shown.back() != a)) shown.push_back(a);
    });
}

void pairrun::TearDown() {
    con::headless::onidle(nullptr);
    con::shutdown();
}

void pairrun::pair(const std::string &name, int n, const std::string &doc) {
    dir.writeimage(name + ".deb", solidimage('P', static_cast<unsigned char>(n)));
    if (!doc.empty()) dir.write(name + ".det", doc);
}

int pairrun::run(std::vector<std::string> args) {
    args.insert(args.begin(), program);
    // Pointers are taken after the insert, which moves the strings.
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    int code = main(static_cast<int>(argv.size()), argv.data());
    con::shutdown();
    return code;
}

void pairrun::keys(std::initializer_list<uint16_t> codes) {
    int64_t at = con::headless::now();
    // Times add up: three keys fall due 3, 6 and 9 seconds from now.
    for (uint16_t k : codes) con::headless::key(k, at += 3000000);
}

} // namespace testing_support
