#include "internal/analysis/export_file.h"

#include "tervik/base/file.h"
#include "tervik/base/string_writer.h"

namespace korvex::analysis {

tervik::Error ExportFile(const std::string& path,
                         tervik::FunctionRef<tervik::Error(tervik::Writer&)> write,
                         tervik::Existing existing) {
  tervik::StringWriter out;
  if (tervik::Error err = write(out)) return err;
  return tervik::WriteFileAtomic(path, out.text, 0644, existing);
}

}  // namespace korvex::analysis
