// The telnet protocol on the caller's line, as a pure state machine over libtelnet: bytes
// from the peer go in; the caller's own bytes come out to the sink's Data, and the answers
// to the peer's option negotiation to the sink's Reply. It does no I/O of its own.
//
// Options: we offer and accept WILL ECHO and WILL SGA, ask for and accept DO SGA, accept
// BINARY both ways; every other option is refused. libtelnet keeps the option states
// (RFC 1143), so a peer repeating itself gets no answer and negotiation cannot loop.
// End of line: CR NUL and CR LF from the peer arrive as one CR, also when split across
// reads, in binary mode as well (a caller's Enter is one CR to the door).
#pragma once

#include <cstddef>
#include <cstdint>

struct telnet_t;
union telnet_event_t;

class TelnetSink {
  public:
    virtual void Data(const uint8_t* bytes, size_t n) = 0;
    virtual void Reply(const uint8_t* bytes, size_t n) = 0;

  protected:
    ~TelnetSink() = default;
};

class TelnetFilter {
  public:
    explicit TelnetFilter(TelnetSink& sink);
    ~TelnetFilter();
    TelnetFilter(const TelnetFilter&) = delete;
    TelnetFilter& operator=(const TelnetFilter&) = delete;

    // Our opening offers: WILL ECHO, WILL SGA, DO SGA (sent as replies).
    void Offer();
    // Bytes received from the peer; Data never gets more bytes than came in.
    void Receive(const uint8_t* bytes, size_t n);

    static constexpr uint8_t kIac = 0xFF;  // doubled in the door's output

  private:
    enum class State { Text, AfterCr };

    static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
    void OnData(const uint8_t* bytes, size_t n);
    void Restart();

    TelnetSink& sink_;
    telnet_t* telnet_ = nullptr;
    State state_ = State::Text;
    bool restart_ = false;
    bool after_iac_ = false;  // the last byte in was an IAC that begins a command
};
