// The settings file reader on any file: reads of known and unknown keys, writes that
// must keep every other line, and the terminal's own load and save of such a file.
#include "fuzz_support.h"

#include "D_Com.h"
#include "D_Main.h"
#include "cp932.h"
#include "profile.h"

#include <QFileInfo>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

QString programPath;
QString scratchPath;

using Key = std::pair<QString, QString>;

// The terminal's keys, the install menu's, and some that no file of ours holds.
const std::vector<Key>& Keys()
{
    static const std::vector<Key> keys = [] {
        std::vector<Key> k;
        for (const char* name : {"PortName", "BaudRate", "ByteSize", "StopBits", "Parity__", "SendHead",
                                 "SendDlmt", "RecvHead", "RecvDlmt", "RecvTout", "LFSize__"})
            k.emplace_back("COMPORT", name);
        for (const char* name : {"RFch____", "RFpw____", "SysID___", "ProID___"}) k.emplace_back("QV-UNIT", name);
        for (const char* name : {"TITLE___", "IMG_LOGO", "APP_FILE", "USB_PATH", "DOC_PATH"})
            k.emplace_back("FILE", name);
        k.emplace_back("COMPORT", "NoSuchKey");
        k.emplace_back("NOSUCH", "PortName");
        k.emplace_back(QStringLiteral("設定"), QStringLiteral("名前"));
        k.emplace_back("", "PortName");
        k.emplace_back("COMPORT", "");
        return k;
    }();
    return keys;
}

const QString kMissing = QStringLiteral("<missing>");

std::vector<QString> ReadAll(const plat::IniFile& ini)
{
    std::vector<QString> values;
    for (const Key& k : Keys()) {
        values.push_back(ini.ReadString(k.first, k.second, kMissing));
        ini.ReadInteger(k.first, k.second, -1);
    }
    return values;
}

bool IsLineEnd(char16_t c) { return c == '\r' || c == '\n'; }

// The file's text units: 16-bit ones after a UTF-16 byte order mark (either order),
// bytes otherwise.
std::vector<char16_t> Units(const QByteArray& bytes)
{
    std::vector<char16_t> units;
    const bool le = bytes.startsWith("\xFF\xFE"), be = bytes.startsWith("\xFE\xFF");
    if (!le && !be) {
        for (char c : bytes) units.push_back(char16_t(uint8_t(c)));
        return units;
    }
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
        const uint8_t a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
        units.push_back(le ? char16_t(a | b << 8) : char16_t(a << 8 | b));
    }
    return units;
}

// A write changes one line of the old file at most: what differs between the two
// files lies, on the old side, within a single line.
void CheckOtherLinesKept(const QByteArray& beforeBytes, const QByteArray& afterBytes)
{
    const std::vector<char16_t> before = Units(beforeBytes), after = Units(afterBytes);
    const size_t shorter = std::min(before.size(), after.size());
    size_t head = 0;
    while (head < shorter && before[head] == after[head]) ++head;
    size_t tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
    for (size_t i = head; i < before.size() - tail; ++i)
        if (IsLineEnd(before[i])) fuzz::Fail("a write changed another line");
}

void WriteAndReread(plat::IniFile& ini, const QString& section, const QString& key, const QString& value)
{
    const std::vector<QString> old = ReadAll(ini);
    const QByteArray before = fuzz::ReadFile(scratchPath);
    ini.WriteString(section, key, value);
    CheckOtherLinesKept(before, fuzz::ReadFile(scratchPath));

    for (const plat::IniFile* reader : {static_cast<const plat::IniFile*>(&ini),
                                        static_cast<const plat::IniFile*>(new plat::IniFile(scratchPath))}) {
        if (reader->ReadString(section, key, kMissing) != value) fuzz::Fail("a written value does not read back");
        const std::vector<QString> now = ReadAll(*reader);
        for (size_t i = 0; i < Keys().size(); ++i) {
            const Key& k = Keys()[i];
            const bool written = k.first.compare(section, Qt::CaseInsensitive) == 0 &&
                                 k.second.compare(key, Qt::CaseInsensitive) == 0;
            if (!written && now[i] != old[i]) fuzz::Fail("a write changed another key's value");
        }
        if (reader != &ini) delete reader;
    }
}

void CheckIniFile(const QByteArray& bytes)
{
    if (!fuzz::WriteFile(scratchPath, bytes)) fuzz::Fail("cannot write the scratch file");
    plat::IniFile ini(scratchPath);
    const std::vector<QString> first = ReadAll(ini);
    if (ReadAll(ini) != first) fuzz::Fail("a second read differs");
    // Names compare without regard to case and blanks around them.
    if (ini.ReadString(" comport ", " portname\t", kMissing) != first[0]) fuzz::Fail("names are not matched loosely");

    WriteAndReread(ini, "COMPORT", "PortName", "COM7");                          // usually in place
    WriteAndReread(ini, "COMPORT", "FuzzKey_", "a b=c");                         // added to a section
    WriteAndReread(ini, QStringLiteral("ファズ"), QStringLiteral("キー"), QStringLiteral("値"));  // a new section
}

struct Loaded {
    RS232C port;
    int32_t rfChannel, rfPower;
    uint8_t ids[4];
};

Loaded Load()
{
    LoadSettings();
    return Loaded{comPort, rfChannel, rfPower, {sysIDHi, sysIDLo, proIDHi, proIDLo}};
}

// What reads back after a save of the settings held: the texts as written, without
// the blanks the reader trims.
bool SavedAsHeld(const Loaded& held, const Loaded& back)
{
    auto text = [](const QString& s) {
        qsizetype b = 0, e = s.size();
        auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; };
        while (b < e && blank(s[b])) ++b;
        while (e > b && blank(s[e - 1])) --e;
        return s.mid(b, e - b);
    };
    const RS232C& a = held.port;
    const RS232C& b = back.port;
    return text(a.PortName) == b.PortName && a.BaudRate == b.BaudRate && a.ByteSize == b.ByteSize &&
           a.StopBits == b.StopBits && text(a.Parity) == b.Parity && text(a.SendHead) == b.SendHead &&
           text(a.SendDlmt) == b.SendDlmt && text(a.RecvHead) == b.RecvHead && text(a.RecvDlmt) == b.RecvDlmt &&
           a.RecvTout == b.RecvTout && int32_t(uint32_t(a.LineSize / 4) * 4u) == b.LineSize &&
           held.rfChannel == back.rfChannel && held.rfPower == back.rfPower &&
           std::equal(held.ids, held.ids + 4, back.ids);
}

// Every setting changed from what was loaded, so that a save that stops early shows.
Loaded Changed(const Loaded& l)
{
    Loaded c = l;
    RS232C& p = c.port;
    for (QString* s : {&p.PortName, &p.Parity, &p.SendHead, &p.SendDlmt, &p.RecvHead, &p.RecvDlmt}) *s += u'1';
    for (int32_t* v : {&p.BaudRate, &p.ByteSize, &p.StopBits, &p.RecvTout, &c.rfChannel, &c.rfPower}) *v ^= 1;
    p.LineSize = int32_t(uint32_t(p.LineSize / 4 + 1) * 4u);
    for (uint8_t& id : c.ids) id ^= 1;
    return c;
}

void Hold(const Loaded& l)
{
    comPort = l.port;
    rfChannel = l.rfChannel;
    rfPower = l.rfPower;
    sysIDHi = l.ids[0];
    sysIDLo = l.ids[1];
    proIDHi = l.ids[2];
    proIDLo = l.ids[3];
}

void CheckTerminalSettings(const QByteArray& bytes)
{
    const QString path = SettingsFileName();
    if (!fuzz::WriteFile(path, bytes)) fuzz::Fail("cannot write the settings file");
    const Loaded held = Changed(Load());
    Hold(held);
    const QByteArray before = fuzz::ReadFile(path);
    SaveSettings();
    if (fuzz::ReadFile(path) == before) {
        // Refused as a whole, which only a text code page 932 cannot hold may cause.
        bool unholdable = false;
        for (const QString* t : {&held.port.PortName, &held.port.Parity, &held.port.SendHead, &held.port.SendDlmt,
                                 &held.port.RecvHead, &held.port.RecvDlmt})
            unholdable = unholdable || !plat::FirstCharWithoutCp932Form(*t).isEmpty();
        if (!unholdable) fuzz::Fail("a save changed nothing");
        return;
    }
    if (!SavedAsHeld(held, Load())) fuzz::Fail("the saved settings do not read back");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    programPath = fuzz::MakeProgramFolder();
    scratchPath = QFileInfo(programPath).absolutePath() + QStringLiteral("/scratch.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    CheckIniFile(bytes);
    CheckTerminalSettings(bytes);
    return 0;
}
