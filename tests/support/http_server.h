// A local HTTP server for download tests: Python's http.server serving a folder on a loopback
// port, plus a few routes that real servers produce and a folder cannot:
//   /redirect/<name>        302 to /<name> on the same host name
//   /redirect-other/<name>  302 to /<name> on the other loopback name (localhost <-> 127.0.0.1)
//   /unsized/<name>         the file without a Content-Length (the body ends with the connection)
//   /stall/<name>           announces the file's length, sends 1 KiB (at most half the file),
//                           then stalls for 60 s
//   /stall-unsized/<name>   the same without a Content-Length
//   /paged/<name>?page=N... the file <name>.N, or an empty JSON list "[]" when there is none
// The server is killed when this object goes, also when the test fails.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/loopback_port.h"

namespace korvex::testing {

class HttpServer {
 public:
  explicit HttpServer(const std::filesystem::path& folder) : port_(FreeLoopbackPort()) {
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"python3", "-c", kScript, folder.string(), std::to_string(port_)},
        false);
    for (int i = 0; i < 500 && !accepting(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Whether the server answers (started within 5 s).
  bool Ready() const { return server_ && server_->ok() && accepting(); }
  // "http://127.0.0.1:<port>" + path.
  std::string URL(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  bool accepting() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
  }

  static constexpr const char* kScript = R"(
import http.server, os, sys, time
folder, port = sys.argv[1], int(sys.argv[2])
class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=folder, **k)
    def log_message(self, *a):
        pass
    def route(self, prefix):
        if not self.path.startswith(prefix):
            return None
        return self.path[len(prefix) - 1:]
    def do_GET(self):
        rest = self.route('/redirect/')
        if rest is not None:
            return self.redirect(self.headers['Host'].split(':')[0], rest)
        rest = self.route('/redirect-other/')
        if rest is not None:
            host = self.headers['Host'].split(':')[0]
            return self.redirect('localhost' if host == '127.0.0.1' else '127.0.0.1', rest)
        rest = self.route('/unsized/')
        if rest is not None:
            data = open(os.path.join(folder, rest.lstrip('/')), 'rb').read()
            self.send_response(200)
            self.send_header('Connection', 'close')
            self.end_headers()
            self.wfile.write(data)
            self.close_connection = True
            return
        rest = self.route('/paged/')
        if rest is not None:
            name, _, query = rest.lstrip('/').partition('?')
            page = dict(p.split('=', 1) for p in query.split('&') if '=' in p).get('page', '0')
            path = os.path.join(folder, '%s.%s' % (name, page))
            data = open(path, 'rb').read() if os.path.isfile(path) else b'[]'
            self.send_response(200)
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            return
        sized = self.route('/stall/')
        rest = sized if sized is not None else self.route('/stall-unsized/')
        if rest is not None:
            data = open(os.path.join(folder, rest.lstrip('/')), 'rb').read()
            self.send_response(200)
            if sized is not None:
                self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data[:min(1024, len(data) // 2)])
            self.wfile.flush()
            time.sleep(60)
            return
        return super().do_GET()
    def redirect(self, host, path):
        self.send_response(302)
        self.send_header('Location', 'http://%s:%d%s' % (host, port, path))
        self.send_header('Content-Length', '0')
        self.end_headers()
http.server.ThreadingHTTPServer.daemon_threads = True
http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler).serve_forever()
)";

  int port_;
  std::unique_ptr<ChildProcess> server_;
};

}  // namespace korvex::testing
