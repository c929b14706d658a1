// A fixed-size byte queue for the line's transmit and receive buffers: bytes are added at
// the tail and taken from the head; the filled part is always one contiguous run, so a
// single system call can write it out or read into the free part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <size_t N>
class ByteQueue {
  public:
    size_t Size() const { return tail_ - head_; }
    bool Empty() const { return head_ == tail_; }
    size_t Free() const { return N - Size(); }
    const uint8_t* Data() const { return bytes_.data() + head_; }

    // Adds one byte; the caller has made sure there is room.
    void Push(uint8_t b) {
        if (tail_ == N) Compact();
        bytes_[tail_++] = b;
    }
    // Adds up to n bytes, as many as fit; returns how many were taken.
    size_t Append(const uint8_t* data, size_t n) {
        if (n > Free()) n = Free();
        if (n > N - tail_) Compact();
        std::memcpy(bytes_.data() + tail_, data, n);
        tail_ += n;
        return n;
    }
    uint8_t Pop() {
        uint8_t b = bytes_[head_++];
        if (head_ == tail_) head_ = tail_ = 0;
        return b;
    }
    void Consume(size_t n) {
        head_ += n;
        if (head_ == tail_) head_ = tail_ = 0;
    }
    // The whole free part as one run (moves the filled part to the front first), for a
    // read straight into the queue; Commit tells how much was filled.
    uint8_t* FreeRun() {
        Compact();
        return bytes_.data() + tail_;
    }
    void Commit(size_t n) { tail_ += n; }
    // The free bytes after the filled part, without moving it: a run to fill in place and
    // Commit.
    uint8_t* Tail() { return bytes_.data() + tail_; }
    size_t TailRoom() const { return N - tail_; }
    void Clear() { head_ = tail_ = 0; }

  private:
    void Compact() {
        if (head_ == 0) return;
        std::memmove(bytes_.data(), bytes_.data() + head_, Size());
        tail_ -= head_;
        head_ = 0;
    }

    std::array<uint8_t, N> bytes_{};
    size_t head_ = 0, tail_ = 0;
};
