// The HTTP listener: binds the port on every local IPv4 address (and IPv6
// where the system offers it), accepts at most two connections at once and
// serves each on a thread of its own, reading requests and handing HEAD, GET
// and POST to the request handler.
//
// Threads: SetActive, SetDefaultPort and BoundPort are called from one
// controlling thread (the window's). The handler runs on connection threads.
// The keep-alive switch is atomic and may be read and written from anywhere.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/event_log.h"
#include "http/exchange.h"
#include "http/request_reader.h"

namespace vokra::http {

class HttpListener {
 public:
  using Handler = std::function<void(HttpRequest&, HttpResponse&)>;

  // `log` receives the failures met while the listener itself sends a body
  // after the handler has returned.
  HttpListener(Handler on_command_get, EventLog& log, ListenerLimits limits = {});
  ~HttpListener();  // deactivates
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  void SetDefaultPort(std::int32_t port) { default_port_ = port; }
  std::int32_t DefaultPort() const { return default_port_; }

  static constexpr int kMaxConnections = 2;

  // Activation binds DefaultPort and starts accepting; a bind failure releases
  // whatever was bound and throws EIdCouldNotBindSocket. Deactivation is
  // synchronous: it closes every connection and returns when every thread of
  // the listener has ended. Each does nothing when already in that state.
  void SetActive(bool active);
  bool Active() const;

  // The port actually bound (DefaultPort, or the system's choice for 0).
  std::uint16_t BoundPort() const;

  // The keep-alive switch, one for all connections; off at start.
  std::atomic<bool>& KeepAlive() { return keep_alive_; }

 private:
  class Impl;
  std::atomic<bool> keep_alive_{false};
  std::int32_t default_port_ = 7777;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vokra::http
