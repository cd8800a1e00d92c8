#include "app/ui/CPryxApp.h"
#include "online/core/UpdateSchedule.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Speech.h"
#include "platform/core/WebEngineFlags.h"

#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Printed before anything needs a display, so that it works on a console or over ssh.
constexpr char kUsage[] =
    "Usage: pryx [-U | file...]\n"
    "\n"
    "Starts the investment research program: log-on, the company list and the windows of\n"
    "the files named.\n"
    "\n"
    "  -U, -u       update the data online unattended, asking nothing, then close;\n"
    "               exit code 0 only when the update succeeded (the whole command line\n"
    "               must be -U)\n"
    "  file...      open each file in its window: a ticker list (.kwt), a chart (.cht),\n"
    "               a web page (.htm) or a PDF publication (.pdf)\n"
    "  -h, --help   show this text and exit\n";

bool AsksForUsage(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (AsksForUsage(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    safesave::ReportFileSizeLimit();
    // The unattended update is started by a scheduler (cron, a systemd timer) where no
    // display is at hand: it then runs without one instead of failing to start.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    // A repeating scheduled update is started every day at its time and carries its schedule:
    // on a day the schedule leaves out the program ends here, before it loads anything.
    if (const QString schedule = qEnvironmentVariable(updateschedule::kScheduleVariable);
        !schedule.isEmpty() && CPryxApp::IsUnattendedCommandLine(given)) {
        updateschedule::Schedule s;
        if (!updateschedule::ReadSchedule(schedule, &s)) {
            std::fprintf(stderr, "The schedule of the scheduled update (\"%s\") cannot be read: schedule the update again.\n",
                         schedule.toLocal8Bit().constData());
            return 1;
        }
        if (!updateschedule::IsDue(s, QDateTime::currentDateTime())) {
            std::fprintf(stderr, "No scheduled update is due now (\"%s\"): nothing was done.\n", schedule.toLocal8Bit().constData());
            return 0;
        }
    }
    if (CPryxApp::IsUnattendedCommandLine(given) && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The web engine's sandbox refuses to start for root and takes the program down with it
    // at the first web window (the help, the tutorial, a report): run as root, the program
    // goes without that sandbox, as the engine requires, unless the user chose otherwise.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    webengine::KeepHiddenRenderersAtFullPriority();
    // The embedded browsers of the generated pages share the application's GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication qapp(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Marrowby Publishing"));
    QApplication::setApplicationName(QStringLiteral("Marrowby Quillane for Windows"));
    // Files and generated pages use the C locale for numbers.
    std::setlocale(LC_NUMERIC, "C");

    CPryxApp app;
    CPryxApp::SetOnlineUpdateRunner(&CPryxApp::RunOnlineUpdateSheet);
    // The greetings and notices are spoken by the system's espeak-ng voice.
    speech::SetVoiceFactory(&speech::CreateSystemVoice);
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    return app.Run(arguments);
}
