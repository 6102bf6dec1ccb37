/*
 * Runs one update check on a worker thread. run() takes the manifest from the cache file or
 * downloads it, judge() compares it with the running version and build, and report() turns the
 * verdict into a signal. The constructor settles the address, the certificate roots and the cache
 * path before the thread starts, so an endpoint override has to be set before the checker is
 * built. Cache trouble leads to a download, download trouble to checkFailed, and an interrupted
 * download ends without a signal.
 */
#include "update/UpdateChecker.h"

#include "config/Global.h"
#include "paths/GetBaseNames.h"
#include "update/LocalTime.h"
#include "update/OutsideText.h"
#include "update/Pep440Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSysInfo>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <limits>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#endif

using velmora::json::Json;
using velmora::update::clip_outside_text;

namespace {

// Guards endpointOverride, which the constructor reads and setEndpointOverride() replaces,
// possibly from different threads.
QMutex overrideMutex;
std::optional<UpdateChecker::Endpoint> endpointOverride;

// Whole seconds lose their fraction for the messages: 10.0 reads "10", while 2.5 goes through
// format_real().
QString secondsText(double s)
{
    return QString::fromStdString(s == std::floor(s) ? std::to_string(qint64(s)) : velmora::json::format_real(s));
}

// An unlisted code gives an empty string.
QString reasonPhraseFor(int code)
{
    // HTTP/2 answers carry no reason phrase; fall back to the standard one.
    switch (code) {
    case 300:
        return QStringLiteral("Multiple Choices");
    case 301:
        return QStringLiteral("Moved Permanently");
    case 302:
        return QStringLiteral("Found");
    case 303:
        return QStringLiteral("See Other");
    case 304:
        return QStringLiteral("Not Modified");
    case 307:
        return QStringLiteral("Temporary Redirect");
    case 308:
        return QStringLiteral("Permanent Redirect");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 405:
        return QStringLiteral("Method Not Allowed");
    case 408:
        return QStringLiteral("Request Timeout");
    case 410:
        return QStringLiteral("Gone");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return QString();
    }
}

bool isHttpStatusError(QNetworkReply::NetworkError e)
{
    // Qt's content (2xx codes of the enum) and server (4xx codes) classes
    // are the ones that stand for an HTTP status.
    const int v = int(e);
    // These are Qt's enum values, not HTTP statuses: a 404 arrives as ContentNotFoundError, which
    // is 203, and a 500 as InternalServerError, which is 401.
    return (v >= 201 && v <= 299) || (v >= 401 && v <= 499);
}

// Errors that count as a failed connection whether or not the request went out. A timeout or a
// closed connection is left out because it can also happen while reading;
// _fetch_version_manifest() sorts those by its requestSent flag.
bool isConnectError(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return true;
    default:
        return false;
    }
}

QString unexpected(const QString& what)
{
    return QStringLiteral("Unexpected error while checking for updates:\n") + what;
}

QString networkError(const QString& reason)
{
    return QStringLiteral("Network error: Unable to connect to update server.\n") + reason;
}

QString processingError(const QString& what)
{
    return QStringLiteral("Error processing version data: ") + what;
}

QString typeName(const Json& v)
{
    return QString::fromUtf8(v.type_name());
}

QString tooLarge()
{
    return QStringLiteral("Data error: Invalid response from update server.\nThe response is larger than 1 MiB.");
}

// The parser's description names the position, then quotes the text it last
// read (or the number it could not hold), which comes from the server and may
// be the whole body: shorten that.
QString parseErrorText(const char* what)
{
    const QString text = QString::fromUtf8(what);
    // indexOf() finds the first occurrence, so the same words repeated inside the quoted server
    // text cannot move the start of the token.
    static const QStringList quoting = {QStringLiteral("; last read: '"), QStringLiteral("number overflow parsing '")};
    qsizetype tokenStart = -1;
    for (const QString& q : quoting) {
        if (const qsizetype at = text.indexOf(q); at >= 0) {
            tokenStart = at + q.size();
            break;
        }
    }
    // Without a quoted token the message is the parser's own wording and needs no shortening.
    if (tokenStart < 0)
        return text;
    // The quote is followed by the end or by "; expected <kind of token>".
    static const QStringList kinds = {QStringLiteral("<uninitialized>"),
                                      QStringLiteral("true literal"),
                                      QStringLiteral("false literal"),
                                      QStringLiteral("null literal"),
                                      QStringLiteral("string literal"),
                                      QStringLiteral("number literal"),
                                      QStringLiteral("'['"),
                                      QStringLiteral("'{'"),
                                      QStringLiteral("']'"),
                                      QStringLiteral("'}'"),
                                      QStringLiteral("':'"),
                                      QStringLiteral("','"),
                                      QStringLiteral("<parse error>"),
                                      QStringLiteral("end of input"),
                                      QStringLiteral("'[', '{', or a literal"),
                                      QStringLiteral("unknown token")};
    qsizetype tokenEnd = -1;
    // The closing quote is looked for from the end of the message, since the quoted text may
    // itself contain quotes or the word "expected". Matching a full known ending keeps such text
    // from being taken for the parser's.
    for (const QString& kind : kinds) {
        const QString tail = QStringLiteral("'; expected ") + kind;
        if (text.endsWith(tail) && text.size() - tail.size() >= tokenStart) {
            tokenEnd = text.size() - tail.size();
            break;
        }
    }
    if (tokenEnd < 0) {
        // With no known ending, the last character must be a closing quote that lies after the
        // opening one. Otherwise the token's bounds are unclear and the whole message is clipped.
        if (!text.endsWith(QLatin1Char('\'')) || text.size() - 1 < tokenStart)
            return clip_outside_text(text);
        tokenEnd = text.size() - 1;
    }
    // For "... last read: 'abc'; expected ']'", tokenStart is at the a and tokenEnd at the quote
    // after c, so just abc is clipped and both quotes and the ending survive.
    return text.left(tokenStart) + clip_outside_text(text.mid(tokenStart, tokenEnd - tokenStart)) + text.mid(tokenEnd);
}

// The cache file's bytes when it is a regular file of at most the largest
// manifest size; nothing else is opened, and nothing here waits (a FIFO of
// that name would block an ordinary open for ever).
std::optional<QByteArray> readCacheBytes(const QString& path, qint64 maxBytes)
{
#if defined(Q_OS_UNIX)
    // O_NONBLOCK makes opening a FIFO return at once, and O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    // The checks look at the open descriptor rather than the path, so they hold for the very file
    // that is read, even if the name is pointed elsewhere in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    // On success the QFile owns the descriptor and closes it when it goes out of scope; on failure
    // it is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
#else
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
#endif
    // Asking for one byte more than the limit shows up a file that grew after its size was
    // checked.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

// The empty URL passed on makes the main constructor choose the address itself.
UpdateChecker::UpdateChecker(const QString& currentVersion, bool checkBeta, const QString& cacheDir,
                             double timeoutSeconds, bool useCache, QObject* parent)
    : UpdateChecker(currentVersion, checkBeta, cacheDir, timeoutSeconds, useCache, QUrl(), std::nullopt, parent)
{}

UpdateChecker::UpdateChecker(const QString& currentVersion, bool checkBeta, const QString& cacheDir,
                             double timeoutSeconds, bool useCache, const QUrl& manifestUrl,
                             const std::optional<QList<QSslCertificate>>& caCertificates, QObject* parent)
    : QThread(parent),
      current_version(currentVersion),
      check_beta(checkBeta),
      timeout(timeoutSeconds),
      use_cache(useCache),
      url_(manifestUrl),
      caCertificates_(caCertificates)
{
    // A URL given by the caller is used together with the caller's certificates, and the override
    // is not consulted. With an empty URL, both come as a pair from the override or from the
    // built-in settings, so an address is not combined with roots meant for another one.
    if (url_.isEmpty()) {
        QMutexLocker lock(&overrideMutex);
        if (endpointOverride) {
            url_ = check_beta ? endpointOverride->betaUrl : endpointOverride->url;
            caCertificates_ = endpointOverride->caCertificates;
        } else {
            url_ = QUrl(check_beta ? Version::VERSION_CHECK_URL_BETA : Version::VERSION_CHECK_URL);
#ifdef Q_OS_MACOS
            caCertificates_ = load_bundled_roots(QCoreApplication::applicationDirPath());
#endif
        }
    }

    // A cache folder that cannot be set up only costs the cache: the check
    // itself still runs.
    try {
        cache_dir = cacheDir.isEmpty() ? GetBaseNames().get_writable_path(QStringLiteral("cache")) : cacheDir;
    } catch (const std::exception&) {
        // An empty cache_dir skips the next step and leaves cache_file empty, which _load_cache()
        // and _save_cache() both take to mean that there is no cache.
        cache_dir.clear();
    }
    if (!cache_dir.isEmpty() && QDir().mkpath(cache_dir))
        cache_file = QDir(cache_dir).filePath(QStringLiteral("update_cache.json"));
}

// A QThread must not be destroyed while it runs, and run() uses this object's members. So the
// destructor asks for a stop and blocks until run() has returned; a download in progress notices
// the request at its next 50 ms poll.
UpdateChecker::~UpdateChecker()
{
    requestInterruption();
    wait();
}

// Passing nullopt restores the built-in addresses. Checkers that already exist keep the endpoint
// they were built with.
void UpdateChecker::setEndpointOverride(const std::optional<Endpoint>& endpoint)
{
    QMutexLocker lock(&overrideMutex);
    endpointOverride = endpoint;
}

// Tells an installed copy from a portable one by an uninstaller beside the program. The comparison
// ignores case, so "Unins000.EXE" counts. Hidden and system entries are listed too, since
// entryList() would otherwise leave them out.
QString UpdateChecker::windows_distribution_type_in(const QString& exeDir)
{
    const QStringList entries =
        QDir(exeDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        const QString lower = name.toLower();
        if (lower.startsWith(QLatin1String("unins")) && lower.endsWith(QLatin1String(".exe")) && lower.size() >= 9)
            return QStringLiteral("windows_installer");
    }
    return QStringLiteral("windows_portable");
}

std::optional<QString> UpdateChecker::detect_windows_distribution_type()
{
#ifdef Q_OS_WIN
    // The canonical path resolves symbolic links, so the folder searched is the one that holds the
    // real executable.
    const QString exeDir =
        QFileInfo(QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()).absolutePath();
    return windows_distribution_type_in(exeDir);
#else
    return std::nullopt;
#endif
}

// The result is used both to find the entry under "platforms" in the manifest and to choose the
// build constant in local_build_number(), so the names must agree in all three places. "arm64"
// gives macos_silicon; "x86_64" or an empty machine name gives macos_intel. exeDir matters for
// Windows alone.
QString UpdateChecker::platform_key_for(const QString& system, const QString& machine, const QString& exeDir)
{
    if (system == QLatin1String("Windows"))
        return windows_distribution_type_in(exeDir);
    if (system == QLatin1String("Darwin")) {
        const QString m = machine.toLower();
        return (m.contains(QLatin1String("arm")) || m.contains(QLatin1String("aarch64")))
                   ? QStringLiteral("macos_silicon")
                   : QStringLiteral("macos_intel");
    }
    if (system == QLatin1String("Linux"))
        return QStringLiteral("linux");
    return QStringLiteral("windows_portable");
}

QString UpdateChecker::_get_platform_name()
{
#if defined(Q_OS_WIN)
    // The dereference holds because on Windows detect_windows_distribution_type() returns a value
    // on every path.
    return *detect_windows_distribution_type();
#elif defined(Q_OS_MACOS)
    // The machine name as the kernel reports it for this process (x86_64
    // under Rosetta), not the hardware's.
    struct utsname u;
    const QString machine = uname(&u) == 0 ? QString::fromLocal8Bit(u.machine) : QString();
    return platform_key_for(QStringLiteral("Darwin"), machine, QString());
#elif defined(Q_OS_LINUX)
    return platform_key_for(QStringLiteral("Linux"), QString(), QString());
#else
    return platform_key_for(QString(), QString(), QString());
#endif
}

// Reduces whatever the manifest holds as a build to a qint64 without failing. Numbers out of range
// saturate, fractions are cut off towards zero (3.9 gives 3), and values that are not numbers,
// such as null, lists or "12a", count as build 1.
qint64 UpdateChecker::_coerce_build(const Json& v)
{
    constexpr qint64 maxI = std::numeric_limits<qint64>::max();
    constexpr qint64 minI = std::numeric_limits<qint64>::min();
    switch (v.type()) {
    case Json::value_t::number_integer:
        return v.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const std::uint64_t u = v.get<std::uint64_t>();
        return u > std::uint64_t(maxI) ? maxI : qint64(u);
    }
    case Json::value_t::number_float: {
        const double d = std::trunc(v.get<double>());
        if (std::isnan(d))
            return 1;
        // The bound lies a little below 2^63, about 9.223e18, so the cast further down stays in
        // range; converting a double that does not fit is undefined behaviour. Infinities are
        // caught here as well.
        if (d >= 9.2e18)
            return maxI;
        if (d <= -9.2e18)
            return minI;
        return qint64(d);
    }
    case Json::value_t::boolean:
        return v.get<bool>() ? 1 : 0;
    case Json::value_t::string: {
        const QString s = QString::fromStdString(v.get_ref<const std::string&>()).trimmed();
        qsizetype i = 0;
        bool negative = false;
        if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
            negative = s[i] == QLatin1Char('-');
            ++i;
        }
        // Empty text or a lone sign has no digits and counts as build 1.
        if (i == s.size())
            return 1;
        // Very long numbers saturate; they compare the same against any build.
        qint64 value = 0;
        for (; i < s.size(); ++i) {
            const QChar c = s[i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return 1;
            const int d = c.unicode() - '0';
            // The test asks whether value * 10 + d would pass the maximum before computing it.
            // "42" goes 0, 4, 42; once the maximum is reached, each further digit leaves it there.
            value = value > (maxI - d) / 10 ? maxI : value * 10 + d;
        }
        // Negating cannot overflow, because value is at most the maximum and the minimum lies one
        // further from zero.
        return negative ? -value : value;
    }
    default:
        return 1;
    }
}

// The built-in constants go through the same conversion as the manifest's value, so both sides of
// the comparison in judge() follow one set of rules. An unknown key gives 1.
qint64 UpdateChecker::local_build_number(const QString& key)
{
    Json build = 1;
    if (key == QLatin1String("windows_installer") || key == QLatin1String("windows_portable"))
        build = Version::APP_BUILD_WIN;
    else if (key == QLatin1String("macos_intel"))
        build = Version::APP_BUILD_MAC_INTEL;
    else if (key == QLatin1String("macos_silicon"))
        build = Version::APP_BUILD_MAC_SILICON;
    else if (key == QLatin1String("linux"))
        build = Version::APP_BUILD_LINUX;
    return _coerce_build(build);
}

QString UpdateChecker::find_bundled_ca_file(const QString& exeDir)
{
    // exeDir is <bundle>/Contents/MacOS; the roots ship in Contents/Resources.
    const QDir resources(QDir(exeDir).absoluteFilePath(QStringLiteral("../Resources")));
    const QStringList candidates = {
        QStringLiteral("certifi/cacert.pem"),
        QStringLiteral("cacert.pem"),
        QStringLiteral("app_resources/cacert.pem"),
    };
    // The order of the list is the order of preference: the first candidate that exists as a file
    // wins, and an empty string means none did.
    for (const QString& c : candidates) {
        const QString path = QDir::cleanPath(resources.absoluteFilePath(c));
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// A returned list replaces the default roots in _fetch_version_manifest(); nullopt leaves the
// defaults of the SSL configuration in place.
std::optional<QList<QSslCertificate>> UpdateChecker::load_bundled_roots(const QString& exeDir)
{
    const QString pem = find_bundled_ca_file(exeDir);
    if (pem.isEmpty())
        return std::nullopt;
    // An unreadable file would otherwise leave nothing trusted at all.
    QList<QSslCertificate> roots = QSslCertificate::fromPath(pem, QSsl::Pem);
    if (roots.isEmpty())
        return std::nullopt;
    return roots;
}

// Decides from its arguments and the built-in build numbers alone, without touching the checker's
// state. The shape of the manifest is checked step by step, and the first thing wrong ends in
// Failed with a message for the user. A manifest that is sound but has nothing for this platform
// is NoUpdate, not a failure.
UpdateChecker::Verdict UpdateChecker::judge(const Json& data, const QString& currentVersion, const QString& platformKey)
{
    if (!data.is_object())
        return {Outcome::Failed,
                processingError(QStringLiteral("the manifest is a JSON %1, not an object").arg(typeName(data)))};

    const auto versionIt = data.find("version");
    if (versionIt == data.end() || !velmora::json::truthy(*versionIt))
        return {Outcome::Failed, QStringLiteral("Invalid version data from server.")};
    if (!versionIt->is_string())
        return {Outcome::Failed,
                processingError(QStringLiteral("\"version\" must be a string, not %1").arg(typeName(*versionIt)))};

    // Pep440Version has no default constructor, so the optionals let both versions be built inside
    // the try block and still be used after it.
    std::optional<Pep440Version> current, remote;
    try {
        current.emplace(currentVersion);
        remote.emplace(QString::fromStdString(versionIt->get<std::string>()));
    } catch (const Pep440Version::InvalidVersion& e) {
        return {Outcome::Failed, QStringLiteral("Invalid version format: ") + QString::fromUtf8(e.what())};
    }

    const qint64 localBuild = local_build_number(platformKey);

    bool entryPresent = false;
    std::optional<qint64> remoteBuild;
    // A manifest without "platforms" is accepted; entryPresent then stays false and the result is
    // NoUpdate.
    if (const auto platformsIt = data.find("platforms"); platformsIt != data.end()) {
        if (!platformsIt->is_object())
            return {
                Outcome::Failed,
                processingError(QStringLiteral("\"platforms\" must be an object, not %1").arg(typeName(*platformsIt)))};
        const std::string key = platformKey.toStdString();
        if (const auto entryIt = platformsIt->find(key);
            entryIt != platformsIt->end() && velmora::json::truthy(*entryIt)) {
            if (!entryIt->is_object())
                return {Outcome::Failed, processingError(QStringLiteral("the \"%1\" entry of \"platforms\" must be an "
                                                                        "object, not %2")
                                                             .arg(platformKey, typeName(*entryIt)))};
            entryPresent = true;
            const auto buildIt = entryIt->find("build");
            // A missing "build" counts as 1, the same value _coerce_build() gives for one it
            // cannot read.
            remoteBuild = _coerce_build(buildIt == entryIt->end() ? Json(1) : *buildIt);
        }
    }

    // A higher version is enough without looking at builds, but this platform needs an entry. With
    // 1.2.0 build 4 installed, 1.3.0 is an update whatever its build, 1.2.0 build 5 is one through
    // rebuilt, and 1.2.0 build 4 or 1.1.0 build 9 is none.
    const bool newer = *remote > *current && entryPresent;
    const bool rebuilt = *remote == *current && remoteBuild && *remoteBuild > localBuild && entryPresent;
    return {newer || rebuilt ? Outcome::UpdateAvailable : Outcome::NoUpdate, QString()};
}

UpdateChecker::Verdict UpdateChecker::_process_version_data(const Json& data) const
{
    return judge(data, current_version, _get_platform_name());
}

// Returns the stored manifest if the file is readable, recent and written for the same channel.
// Each doubt gives nullopt, which sends run() to the network, so a damaged cache does not surface
// as an error.
std::optional<Json> UpdateChecker::_load_cache() const
{
    if (cache_file.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> read = readCacheBytes(cache_file, max_manifest_bytes);
    if (!read)
        return std::nullopt;
    const QByteArray& bytes = *read;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return std::nullopt; // we never write a signature
    Json cache;
    try {
        cache = velmora::json::parse(bytes.toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!cache.is_object())
        return std::nullopt;

    const auto at = cache.find("cached_at");
    if (at == cache.end() || !at->is_string())
        return std::nullopt;
    const auto cachedAt = velmora::localtime::parse_iso(QString::fromStdString(at->get<std::string>()));
    if (!cachedAt)
        return std::nullopt;
    // Exactly one hour old is still fresh; a time in the future is too.
    if (velmora::localtime::now_micros() - *cachedAt > cache_duration_seconds * velmora::localtime::kMicrosPerSecond)
        return std::nullopt;

    // A cache without the flag counts as one from the stable channel. A manifest from the other
    // channel must not answer, since both share one file name.
    bool beta = false;
    if (const auto b = cache.find("is_beta_check"); b != cache.end()) {
        if (!b->is_boolean())
            return std::nullopt;
        beta = b->get<bool>();
    }
    if (beta != check_beta)
        return std::nullopt;

    const auto data = cache.find("data");
    if (data == cache.end())
        return std::nullopt;
    // The content is not checked here; run() skips a falsy value and judge() checks the rest.
    return *data;
}

// Wraps the manifest with the time and channel that _load_cache() tests. The key names must stay
// the same in both methods.
void UpdateChecker::_save_cache(const Json& data) const
{
    if (cache_file.isEmpty())
        return;
    Json cache = Json::object();
    cache["cached_at"] = velmora::localtime::now_iso().toStdString();
    cache["is_beta_check"] = check_beta;
    cache["data"] = data;
    const std::string text = velmora::json::dump_indented(cache, 2);
    // _load_cache() refuses files above this limit, so writing a larger one would serve no
    // purpose.
    if (qint64(text.size()) > max_manifest_bytes) {
        // Escapes and indentation can swell a manifest that was within the
        // limit; an earlier, smaller cache must not answer for it either.
        QFile::remove(cache_file);
        return;
    }
    // Written whole or not at all; a failure only costs the cache.
    QSaveFile file(cache_file);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // QSaveFile remembers a failed write, and commit() then drops the temporary file and leaves
    // the earlier cache as it was.
    file.write(text.data(), qint64(text.size()));
    file.commit();
}

// Downloads the manifest and waits for it in a local event loop on the calling thread. The result
// carries data on success, an error text on failure, and neither when the thread was asked to
// stop.
UpdateChecker::Fetched UpdateChecker::_fetch_version_manifest()
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    // One manager per check: a shared one would reuse a connection that was
    // verified against other roots.
    QNetworkAccessManager manager;
    // Redirects are followed unless they lead from https to http.
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);

    QNetworkRequest request(url_);
    request.setRawHeader("User-Agent", (About::APP_NAME + QLatin1Char('/') + current_version).toUtf8());
    // Seconds become milliseconds, 2.5 giving 2500. The lower bound of 1 matters because Qt takes
    // 0 as no time-out at all.
    request.setTransferTimeout(std::max(1, int(std::lround(timeout * 1000))));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // This replaces the default roots rather than adding to them.
    if (caCertificates_)
        ssl.setCaCertificates(*caCertificates_);
    request.setSslConfiguration(ssl);

    QNetworkReply* reply = manager.get(request);
    // Separates a failure to connect from a failure to get the answer; the two are worded
    // differently below.
    bool requestSent = false;
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&requestSent] { requestSent = true; });

    // The body is taken as it arrives (decompressed, when the server
    // compressed it) so that no more than the limit is ever held.
    QByteArray body;
    bool overLimit = false;
    const auto collect = [reply, &body, &overLimit] {
        // abort() can set off further signals of the reply, so the flag is raised before each
        // abort and checked on entry.
        if (overLimit)
            return;
        // Reads at most one byte past the limit. With 10 bytes of room left it asks for 11, and
        // getting the eleventh proves the body too large.
        body += reply->read(max_manifest_bytes + 1 - body.size());
        if (body.size() > max_manifest_bytes || reply->bytesAvailable() > 0) {
            overLimit = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, collect);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, &overLimit] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length above the limit ends the transfer before the body is read. Other
        // statuses are passed over here, so that a redirect is not stopped for the size of its own
        // body.
        if (!overLimit && status.isValid() && status.toInt() >= 200 && status.toInt() <= 299 && length.isValid() &&
            length.toLongLong() > max_manifest_bytes) {
            overLimit = true;
            reply->abort();
        }
    });

    // run() has no event loop of its own, and neither the reply nor the timers would deliver
    // signals without one.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer watch;
    watch.setInterval(50);
    // An interruption request sends no signal, so it has to be polled. The abort makes the reply
    // finish, which in turn ends the loop.
    QObject::connect(&watch, &QTimer::timeout, reply, [this, reply] {
        if (isInterruptionRequested())
            reply->abort();
    });
    // The transfer time-out restarts with every byte; this one does not.
    bool deadlinePassed = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply, [reply, &deadlinePassed] {
        // The flag is set first because abort() may emit finished at once, and the error it leaves
        // looks the same as that of a transfer time-out.
        deadlinePassed = true;
        reply->abort();
    });
    watch.start();
    deadline.start(std::chrono::milliseconds(std::max<qint64>(1, std::llround(overall_deadline_ * 1000))));
    // If the reply had already finished, its quit() would have come before exec() and the loop
    // would have nothing left to end it.
    if (!reply->isFinished())
        loop.exec();
    watch.stop();
    deadline.stop();
    // Picks up bytes that are still unread when the reply finishes. This can raise overLimit too,
    // so the flag is tested again further down.
    if (!overLimit && !deadlinePassed && reply->error() == QNetworkReply::NoError)
        collect();

    Fetched result;
    // Declared after everything the reply's handlers capture, so on each return below the reply is
    // deleted first, ahead of those variables and its manager.
    const std::unique_ptr<QNetworkReply> owner(reply);
    if (isInterruptionRequested())
        return result;

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Zero stands for no HTTP answer at all.
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    const bool badStatus = statusAttr.isValid() && (status < 200 || status > 299);

    // Only a status outside 200-299 is the server's error; a failure that
    // comes with a good status (a body that cannot be decompressed) is not.
    if (badStatus && (error == QNetworkReply::NoError || isHttpStatusError(error) || overLimit)) {
        QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        if (reason.isEmpty())
            reason = reasonPhraseFor(status);
        // The reason is inserted last, so a "%1" inside the server's text is not taken for a
        // placeholder.
        result.error = QStringLiteral("Server error: HTTP %1 - %2").arg(status).arg(clip_outside_text(reason));
        return result;
    }
    // This and the deadline are tested before the general errors, because the abort() behind them
    // leaves OperationCanceledError, which would otherwise be reported as a transfer time-out.
    if (overLimit) {
        result.error = tooLarge();
        return result;
    }
    if (deadlinePassed) {
        const QString limit = secondsText(overall_deadline_);
        result.error =
            requestSent
                ? unexpected(QStringLiteral("Read timed out: the update server did not complete its answer "
                                            "within %1 seconds.")
                                 .arg(limit))
                : networkError(QStringLiteral("Connection to %1 timed out after %2 seconds.").arg(url_.host(), limit));
        return result;
    }
    if (error != QNetworkReply::NoError) {
        // Qt's description may quote what the server sent (an address it
        // redirected to, say).
        const QString description = clip_outside_text(reply->errorString());
        // Interruption, size limit and deadline have been dealt with by now, so a cancelled
        // operation here means that the transfer time-out ran out.
        const bool timedOut = error == QNetworkReply::OperationCanceledError;
        if (isConnectError(error)) {
            result.error = networkError(description);
        } else if (!requestSent &&
                   (timedOut || error == QNetworkReply::TimeoutError || error == QNetworkReply::RemoteHostClosedError ||
                    error == QNetworkReply::UnknownNetworkError)) {
            // Still connecting (or in the handshake) when it failed.
            result.error = networkError(timedOut ? QStringLiteral("Connection to %1 timed out after %2 seconds.")
                                                       .arg(url_.host(), secondsText(timeout))
                                                 : description);
        } else if (timedOut) {
            result.error = unexpected(QStringLiteral("Read timed out: the update server sent no data for %1 seconds.")
                                          .arg(secondsText(timeout)));
        } else {
            result.error = unexpected(description);
        }
        return result;
    }

    std::string text;
    // Decoding and parsing are caught separately because they give different messages: bytes that
    // cannot be decoded are an unexpected error, while text that is not JSON is a data error.
    try {
        text = velmora::json::decode_body(body);
    } catch (const std::exception& e) {
        result.error = unexpected(QString::fromUtf8(e.what()));
        return result;
    }
    try {
        result.data = velmora::json::parse(text);
    } catch (const std::exception& e) {
        result.error = QStringLiteral("Data error: Invalid response from update server.\n") + parseErrorText(e.what());
    }
    return result;
}

// Sends one signal for each verdict. Cached and downloaded manifests both pass through here, so
// they are judged alike.
void UpdateChecker::report(const Json& data)
{
    const Verdict v = _process_version_data(data);
    switch (v.outcome) {
    case Outcome::UpdateAvailable:
        // judge() reports an update just for JSON objects, so the conversion to a map has an
        // object to work on.
        emit updateAvailable(velmora::json::to_variant(data).toMap());
        break;
    case Outcome::NoUpdate:
        emit noUpdateAvailable(current_version);
        break;
    case Outcome::Failed:
        emit checkFailed(v.message);
        break;
    }
}

void UpdateChecker::run()
{
    // Nothing may escape the thread: every failure becomes checkFailed.
    try {
        if (use_cache) {
            const std::optional<Json> cached = _load_cache();
            // A cached value that is not truthy is treated like a missing cache and the manifest
            // is downloaded.
            if (cached && velmora::json::truthy(*cached)) {
                report(*cached);
                return;
            }
        }
        Fetched fetched = _fetch_version_manifest();
        if (!fetched.data) {
            // After an interruption there is no error text to show, and the owner is no longer
            // waiting for an answer.
            if (!isInterruptionRequested())
                emit checkFailed(fetched.error);
            return;
        }
        // The cache is written even when use_cache is false, so a check that bypasses it still
        // refreshes it for later ones.
        _save_cache(*fetched.data);
        report(*fetched.data);
    } catch (const std::exception& e) {
        emit checkFailed(unexpected(QString::fromUtf8(e.what())));
    } catch (...) {
        emit checkFailed(unexpected(QStringLiteral("unknown error")));
    }
}
