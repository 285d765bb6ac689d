// The TLS front over Asio and OpenSSL, one io_context thread; the certificates are made in
// memory (P-256 keys, SHA-256 signatures) and the authority's written to a temporary folder.
#include "support/tls_front.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/loopback.hpp"
#include "support/test_env.hpp"

namespace testing_support {

namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("tls front: ") + what);
}

// `value` uses the syntax of OpenSSL's configuration files. X509_add_ext stores a copy, so the
// extension made here is freed here.
void add_ext(X509* x, X509V3_CTX* ctx, int nid, const std::string& value) {
  X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
  check(e != nullptr, "extension");
  X509_add_ext(x, e, -1);
  X509_EXTENSION_free(e);
}

// A certificate for `key`, signed by `signer` (itself when `issuer` is null).
X509* certificate(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const std::string& cn, long serial,
                  const std::string& san) {
  X509* x = X509_new();
  // Versions are numbered from zero: 2 means X.509 v3, the one that carries extensions.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  // Valid from an hour ago to a day ahead, so a clock slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 86400);
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                             -1, 0);
  // The issuer name is copied, so a self-signed certificate must have its subject filled in by
  // now.
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The extensions below read from this context: "hash" uses the subject's public key, set above,
  // and "keyid:always" the issuer's key identifier, which the authority got from its own "hash".
  X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
  add_ext(x, &ctx, NID_subject_key_identifier, "hash");
  if (!issuer) {
    add_ext(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_ext(x, &ctx, NID_authority_key_identifier, "keyid:always");
    add_ext(x, &ctx, NID_basic_constraints, "CA:FALSE");
    add_ext(x, &ctx, NID_ext_key_usage, "serverAuth");
    add_ext(x, &ctx, NID_subject_alt_name, san);
  }
  // Signed last, because the signature covers all the fields set above. X509_sign returns the
  // signature's length, hence the test for more than zero. The caller owns the result.
  check(X509_sign(x, signer, EVP_sha256()) > 0, "signature");
  return x;
}

}  // namespace

// State shared by the pending callbacks, each holding a reference so that it outlives them.
// `refused` is atomic because tests read it while the io thread counts.
struct TlsFront::Impl : Loopback, std::enable_shared_from_this<TlsFront::Impl> {
  using Pipe = Relay<ssl::stream<tcp::socket>>;
  ssl::context ctx{ssl::context::tls_server};
  TempDir dir;
  std::string ca_file;
  int backend = 0;
  std::atomic<int> refused{0};
  std::mutex mu;
  // Weak, so that listing a connection does not keep it alive once its own callbacks are done.
  std::vector<std::weak_ptr<Pipe>> pipes;

  void accept() {
    acceptor.async_accept([self = shared_from_this()](boost::system::error_code ec, tcp::socket s) {
      if (ec) return;
      auto p = std::make_shared<Pipe>(self->ioc, std::move(s), self->ctx);
      {
        std::lock_guard<std::mutex> g(self->mu);
        // Listed before the handshake, so that the destructor can also stop a connection still in
        // the middle of one.
        self->pipes.push_back(p);
      }
      p->front.async_handshake(ssl::stream_base::server, [p, self](boost::system::error_code ec) {
        if (ec) {
          ++self->refused;
          return p->stop();
        }
        p->start(self->backend);
      });
      // The next accept is armed without waiting for this handshake, so a slow client does not
      // hold up the others.
      self->accept();
    });
  }
};

TlsFront::TlsFront(int backend_port, const std::string& name) : impl_(std::make_shared<Impl>()) {
  impl_->backend = backend_port;
  EVP_PKEY* ca_key = EVP_EC_gen("P-256");
  EVP_PKEY* leaf_key = EVP_EC_gen("P-256");
  check(ca_key && leaf_key, "keys");
  X509* ca = certificate(ca_key, ca_key, nullptr, "Onmira test authority", 1, "");
  const bool ip = name.find_first_not_of("0123456789.") == std::string::npos;
  X509* leaf = certificate(leaf_key, ca_key, ca, name, 2, (ip ? "IP:" : "DNS:") + name);
  impl_->ca_file = impl_->dir / "ca.pem";
  FILE* f = std::fopen(impl_->ca_file.c_str(), "w");
  check(f != nullptr, "authority file");
  PEM_write_X509(f, ca);
  std::fclose(f);
  SSL_CTX* sc = impl_->ctx.native_handle();
  check(SSL_CTX_use_certificate(sc, leaf) == 1 && SSL_CTX_use_PrivateKey(sc, leaf_key) == 1, "server key");
  // The SSL context keeps its own references to the certificate and key, so these can be released.
  X509_free(leaf);
  X509_free(ca);
  EVP_PKEY_free(leaf_key);
  EVP_PKEY_free(ca_key);

  // Accepting needs the acceptor open, and an io_context run without pending work returns at once,
  // hence this order.
  impl_->listen();
  impl_->accept();
  impl_->run();
}

TlsFront::~TlsFront() {
  // Connections that have already ended no longer lock and are skipped; `mu` guards the list
  // against an accept adding to it.
  impl_->stop([impl = impl_.get()] {
    std::lock_guard<std::mutex> g(impl->mu);
    for (auto& w : impl->pipes)
      if (auto p = w.lock()) p->stop();
  });
}

int TlsFront::port() const { return impl_->port; }
std::string TlsFront::origin() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }
std::string TlsFront::ca_file() const { return impl_->ca_file; }
int TlsFront::refused() const { return impl_->refused.load(); }

}  // namespace testing_support
