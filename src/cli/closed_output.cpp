/*
 * Collects stream output in a string and writes it to a file descriptor until a write fails.
 * xsputn and sync call write_locked with the mutex held; it returns the failure text once, and
 * they pass it to report after unlocking. From then on xsputn accepts and drops text, while sync
 * returns -1.
 */
#include "closed_output.h"

#ifndef _WIN32

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace qiravox {

namespace {

// Past this much the buffer is written without waiting for a flush.
constexpr std::size_t kBufferBytes = 8192;

} // namespace

FdOutput::FdOutput(int fd, std::function<void(const std::string& why)> on_closed)
    : m_fd(fd), m_on_closed(std::move(on_closed)) {}

// This last write can still fail and call on_closed, so whatever the handler uses must outlive
// this object.
FdOutput::~FdOutput() {
    sync();
}

bool FdOutput::closed() const {
    const std::lock_guard lock(m_mutex);
    return m_closed;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

std::streamsize FdOutput::xsputn(const char* s, std::streamsize n) {
    std::optional<std::string> why;
    {
        const std::lock_guard lock(m_mutex);
        // Claiming success keeps an ostream on this buffer from going bad over dropped text.
        if (m_closed)
            return n;
        m_pending.append(s, static_cast<std::size_t>(n));
        if (m_pending.size() >= kBufferBytes)
            why = write_locked();
    }
    report(why);
    return n;
}

int FdOutput::sync() {
    std::optional<std::string> why;
    bool closed = false;
    {
        const std::lock_guard lock(m_mutex);
        why = write_locked();
        closed = m_closed;
    }
    report(why);
    return closed ? -1 : 0;
}

// Outside the lock: the handler may write to this stream (which drops it)
// or to its partner.
void FdOutput::report(const std::optional<std::string>& why) {
    if (why && m_on_closed)
        m_on_closed(*why);
}

std::optional<std::string> FdOutput::write_locked() {
    // The buffer is emptied first, so text left over after a failure is dropped, not retried.
    const std::string pending = std::exchange(m_pending, {});
    for (std::size_t done = 0; !m_closed && done < pending.size();) {
        const ssize_t n = ::write(m_fd, pending.data() + done, pending.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full non-blocking descriptor is not a closed one: wait until it takes more.
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{m_fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        m_closed = true;
        return n < 0 ? std::strerror(errno) : "write returned 0";
    }
    return std::nullopt;
}

} // namespace qiravox

#endif
