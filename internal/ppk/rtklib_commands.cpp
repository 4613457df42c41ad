/*
 * Builds the argument lists for convbin and rnx2rtkp, holds the text of ppk.conf, and runs each
 * tool with tervik::Run in its work folder. The callers must place input.rtcm3, or rover.obs,
 * base.obs, broadcast-N.nav and ppk.conf, in that folder first. The tools write output.obs and
 * output.nav, or output.pos, into the same folder.
 */
#include "internal/ppk/rtklib_commands.h"

#include <filesystem>

#include <fmt/format.h>

namespace korvex::ppk {

std::vector<std::string> convbinArguments(const std::optional<tervik::Time>& start) {
  std::vector<std::string> args{"-r", "rtcm3",      "-v", "3.04",
                                "-o", "output.obs", "-n", "output.nav"};
  if (start) {
    args.push_back("-tr");
    // -tr takes two arguments, the date and then the time. A start at 09:30:00 on January 5 of
    // 2024 gives "2024/01/05" and "09:30:00".
    args.push_back(tervik::FormatStrftime(*start, "%Y/%m/%d", true));
    args.push_back(tervik::FormatStrftime(*start, "%H:%M:%S", true));
  }
  // The input file goes last, after every option.
  args.push_back("input.rtcm3");
  return args;
}

std::vector<std::string> rnx2rtkpArguments(
    const std::optional<std::array<std::string, 3>>& basePosition, std::size_t navigationFiles) {
  std::vector<std::string> args{"-k", "ppk.conf", "-p", "2",  "-f",
                                "3",  "-c",       "-t", "-o", "output.pos"};
  // The three coordinate strings follow -r unchanged, in the order given.
  if (basePosition) {
    args.push_back("-r");
    args.insert(args.end(), basePosition->begin(), basePosition->end());
  }
  args.push_back("rover.obs");
  args.push_back("base.obs");
  // A navigationFiles of 2 adds broadcast-1.nav and broadcast-2.nav. A value of 0 adds none.
  for (std::size_t i = 1; i <= navigationFiles; ++i)
    args.push_back(fmt::format("broadcast-{}.nav", i));
  return args;
}

std::string_view ppkConfiguration() {
  return "out-solformat=llh\n"
         "out-outopt=on\n"
         "ant2-postype=single\n"
         "pos1-navsys=61\n"
         "pos1-ionoopt=brdc\n"
         "pos1-tropopt=saas\n"
         "pos1-posopt1=on\n"
         "pos1-posopt5=on\n"
         "pos2-armode=continuous\n"
         "pos2-gloarmode=off\n"
         "pos2-arthres=3\n"
         "pos2-arelmask=15\n"
         "pos2-arlockcnt=5\n"
         "pos2-aroutcnt=20\n"
         "pos2-slipthres=0.05\n"
         "misc-timeinterp=on\n";
}

tervik::Error runConvbin(const tervik::Context& ctx, const std::string& tool,
                         const std::string& work, const std::optional<tervik::Time>& start) {
  tervik::Command command{tool, convbinArguments(start), work};
  if (tervik::Error err = tervik::Run(ctx, command)) {
    // A cancelled context reports the cancellation itself rather than the tool's failure, and the
    // same holds for rnx2rtkp below.
    if (ctx.Err()) return ctx.Err();
    return tervik::Wrap(err,
                        "cannot convert with " + std::filesystem::path(tool).filename().string());
  }
  return {};
}

tervik::Error runRnx2rtkp(const tervik::Context& ctx, const std::string& tool,
                          const std::string& work,
                          const std::optional<std::array<std::string, 3>>& basePosition,
                          std::size_t navigationFiles, const tervik::OutputSink& progress) {
  tervik::Command command{tool, rnx2rtkpArguments(basePosition, navigationFiles), work};
  if (tervik::Error err = tervik::Run(ctx, command, progress)) {
    if (ctx.Err()) return ctx.Err();
    return tervik::Wrap(err, "rnx2rtkp failed");
  }
  return {};
}

}  // namespace korvex::ppk
