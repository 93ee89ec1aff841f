#pragma once

#include <string>
#include <string_view>

namespace views {

// The path of a player's page, "/players/" and his PlayerKey with every
// byte but ASCII letters, digits and - _ ~ escaped ('.' too, so that the
// page of a player named "x.json" is not read as the JSON document of "x").
std::string PlayerPath(std::string_view key);

}  // namespace views
