// Telnet over TCP outside the modem: a listener and a stream that speak the telnet codec. The
// stream is the far end of a call (a small BBS or telnet server in a test, or a bridge); it is
// non-blocking and queues what the socket cannot take yet.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/modem_line.h"
#include "platform/posix/unique_fd.h"
#include "platform/telnet_codec.h"
#include "platform/waitable.h"

namespace platform {

class TelnetStream : public Waitable {
public:
  // Connects to host:port and waits for the connection (meant for local peers). Null with error
  // set when it fails. With raw, bytes pass without any telnet processing.
  static std::unique_ptr<TelnetStream> connect(const std::string &host, int port,
                                               TelnetCodec::Role role, std::string &error,
                                               bool raw = false);
  TelnetStream(UniqueFd fd, TelnetCodec::Role role, bool raw);
  ~TelnetStream() override;
  TelnetStream(const TelnetStream &) = delete;
  TelnetStream &operator=(const TelnetStream &) = delete;

  // Sends the codec's opening offers.
  void start();
  // Data, escaped as telnet wants; or bytes exactly as given (negotiation, hostile input).
  void send(const std::string &data);
  void sendRaw(const std::string &bytes);
  // The data received so far, taken out.
  std::string take();
  // While paused, nothing is read from the socket (a peer that does not read).
  void pause(bool on) { paused_ = on; }
  // The remote closed the connection.
  bool closed() const { return closed_; }
  void close();
  size_t queued() const { return out_.size(); }
  const TelnetCodec &codec() const { return codec_; }

  void pollFds(std::vector<int> &out) const override;
  bool inputPending() const override { return !in_.empty(); }
  void service() override;

private:
  void flush();

  UniqueFd fd_;
  TelnetCodec codec_;
  bool raw_;
  bool paused_ = false;
  bool closed_ = false;
  std::string in_, out_;
};

class TelnetListener : public Waitable {
public:
  static std::unique_ptr<TelnetListener> open(const ListenAddress &at, std::string &error,
                                              int backlog = 4);
  ~TelnetListener() override;
  TelnetListener(const TelnetListener &) = delete;
  TelnetListener &operator=(const TelnetListener &) = delete;

  int port() const { return port_; }
  // The next waiting caller as a stream in the given role; null when nobody waits.
  std::unique_ptr<TelnetStream> accept(TelnetCodec::Role role, bool raw = false);
  void pollFds(std::vector<int> &out) const override { out.push_back(fd_.get()); }

private:
  TelnetListener(UniqueFd fd, int port) : fd_(std::move(fd)), port_(port) {}
  UniqueFd fd_;
  int port_;
};

// A port on the loopback address on which nothing listens now (a connection there is refused).
int unusedLoopbackPort();

} // namespace platform
