#include "tervik/corrsource/gga_upload.h"

#include "tervik/base/signal.h"
#include "tervik/receiver/stream.h"

namespace tervik::corrsource {

Error UploadGGA(transport::TCPConn& conn, const Context& ctx, std::span<const std::uint8_t> line) {
  if (Error err = ctx.Err()) return err;
  conn.SetWriteDeadline(ctx.Deadline());
  Signal cut;
  auto disarm = AfterFunc(ctx, [&conn, cut] {
    conn.SetWriteDeadline(std::chrono::steady_clock::now());
    cut.Raise();
  });
  const Error err = receiver::WriteAll(conn, line);
  if (!disarm()) cut.Wait();  // it runs against `conn`: let it finish before the caller goes on
  // A line written whole has gone up, whatever ended meanwhile; a write cut short by the end of
  // `ctx` fails with why it ended.
  if (err) {
    if (Error ended = ctx.Err()) return ended;
  }
  return err;
}

}  // namespace tervik::corrsource
