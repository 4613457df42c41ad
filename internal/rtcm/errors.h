// The error values of the RTCM message decoder that callers compare by identity.
#pragma once

#include "tervik/base/error.h"

namespace korvex::rtcm {

// "unsupported RTCM message type"; errors for numbers without a decoder wrap it.
extern const tervik::Error ErrUnsupportedMessage;

// "decode failed": the message could not be decoded far enough to be summarised (a 1005/1006 or
// MSM whose decoder gave no record, an SSR satellite list holding ID 0). The log shows
// "RTCM %d(%03d): decode failed" for it instead of a summary.
extern const tervik::Error ErrDecodeFailed;

// "%w: type %d" around ErrUnsupportedMessage.
tervik::Error UnsupportedMessage(int type);

}  // namespace korvex::rtcm
