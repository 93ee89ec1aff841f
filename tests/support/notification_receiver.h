#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A receiver of notifications on 127.0.0.1, plain HTTP or HTTPS with a
// certificate of its own, that keeps every request it is sent and answers
// each as its script says.
class NotificationReceiver {
 public:
  struct Answer {
    int status = 204;
    std::string headers;  // extra lines, each ending in "\r\n"
    bool hang = false;    // read the request, then say nothing until stopped
  };
  struct Received {
    std::string target, content_type, body;
  };
  // The key and certificate files (PEM) for HTTPS; none for plain HTTP.
  struct Tls {
    std::filesystem::path certificate, key;
  };

  explicit NotificationReceiver(std::optional<Tls> tls = std::nullopt);
  ~NotificationReceiver();
  NotificationReceiver(const NotificationReceiver&) = delete;
  NotificationReceiver& operator=(const NotificationReceiver&) = delete;

  // "http://127.0.0.1:<port><path>", or https when it has a certificate.
  std::string Url(const std::string& path = "/hook") const;

  // The answers to the next requests in turn; the last one repeats. 204 when
  // none is set.
  void Script(std::vector<Answer> answers);

  // Every request received so far, in order.
  std::vector<Received> Requests() const;

  // Waits until at least `count` requests have come; false after `limit`.
  bool WaitForRequests(size_t count, std::chrono::milliseconds limit) const;

 private:
  struct State;
  void Serve(int client);
  std::shared_ptr<State> state_;
  std::thread accepting_;
};

// A CA and a certificate it signs for 127.0.0.1 and localhost, made by the
// openssl command in `dir`: the files <dir>/ca.pem, <dir>/server.pem and
// <dir>/server.key. Nothing of it is kept in the tree.
NotificationReceiver::Tls MakeTestCertificates(const std::filesystem::path& dir);

}  // namespace testing_support
