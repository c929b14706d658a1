#include "platform/line/telnet_filter.h"

#include <libtelnet.h>

#include <cstring>

namespace {

// What we do and let the peer do; everything not listed is refused.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// Longest run of plain bytes handed to the sink at once.
constexpr size_t kDataRun = 512;

}  // namespace

TelnetFilter::TelnetFilter(TelnetSink& sink) : sink_(sink) {
    telnet_ = telnet_init(kOptions, &TelnetFilter::OnEvent, 0, this);
}

TelnetFilter::~TelnetFilter() {
    if (telnet_) telnet_free(telnet_);
}

void TelnetFilter::Offer() {
    if (!telnet_) return;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
}

// libtelnet starts inflating the input when the peer sends the MCCP start marker, which
// only a server may send and which we never agreed to, and it inflates the rest of the
// same call at once, through code that a hostile stream can crash. The marker is always
// completed by the byte after an IAC, so every piece handed to libtelnet ends at such a
// byte: when the marker completes nothing is left to inflate. A fresh parser then takes
// over and the rest of that read, compressed or garbage, is dropped, so that the input
// stays plain and the door never gets more bytes than came in.
void TelnetFilter::Receive(const uint8_t* bytes, size_t n) {
    size_t start = 0;
    while (telnet_ && start < n) {
        size_t end = start;
        bool after_iac = after_iac_;
        while (end < n) {
            bool completes = after_iac;
            after_iac = !after_iac && bytes[end] == kIac;
            ++end;
            if (completes) break;
        }
        after_iac_ = after_iac;
        telnet_recv(telnet_, reinterpret_cast<const char*>(bytes + start), end - start);
        start = end;
        if (restart_) {
            Restart();
            return;
        }
    }
}

void TelnetFilter::Restart() {
    restart_ = false;
    telnet_free(telnet_);
    telnet_ = telnet_init(kOptions, &TelnetFilter::OnEvent, 0, this);
}

void TelnetFilter::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
    auto* filter = static_cast<TelnetFilter*>(self);
    if (filter->restart_) return;  // the rest of this read would be inflated
    switch (event->type) {
        case TELNET_EV_DATA:
            filter->OnData(reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size);
            break;
        case TELNET_EV_SEND:
            filter->sink_.Reply(reinterpret_cast<const uint8_t*>(event->data.buffer),
                                event->data.size);
            break;
        case TELNET_EV_COMPRESS:
            if (event->compress.state) filter->restart_ = true;
            break;
        default:  // commands, subnegotiation, warnings: nothing for the door
            break;
    }
}

// Plain bytes from the peer: CR NUL and CR LF become CR.
void TelnetFilter::OnData(const uint8_t* bytes, size_t n) {
    uint8_t run[kDataRun];
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = bytes[i];
        if (state_ == State::AfterCr) {
            state_ = State::Text;
            if (b == 0 || b == '\n') continue;
        }
        if (b == '\r') state_ = State::AfterCr;
        run[used++] = b;
        if (used == kDataRun) {
            sink_.Data(run, used);
            used = 0;
        }
    }
    if (used) sink_.Data(run, used);
}
