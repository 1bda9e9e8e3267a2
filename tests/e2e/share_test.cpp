// Both viewers with --share in a real terminal: the three addresses on the
// normal screen before the show, the show as usual, frames reaching a
// WebSocket client and its remote's keys the viewer, and at the end the
// terminal put back and the server gone with the program.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "expect.h"
#include "loopback.h"
#include "harness.h"
#include "liveclient.h"
#include "share/stream.h"

using namespace e2e;

namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

using loopback::freeport;

using client = liveclient;

struct sharecase {
    const char *label;
    const char *binary;
    program prog;
    int esccode;
};

void PrintTo(const sharecase &c, std::ostream *os) { *os << c.label; }

using shared = tmuxparamtest<sharecase>;
using sharing = tmuxtest;

TEST_P(shared, addressesShowRemoteAndEnd) {
    const sharecase &c = GetParam();
    uint16_t port = freeport();
    std::string at = "127.0.0.1:" + std::to_string(port);
    session s(run(c.binary, {"--share", at, "--token", "e2e-token-of-the-test", "*.DEB"}));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", c.prog, colours::cube256, why)) << why;

    client audience;
    ASSERT_TRUE(audience.open(port, "/live"));
    page first = firstpage(std::string(SAMPLES) + "/1WELCOME.DEB", c.prog);
    EXPECT_TRUE(audience.until([&] { return audience.have && memcmp(audience.screen.cells, first.vram.data(), 4000) == 0; }));
    EXPECT_EQ(audience.screen.name, "1WELCOME");

    // the remote's next is F6, as if typed
    client remote;
    ASSERT_TRUE(remote.open(port, "/live/remote"));
    remote.ws.text(true);
    remote.ws.write(net::buffer(std::string("e2e-token-of-the-test")));
    remote.ws.write(net::buffer(std::string("next")));
    EXPECT_TRUE(audience.until([&] { return audience.screen.name == "2KEYS"; }));
    EXPECT_TRUE(waitfirstpage(s, "2KEYS.DEB", c.prog, colours::cube256, why)) << why;

    s.keys({"Escape"});
    std::optional<int> code = s.waitexit();
    ASSERT_TRUE(code.has_value()) << s.rawcapture();
    EXPECT_EQ(*code, c.esccode);
    expectrestored(s);
    // the three addresses stay on the normal screen above the banner
    std::string base = "http://" + at;
    EXPECT_TRUE(s.waittext("audience: " + base + "/")) << s.rawcapture();
    EXPECT_TRUE(s.waittext("presenter: " + base + "/presenter#e2e-token-of-the-test"));
    EXPECT_TRUE(s.waittext("remote: " + base + "/remote#e2e-token-of-the-test"));
    // and the server went with the program
    net::io_context ioc;
    tcp::socket probe(ioc);
    beast::error_code ec;
    probe.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port), ec);
    EXPECT_TRUE(ec) << "the port still answers";
}

// What F2's interpreter starts holds none of the server's sockets: a job
// left running would keep the port after the viewer ends.
TEST_F(sharing, theInterpreterHoldsNoSocket) {
    uint16_t port = freeport();
    const char interp[] = "cat > \"$E2EDIR/interp.sh\" <<'END'\n"
                          "#!/bin/sh\n"
                          "ls -l /proc/$$/fd > \"$E2EDIR/interp.fds\"\n"
                          "echo 'in the shell'\n"
                          "END\n"
                          "chmod +x \"$E2EDIR/interp.sh\"\n"
                          "export SHELL=\"$E2EDIR/interp.sh\"";
    session s(run(LUMORA, {"--share", "127.0.0.1:" + std::to_string(port), "*.DEB"}).first(interp));
    std::string why;
    ASSERT_TRUE(waitfirstpage(s, "1WELCOME.DEB", program::lumora, colours::cube256, why)) << why;
    client audience;
    ASSERT_TRUE(audience.open(port, "/live"));
    s.keys({"F2"});
    ASSERT_TRUE(waituntil([&] { return s.read("interp.fds").find("\n") != std::string::npos; })) << s.rawcapture();
    std::string fds = s.read("interp.fds");
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
    s.keys({"Escape"});
    EXPECT_TRUE(s.waitexit().has_value());
}

INSTANTIATE_TEST_SUITE_P(viewers, shared,
                         ::testing::Values(sharecase{"lumora", LUMORA, program::lumora, 0},
                                           sharecase{"vespin", VESPIN, program::vespin, 1}),
                         [](const auto &p) { return std::string(p.param.label); });

} // namespace
