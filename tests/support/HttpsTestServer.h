/*
 * Gives network tests local peers to talk to over loopback. TestPki must generate its certificates
 * first; HttpsTestServer then takes the server certificate and key in start(), and a client under
 * test trusts either the signing authority or the unrelated one to see success or refusal. Each
 * request is logged, matched by path to a Route and answered whole, dripped, streamed or not at
 * all. Both servers work through Qt signals, so an event loop has to run on their thread, and
 * their ports are known only after start().
 */
#pragma once

// A tiny HTTPS server on 127.0.0.1 for update-check tests, with a throwaway
// certificate authority made by the openssl command at test time.

#include <QFile>
#include <QHash>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <memory>

struct TestPki
{
    // Holds every key and certificate file openssl writes, and deletes them with this object. The
    // loaded members below do not need the files afterwards.
    QTemporaryDir dir;
    QSslCertificate ca;      // signed the server's certificate
    QSslCertificate otherCa; // unrelated authority
    QSslCertificate serverCert;
    QSslKey serverKey;
    QString error;

    // Runs openssl inside the temporary directory, so the bare file names in the arguments land
    // there. Blocks for up to 30 seconds; a program that cannot start, runs too long or exits
    // nonzero gives false, with its stderr kept in error.
    bool run(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            error =
                QStringLiteral("openssl %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAllStandardError()));
            return false;
        }
        return true;
    }

    // An unreadable file gives empty bytes, which load as a null certificate or key and so are
    // caught by the null check in generate().
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool generate()
    {
        // With -nodes the private keys are written without a passphrase, so QSslKey can load
        // server.key and openssl can sign with ca.key unattended.
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        QFile ext(dir.filePath("ext.cnf"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        // Clients match the host they dialled against subjectAltName, so the loopback IP that
        // url() uses must be listed here.
        ext.write(
            "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        // The order matters: the last command signs server.csr with ca.pem and ca.key, so both
        // must exist by then. The first failure stops the chain.
        if (!run(QStringList{"req", "-x509"} + ec +
                 QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Velmora Test CA"}) ||
            !run(
                QStringList{"req", "-x509"} + ec +
                QStringList{"-keyout", "other.key", "-out", "other.pem", "-days", "2", "-subj", "/CN=Other Test CA"}) ||
            !run(QStringList{"req"} + ec +
                 QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"}) ||
            !run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
                  "server.pem", "-days", "2", "-extfile", "ext.cnf"}))
            return false;
        ca = QSslCertificate(read(dir.filePath("ca.pem")));
        otherCa = QSslCertificate(read(dir.filePath("other.pem")));
        serverCert = QSslCertificate(read(dir.filePath("server.pem")));
        // The algorithm must be named to parse the key, and has to agree with the "ec" passed to
        // -newkey.
        serverKey = QSslKey(read(dir.filePath("server.key")), QSsl::Ec);
        if (ca.isNull() || otherCa.isNull() || serverCert.isNull() || serverKey.isNull()) {
            error = QStringLiteral("could not load the generated certificates");
            return false;
        }
        return true;
    }
};

class HttpsTestServer
{
public:
    struct Route
    {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        QByteArray extraHeaders;    // "Name: value\r\n" lines
        bool hang = false;          // read the request, never answer
        int dripMs = 0;             // send the body one byte per interval
        qint64 streamBytes = 0;     // filler sent after the body; -1 without end
        bool sendLength = true;     // a Content-Length header (else the body ends at close)
        qint64 declaredLength = -1; // Content-Length to claim, when not the real one
    };

    // Keyed by the request target exactly as sent, query string included. Looked up anew for each
    // request, so a test may change a route between requests.
    QHash<QByteArray, Route> routes;
    QList<QByteArray> requests; // request heads, in arrival order

    bool start(const TestPki& pki)
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(pki.serverCert);
        conf.setPrivateKey(pki.serverKey);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(conf);
        // QSslServer emits this signal once the handshake is done, so serve() only sees encrypted
        // sockets. A client that rejects the certificate leaves nothing in requests.
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                serve(s);
        });
        // Port 0 lets the system pick a free one, so parallel runs do not collide; url() reads it
        // back.
        return server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
    }

private:
    void serve(QTcpSocket* socket)
    {
        // Collects one connection's bytes across readyRead calls, and is freed when the socket is
        // destroyed.
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // A head may arrive in pieces; wait for the blank line that ends it.
            if (end < 0)
                return;
            const QByteArray head = buffer->left(end);
            buffer->clear();
            requests.append(head);
            // "GET /latest HTTP/1.1" splits to "/latest" at index 1. A malformed line gives an
            // empty path, and an unknown path gets the 404 route.
            const QByteArray path = head.split(' ').value(1);
            const Route route = routes.value(path, Route{404, "Not Found", "no such page", {}, false});
            if (route.hang)
                return;
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + route.reason + "\r\n" +
                                "Content-Type: application/json\r\n";
            if (route.sendLength) {
                // A 10-byte body with 100 filler bytes claims 110; with endless filler it claims
                // just the 10. A declaredLength of 0 or more overrides both.
                const qint64 length = route.declaredLength >= 0
                                          ? route.declaredLength
                                          : route.body.size() + qMax<qint64>(route.streamBytes, 0);
                answer += "Content-Length: " + QByteArray::number(length) + "\r\n";
            }
            answer += "Connection: close\r\n" + route.extraHeaders + "\r\n";
            if (route.dripMs > 0)
                drip(socket, answer, route.body, route.dripMs);
            else if (route.streamBytes != 0)
                stream(socket, answer + route.body, route.streamBytes);
            else {
                socket->write(answer + route.body);
                socket->disconnectFromHost();
            }
        });
    }

    // The head at once, then the body byte by byte.
    static void drip(QTcpSocket* socket, const QByteArray& head, const QByteArray& body, int intervalMs)
    {
        socket->write(head);
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        // Captures the body by value because the Route it came from is gone when the timer fires.
        // Three bytes take three ticks, and a fourth closes the connection.
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            if (*sent < body.size()) {
                socket->write(body.mid((*sent)++, 1));
                return;
            }
            timer->stop();
            socket->disconnectFromHost();
        });
        timer->start(intervalMs);
    }

    // The data, then filler spaces as fast as the client takes them.
    static void stream(QTcpSocket* socket, const QByteArray& data, qint64 fillerBytes)
    {
        socket->write(data);
        auto* timer = new QTimer(socket);
        auto left = std::make_shared<qint64>(fillerBytes);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, left] {
            static const QByteArray chunk(64 * 1024, ' ');
            auto* tls = qobject_cast<QSslSocket*>(socket);
            // Counts plain and encrypted bytes still waiting, since TLS moves data from one buffer
            // to the other. Topping up only below 512 KiB keeps an endless stream from filling
            // memory when the client reads slowly.
            while (*left != 0 && socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0) < 512 * 1024) {
                const qint64 n = *left < 0 ? chunk.size() : qMin<qint64>(*left, chunk.size());
                socket->write(chunk.constData(), n);
                // 100000 bytes go out as 65536 and then 34464. A negative count is never reduced,
                // so it never reaches the closing branch.
                if (*left > 0)
                    *left -= n;
            }
            if (*left == 0) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(1);
    }

    QSslServer server;
};

// Accepts connections and never speaks: a TLS handshake that never ends.
class SilentTcpServer
{
public:
    bool start()
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // The accepted sockets stay open and unread until the server is destroyed, so the
                // client's own timeout has to end the wait.
                s->setParent(&server);
                ++connections;
            }
        });
        return server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server.serverPort(); }
    int connections = 0;

private:
    QTcpServer server;
};
