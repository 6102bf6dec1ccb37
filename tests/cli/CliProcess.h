#pragma once

// Runs the built velmora-cli (VELMORA_CLI_PATH) and keeps what it said.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <functional>

struct Result
{
    int exitCode = -1;
    QByteArray out, err;
};

// inChild runs in the child before velmora-cli starts (resource limits).
inline Result runCli(const QStringList& args, const std::function<void()>& inChild = {})
{
    QProcess p;
#ifndef _WIN32
    if (inChild)
        p.setChildProcessModifier(inChild);
#else
    (void)inChild;
#endif
    p.start(QStringLiteral(VELMORA_CLI_PATH), args);
    Result r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
