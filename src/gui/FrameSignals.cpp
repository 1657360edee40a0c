#include "gui/FrameSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tavu::gui {
namespace {

int g_pipe[2] = {-1, -1};

extern "C" void OnTerminationSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    // Nothing to do when the pipe is full: a close is on its way already.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

bool SetHandler(int number, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(number, &action, nullptr) == 0;
}

}  // namespace

FrameSignals::FrameSignals(QObject* parent) : QObject(parent) {
    if (g_pipe[0] >= 0) return;  // another instance owns the handlers
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FrameSignals::ReadPipe);
    installed_ = SetHandler(SIGINT, OnTerminationSignal) && SetHandler(SIGTERM, OnTerminationSignal);
}

FrameSignals::~FrameSignals() {
    if (!notifier_) return;
    SetHandler(SIGINT, SIG_DFL);
    SetHandler(SIGTERM, SIG_DFL);
    delete notifier_;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void FrameSignals::ReadPipe() {
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
        // After the first request the defaults are back: a second Ctrl-C ends a stuck exit.
        SetHandler(SIGINT, SIG_DFL);
        SetHandler(SIGTERM, SIG_DFL);
        emit TerminationRequested(byte);
    }
}

}  // namespace tavu::gui
