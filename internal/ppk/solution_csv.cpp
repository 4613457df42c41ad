/*
 * Writes a PPK position solution as CSV: a remark row, the reference position, the column row,
 * then one row per epoch numbered from 1. csvOut gathers lines and passes them to WriteAll once
 * about 4 KiB has piled up, so the last partial block is written only by an explicit flush after
 * the final row. exportRoverSolutionCSV loads the rows, writes them through ExportFile and reports
 * the count. Its failures become PPK diagnostics, except cancellation and errors that are
 * diagnostics already.
 */
#include "internal/ppk/solution_csv.h"

#include <charconv>
#include <span>

#include <fmt/format.h>

#include "internal/analysis/csv_export.h"
#include "internal/analysis/export_file.h"
#include "internal/applog/with_error.h"
#include "internal/ppk/diagnostic.h"
#include "internal/ppk/gps_time.h"
#include "internal/ppk/project_files.h"
#include "tervik/receiver/stream.h"

namespace korvex::ppk {
namespace {

constexpr std::size_t kBufferBytes = 4096;

// Collects lines and hands them to the writer in blocks of about 4 KiB.
class csvOut {
 public:
  explicit csvOut(tervik::Writer& out) : out_(out) {}

  tervik::Error row(std::initializer_list<std::string_view> fields) {
    bool first = true;
    for (std::string_view f : fields) {
      if (!first) buffer_ += ',';
      buffer_ += analysis::detail::csvField(f);
      first = false;
    }
    buffer_ += '\n';
    // The check comes after the row is appended, so a block can go past 4096 bytes before it is
    // written.
    return buffer_.size() >= kBufferBytes ? flush() : tervik::Error{};
  }

  tervik::Error flush() {
    if (buffer_.empty()) return {};
    tervik::Error err = tervik::receiver::WriteAll(
        out_, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer_.data()),
                                            buffer_.size()));
    // The buffer is cleared even when the write failed.
    buffer_.clear();
    return err;
  }

 private:
  tervik::Writer& out_;
  std::string buffer_;
};

// The shortest plain decimal that reads back as `v` (no exponent).
std::string plainDecimal(double v) {
  char text[512];
  const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

std::string status(const positionRow& r) {
  // A row without a position is "invalid", as is any solution code other than 1, 2 or 5.
  if (!r.valid || r.point.Position == nullptr) return "invalid";
  switch (r.solutionCode) {
    case 1: return "rtk_fixed";
    case 2: return "rtk_float";
    case 5: return "single";
    default: return "invalid";
  }
}

}  // namespace

tervik::Result<int> writeRoverSolutionCSV(const tervik::Context& ctx, tervik::Writer& out,
                                          const positionRows& solution) {
  csvOut csv(out);
  if (tervik::Error err = csv.row({"# remark:"})) return tervik::Fail(err);
  const auto& ref = solution.reference;
  tervik::Error err;
  // The label goes into the first field, so the three parts land in separate columns; if any part
  // is empty, a single "unavailable" row is written.
  if (!ref[0].empty() && !ref[1].empty() && !ref[2].empty()) {
    err = csv.row({"# reference pos: " + ref[0], ref[1], ref[2]});
  } else {
    err = csv.row({"# reference pos: unavailable"});
  }
  if (!err) err = csv.row({"# pt", "lat", "lon", "h", "ns", "status", "timestamp (UTC)"});
  if (err) return tervik::Fail(err);

  const bool gps = solution.timeDomain == "GPST";
  int rows = 0;
  for (const positionRow& r : solution.rows) {
    if (tervik::Error cancelled = ctx.Err()) return tervik::Fail(cancelled);
    // In GPST the epoch is converted to UTC, and a zero epoch stays zero so the next check rejects
    // it; other time domains use r.utc.
    const tervik::Time stamp = gps ? (r.epoch.IsZero() ? r.epoch : gpsEpochUTC(r.epoch)) : r.utc;
    // One row without a timestamp aborts the whole export.
    if (stamp.IsZero()) return tervik::Fail(ppkDiagnostic("PPK position has no UTC timestamp"));
    // Rows without a position still get a line, with empty coordinates, so the numbering has no
    // gaps.
    const bool located = r.valid && r.point.Position != nullptr;
    const std::string lat = located ? plainDecimal(r.point.Position->Lat) : "";
    const std::string lon = located ? plainDecimal(r.point.Position->Lon) : "";
    const std::string h = located ? plainDecimal(r.point.Position->H) : "";
    if (tervik::Error e =
            csv.row({std::to_string(rows + 1), lat, lon, h, std::to_string(r.satellites), status(r),
                     tervik::FormatRFC3339Nano(stamp, true)})) {
      return tervik::Fail(e);
    }
    ++rows;
  }
  // On this path the header rows are never flushed.
  if (rows == 0) return tervik::Fail(ppkDiagnostic("PPK result has no position records"));
  if (tervik::Error e = csv.flush()) return tervik::Fail(e);
  return rows;
}

tervik::Error exportRoverSolutionCSV(const tervik::Context& ctx, const std::string& solution,
                                     const std::string& target, const Report& report) {
  auto rows = loadPositionRows(ctx, solution, true);
  if (!rows) {
    // A cancelled load is returned as the context's error, not as a diagnostic.
    if (ctx.Err()) return ctx.Err();
    return ppkDiagnostic(applog::WithError("Read PPK result for CSV export failed", rows.error()));
  }
  int written = 0;
  tervik::Error err = analysis::ExportFile(target, [&](tervik::Writer& out) -> tervik::Error {
    // The count is copied out only when the whole CSV was written.
    auto n = writeRoverSolutionCSV(ctx, out, *rows);
    if (!n) return n.error();
    written = *n;
    return {};
  });
  if (err) {
    if (ctx.Err()) return ctx.Err();
    // Diagnostics of the content stand as they are.
    if (ppkDiagnosticText(err)) return err;
    return ppkDiagnostic(applog::WithError("Write PPK CSV failed", err));
  }
  // Reported only after ExportFile succeeded.
  report(fmt::format("Exported {} PPK points: {}", written, fileName(target)));
  return {};
}

}  // namespace korvex::ppk
