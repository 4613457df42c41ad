// The port list from libserialport.
#include <libserialport.h>

#include "tervik/transport/platform.h"
#include "tervik/transport/ports.h"

namespace tervik::transport {

Result<std::vector<std::string>> ListPorts() {
  sp_port** list = nullptr;
  const sp_return rc = sp_list_ports(&list);
  if (rc != SP_OK) {
    // Only a failure of the system (SP_ERR_FAIL) leaves a message to read.
    if (rc != SP_ERR_FAIL) return Fail(Errorf("serial port enumeration failed ({})", int(rc)));
    char* message = sp_last_error_message();
    Error err = Error::New(message);
    sp_free_error_message(message);
    return Fail(err);
  }
  std::vector<std::string> names;
  for (sp_port** p = list; *p != nullptr; ++p) {
    std::string name = sp_get_port_name(*p);
    if (!kCOMPortNames || detail::isCOMPortName(name)) names.push_back(std::move(name));
  }
  sp_free_port_list(list);
  return names;
}

}  // namespace tervik::transport
