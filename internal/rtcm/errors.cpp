#include "internal/rtcm/errors.h"

#include <fmt/format.h>

namespace korvex::rtcm {

const tervik::Error ErrUnsupportedMessage = tervik::Error::New("unsupported RTCM message type");
const tervik::Error ErrDecodeFailed = tervik::Error::New("decode failed");

tervik::Error UnsupportedMessage(int type) {
  return tervik::Error::Wrapping(fmt::format("{}: type {}", ErrUnsupportedMessage.Text(), type),
                                 ErrUnsupportedMessage);
}

}  // namespace korvex::rtcm
