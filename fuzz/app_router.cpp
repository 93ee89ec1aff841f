#include "fuzz/app_router.h"

#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_check.h"
#include "platform/form.h"
#include "platform/http/file_server.h"
#include "platform/http/strip_prefix.h"

namespace fuzz {
namespace {

using platform::http::AnswerAtOnce;
using platform::http::Request;
using platform::http::Response;

void Echo(Response& w, Request& req) {
  std::string text = std::string(req.method_string()) + " " + req.path;
  for (const auto& [name, value] : req.params) {
    FUZZ_CHECK(!value.empty());
    FUZZ_CHECK(value.find('/') == std::string::npos);
    text += " " + name + "=" + value;
  }
  w.body().append(text);
}

void EchoForm(Response& w, Request& req) {
  platform::FormValues form = platform::ParseForm(req);
  w.set("Location", "/");
  w.result(303);
  w.body().append(std::string(form.Get("host")) + ":" + std::string(form.Get("port")) + " " +
                  std::string(form.Get("name")));
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

platform::http::Router AppLikeRouter(const std::string& files_root) {
  platform::http::Router router;
  auto must = [](platform::Result<> registered) { FUZZ_CHECK(registered.has_value()); };
  constexpr size_t kForm = platform::http::kMaxFormBodyBytes;
  must(router.HandleAllMethods(
      "/*", platform::http::StripPrefix("/assets/", platform::http::FileServer(files_root)),
      kForm));
  must(router.Handle("GET", "/health", AnswerAtOnce(Echo), kForm));
  must(router.Handle("GET", "/captures/{captureID}", AnswerAtOnce(Echo), kForm));
  must(router.Handle("DELETE", "/captures/{captureID}", AnswerAtOnce(Echo), kForm));
  must(router.Handle("GET", "/new/capture", AnswerAtOnce(Echo), kForm));
  must(router.Handle("POST", "/new/capture", AnswerAtOnce(EchoForm), kForm));
  must(router.Handle("GET", "/", AnswerAtOnce(Echo), kForm));
  return router;
}

std::string WriteStaticFiles(const std::filesystem::path& root) {
  WriteFile(root / "app.css", "body { margin: 0 }\n");
  WriteFile(root / "notes.txt", std::string(4096, 'x'));
  std::filesystem::create_directory(root / "img");
  WriteFile(root / "img" / "index.html", "<!doctype html><p>images</p>\n");
  return root.string();
}

}  // namespace fuzz
