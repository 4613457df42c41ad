/*
 * Defines the error closed channels give senders and drained receivers.
 */
#include "tervik/base/chan.h"

namespace tervik {

const Error ErrChanClosed = Error::New("channel closed");

}  // namespace tervik
