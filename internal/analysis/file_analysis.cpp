#include "internal/analysis/file_analysis.h"

#include <algorithm>

#include "internal/analysis/convergence.h"
#include "internal/analysis/dataset_records.h"

namespace korvex::analysis {
namespace {

// `key`, or the first of `keys` when it is empty; an error when it is not one of them.
tervik::Result<std::string> chosenKey(const std::vector<std::string>& keys, const std::string& key,
                                      std::string_view what) {
  if (key.empty()) return keys.empty() ? std::string() : keys.front();
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
    return tervik::Fail(tervik::Errorf("{} not in the file: {}", what, key));
  }
  return key;
}

}  // namespace

Options WholeFileOptions(const source::Dataset& dataset) {
  Options o = DefaultOptions();
  o.End = dataset.Duration;
  return o;
}

tervik::Result<FileAnalysis> AnalyzeFile(const source::Dataset& dataset,
                                         const FileAnalysisRequest& request,
                                         const BuildInfo& build) {
  const Options options = request.Options.value_or(WholeFileOptions(dataset));
  if (tervik::Error err = options.Validate()) return tervik::Fail(err);
  auto source = chosenKey(dataset.Sources(), request.Source, "position source");
  if (!source) return tervik::Fail(source.error());
  auto signal = chosenKey(dataset.SignalKeys(), request.Signal, "signal");
  if (!signal) return tervik::Fail(signal.error());

  FileAnalysis out;
  Advanced advanced = request.Advanced;
  if (advanced.ReferenceFile >= 0) {
    if (request.Reference == nullptr) {
      return tervik::Fail(tervik::Error::New("select a reference file"));
    }
    auto referenceSource =
        chosenKey(request.Reference->Sources(), advanced.ReferenceSource, "position source");
    if (!referenceSource) return tervik::Fail(referenceSource.error());
    advanced.ReferenceSource = *referenceSource;
    auto compared =
        DynamicPositions(SourceRecords(dataset, *source),
                         SourceRecords(*request.Reference, *referenceSource), options, advanced);
    if (!compared) return tervik::Fail(compared.error());
    out.Statistics = std::move(*compared);
  } else if (auto computed = Positions(SourceRecords(dataset, *source), options)) {
    out.Statistics = std::move(*computed);
  } else {
    out.StatisticsError = computed.error();
    out.Statistics.Source = *source;
    out.Statistics.Options = options;
  }

  out.Summary = NewSummary(dataset, out.Statistics, *signal, build);
  out.Summary.Advanced = advanced;
  out.Summary.ConvergenceEvents = Convergence(out.Statistics, advanced);
  if (advanced.ReferenceFile >= 0) {
    out.Summary.ReferencePath = request.Reference->Path;
    out.Summary.ReferenceSHA256 = request.Reference->SHA256;
  }
  out.Summary.Definitions["trajectory"] = std::string(kTrajectoryDefinition);
  out.Summary.Definitions["convergence"] = std::string(kConvergenceDefinition);
  return out;
}

}  // namespace korvex::analysis
