// Standard output written to its descriptor: a reader that has gone is
// reported once and what follows is dropped.
#include "closed_output.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <unistd.h>

namespace qiravox {
namespace {

TEST(FdOutput, AClosedReaderIsReportedOnceAndLaterOutputDropped) {
    // With SIGPIPE at its default, the write after the reader has gone would kill the test;
    // ignored, the write fails with EPIPE instead.
    const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<std::string> reports;
    {
        FdOutput buf(fds[1], [&](const std::string& why) { reports.push_back(why); });
        std::ostream out(&buf);
        out << "first line\n" << std::flush;
        char got[32] = {};
        // "first line" is 10 characters, and the newline makes 11.
        ASSERT_EQ(::read(fds[0], got, sizeof got), 11);
        EXPECT_STREQ(got, "first line\n");
        EXPECT_FALSE(buf.closed());

        ::close(fds[0]);
        out << "second line\n" << std::flush;
        EXPECT_TRUE(buf.closed());
        EXPECT_TRUE(out.bad());
        // While the bad bit is set the stream itself discards output; cleared, the text reaches
        // the buffer again, which must drop it without a second report.
        out.clear();
        out << std::string(100000, 'x') << "third\n" << std::flush;
    }
    ::close(fds[1]);
    std::signal(SIGPIPE, old_pipe);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Broken pipe");
}

TEST(FdOutput, LongOutputIsWrittenWholeWithoutAFlush) {
    int fds[2];
    // Non-blocking, so a write to a full pipe cannot hang this single-threaded test. The read end
    // is then set back to blocking.
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    ::fcntl(fds[0], F_SETFL, 0);
    std::string got;
    {
        FdOutput buf(fds[1], [](const std::string&) { ADD_FAILURE() << "reported closed"; });
        std::ostream out(&buf);
        const std::string block(20000, 'b');
        out << block;
        // More than the buffer holds has gone out before any flush.
        char chunk[65536];
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        ASSERT_GT(n, 8000);
        got.assign(chunk, static_cast<std::size_t>(n));
    }
    ::close(fds[1]);
    char rest[65536];
    // Ends at 0, end of file, which comes only because the write end was closed above.
    for (ssize_t n; (n = ::read(fds[0], rest, sizeof rest)) > 0;)
        got.append(rest, static_cast<std::size_t>(n));
    EXPECT_EQ(got, std::string(20000, 'b'));
    ::close(fds[0]);
}

} // namespace
} // namespace qiravox
