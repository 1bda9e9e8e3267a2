// A Beast rate policy that keeps a floodcheck of what a connection sends:
// reads are held to READRATE bytes a second and stop once the connection
// has sent too much, for its owner to close. A WebSocket over
// beast::basic_stream<tcp, executor, floodpolicy> counts every byte,
// frame headers and empty frames included.
#pragma once

#include <cstddef>
#include <limits>

#include <boost/beast/core/rate_policy.hpp>

#include "guard.h"

namespace con::share {

class floodpolicy {
    friend class boost::beast::rate_policy_access;

    size_t remain = READRATE;

    size_t available_read_bytes() const noexcept { return check.over() ? 0 : remain; }
    size_t available_write_bytes() const noexcept { return std::numeric_limits<size_t>::max(); }
    void transfer_read_bytes(size_t n) noexcept {
        remain = n < remain ? remain - n : 0;
        check.bytes(n);
    }
    void transfer_write_bytes(size_t) noexcept {}
    void on_timer() noexcept { remain = READRATE; }

public:
    floodcheck check;
};

} // namespace con::share
