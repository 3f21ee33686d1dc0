// File sizes less a header, numeric row counts and byte steps.
#include "guBase.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "guTestSupport.h"

namespace {

TEST(guGetFileSize, StandardInputIsARegularFile)
{
    std::string path = gutest::scratchDir("file_size_stdin") + "/in.bin";
    gutest::writeFile(path, std::string(1000, 'x'));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Standard input is replaced in a child process, so the test program keeps its own. The child
    // sends its results through the pipe as text, since a failed expectation inside it would not
    // reach the parent's test report.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int in = open(path.c_str(), O_RDONLY);
        if (in < 0 || dup2(in, STDIN_FILENO) < 0) _exit(2);
        char text[96];
        int n = snprintf(text, sizeof text, "%ld %ld %ld %ld", guGetFileSize("-", 0),
                         guGetFileSize("-", 44), guGetFileSize("-", 2000),
                         guGetFileSize("dir/stdin", 0));
        if (write(fds[1], text, (size_t)n) != n) _exit(3);
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
        // otherwise be run or written a second time.
        _exit(0);
    }
    // The parent's copy of the write end has to go before the read: if the child ended without
    // writing, read would otherwise wait for ever instead of returning 0.
    close(fds[1]);
    char got[96] = {};
    ssize_t n = read(fds[0], got, sizeof got - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_GT(n, 0);
    // 1000 - 44 is 956, a header larger than the file gives 0 and not -1000, and a path ending in
    // "stdin" is measured as standard input just like "-".
    EXPECT_STREQ(got, "1000 956 0 1000");
}

TEST(guGetFileSize, NamedFiles)
{
    std::string dir = gutest::scratchDir("file_size_named");
    std::string path = dir + "/f.wav";
    gutest::writeFile(path, std::string(100, 'x'));
    EXPECT_EQ(guGetFileSize(path.c_str(), 0), 100);
    EXPECT_EQ(guGetFileSize(path.c_str(), 44), 56);
    EXPECT_EQ(guGetFileSize(path.c_str(), 100), 0);
    // A negative header counts as no header, so the size is not raised to 105. For the missing
    // file below, -10 likewise gives 0 and not 10.
    EXPECT_EQ(guGetFileSize(path.c_str(), -5), 100);
    EXPECT_EQ(guGetFileSize((dir + "/missing").c_str(), 0), 0);
    EXPECT_EQ(guGetFileSize((dir + "/missing").c_str(), -10), 0);
    EXPECT_EQ(guGetFileSize(nullptr, 0), 0);
}

std::string hundredNumbers()
{
    std::string row;
    // to_string prints six decimals, so the row takes about ten bytes a number and 1015 in all,
    // several times the 192-byte line buffer.
    for (int i = 1; i <= 100; i++) row += std::to_string(i * 1.25) + " ";
    return row + "\n";
}

// Each test has its own folder: ctest runs them side by side.
long textFileSize(const std::string &bytes)
{
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string path = gutest::scratchDir("text_file_size_" + test) + "/t.txt";
    gutest::writeFile(path, bytes);
    return guGetTextFileSize(path.c_str());
}

TEST(guGetTextFileSize, CountsLinesBeginningWithANumber)
{
    EXPECT_EQ(textFileSize("1.5\nabc 2\n# 7\n  3 4\n"), 2);
    ASSERT_GT(hundredNumbers().size(), 192u * 3);
    // A long row counts once, not once per buffer's worth of it.
    EXPECT_EQ(textFileSize(hundredNumbers() + hundredNumbers()), 2);
    // A number at the start is enough, whatever follows it: "12abc", ".5 x" and "-3e2" count,
    // while "abc" and the empty line do not.
    EXPECT_EQ(textFileSize("12abc\nabc\n\n.5 x\n-3e2\n"), 3);
    EXPECT_EQ(textFileSize(""), 0);
    EXPECT_EQ(guGetTextFileSize("/nonexistent/t.txt"), 0);
}

TEST(guGetTextFileSize, TheSameUnderADecimalComma)
{
    ASSERT_TRUE(gutest::useTestLocale("de_DE.UTF-8"));
    EXPECT_EQ(textFileSize("1.5\nabc 2\n# 7\n  3 4\n"), 2);
    EXPECT_EQ(textFileSize(hundredNumbers()), 1);
    EXPECT_EQ(textFileSize(".5 x\n"), 1);
    // The locale belongs to the whole process, so it is put back before another test in this
    // program parses numbers.
    setlocale(LC_ALL, "C");
}

TEST(guFSkipByte, StepsBackToTheStartAndForwardToTheEnd)
{
    FILE *fp = tmpfile();
    fputs("0123456789", fp);
    ASSERT_EQ(guSeekFile(fp, 2, SEEK_SET), 0);
    // The result is the distance really moved: from position 2 a step of -5 stops at 0 and gives
    // -2.
    EXPECT_EQ(guFSkipByte(-5, fp), -2);
    EXPECT_EQ(guTellFile(fp), 0);
    EXPECT_EQ(guFSkipByte(-1, fp), 0);
    EXPECT_EQ(guFSkipByte(3, fp), 3);
    EXPECT_EQ(getc(fp), '3');
    EXPECT_EQ(guFSkipByte(-2, fp), -2);
    EXPECT_EQ(getc(fp), '2');
    // The getc before this left the position at 3, so 7 of the 100 bytes remain before the end at
    // 10.
    EXPECT_EQ(guFSkipByte(100, fp), 7);
    EXPECT_EQ(getc(fp), EOF);
    EXPECT_EQ(guFSkipByte(0, fp), 0);
    EXPECT_EQ(guFSkipByte(4, nullptr), 0);

    // A negative header length is refused and the position stays. A valid one counts from the
    // start of the file, not from the current position: 4 from the end of the file lands on '4'.
    EXPECT_EQ(guFSkipHeader(-1, fp), -1);
    EXPECT_EQ(guTellFile(fp), 10);
    EXPECT_EQ(guFSkipHeader(4, fp), 0);
    EXPECT_EQ(getc(fp), '4');
    fclose(fp);
}

TEST(guFSkipByte, ForwardOnAPipe)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "abcdefghij", 10), 10);
    close(fds[1]);
    FILE *fp = fdopen(fds[0], "r");
    // A pipe cannot seek, so going forward has to consume bytes. Going back is impossible and
    // gives 0, with nothing lost: after 'e' the five bytes "fghij" are still there for the last
    // skip.
    EXPECT_EQ(guFSkipByte(4, fp), 4);
    EXPECT_EQ(getc(fp), 'e');
    EXPECT_EQ(guFSkipByte(-2, fp), 0);
    EXPECT_EQ(guFSkipByte(100, fp), 5);
    fclose(fp);
}

TEST(guFGetLine, ReadsWithTheFixedBuffer)
{
    FILE *fp = tmpfile();
    fputs((std::string(300, 'a') + "\n").c_str(), fp);
    rewind(fp);
    char buf[GU_TEXT_LINE_BUF_SIZE];
    // The 192-byte buffer holds 191 characters and the terminator. The next call goes on with the
    // other 109, and the end gives -1.
    EXPECT_EQ(guFGetLine(buf, fp), 191);
    EXPECT_EQ(guFGetLine(buf, fp), 109);
    EXPECT_EQ(guFGetLine(buf, fp), -1);
    fclose(fp);
}

}  // namespace
