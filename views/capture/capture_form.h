#pragma once

#include <map>
#include <string>

#include "views/render.h"

namespace views {

// The values of the capture form, as submitted.
struct CaptureFormValues {
  std::string Host;
  std::string Port;
  std::string Name;
  std::string EndAfterMaps;  // the map limit as typed; empty for none
};

// The page with the capture form, inside Base (literals from
// views/capture/capture_form): slot 1, the field "name", slot 2, the field
// "host", slot 3, the field "port", slot 4, the field "end_after_maps",
// slot 5. Each field shows its value from `values`, cut to at most 50 bytes
// for the name, 255 for the host and 16 for the port and the map limit (whole
// characters only), and the entry of `errors` under its name (no entry: no
// message), cut to at most 1024 bytes.
// The form posts to "/new/capture".
Component CaptureForm(CaptureFormValues values, std::map<std::string, std::string> errors);

}  // namespace views
