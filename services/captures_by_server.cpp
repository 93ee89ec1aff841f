#include "services/captures_by_server.h"

#include <map>
#include <string>
#include <utility>

namespace services {

std::vector<ServerCaptures> CapturesByServer(std::span<const models::Capture> captures) {
  std::vector<ServerCaptures> servers;
  std::map<std::pair<std::string, std::string>, size_t> index_of_server;
  for (const models::Capture& capture : captures) {
    const auto [it, is_new] =
        index_of_server.try_emplace({capture.Host, capture.Port}, servers.size());
    if (is_new) servers.emplace_back();
    servers[it->second].push_back(capture);
  }
  return servers;
}

}  // namespace services
