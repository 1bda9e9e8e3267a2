// Ports on the loopback address for tests and benchmarks that start
// servers of their own.
#pragma once

#include <boost/asio.hpp>
#include <cstdint>

namespace loopback {

// A port free a moment ago on 127.0.0.1.
inline uint16_t freeport() {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

// Whether something listens on 127.0.0.1:port.
inline bool answers(uint16_t port) {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::socket s(ioc);
    boost::system::error_code ec;
    s.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    return !ec;
}

} // namespace loopback
