#pragma once

#include "update/JsonText.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QVariantMap>
#include <optional>

// One update check on its own thread: takes the version manifest from a
// fresh cache file or from the network, judges it for the running platform
// and reports exactly one of updateAvailable, noUpdateAvailable or
// checkFailed. Construct, start(), and let the thread finish; a checker is
// never reused. Destroying a running checker interrupts it and waits; an
// interrupted check reports nothing.
class UpdateChecker : public QThread
{
    Q_OBJECT

public:
    using Json = velmora::json::Json;

    // Where to fetch from and whom to trust. No roots means the system's
    // default trusted roots.
    struct Endpoint
    {
        QUrl url;
        QUrl betaUrl;
        std::optional<QList<QSslCertificate>> caCertificates;
    };

    // An empty cache_dir means the writable folder "cache".
    explicit UpdateChecker(const QString& current_version, bool check_beta = false,
                           const QString& cache_dir = QString(), double timeout = 10.0, bool use_cache = true,
                           QObject* parent = nullptr);
    // With an explicit manifest address (used whatever check_beta says) and
    // set of trusted roots.
    UpdateChecker(const QString& current_version, bool check_beta, const QString& cache_dir, double timeout,
                  bool use_cache, const QUrl& manifestUrl, const std::optional<QList<QSslCertificate>>& caCertificates,
                  QObject* parent = nullptr);
    ~UpdateChecker() override;

    // Replaces the built-in endpoint for checkers constructed afterwards
    // without an explicit address; lets the window be tested against a local
    // server. std::nullopt restores the built-in one.
    static void setEndpointOverride(const std::optional<Endpoint>& endpoint);

    const QString current_version;
    const bool check_beta;
    const double timeout; // seconds
    const bool use_cache;
    QString cache_dir;
    QString cache_file; // empty when no cache folder could be set up
    static constexpr qint64 cache_duration_seconds = 3600;

    // Neither a manifest nor a cache file larger than this is read or written.
    static constexpr qint64 max_manifest_bytes = 1024 * 1024;
    // The whole request, however steadily the server trickles its answer.
    static constexpr double default_overall_deadline = 30.0; // seconds
    // Set before start(); tests shorten it.
    void setOverallDeadline(double seconds) { overall_deadline_ = seconds; }
    double overallDeadline() const { return overall_deadline_; }

    // The running distribution's key, and the rule behind it for a given
    // system name ("Windows", "Darwin", "Linux"), machine name and folder of
    // the executable.
    static QString _get_platform_name();
    static QString platform_key_for(const QString& system, const QString& machine, const QString& exeDir);
    static std::optional<QString> detect_windows_distribution_type();
    static QString windows_distribution_type_in(const QString& exeDir);

    static qint64 _coerce_build(const Json& value);
    static qint64 local_build_number(const QString& platformKey);

    // macOS: the first PEM file of trusted roots found next to the bundle's
    // resources; empty when there is none.
    static QString find_bundled_ca_file(const QString& exeDir);
    // The roots of that file; no value (the system's roots apply) when there
    // is no file or it holds no certificate that can be read.
    static std::optional<QList<QSslCertificate>> load_bundled_roots(const QString& exeDir);

    enum class Outcome { UpdateAvailable, NoUpdate, Failed };
    struct Verdict
    {
        Outcome outcome;
        QString message; // the failure message; empty otherwise
    };
    static Verdict judge(const Json& data, const QString& currentVersion, const QString& platformKey);
    Verdict _process_version_data(const Json& data) const;

    // The cache's data when the cache file is usable, else no value.
    std::optional<Json> _load_cache() const;
    void _save_cache(const Json& data) const;

    struct Fetched
    {
        std::optional<Json> data;
        QString error; // when there is no data and the check was not interrupted
    };
    Fetched _fetch_version_manifest();

signals:
    void updateAvailable(const QVariantMap& manifest);
    void noUpdateAvailable(const QString& version);
    void checkFailed(const QString& message);

protected:
    void run() override;

private:
    void report(const Json& data);

    QUrl url_;
    std::optional<QList<QSslCertificate>> caCertificates_;
    double overall_deadline_ = default_overall_deadline;
};
