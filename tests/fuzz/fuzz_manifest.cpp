// The version manifest of an update check: the body's text decoding, the
// JSON parser, and judge() for a few running versions and platforms.

#include "FuzzCheck.h"

#include "update/JsonText.h"
#include "update/Pep440Version.h"
#include "update/UpdateChecker.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace json = velmora::json;
using Json = json::Json;

namespace {

// A valid version reads back the same from its normalised form.
void checkVersion(const QString& text)
{
    if (!Pep440Version::isValid(text)) {
        bool threw = false;
        try {
            Pep440Version v(text);
        } catch (const Pep440Version::InvalidVersion&) {
            threw = true;
        }
        FUZZ_CHECK(threw);
        return;
    }
    const Pep440Version v(text);
    const QString normal = v.normalized();
    FUZZ_CHECK(Pep440Version::isValid(normal));
    const Pep440Version again(normal);
    FUZZ_CHECK(again == v);
    FUZZ_CHECK(again.normalized() == normal);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::string text;
    try {
        text = json::decode_body(body);
    } catch (const json::DecodeError&) {
        return 0;
    }
    Json manifest;
    try {
        manifest = json::parse(text);
    } catch (const std::exception&) {
        return 0; // the checker reports any parser exception as a data error
    }

    if (manifest.is_object()) {
        const auto version = manifest.find("version");
        if (version != manifest.end() && version->is_string())
            checkVersion(QString::fromStdString(version->get<std::string>()));
    }

    static const char* const kRunning[][2] = {
        {"1.4.0", "linux"}, {"2.0rc1", "windows_installer"}, {"0.9.post1", "macos_silicon"}, {"1!1.0", "other"}};
    for (const auto& [current, platform] : kRunning) {
        const auto verdict =
            UpdateChecker::judge(manifest, QString::fromLatin1(current), QString::fromLatin1(platform));
        FUZZ_CHECK((verdict.outcome == UpdateChecker::Outcome::Failed) == !verdict.message.isEmpty());
        if (verdict.outcome == UpdateChecker::Outcome::UpdateAvailable)
            (void)json::to_variant(manifest); // what the dialog is given
    }
    return 0;
}
