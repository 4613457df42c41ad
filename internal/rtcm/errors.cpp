#include "internal/rtcm/errors.h"

#include <string>
#include <utility>

namespace korvex::rtcm {

const tervik::Error ErrUnsupportedMessage = tervik::Error::New("unsupported RTCM message type");
const tervik::Error ErrDecodeFailed = tervik::Error::New("decode failed");

tervik::Error UnsupportedMessage(int type) {
  // Put together by hand: the message log meets one for every frame of a number without a
  // decoder, and the general formatter costs more than the rest of that frame's decoding.
  std::string text = ErrUnsupportedMessage.Text();
  text += ": type ";
  text += std::to_string(type);
  return tervik::Error::Wrapping(std::move(text), ErrUnsupportedMessage);
}

}  // namespace korvex::rtcm
