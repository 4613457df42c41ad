#include "tervik/corrsource/tls_client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "tervik/corrsource/config.h"
#include "tervik/receiver/stream.h"

namespace tervik::corrsource {
namespace {

// The TLS engine works on memory buffers and the bytes travel over the TCP connection outside its
// lock, so a read blocked on the network never holds up a GGA write on the same connection.
// Encrypted output leaves in the order it was made: whoever sends it holds writeMu_ from taking
// it out of the engine until it is on the wire.
class tlsConn final : public transport::TCPConn {
 public:
  explicit tlsConn(std::shared_ptr<transport::TCPConn> tcp) : tcp_(std::move(tcp)) {}
  ~tlsConn() override {
    if (ssl_ != nullptr) SSL_free(ssl_);  // frees both memory BIOs
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  }
  tlsConn(const tlsConn&) = delete;
  tlsConn& operator=(const tlsConn&) = delete;

  Error Setup(std::string_view host);
  Error Handshake(transport::SteadyTime deadline);

  IOResult Read(std::span<std::uint8_t> buf) override;
  IOResult Write(std::span<const std::uint8_t> data) override;
  Error Close() override { return tcp_->Close(); }
  void SetReadDeadline(std::optional<transport::SteadyTime> deadline) override { tcp_->SetReadDeadline(deadline); }
  void SetWriteDeadline(std::optional<transport::SteadyTime> deadline) override {
    tcp_->SetWriteDeadline(deadline);
  }
  const std::string& LocalAddr() const override { return tcp_->LocalAddr(); }
  const std::string& RemoteAddr() const override { return tcp_->RemoteAddr(); }

 private:
  // Sends what the engine has queued for the peer. Caller holds writeMu_.
  Error flushLocked();
  // One read from the network into the engine: the read's result, bytes already handed over.
  IOResult pull();

  const std::shared_ptr<transport::TCPConn> tcp_;
  std::mutex writeMu_;  // before sslMu_
  std::mutex sslMu_;    // guards the engine
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  BIO* in_ = nullptr;   // network -> engine
  BIO* out_ = nullptr;  // engine -> network
};

// The reason OpenSSL gave, for the wrapped cause of a failure.
Error sslError(std::string_view what) {
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return Error::New(std::string(what));
  std::array<char, 256> text{};
  ERR_error_string_n(code, text.data(), text.size());
  return Errorf("{}: {}", what, text.data());
}

Error tlsConn::Setup(std::string_view host) {
  ctx_ = SSL_CTX_new(TLS_client_method());
  if (ctx_ == nullptr) return sslError("tls context");
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  SSL_CTX_set_options(ctx_, SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
  if (SSL_CTX_set_default_verify_paths(ctx_) != 1) return sslError("tls trust store");
  ssl_ = SSL_new(ctx_);
  if (ssl_ == nullptr) return sslError("tls session");
  const std::string name(host);
  // An address literal is checked against the certificate's IP entries and sends no SNI;
  // anything else is a DNS name.
  if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), name.c_str()) != 1) {
    SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(ssl_, name.c_str()) != 1 || SSL_set_tlsext_host_name(ssl_, name.c_str()) != 1) {
      return sslError("tls server name");
    }
  }
  in_ = BIO_new(BIO_s_mem());
  out_ = BIO_new(BIO_s_mem());
  if (in_ == nullptr || out_ == nullptr) {
    BIO_free(in_);
    BIO_free(out_);
    in_ = out_ = nullptr;
    return sslError("tls buffers");
  }
  BIO_set_mem_eof_return(in_, -1);  // empty means "more to come", not the end
  SSL_set_bio(ssl_, in_, out_);
  SSL_set_connect_state(ssl_);
  return {};
}

Error tlsConn::flushLocked() {
  std::vector<std::uint8_t> pending;
  {
    std::lock_guard lock(sslMu_);
    pending.resize(BIO_ctrl_pending(out_));
    if (pending.empty()) return {};
    const int n = BIO_read(out_, pending.data(), static_cast<int>(pending.size()));
    pending.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  return receiver::WriteAll(*tcp_, pending);
}

IOResult tlsConn::pull() {
  std::array<std::uint8_t, kReadBufferBytes> raw;
  IOResult r = tcp_->Read(raw);
  if (r.n > 0) {
    std::lock_guard lock(sslMu_);
    BIO_write(in_, raw.data(), static_cast<int>(r.n));
  }
  return r;
}

Error tlsConn::Handshake(transport::SteadyTime deadline) {
  tcp_->SetReadDeadline(deadline);
  tcp_->SetWriteDeadline(deadline);
  for (int empty = 0;;) {
    int code = SSL_ERROR_NONE;
    {
      std::lock_guard lock(sslMu_);
      ERR_clear_error();
      const int ret = SSL_do_handshake(ssl_);
      if (ret != 1) code = SSL_get_error(ssl_, ret);
    }
    {
      std::lock_guard lock(writeMu_);
      if (Error err = flushLocked()) return err;
    }
    if (code == SSL_ERROR_NONE) break;
    if (code != SSL_ERROR_WANT_READ) {
      const long verify = SSL_get_verify_result(ssl_);
      if (verify != X509_V_OK) return Errorf("certificate: {}", X509_verify_cert_error_string(verify));
      return sslError("tls handshake");
    }
    IOResult r = pull();
    if (r.err) return r.err;
    if (r.n == 0 && ++empty >= kMaxEmptyReads) return ErrNoProgress;
    if (r.n > 0) empty = 0;
  }
  tcp_->SetReadDeadline(std::nullopt);
  tcp_->SetWriteDeadline(std::nullopt);
  return {};
}

IOResult tlsConn::Read(std::span<std::uint8_t> buf) {
  if (buf.empty()) return {};
  for (;;) {
    std::size_t got = 0;
    int code = SSL_ERROR_NONE;
    bool reply = false;  // the engine has something to say back (a key update, an alert)
    {
      std::lock_guard lock(sslMu_);
      ERR_clear_error();
      if (SSL_read_ex(ssl_, buf.data(), buf.size(), &got) != 1) code = SSL_get_error(ssl_, 0);
      reply = BIO_ctrl_pending(out_) > 0;
    }
    if (reply) {
      std::lock_guard lock(writeMu_);
      if (Error err = flushLocked()) return {0, err};
    }
    if (code == SSL_ERROR_NONE) return {got, {}};
    if (code == SSL_ERROR_ZERO_RETURN) return {0, ErrEOF};
    if (code != SSL_ERROR_WANT_READ) return {0, sslError("tls read")};
    IOResult r = pull();
    if (r.n == 0) return {0, r.err};  // an empty read passes on as one
  }
}

IOResult tlsConn::Write(std::span<const std::uint8_t> data) {
  if (data.empty()) return {};
  std::lock_guard lock(writeMu_);
  {
    std::lock_guard engine(sslMu_);
    ERR_clear_error();
    std::size_t written = 0;
    if (SSL_write_ex(ssl_, data.data(), data.size(), &written) != 1) return {0, sslError("tls write")};
  }
  if (Error err = flushLocked()) return {0, err};
  return {data.size(), {}};
}

}  // namespace

Error TLSAvailable() { return {}; }

Result<std::unique_ptr<transport::TCPConn>> TLSClient(std::shared_ptr<transport::TCPConn> tcp,
                                                      std::string_view host,
                                                      transport::SteadyTime deadline) {
  auto conn = std::make_unique<tlsConn>(std::move(tcp));
  Error err = conn->Setup(host);
  if (!err) err = conn->Handshake(deadline);
  if (err) return Fail(Error::Wrapping("corrsource: TLS handshake failed", err));
  return std::unique_ptr<transport::TCPConn>(std::move(conn));
}

}  // namespace tervik::corrsource
