// Test runner: a QApplication on the off-screen platform under the locale of
// the environment (the test set-up chooses a German one), as the program has.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir::tempPath() + "/omx4710-test-runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    // The German locale built for the tests, when there is one.
    if (QFileInfo::exists(QStringLiteral(OMX_TEST_LOCALE_DIR "/de_DE.UTF-8"))) {
        qputenv("LOCPATH", OMX_TEST_LOCALE_DIR);
        qputenv("LC_ALL", "de_DE.UTF-8");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv); // sets the C locale from the environment, as the program does
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Settings the program keeps between starts go to a place of the tests.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("quorvel-test"));
    QCoreApplication::setApplicationName(QStringLiteral("omx4710-test"));
    return RUN_ALL_TESTS();
}
