#pragma once

#include <stdexcept>
#include <string>

namespace quorvalen {

// No connection, or the transfer broke off; the message is the transport's own.
class HttpNetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No complete answer within the caller's time limit.
class HttpTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The address is not an http or https URL with a host; nothing was sent.
class HttpUnusableAddress : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A send on a client that was closed.
class HttpClientClosed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quorvalen
