// Runs vttest on a pseudo-terminal of its own and answers its prompts, so that the terminal this
// program runs in (xterm, or the engine under test) sees vttest's screens one after another:
//
//   vttest-driver MENU...     each MENU a path of menu choices, such as 2 or 11.7.3, or 11.5.*
//                             for every item of a menu in turn (vttest's own "*"); the last
//                             step may be several choices made in that menu in turn, such as
//                             11.3.3.2,12 (a switch of the menu, then a test under it)
//
// It passes vttest's output through and the terminal's replies back. Whenever vttest waits for
// the user (blocked reading its terminal after it asked for RETURN or a menu choice), it either
// picks the next menu item or, on a test's screen, writes the screen marker (a print of the whole
// screen, which xterm sends to its printer and the engine ignores) and pushes RETURN.
// With VTTEST_DRIVER_HOOK set, after each marker it waits for the terminal to have handled it (a
// status report round trip) and runs the hook with the screen's number as its argument.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Print extent full screen (DECPEX), then print the screen (MC): xterm prints the whole screen
// to its printer, where it would print only the scrolling region; the engine ignores both.
constexpr char kScreenMarker[] = "\x1b[?19h\x1b[i";
constexpr char kMenuPrompt[] = "Enter choice number (";
constexpr char kReturnPrompt[] = "RETURN";
// Poll steps while output flows; two idle steps in a row with vttest asleep on its terminal
// count as waiting.
constexpr int kIdleStepMs = 25;
constexpr int kGiveUpMs = 30000;

pid_t g_child = -1;
int g_master = -1;
termios g_saved{};
bool g_restore = false;

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}
void writeAll(int fd, const std::string &s)
{
    writeAll(fd, s.data(), s.size());
}

// vttest asleep in the terminal's read, not in a delay of its own or in its output.
bool childWaitsForInput()
{
    std::ifstream wchan("/proc/" + std::to_string(g_child) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where == "wait_woken" || where == "n_tty_read";
}

// Passes output through and replies back until vttest waits for the user; the output seen.
// False when vttest ended or stalled.
bool runUntilWaiting(std::string &seen, const std::string &expectReply = {},
                     std::string *reply = nullptr)
{
    int idle = 0;
    int stalled = 0;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_master, POLLIN, 0}};
        const int n = ::poll(fds, 2, kIdleStepMs);
        if (n < 0 && errno == EINTR)
            continue;
        char buffer[65536];
        if (n > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t got = ::read(g_master, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            writeAll(STDOUT_FILENO, buffer, size_t(got));
            seen.append(buffer, size_t(got));
            idle = stalled = 0;
        }
        if (n > 0 && (fds[0].revents & POLLIN)) {
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0)
                return false;
            if (reply) {
                reply->append(buffer, size_t(got));
                if (reply->find(expectReply) != std::string::npos)
                    return true;
            } else {
                writeAll(g_master, buffer, size_t(got));
            }
            idle = 0;
        }
        if (n != 0)
            continue;
        if (reply) {
            if (++stalled * kIdleStepMs > kGiveUpMs)
                return false;
            continue;
        }
        if (!childWaitsForInput() || ++idle < 2)
            continue;
        if (seen.find(kMenuPrompt) != std::string::npos || seen.find(kReturnPrompt) != std::string::npos)
            return true;
        // Asleep without a prompt: it waits for a reply from the terminal.
        if (++stalled * kIdleStepMs > kGiveUpMs) {
            std::fprintf(stderr, "vttest-driver: vttest waits without a prompt\n");
            ::kill(g_child, SIGTERM);
            return false;
        }
    }
}

void sendKeys(const std::string &keys)
{
    writeAll(g_master, keys);
}

void markScreen(int number)
{
    writeAll(STDOUT_FILENO, kScreenMarker);
    const char *hook = std::getenv("VTTEST_DRIVER_HOOK");
    if (!hook || !*hook)
        return;
    // The terminal answers in order, so once this report is back it has handled the marker.
    writeAll(STDOUT_FILENO, "\x1b[5n");
    std::string ignored, reply;
    runUntilWaiting(ignored, "\x1b[0n", &reply);
    const std::string command = std::string(hook) + ' ' + std::to_string(number);
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "vttest-driver: the hook failed for screen %d\n", number);
}

std::vector<std::string> splitPath(const std::string &path)
{
    std::vector<std::string> parts;
    std::stringstream in(path);
    for (std::string part; std::getline(in, part, '.');)
        parts.push_back(part);
    return parts;
}

void restoreTerminal()
{
    if (g_restore)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

} // namespace

int main(int argc, char **argv)
{
    winsize size{};
    if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        size = winsize{24, 80, 0, 0};
    if (::tcgetattr(STDIN_FILENO, &g_saved) == 0) {
        termios raw = g_saved;
        ::cfmakeraw(&raw);
        g_restore = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
        std::atexit(restoreTerminal);
    }
    g_child = ::forkpty(&g_master, nullptr, nullptr, &size);
    if (g_child < 0)
        return 2;
    if (g_child == 0) {
        // Laid out for 80 columns even where it asks for 132: a panel keeps its width (DECCOLM
        // clears and homes only), and the reference terminal is then compared on the same layout.
        ::execlp("vttest", "vttest", "24x80.80", static_cast<char *>(nullptr));
        ::_exit(127);
    }

    std::vector<std::vector<std::string>> paths;
    for (int i = 1; i < argc; ++i)
        paths.push_back(splitPath(argv[i]));
    size_t current = 0; // the path being walked
    size_t next = 0; // its next menu number
    int depth = 0; // menus entered below the main one
    int screen = 0;
    std::string seen;
    bool done = false;
    while (!done && runUntilWaiting(seen)) {
        const size_t prompt = seen.rfind(kMenuPrompt);
        const bool atMenu = prompt != std::string::npos && prompt + 64 > seen.size();
        seen.clear();
        if (!atMenu) {
            markScreen(++screen);
            sendKeys("\r");
            continue;
        }
        for (;;) {
            if (current < paths.size() && next < paths[current].size()) {
                // Choices joined by "," are made one after another in the same menu.
                std::string &step = paths[current][next];
                if (const size_t comma = step.find(','); comma != std::string::npos) {
                    sendKeys(step.substr(0, comma) + "\r");
                    step.erase(0, comma + 1);
                    break;
                }
                sendKeys(step + "\r");
                if (++next < paths[current].size())
                    ++depth;
            } else if (depth > 0) {
                sendKeys("0\r");
                --depth;
            } else if (current < paths.size()) {
                ++current; // back at the main menu: the next path
                next = 0;
                continue;
            } else {
                sendKeys("0\r");
                done = true;
            }
            break;
        }
    }
    int status = 0;
    // Out of every menu it is still in, up to its exit.
    while (runUntilWaiting(seen)) {
        seen.clear();
        sendKeys("0\r");
    }
    ::waitpid(g_child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
