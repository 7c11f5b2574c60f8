// Feeds arbitrary bytes to EnrollDataReadFromFile as the file's contents, then walks what
// a good file gave and saves it again. Checks: a refused file leaves the store as it was;
// an accepted one has exactly the size its counts say, walks out every record it holds in
// phase order, and saves back to the same bytes (behind the tag, which the read does not
// carry over).
#include "../check.h"
#include "vordek/state.h"
#include "vordek/usbstore.h"
#include "vordek/vordek.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string &scratchDir()
{
    static const std::string dir = [] {
        char t[] = "/tmp/fuzz_enrollfile.XXXXXX";
        if (!::mkdtemp(t))
            violated("no scratch directory");
        return std::string(t);
    }();
    return dir;
}

bool writeFile(const std::string &path, const uint8_t *data, std::size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> readFile(const std::string &path)
{
    std::vector<uint8_t> out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

std::vector<int32_t> counts()
{
    vordek::UsbTables &t = vordek::sharedState().usb.tables();
    return {t.templates.count, t.passwords.count, t.cards.count, t.names.count, t.glyphs.count};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    static const std::string input = scratchDir() + "/input";
    static const std::string output = scratchDir() + "/output";
    vordek::VORDEK control;
    control.UsbEnrollDataStart();
    // Something in the store that a refused file must leave alone.
    CHECK(control.SetUsbEnrollData(5, 10, 1, automation::Variant(), 55, QStringLiteral("KALAN")));
    const std::vector<int32_t> before = counts();
    vordek::setLastError(3);

    if (!writeFile(input, data, size))
        violated("cannot write the input file");
    const bool read = control.EnrollDataReadFromFile(QString::fromStdString(input));
    CHECK(vordek::lastError() == 3);
    if (!read) {
        CHECK(counts() == before);
        return 0;
    }

    const std::vector<int32_t> c = counts();
    const std::size_t sizes[] = {vordek::kUsbTemplateRecord, vordek::kUsbNumberRecord, vordek::kUsbNumberRecord,
                                 vordek::kUsbNameRecord, vordek::kUsbGlyphRecord};
    std::size_t expected = vordek::kEnrollFileHeaderSize;
    for (std::size_t i = 0; i < 5; ++i)
        expected += std::size_t(c[i]) * sizes[i];
    CHECK(expected == size);

    // Every template, password and card, once each, then nothing.
    int32_t delivered[3] = {0, 0, 0};
    int32_t enroll, backup, privilege, password;
    QString name;
    automation::Variant enrollData;
    while (control.GetUsbEnrollData(enroll, backup, privilege, enrollData, password, name)) {
        CHECK(vordek::lastError() == 0);
        CHECK(name.size() <= 16);
        const int phase = backup == 10 ? 1 : backup == 11 ? 2 : 0;
        if (phase == 0)
            CHECK(enrollData.toIntArray().data.size() == 355);
        ++delivered[phase];
    }
    CHECK(vordek::lastError() == 6);
    // A template's header may itself say 10 or 11.
    CHECK(delivered[0] + delivered[1] + delivered[2] == c[0] + c[1] + c[2]);

    CHECK(control.EnrollDataSaveTOFile(QString::fromStdString(output)));
    const std::vector<uint8_t> saved = readFile(output);
    CHECK(saved.size() == size);
    CHECK(std::memcmp(saved.data() + vordek::kEnrollFileTagSize, data + vordek::kEnrollFileTagSize,
                      size - vordek::kEnrollFileTagSize)
          == 0);
    return 0;
}
