#pragma once

// Delivery of messages to an application by its signature.
//
// A signature names a Unix datagram socket: $XDG_RUNTIME_DIR/ondara/<signature, '/' as '_'>
// (without XDG_RUNTIME_DIR, a 0700 folder of the user's own under the temporary folder). One
// message travels as one datagram holding its JSON form (BMessage::Flatten).

#include <cstddef>
#include <string>

#include "app/Message.h"

// The socket path of a signature, creating its folder (mode 0700) when needed; "" when no safe
// folder can be had or when the signature is empty, "." or "..", or too long for a socket
// address.
std::string signature_socket_path(const char* signature);

// Sends the message to the application listening on the signature. B_OK when it was handed
// over; B_NAME_NOT_FOUND when nothing listens (the message is dropped); B_BAD_VALUE when the
// signature has no socket path or the message is larger than kMaxSignatureDatagram. While the
// receiver's queue is full it waits for room, at most the timeout: B_WOULD_BLOCK at once for a
// timeout of 0, B_TIMED_OUT once a longer one has passed, and B_INTERRUPTED as soon as the
// calling thread is asked to stop, the calling looper is asked to quit or the application
// begins quitting (waits_on_outside_must_end).
status_t send_to_signature(const char* signature, const BMessage& message,
                           bigtime_t timeout = B_INFINITE_TIMEOUT);

// The largest flattened message that travels; the receiver skips anything longer.
inline constexpr size_t kMaxSignatureDatagram = 64 * 1024;

// The receiving side of a signature. Owned by one thread at a time, except Close, which any
// thread may call to end a Receive in progress.
class SignatureListener {
public:
    SignatureListener();
    ~SignatureListener();
    SignatureListener(const SignatureListener&) = delete;
    SignatureListener& operator=(const SignatureListener&) = delete;

    // Binds the signature's socket. A socket left by a process that died is replaced;
    // B_NAME_IN_USE when a live application listens there already; B_BAD_VALUE when the
    // signature has no socket path; B_TIMED_OUT when another process has held the lock on the
    // socket folder for two seconds.
    status_t Listen(const char* signature);
    // Waits for the next message: B_OK, B_TIMED_OUT after the timeout, B_INTERRUPTED once
    // Close has been called (or when not listening). Datagrams that are not messages are
    // skipped.
    status_t Receive(BMessage* message, bigtime_t timeout = B_INFINITE_TIMEOUT);
    // Stops listening and removes the socket file; idempotent.
    void Close();
    bool IsListening() const;
    const std::string& Path() const { return mPath; }

private:
    struct State;
    State* mState = nullptr;
    std::string mPath;
};
