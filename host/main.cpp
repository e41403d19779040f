// vantrel: the program the user starts. Crash handlers first; then either hand the command
// line's link to the running instance, or open the main window with the interface.
#include "core_remote.h"
#include "host_window.h"
#include "link_forward.h"
#include "remote_bridge.h"
#include "remote_channel.h"
#include "scene_buffers.h"
#include "vantrel_start_trace.h"

#include "platform/crash.h"
#include "platform/raw_input.h"
#include "platform/single_instance.h"
#include "platform/web_engine.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QThreadPool>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Test-only: crash on purpose so the tests can check the crash log and dump ("overflow" overflows
// the stack of a worker thread, started the way the libraries start theirs).
void crash_when_asked() {
    const char* how = std::getenv("VANTREL_TEST_CRASH");
    if (!how) return;
    if (std::strcmp(how, "segv") == 0) *static_cast<volatile int*>(nullptr) = 1;
    if (std::strcmp(how, "abort") == 0) std::abort();
    if (std::strcmp(how, "overflow") == 0) vt::platform::crash::overflow_a_worker_stack();
}

// The start-up trace's first two lines: the process's start (the kernel's record, to its clock
// tick, moved onto the monotonic clock) and main's.
void trace_process_start() {
    if (!vt::start_trace::enabled()) return;
    std::ifstream stat("/proc/self/stat");
    std::string field;
    std::getline(stat, field, ')'); // the name may hold spaces
    for (int i = 3; i <= 22; ++i)   // to field 22, the start in clock ticks since boot
        stat >> field;
    timespec boot{}, mono{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const double since_boot_ms = std::atof(field.c_str()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    const double boot_ms = double(boot.tv_sec) * 1000.0 + double(boot.tv_nsec) / 1e6;
    const double mono_ms = double(mono.tv_sec) * 1000.0 + double(mono.tv_nsec) / 1e6;
    vt::start_trace::write(since_boot_ms - (boot_ms - mono_ms), "process start");
    vt::start_trace::write(mono_ms, "main");
}

QStringList arguments_of(int argc, char** argv) {
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out << QString::fromLocal8Bit(argv[i]);
    return out;
}

// A later start: the running instance gets the link (or, without one, comes to the front).
bool forwarded_to_running_instance(const QStringList& arguments,
                                   std::optional<vt::platform::SingleInstance>& listener) {
    auto instance = vt::platform::SingleInstance::listen(vt::host::kWindowClass);
    if (instance) {
        listener.emplace(std::move(*instance));
        return false;
    }
    if (instance.error() != "Another instance is running.") {
        std::fprintf(stderr, "host: %s Later starts won't find this one.\n",
                     instance.error().c_str());
        return false;
    }
    vt::platform::InstanceMessage message{vt::platform::kLinkTag,
                                          vt::host::forwarded_message(arguments)};
    auto sent =
        vt::platform::send_to_instance(vt::host::kWindowClass, message, std::chrono::seconds(2));
    if (!sent) std::fprintf(stderr, "host: %s\n", sent.error().c_str());
    return true;
}

// The font database's first use reads every installed font through fontconfig (tens of ms with
// a thousand fonts), on the GUI thread inside the interface's first text layout. The database is
// shared by every thread, so a thread of the pool fills it while the window and the interface
// are made; a text laid out before it is done waits for it, no longer than it would have taken.
void warm_font_database() {
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
}

} // namespace

int main(int argc, char** argv) {
    trace_process_start();
    if (auto installed = vt::platform::crash::install(vt::platform::crash::default_folder());
        !installed)
        std::fprintf(stderr, "host: %s\n", installed.error().c_str());
    crash_when_asked();
    std::signal(SIGPIPE, SIG_IGN);

    const QStringList arguments = arguments_of(argc, argv);
    std::optional<vt::platform::SingleInstance> listener;
    if (forwarded_to_running_instance(arguments, listener)) return 0;

    // Run as root, without the web engine's sandbox (it would refuse to start).
    vt::platform::prepare_web_engine();
    // The trailer page's web view shares the window's GL context: set up before the application.
    QtWebEngineQuick::initialize();
    // The integrated player draws through OpenGL into Qt Quick.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    vt::host::choose_scene_buffers(vt::host::draws_in_software());
    QGuiApplication app(argc, argv);
    vt::start_trace::Phase("application made").reached();
    warm_font_database();
    // Qt takes the user's numeric locale; libmpv refuses to start under anything but "C".
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
    const QDir program(QCoreApplication::applicationDirPath());

    vt::host::RemoteChannel channel;
    std::string why;
    auto core = vt::host::CoreRemote::bind(
        program.filePath(QStringLiteral("libvantrel_core.so")).toStdString(), &why);
    if (!core.start)
        std::fprintf(stderr, "host: remote input is off (%s)\n",
                     why.empty() ? "no remote exports" : why.c_str());
    vt::host::RemoteBridge bridge(core, vt::platform::make_raw_input(), &channel);

    vt::host::HostWindow host(&channel);
    if (!host.create()) return 1;
    vt::start_trace::Phase("window made").reached();
    bridge.watch(host.window());
    if (listener) host.serve(std::move(*listener));

    if (vt::start_trace::enabled())
        QObject::connect(
            host.window(), &QQuickWindow::frameSwapped, host.window(),
            [] { vt::start_trace::Phase("first frame").reached(); },
            static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    auto failure = host.load_interface(program.filePath(QStringLiteral("data")), arguments);
    vt::start_trace::Phase("interface made").reached();
    if (failure) {
        std::fprintf(stderr, "host: the interface can't be loaded: %s\n", qPrintable(*failure));
        auto error_window = vt::host::show_error_window(*failure);
        app.exec();
        return 1;
    }
    const int code = app.exec();
    // The core finishes its pending saves in its exit handler. Ending the process here, while
    // the window is still on screen, means the window goes away only once they are on disk: a
    // kill right after the window closed loses nothing. Tearing the interface down first would
    // leave the process running, window gone and saves pending, for as long as that takes.
    std::exit(host.interface_failed() ? 1 : code);
}
