#pragma once

// Checks JSON that a suite wrote against the schemas the project ships in
// docs/ (JSON Schema 2020-12), with Debian's python3-jsonschema.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace velmora::test {

// Empty when `json` is valid against docs/{schema}; else every error the
// validator finds, one a line, with where it is.
inline QString schemaErrors(const QString& schema, const QByteArray& json)
{
    static const char* const script = R"py(
import json, sys
import jsonschema
with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
try:
    doc = json.loads(sys.stdin.buffer.read().decode("utf-8"))
except ValueError as e:
    print("not JSON:", e)
    sys.exit(1)
errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(doc), key=lambda e: list(e.absolute_path))
for e in errors:
    print("/".join(str(p) for p in e.absolute_path) or "(top)", ":", e.message[:300])
sys.exit(1 if errors else 0)
)py";
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), QString::fromUtf8(script), QStringLiteral(VELMORA_SOURCE_ROOT "/docs/") + schema});
    if (!p.waitForStarted())
        return QStringLiteral("python3 did not start");
    p.write(json);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        return QStringLiteral("the validator did not finish");
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

} // namespace velmora::test

// Fails the test with the validator's errors when the JSON does not match.
#define VELMORA_VERIFY_SCHEMA(schema, json)                                                                            \
    do {                                                                                                               \
        const QString velmoraSchemaErrors = velmora::test::schemaErrors(schema, json);                                 \
        QVERIFY2(velmoraSchemaErrors.isEmpty(), qPrintable(velmoraSchemaErrors));                                      \
    } while (false)
