// A console backend for tests: counts what the console asks of it and feeds keys from a
// script, as many per poll as the key buffer takes.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/pc/console_backend.h"

class RecordingBackend : public ConsoleBackend {
  public:
    void Present(const ScreenState&) override { ++presents; }
    void PollKeys(KeyBuffer& keys) override {
        ++polls;
        if (on_poll) on_poll(polls);
        while (!script.empty() && keys.Push(script.front())) script.pop_front();
    }
    void Bell() override { ++bells; }
    void Tone(unsigned hz) override { tones.push_back(hz); }
    void ToneOff() override { tones.push_back(0); }
    void Restore() override { ++restores; }
    void Suspend() override { ++suspends; }
    void Resume() override { ++resumes; }

    void Type(const std::string& text) {
        for (char c : text) script.push_back(KeyStroke{static_cast<uint8_t>(c), 0});
    }

    std::deque<KeyStroke> script;
    std::function<void(int)> on_poll;  // called with the poll count, before keys move
    int presents = 0, polls = 0, bells = 0, restores = 0, suspends = 0, resumes = 0;
    std::vector<unsigned> tones;  // 0 for a tone switched off
};
