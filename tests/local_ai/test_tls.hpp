// A throw-away certificate authority and one server certificate for the remote provider hosts,
// made once per test process, so scripted loopback servers can speak HTTPS that the client
// verifies as usual.
#pragma once

#include <openssl/ssl.h>

#include <string>

namespace tavro::testing_support {

struct TestTls {
  std::string ca_file;  // PEM of the authority, for the client's test route
  SSL_CTX* server = nullptr;
};

// The same for the whole process.
const TestTls& test_tls();

}  // namespace tavro::testing_support
