#include "internal/analysis/export_file.h"

#include "tervik/base/file.h"

namespace korvex::analysis {
namespace {

class stringWriter final : public tervik::Writer {
 public:
  tervik::IOResult Write(std::span<const std::uint8_t> data) override {
    text.append(reinterpret_cast<const char*>(data.data()), data.size());
    return {data.size(), {}};
  }
  std::string text;
};

}  // namespace

tervik::Error ExportFile(const std::string& path,
                         tervik::FunctionRef<tervik::Error(tervik::Writer&)> write) {
  stringWriter out;
  if (tervik::Error err = write(out)) return err;
  return tervik::WriteFileAtomic(path, out.text);
}

}  // namespace korvex::analysis
