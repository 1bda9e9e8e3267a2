// An audience page's connection to a live show or a relay, as the e2e
// tests make it: the screen its messages keep and the last thing said in
// text.
#pragma once

#include <sys/socket.h>
#include <sys/time.h>

#include <cstring>
#include <functional>
#include <string>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "harness.h"
#include "share/stream.h"

namespace e2e {

struct liveclient {
    boost::asio::io_context ioc;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws{ioc};
    con::share::screenstate screen;
    uint32_t seq = 0;
    bool have = false;
    std::string said;      // a status message's words
    std::string firstkind; // the first binary message's kind and number
    uint32_t firstseq = 0;

    bool open(uint16_t port, const std::string &path = "/live") {
        namespace ip = boost::asio::ip;
        boost::beast::error_code ec;
        bool up = waituntil([&] {
            ws.next_layer().close(ec);
            ws.next_layer().connect(ip::tcp::endpoint(ip::make_address("127.0.0.1"), port), ec);
            return !ec;
        });
        if (!up) return false;
        // a generous bound on every read: only a hang reaches it
        timeval tv{20, 0};
        setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ws.handshake("127.0.0.1:" + std::to_string(port), path, ec);
        return !ec;
    }
    bool next() {
        boost::beast::flat_buffer b;
        boost::beast::error_code ec;
        ws.read(b, ec);
        if (ec) return false;
        std::string m = boost::beast::buffers_to_string(b.data());
        if (ws.got_text()) {
            auto at = m.find("\"status\":\"");
            if (at != std::string::npos) said = m.substr(at + 10, m.rfind('"') - at - 10);
            return true;
        }
        if (firstkind.empty() && m.size() >= con::share::HEADER) {
            firstkind = m.substr(0, 1);
            firstseq = static_cast<uint32_t>(static_cast<unsigned char>(m[2])) |
                       static_cast<uint32_t>(static_cast<unsigned char>(m[3])) << 8 |
                       static_cast<uint32_t>(static_cast<unsigned char>(m[4])) << 16 |
                       static_cast<uint32_t>(static_cast<unsigned char>(m[5])) << 24;
        }
        con::share::apply(m, screen, seq, have);
        return true;
    }
    // reads messages until done holds, 5000 at most
    bool until(const std::function<bool()> &done) {
        for (int i = 0; i < 5000 && !done(); i++)
            if (!next()) return false;
        return done();
    }
    bool shows(const unsigned char *cells) {
        return until([&] { return have && memcmp(screen.cells, cells, 4000) == 0; });
    }
};

} // namespace e2e
