#pragma once
// A door in front of a test server on 127.0.0.1: while open it passes every connection on to the
// server's port; while shut it closes each connection as soon as it is accepted, so a client
// meets a service it cannot reach ("Serveur injoignable") at the same address that answers
// once the door opens.
#include <memory>
#include <string>

namespace testing_support {

class Gate {
 public:
  explicit Gate(int backend_port, bool open = false);
  Gate(const Gate&) = delete;
  ~Gate();

  void open();
  void shut();
  std::string origin() const;  // http://127.0.0.1:PORT

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace testing_support
