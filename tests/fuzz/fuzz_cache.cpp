// The update cache file: the reader (_load_cache) on any content, and for
// whatever it accepts, the writer and reader in turn must give the same data
// back.

#include "FuzzCheck.h"

#include "update/JsonText.h"
#include "update/UpdateChecker.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

using Json = velmora::json::Json;

namespace {

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<UpdateChecker> stable, beta;
    Fixture()
    {
        FUZZ_CHECK(dir.isValid());
        stable = std::make_unique<UpdateChecker>(QStringLiteral("1.4.0"), false, dir.path(), 10.0, true);
        beta = std::make_unique<UpdateChecker>(QStringLiteral("1.4.0"), true, dir.path(), 10.0, true);
        FUZZ_CHECK(!stable->cache_file.isEmpty() && stable->cache_file == beta->cache_file);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture f;
    {
        QFile file(f.stable->cache_file);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) == qint64(size));
    }
    for (UpdateChecker* checker : {f.stable.get(), f.beta.get()}) {
        const std::optional<Json> cached = checker->_load_cache();
        if (!cached)
            continue;
        (void)checker->_process_version_data(*cached);
        // Saved now, it is fresh: it must read back as it was.
        checker->_save_cache(*cached);
        const std::optional<Json> again = checker->_load_cache();
        FUZZ_CHECK(again && *again == *cached);
        break; // the file now holds what was saved
    }
    return 0;
}
