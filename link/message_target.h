#pragma once
// How the worker reports to the window: posted messages with the classic
// WM_USER numbering, delivered in posting order on the receiver's thread.

#include <cstdint>

inline constexpr unsigned WM_USER = 0x400;

// Implemented by whatever receives the worker's reports (the main dialog
// posts each one to itself as an event; tests record them). Post is called
// from the worker thread and must be thread-safe; it never blocks on the
// receiver.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};
