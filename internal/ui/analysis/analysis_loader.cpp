/*
 * Starts the window's two kinds of background load, one dataset or a saved session, each as a task
 * that hands back an AnalysisLoad whose err is set on failure. Each start replaces the shared
 * progress counters, so progress() reads zero for the new load.
 */
#include "internal/ui/analysis/analysis_loader.h"


#include "tervik/base/os_file.h"

namespace korvex::ui {

void AnalysisLoader::loadFile(const std::string& path, const source::DatasetOptions& options) {
  progress_ = std::make_shared<Progress>();
  // The lambda keeps its own shared pointer to the counters, so a later start that replaces
  // progress_ cannot free what this task still writes.
  task_.Start([path, options, progress = progress_](const tervik::Context& ctx) {
    AnalysisLoad out;
    auto data = source::LoadDataset(ctx, path, options, [&](std::int64_t read, std::int64_t total) {
      progress->read = read;
      progress->total = total;
    });
    if (!data) {
      out.err = data.error();
      return out;
    }
    out.data = std::make_shared<const source::Dataset>(std::move(*data));
    return out;
  });
}

void AnalysisLoader::loadSession(const std::string& path) {
  progress_ = std::make_shared<Progress>();
  task_.Start([path](const tervik::Context& ctx) {
    AnalysisLoad out;
    auto file = tervik::File::OpenForReading(path);
    if (!file) {
      out.err = file.error();
      return out;
    }
    auto read = analysis::ReadSession(ctx, *file);
    if (!read) {
      out.err = read.error();
      return out;
    }
    for (source::Dataset& d : read->first) {
      out.files.push_back(std::make_shared<const source::Dataset>(std::move(d)));
    }
    out.session = std::move(read->second);
    return out;
  });
}

}  // namespace korvex::ui
