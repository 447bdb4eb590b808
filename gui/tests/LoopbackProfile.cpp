#include "LoopbackProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QSaveFile>
#include <QTcpServer>

// QSaveFile replaces the file only on commit. False means the open, a short write or the commit
// failed.
bool writeLoopbackProfile(uint16_t port)
{
    QSaveFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Profile.ini")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text =
        QStringLiteral("; Written by the test: loopback only.\n[NetWork]\nServer=127.0.0.1\n"
                       "Port=%1\n\n[Global]\nEnableMotorInfo=0\nMotorCount=0\n")
            .arg(port)
            .toUtf8();
    return file.write(text) == text.size() && file.commit();
}

// Port 0 lets the system choose. The server is closed before returning, and 0 means listening
// failed.
uint16_t unusedLoopbackPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const uint16_t port = server.serverPort();
    server.close();
    return port;
}
