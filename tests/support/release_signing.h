// Signed releases for the update tests, made with the real tools: an Ed25519 key from
// `openssl genpkey`, manifests signed with `openssl pkeyutl -sign -rawin`, packages written by
// Python's zipfile. Nothing here shares code with the verifier it feeds.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_data.h"

namespace korvex::testing {

// Runs a shell command line; true when it exits 0.
inline bool Shell(const std::string& command) { return ::system(command.c_str()) == 0; }

inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// One Ed25519 signing key in PEM, kept in `folder`.
class SigningKey {
 public:
  // A new key in folder/name.pem.
  SigningKey(const std::filesystem::path& folder, const std::string& name)
      : pem_((folder / (name + ".pem")).string()) {
    Shell("openssl genpkey -algorithm ED25519 -out " + ShellQuote(pem_) + " 2>/dev/null");
  }
  // An existing key file.
  explicit SigningKey(std::string pem) : pem_(std::move(pem)) {}

  // The raw 32-byte public key in standard Base64, as a build carries it.
  std::string PublicBase64() const {
    const std::string out = pem_ + ".pub";
    Shell("openssl pkey -in " + ShellQuote(pem_) + " -pubout -outform DER | tail -c 32 | base64 -w0 > " +
          ShellQuote(out));
    return ReadFile(out);
  }

  // The signature over `payload`, raw bytes.
  std::string Sign(const std::string& payload) const {
    const std::string in = pem_ + ".payload", out = pem_ + ".sig";
    std::ofstream(in, std::ios::binary) << payload;
    Shell("openssl pkeyutl -sign -rawin -inkey " + ShellQuote(pem_) + " -in " + ShellQuote(in) +
          " -out " + ShellQuote(out));
    return ReadFile(out);
  }

  // {"payload": base64, "signature": base64} over `payload`.
  std::string Envelope(const std::string& payload) const {
    return R"({"payload":")" + base64(payload) + R"(","signature":")" + base64(Sign(payload)) +
           R"("})";
  }

 private:
  std::string base64(const std::string& bytes) const {
    const std::string in = pem_ + ".b64in", out = pem_ + ".b64";
    std::ofstream(in, std::ios::binary) << bytes;
    Shell("base64 -w0 < " + ShellQuote(in) + " > " + ShellQuote(out));
    return ReadFile(out);
  }
  std::string pem_;
};

// One ZIP entry for MakeZip: a name and its bytes; a `link` entry is a symbolic link to them.
struct ZipEntry {
  std::string name, data;
  bool link = false;
};

// Writes a ZIP file with Python's zipfile.
inline bool MakeZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  const std::filesystem::path script = path.string() + ".py";
  std::ofstream py(script);
  py << "import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
  int i = 0;
  for (const ZipEntry& e : entries) {
    const std::filesystem::path data = path.string() + ".entry" + std::to_string(i++);
    std::ofstream(data, std::ios::binary) << e.data;
    py << "i = zipfile.ZipInfo(" << ShellQuote(e.name) << ")\n";
    py << "i.external_attr = " << (e.link ? "0o120777" : "0o100755") << " << 16\n";
    py << "i.create_system = 3\n";
    py << "z.writestr(i, open(" << ShellQuote(data.string()) << ", 'rb').read(), zipfile.ZIP_DEFLATED)\n";
  }
  py << "z.close()\n";
  py.close();
  return Shell("python3 " + ShellQuote(script.string()) + " " + ShellQuote(path.string()));
}

// The manifest payload for a package of `size` bytes with digest `sha256`.
inline std::string ManifestPayload(const std::string& version, const std::string& platform,
                                   const std::string& package, long long size,
                                   const std::string& sha256) {
  return R"({"version":")" + version + R"(","platform":")" + platform + R"(","package":")" +
         package + R"(","size":)" + std::to_string(size) + R"(,"sha256":")" + sha256 + R"("})";
}

}  // namespace korvex::testing
