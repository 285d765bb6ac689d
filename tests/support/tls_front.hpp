#pragma once
// A TLS front for the test servers: it makes a certificate authority and a server certificate
// of its own, listens on 127.0.0.1 and passes the decrypted bytes of every connection to a
// plain server's port, so the live channels can be tried over wss with real verification.
#include <memory>
#include <string>

namespace testing_support {

class TlsFront {
 public:
  // `name` is what the server certificate is for: an IP address ("127.0.0.1") or a DNS name.
  explicit TlsFront(int backend_port, const std::string& name = "127.0.0.1");
  TlsFront(const TlsFront&) = delete;
  ~TlsFront();

  int port() const;
  // https://127.0.0.1:PORT
  std::string origin() const;
  // The authority's certificate (PEM): what a client must trust, e.g. through SSL_CERT_FILE.
  std::string ca_file() const;
  // Connections whose TLS handshake failed: the client refused the certificate or left.
  int refused() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace testing_support
