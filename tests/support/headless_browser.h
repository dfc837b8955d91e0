// A page as a real browser shows it once its scripts ran: headless Chromium,
// as Debian has it, with a profile of its own and without /dev/shm. The event
// loop runs meanwhile, so that a server of this process answers the page.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace omx::test {

// Whether the browser is there (./dev installs it).
inline bool browser_installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty();
}

// The page's document after some 3 s of its own time; empty when the browser
// is not there or gave nothing.
inline QString browser_dom(const QString &url)
{
    const QString browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (browser.isEmpty())
        return {};
    QTemporaryDir profile;
    QProcess page;
    page.start(browser, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
                         "--user-data-dir=" + profile.path(), "--virtual-time-budget=3000", "--dump-dom", url});
    QElapsedTimer t;
    t.start();
    while (page.state() != QProcess::NotRunning && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return QString::fromUtf8(page.readAllStandardOutput());
}

} // namespace omx::test
