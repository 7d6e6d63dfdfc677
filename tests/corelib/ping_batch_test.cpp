/*
 * Runs pingBatch against servers on the loopback address, and checks separately how pingTargetOf
 * picks the host, port and TLS settings out of a configuration. A Listener gives a port where
 * connections succeed though nobody accepts them, which is enough for plain TCP and for a
 * handshake that gets no answer. TlsServer adds a thread that accepts one client and answers its
 * handshake. trojanConfig() writes the configuration that leads the ping to such a port.
 */
#include "core_error.h"
#include "ping_batch.h"

#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <thread>

namespace tovik::corelib {
namespace {

// A loopback TCP listener; connections are accepted by the kernel's backlog.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets the kernel pick a free one at bind; getsockname then tells
    // which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(fd, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd); }
};

// The kernel gave out this port a moment ago and its listener is gone, so a connection to it is
// refused.
int closedPort() {
  Listener listener;
  int port = listener.port;
  return port;  // closed when the listener goes
}

// The freedom outbound stands first, so the ping has to pass over it to reach the trojan server.
std::string trojanConfig(int port, const std::string& security = "none") {
  Json outbound{
      {"protocol", "trojan"},
      {"settings", {{"servers", Json::array({Json{{"address", "127.0.0.1"}, {"port", port}, {"password", "pw"}}})}}},
      {"streamSettings", {{"network", "tcp"}, {"security", security}}}};
  return Json{{"outbounds", Json::array({Json{{"protocol", "freedom"}, {"tag", "direct"}}, outbound})}}.dump();
}

// The refused port and the broken JSON fail only their own entries. The last configuration still
// succeeds, and results are matched to configurations by index.
TEST(PingBatch, OneResultPerConfigurationInOrder) {
  Listener listener;
  Json results =
      pingBatch({trojanConfig(listener.port), trojanConfig(closedPort()), "{", trojanConfig(listener.port)}, 3);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_TRUE(results[0]["success"].get<bool>()) << results[0];
  // Zero is allowed, since a loopback connection can be too quick to measure.
  EXPECT_GE(results[0]["delay"].get<long long>(), 0);
  EXPECT_FALSE(results[1]["success"].get<bool>());
  EXPECT_NE(results[1]["error"].get<std::string>().find("cannot connect"), std::string::npos) << results[1];
  EXPECT_FALSE(results[2]["success"].get<bool>());
  EXPECT_NE(results[2]["error"].get<std::string>().find("invalid configuration JSON"), std::string::npos);
  EXPECT_TRUE(results[3]["success"].get<bool>());
}

TEST(PingBatch, TlsToAServerThatNeverAnswersEndsWithinTheTimeout) {
  // The listener accepts the connection but never speaks TLS: the handshake must give up.
  Listener listener;
  Json results = pingBatch({trojanConfig(listener.port, "tls")}, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0]["success"].get<bool>());
  // Naming the handshake shows that the TCP connection was made and the step after it failed.
  EXPECT_NE(results[0]["error"].get<std::string>().find("TLS handshake"), std::string::npos) << results[0];
}

// A one-connection TLS server with a throw-away self-signed certificate.
class TlsServer {
 public:
  // The certificate's fields have to be filled in before X509_sign, which signs them as they are
  // at that moment. The thread starts last, because it uses the finished context_ and the
  // listener_.
  TlsServer() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // The issuer equals the subject, which makes the certificate self-signed; the subject must be
    // set first to be copied.
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    X509_sign(certificate, key, EVP_sha256());
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context_, certificate);
    SSL_CTX_use_PrivateKey(context_, key);
    // The context holds its own references to the certificate and the key, so these two can go.
    X509_free(certificate);
    EVP_PKEY_free(key);
    thread_ = std::thread([this] {
      // The client may hang up before the server's last write.
      sigset_t pipe;
      // Blocks SIGPIPE in this thread only. A write to a closed connection then returns an error
      // instead of ending the test process.
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      int client = ::accept(listener_.fd, nullptr, nullptr);
      // Also the way out when the destructor shuts the listener down before a client came.
      if (client < 0) return;
      SSL* ssl = SSL_new(context_);
      SSL_set_fd(ssl, client);
      SSL_accept(ssl);
      SSL_free(ssl);
      ::close(client);
    });
  }
  ~TlsServer() {
    ::shutdown(listener_.fd, SHUT_RDWR);
    // The join waits for the thread to finish with context_, which may be freed only after that.
    // The shutdown before it wakes an accept that is still waiting, or the join would never
    // return.
    thread_.join();
    SSL_CTX_free(context_);
  }
  int port() const { return listener_.port; }

 private:
  Listener listener_;
  SSL_CTX* context_ = nullptr;
  std::thread thread_;
};

// The ping succeeds with a self-signed certificate: what counts here is that the handshake
// completes.
TEST(PingBatch, CompletesATlsHandshake) {
  TlsServer server;
  Json results = pingBatch({trojanConfig(server.port(), "tls")}, 5);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0]["success"].get<bool>()) << results[0];
}

TEST(PingBatch, FindsTheServerOfTheFirstProxyOutbound) {
  // The blackhole outbound is passed over, and the vless one wins over the trojan one behind it.
  // The port is given as text and read as a number. Reality security counts as TLS, with the
  // server name taken from realitySettings.
  PingTarget vless = pingTargetOf(Json::parse(R"({"outbounds":[{"protocol":"blackhole"},
      {"protocol":"vless","settings":{"vnext":[{"address":"v.example","port":"8443","users":[]}]},
       "streamSettings":{"security":"reality","realitySettings":{"serverName":"sni.example"}}},
      {"protocol":"trojan","settings":{"address":"t.example","port":1}}]})"));
  EXPECT_EQ(vless.host, "v.example");
  EXPECT_EQ(vless.port, 8443);
  EXPECT_TRUE(vless.tls);
  EXPECT_EQ(vless.serverName, "sni.example");
  // Here the address stands directly in settings, without a server list around it. No
  // streamSettings means no TLS.
  PingTarget flat = pingTargetOf(
      Json::parse(R"({"outbounds":[{"protocol":"socks","settings":{"address":"s.example","port":1080}}]})"));
  EXPECT_EQ(flat.host, "s.example");
  EXPECT_FALSE(flat.tls);

  // The hysteria row has a complete address and port and is still refused, because it runs over
  // UDP, where a TCP connection would say nothing about the server. A port of 0 and an empty
  // server list are refused as well.
  const std::pair<const char*, const char*> kBad[] = {
      {R"({"outbounds":[{"protocol":"freedom"}]})", "no proxy outbound"},
      {R"({"inbounds":[]})", "no outbounds"},
      {R"({"outbounds":[{"protocol":"hysteria","settings":{"version":2,"address":"h","port":1}}]})", "UDP"},
      {R"({"outbounds":[{"protocol":"vmess","settings":{"vnext":[{"address":"v","port":0}]}}]})", "port"},
      {R"({"outbounds":[{"protocol":"vmess","settings":{"vnext":[]}}]})", "no server"},
  };
  for (const auto& [text, reason] : kBad) {
    SCOPED_TRACE(text);
    try {
      pingTargetOf(Json::parse(text));
      ADD_FAILURE() << "found a target";
    } catch (const CoreError& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace tovik::corelib
