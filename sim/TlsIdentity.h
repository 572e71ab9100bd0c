// A certificate and private key for serving TLS on loopback, made on the
// spot: self-signed, valid for "localhost", 127.0.0.1 and ::1.
#pragma once

#include <string>

namespace lumidor::sim {

struct TlsIdentity {
  std::string certificatePem;
  std::string privateKeyPem;

  // A fresh P-256 key and a certificate for it, valid from an hour ago for a
  // day. Throws std::runtime_error when the crypto library fails.
  static TlsIdentity selfSigned(const std::string& commonName = "localhost");
};

}  // namespace lumidor::sim
