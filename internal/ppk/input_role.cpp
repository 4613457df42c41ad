/*
 * Classifies a PPK input by peeking at its first 80 bytes for a RINEX header line and, when none
 * is found, scanning the file for RTCM 3 observation messages. peekPPKInput rewinds the file after
 * the peek. This lets ppkInputRole hand the same open file to hasPPKRTCMObservations, which then
 * reads it from the start.
 */
#include "internal/ppk/input_role.h"

#include <array>
#include <vector>

#include "internal/ppk/diagnostic.h"
#include "tervik/protocol/rtcm/parser.h"

namespace korvex::ppk {
namespace {

bool observationMessage(int type) {
  if (type == 1002 || type == 1004 || type == 1010 || type == 1012) return true;
  // MSM4-7 numbers have tens from 107 to 113 and a last digit from 4 to 7, so 1077 and 1124 pass
  // while 1073 and 1140 do not.
  return type / 10 >= 107 && type / 10 <= 113 && type % 10 >= 4 && type % 10 <= 7;
}

}  // namespace

bool navigationType(char type) {
  return type != 0 && std::string_view("NGHJL").find(type) != std::string_view::npos;
}

tervik::Result<peekedInput> peekPPKInput(const tervik::Context& ctx, const std::string& path) {
  if (tervik::Error err = ctx.Err()) return tervik::Fail(err);
  auto file = tervik::File::OpenForReading(path);
  if (!file) return tervik::Fail(file.error());
  std::array<std::uint8_t, 80> first{};
  std::size_t got = 0;
  // A read may return fewer bytes than asked, so reading repeats until 80 bytes arrive or the file
  // ends; a shorter file is parsed from what was read.
  while (got < first.size()) {
    auto r = file->Read(std::span(first).subspan(got));
    got += r.n;
    if (r.err == tervik::ErrEOF) break;
    if (r.err) return tervik::Fail(r.err);
  }
  if (tervik::Error err = file->Seek(0)) return tervik::Fail(err);
  const rinexHeader header =
      ppkRINEXHeader(std::string_view(reinterpret_cast<const char*>(first.data()), got));
  return peekedInput{std::move(*file), header};
}

tervik::Result<int> ppkInputRole(const tervik::Context& ctx, const std::string& source) {
  auto input = peekPPKInput(ctx, source);
  if (!input) return tervik::Fail(input.error());
  const rinexHeader& h = input->header;
  // Navigation is tried before observation, and the RTCM scan runs only when the peek parsed to an
  // empty rinexHeader.
  if (h.version >= 2 && h.version < 4 && navigationType(h.type)) return 1;
  if (h.version >= 2 && h.type == 'O') return 0;
  if (h == rinexHeader{} && hasPPKRTCMObservations(ctx, input->file)) return 0;
  return tervik::Fail(ppkDiagnostic(
      "select a RINEX observation file, a RINEX 2/3 navigation file, or a standard RTCM3 "
      "observation recording"));
}

bool hasPPKRTCMObservations(const tervik::Context& ctx, tervik::File& file) {
  tervik::rtcm::Parser parser;
  std::vector<std::uint8_t> block(32 * 1024);
  for (;;) {
    if (ctx.Err()) return false;
    auto r = file.Read(block);
    bool found = false;
    // All r.n bytes are fed even when the same read reports an error or the end, and the parser
    // keeps its state between blocks, so a message split across two blocks is still found.
    parser.Feed(std::span<const std::uint8_t>(block.data(), r.n),
                [&](tervik::rtcm::FeedResult&& fed) {
                  if (fed.message && observationMessage(fed.message->Type)) found = true;
                });
    if (found) return true;
    if (r.err) return false;
  }
}

}  // namespace korvex::ppk
