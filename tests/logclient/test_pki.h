#pragma once

#include <string>

namespace pelorin::testing_pki {

struct CertifiedKey {
  std::string certificate_pem;
  std::string key_pem;
};

// Certificates made at test time (EC P-256, SHA-256) for the test log server.
struct TestPki {
  std::string ca_pem;        // the CA the client trusts
  std::string other_ca_pem;  // a CA the client does not trust
  CertifiedKey server;       // by ca: localhost and 127.0.0.1, valid now
  CertifiedKey wrong_name;   // by ca: wrong.example only
  CertifiedKey expired;      // by ca: localhost, expired yesterday
  CertifiedKey foreign;      // by other_ca: localhost and 127.0.0.1
  std::string ca_key_pem;    // the CA's key, for IssueServerKey
};

// Made once per test program.
const TestPki& Pki();

// A server key valid now, issued by Pki().ca for `alt_names` ("DNS:host,IP:127.1.2.3").
CertifiedKey IssueServerKey(const std::string& alt_names);

}  // namespace pelorin::testing_pki
