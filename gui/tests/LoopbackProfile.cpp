#include "LoopbackProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

uint16_t unusedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}
