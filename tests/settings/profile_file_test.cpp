#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <QStringDecoder>

#include "call_count.h"
#include "files/command_lock.h"
#include "files/faults.h"
#include "files/files.h"
#include "files_on_disk.h"
#include "qt_paths.h"
#include "save_image.h"
#include "settings/profile_file.h"
#include "settings/settings.h"

namespace {

using settings::profile::parseInteger;
using settings::profile::value;
using settings::profile::withValue;
using testsupport::contents;
using testsupport::entriesIn;
using testsupport::qpath;

TEST(ProfileText, ReadsLikeTheWindowsProfileFunctions) {
    const QByteArray text =
        "; a comment\r\n"
        "[Other]\nX=9\n"
        "  [ window ]  \r\n"
        "no equals sign here\r\n"
        ";X=5\r\n"
        "  x  =  12  \r\n"
        "X=13\r\n"
        "Path=\"C:\\Games\\DK4;saves, old\"\r\n"
        "Single='quoted'\r\n"
        "Odd=\"half\r\n"
        "[Window]\r\nY=99\r\n";
    EXPECT_EQ(value(text, "Window", "X"), QByteArray("12")) << "case-insensitive, first section, first key, trimmed";
    EXPECT_EQ(value(text, "WINDOW", "path"), QByteArray("C:\\Games\\DK4;saves, old")) << "no escapes, lists or comments in values";
    EXPECT_EQ(value(text, "Window", "Single"), QByteArray("quoted"));
    EXPECT_EQ(value(text, "Window", "Odd"), QByteArray("\"half"));
    EXPECT_EQ(value(text, "Window", "Y"), std::nullopt) << "only the first matching section counts";
    EXPECT_EQ(value(text, "Other", "X"), QByteArray("9"));
    EXPECT_EQ(value(text, "Missing", "X"), std::nullopt);
    EXPECT_EQ(value("", "Window", "X"), std::nullopt);
}

TEST(ProfileText, WritingKeepsEveryOtherLine) {
    const QByteArray text = "; mine\n[Window]\nX=1\n\n[Other]\nkey = kept as is\n";
    EXPECT_EQ(withValue(text, "window", "x", "64"), "; mine\r\n[Window]\r\nx=64\r\n\r\n[Other]\r\nkey = kept as is\r\n");
    EXPECT_EQ(withValue(text, "Window", "Y", "5"), "; mine\r\n[Window]\r\nX=1\r\nY=5\r\n\r\n[Other]\r\nkey = kept as is\r\n");
    EXPECT_EQ(withValue(text, "DK4_save.dat", "DAT", ""),
              "; mine\r\n[Window]\r\nX=1\r\n\r\n[Other]\r\nkey = kept as is\r\n[DK4_save.dat]\r\nDAT=\r\n");
    EXPECT_EQ(withValue("", "Window", "X", "0"), "[Window]\r\nX=0\r\n");
    // Every kind of line end, text after the last one, and a section that ends the text.
    const struct {
        QByteArray text, section, key, written;
    } cases[] = {
        {"[Window]\rX=1\r\rY=2", "Window", "Y", "[Window]\r\nX=1\r\n\r\nY=9\r\n"},
        {"[Window]\r\nX=1\n\r[Other]", "Window", "Z", "[Window]\r\nX=1\r\nZ=9\r\n\r\n[Other]\r\n"},
        {"[A]\n[Window]", "window", "X", "[A]\r\n[Window]\r\nX=9\r\n"},
        {"X=1\n[Other]\nX=2", "Window", "X", "X=1\r\n[Other]\r\nX=2\r\n[Window]\r\nX=9\r\n"},
        {"\n\n", "Window", "X", "\r\n\r\n[Window]\r\nX=9\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withValue(c.text, c.section, c.key, "9"), c.written) << c.text.toStdString();
        EXPECT_EQ(value(c.written, c.section, c.key), QByteArray("9")) << c.text.toStdString();
    }
}

TEST(ProfileText, WholeNumbers) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},          {"-1200", -1200},         {"+7", 7},          {"0x40", 64},        {"0X4f", 79},
        {"$10", 16},       {"-$10", -16},            {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt}, {"0x80000000", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt},
        {"12px", std::nullopt}, {"0x", std::nullopt}, {"$", std::nullopt}, {"-", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        // What is left after the quotes are stripped is the whole value: blanks inside them make no number.
        {"12 ", std::nullopt}, {" 12", std::nullopt}, {"\t-3", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseInteger(text), expected) << text;
}

TEST(ProfileText, Cp932CutNeverSplitsACharacter) {
    const QByteArray kanji = settings::profile::toCp932(QStringLiteral("砂"));
    ASSERT_EQ(kanji.size(), 2);
    EXPECT_EQ(settings::profile::cutCp932(QByteArray(1022, 'a') + kanji, 1023), QByteArray(1022, 'a'));
    EXPECT_EQ(settings::profile::cutCp932(QByteArray(1021, 'a') + kanji + "b", 1023), QByteArray(1021, 'a') + kanji);
    EXPECT_EQ(settings::profile::cutCp932("short", 1023), QByteArray("short"));
}

// ASCII is itself in code page 932, control codes too (ICU's table for it would move some of them about), alone
// and beside what needs the system's converter.
TEST(ProfileText, AsciiReadsAndWritesAsItself) {
    QByteArray ascii;
    QString text;
    for (int c = 0; c < 0x80; ++c) {
        ascii.append(static_cast<char>(c));
        text.append(QChar(static_cast<char16_t>(c)));
    }
    const QByteArray kanji = "\x8d\xbb";
    for (const auto& [bytes, expected] : {std::pair{ascii, text}, std::pair{ascii + kanji + ascii, text + QStringLiteral("砂") + text}}) {
        EXPECT_EQ(settings::profile::fromCp932(bytes), expected) << bytes.toHex().toStdString();
        EXPECT_EQ(settings::profile::toCp932(expected), bytes) << bytes.toHex().toStdString();
    }
}

TEST(SavePathInSettings, Cp932WhereItFitsAndAnExactFormElsewhere) {
    // Code page 932 for what it can hold, as Windows keeps it.
    EXPECT_EQ(settings::encodeSavePath(QStringLiteral("/home/p/セーブ～/DK4_save.dat")),
              settings::profile::toCp932(QStringLiteral("/home/p/セーブ～/DK4_save.dat")));
    EXPECT_EQ(settings::profile::toCp932(QStringLiteral("～")), QByteArray("\x81\x60"));
    EXPECT_EQ(settings::encodeSavePath(QString()), QByteArray());

    const QString paths[] = {
        QStringLiteral("/home/p/DK4_save.dat"),
        QStringLiteral("C:\\Games\\DK4\\DK4_save.dat"),
        QStringLiteral("/home/p/セーブ～/DK4_save.dat"),
        QStringLiteral("/home/p/한국어/DK4_save.dat"),      // outside code page 932
        QStringLiteral("/home/p/café 😀/DK4_save.dat"),
        QStringLiteral(" /leading/blank"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("?utf8:looks like ours"),
        QStringLiteral("line\nbreak"),
        QString(),
        QStringLiteral("/") + QString(1023, u'a'),            // longer than a profile read gives back
        QStringLiteral("/") + QString(511, u'砂'),             // 1023 bytes: still plain
        QStringLiteral("\uFEFF/home/p/DK4_save.dat"),        // a byte order mark is a character like any other
        // Surrogates without their partner, as a Windows file name may hold them
        QStringLiteral("C:\\Games\\") + QChar(0xD83D) + QStringLiteral("\\DK4_save.dat"),
        QStringLiteral("C:\\") + QChar(0xDE00) + QChar(0xD83D) + QStringLiteral("😀") + QChar(0xDC00),
    };
    for (const auto encoding : {settings::TextEncoding::Cp932, settings::TextEncoding::Utf16Le, settings::TextEncoding::Utf8}) {
        for (const QString& path : paths) {
            const QByteArray stored = settings::encodeSavePath(path, encoding);
            const QByteArray line = settings::profile::withValue("", "DK4_save.dat", "DAT", stored);
            const auto read = settings::profile::value(line, "DK4_save.dat", "DAT");
            ASSERT_TRUE(read.has_value()) << path.toStdString();
            EXPECT_EQ(settings::decodeSavePath(*read, encoding), path) << path.toStdString() << " " << static_cast<int>(encoding);
        }
    }
    // A file in UTF-16 holds any path as its own text, save where a profile read would change it.
    EXPECT_EQ(settings::encodeSavePath(QStringLiteral("C:\\한국\\😀"), settings::TextEncoding::Utf16Le), QStringLiteral("C:\\한국\\😀").toUtf8());
    EXPECT_TRUE(settings::encodeSavePath(QStringLiteral(" C:\\x"), settings::TextEncoding::Utf16Le).startsWith("?utf8:"));
    EXPECT_TRUE(settings::encodeSavePath(QStringLiteral("C:\\") + QString(1021, u'砂'), settings::TextEncoding::Utf16Le).startsWith("?utf8:"));
    EXPECT_EQ(settings::decodeSavePath(QString(1100, u'砂').toUtf8(), settings::TextEncoding::Utf16Le), QString(1023, u'砂'));
    EXPECT_FALSE(settings::encodeSavePath(QStringLiteral("/") + QString(511, u'砂')).startsWith("?utf8:"));
    // A lone surrogate is kept as the bytes UTF-8 would give it were it a character.
    EXPECT_EQ(settings::encodeSavePath(QString(QChar(0xD83D))), QByteArray("?utf8:%ED%A0%BD"));
    // A plain value counts up to its first 1023 bytes.
    EXPECT_EQ(settings::decodeSavePath(QByteArray(1100, 'a')), QString(1023, u'a'));

    // A zero byte makes no path: the system would take the path only up to it (a settings file padded with
    // zero bytes after a crash, or an address ending in "%00").
    for (const QByteArray& stored : {QByteArray("/home/p/DK4_save.dat\0", 21), QByteArray("/home/p/DK4\0_save.dat", 21),
                                     QByteArray("?utf8:%2Fhome%2Fp%2FDK4_save.dat%00"), QByteArray("?utf8:%00")})
        EXPECT_EQ(settings::decodeSavePath(stored), QString()) << stored.toStdString();

    // Bytes that are no text in the file's encoding (a hand edit, another program's file) would come back as
    // another path, which may name another player's file: no path.
    const struct {
        QByteArray stored;
        settings::TextEncoding encoding;
    } noText[] = {
        {QByteArray("C:\\Games\\\x80\\DK4_save.dat"), settings::TextEncoding::Cp932},  // 0x80 is no character there
        {QByteArray("C:\\\x83"), settings::TextEncoding::Cp932},                          // half a character at the end
        {QByteArray("?utf8:%2Fdir%2F%FF.dat"), settings::TextEncoding::Cp932},
        {QByteArray("?utf8:%2Fdir%2F%FF.dat"), settings::TextEncoding::Utf16Le},
        {QByteArray("/dir/\xc3.dat"), settings::TextEncoding::Utf16Le},
        {QByteArray("/dir/\xc3.dat"), settings::TextEncoding::Utf8},
        {QByteArray("C:\\\x83\x51\\DK4_save.dat"), settings::TextEncoding::Utf8},  // code page 932 in a UTF-8 file
    };
    for (const auto& c : noText) EXPECT_EQ(settings::decodeSavePath(c.stored, c.encoding), QString()) << c.stored.toStdString();
}

TEST(SettingsPath, ExtensionReplacedOrAppended) {
    EXPECT_EQ(settings::settingsPathFor(QStringLiteral("/opt/mizu/mizutamaguruma")), QStringLiteral("/opt/mizu/mizutamaguruma.ini"));
    EXPECT_EQ(settings::settingsPathFor(QStringLiteral("C:/tools/mizu.exe")), QStringLiteral("C:/tools/mizu.ini"));
    EXPECT_EQ(settings::settingsPathFor(QStringLiteral("/opt/v1.2/mizu")), QStringLiteral("/opt/v1.2/mizu.ini"));
    EXPECT_EQ(settings::settingsPathFor(QStringLiteral("/opt/mizu.old.bin")), QStringLiteral("/opt/mizu.old.ini"));
}

TEST(ProfileFile, AWriteKeepsTheRestAndAFileItCannotWriteIsLeftAsItWas) {
    testsupport::TempDir dir;
    std::ofstream(dir / "m.ini", std::ios::binary) << "; mine\r\n[Window]\r\nX=1\r\n";
    settings::ProfileFile file(qpath(dir / "m.ini"));
    ASSERT_TRUE(file.writeInteger("Window", "Y", -5));
    EXPECT_EQ(file.readInteger("Window", "Y", 0), -5);
    EXPECT_EQ(contents(dir / "m.ini"), "; mine\r\n[Window]\r\nX=1\r\nY=-5\r\n");

    std::filesystem::create_directory(dir / "folder.ini");
    for (const char* name : {"folder.ini", "missing/m.ini"})
        EXPECT_FALSE(settings::ProfileFile(qpath(dir / name)).writeRaw("Window", "X", "1")) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// A settings file the player made read-only (no write bit for its owner; the read-only attribute on Windows) is
// theirs: no write replaces it, whoever runs the program, and it keeps its bytes, its mode and its owner.
TEST(ProfileFile, AReadOnlyFileIsNeverReplaced) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    const auto path = dir / "m.ini";
    const std::string kept = "; mine\r\n[Window]\r\nX=1\r\n";
    std::ofstream(path, std::ios::binary) << kept;
    if (const files::Capabilities can = testsupport::capabilitiesOf(dir.path()); can.permissionBits && can.ignoresPermissions) {
        files::OpenStatus status;
        files::File file = files::File::openForUpdate(testsupport::utf8Path(path), status);
        const auto mode = files::permissionsOf(testsupport::utf8Path(path)).value_or(files::Permissions{}).mode;
        ASSERT_TRUE(file.setPermissions({mode, 65534, 65534})) << "another user's file, as root sees it";
    }
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    const auto before = files::permissionsOf(path.string());
    ASSERT_TRUE(before.has_value());
    for (const bool inPlace : {false, true}) {
        if (inPlace) files::faults::failCall(files::FileCall::Create, EACCES);  // a folder that takes no new file
        EXPECT_FALSE(settings::ProfileFile(qpath(path)).writeInteger("Window", "X", 2)) << inPlace;
        files::faults::clear();
        EXPECT_EQ(contents(path), kept) << inPlace;
        const auto after = files::permissionsOf(path.string());
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->mode, before->mode);
        EXPECT_EQ(after->owner, before->owner);
        EXPECT_EQ(after->group, before->group);
    }
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "no copy left beside it";
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);  // so the folder can be removed
}

QByteArray utf16File(const QString& text) {
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

void writeBytes(const std::filesystem::path& p, const QByteArray& bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.constData(), bytes.size());
}

// Notepad's "Unicode": UTF-16LE after a byte order mark, which the Windows profile functions read as well.
TEST(ProfileFile, AFileInUtf16IsReadAndStaysUtf16) {
    testsupport::TempDir dir;
    const auto path = dir / "m.ini";
    writeBytes(path, utf16File(QStringLiteral("; メモ 한국\r\n[Window]\r\nX=0x40\r\n[DK4_save.dat]\r\nDAT=C:\\ゲーム\\한국\\DK4_save.dat\r\n"
                                              "[その他]\r\n키=값 😀\r\n")));
    settings::ProfileFile file(qpath(path));
    EXPECT_EQ(file.encoding(), settings::TextEncoding::Utf16Le);
    EXPECT_EQ(file.readInteger("Window", "X", 0), 64);
    EXPECT_EQ(settings::decodeSavePath(file.readRaw("DK4_save.dat", "DAT").value_or(""), file.encoding()),
              QStringLiteral("C:\\ゲーム\\한국\\DK4_save.dat"));
    EXPECT_EQ(file.readRaw(QStringLiteral("その他").toUtf8(), QStringLiteral("키").toUtf8()), QStringLiteral("값 😀").toUtf8());

    const QString chosen = QStringLiteral("D:\\セーブ～\\DK4_save.dat");
    ASSERT_TRUE(file.writeInteger("Window", "Y", -5));
    ASSERT_TRUE(file.writeRaw("DK4_save.dat", "DAT", settings::encodeSavePath(chosen, file.encoding())));
    EXPECT_EQ(QByteArray::fromStdString(contents(path)),
              utf16File(QStringLiteral("; メモ 한국\r\n[Window]\r\nX=0x40\r\nY=-5\r\n[DK4_save.dat]\r\nDAT=D:\\セーブ～\\DK4_save.dat\r\n"
                                       "[その他]\r\n키=값 😀\r\n")));
    EXPECT_EQ(settings::decodeSavePath(file.readRaw("DK4_save.dat", "DAT").value_or(""), file.encoding()), chosen);
    // A value for it must be text: code page 932 bytes are refused, and the file is left as it was.
    const std::string before = contents(path);
    EXPECT_FALSE(file.writeRaw("DK4_save.dat", "DAT", "\x83\x51"));
    EXPECT_EQ(contents(path), before);

    // A file with no mark is code page 932, and a new file is made in it.
    EXPECT_EQ(settings::ProfileFile(qpath(dir / "new.ini")).encoding(), settings::TextEncoding::Cp932);
}

// Notepad's "UTF-8 (BOM)": the bytes after the mark are UTF-8 text, read as such and written back so, mark
// and every other line kept.
TEST(ProfileFile, AFileInUtf8WithAByteOrderMarkIsReadAndStaysUtf8) {
    testsupport::TempDir dir;
    const auto path = dir / "m.ini";
    const QByteArray mark("\xef\xbb\xbf");
    writeBytes(path, mark + QStringLiteral("; メモ 한국\r\n[Window]\r\nX=0x40\r\n[DK4_save.dat]\r\nDAT=C:\\ゲーム\\한국\\DK4_save.dat\r\n"
                                           "[その他]\r\n키=값 😀\n").toUtf8());
    settings::ProfileFile file(qpath(path));
    EXPECT_EQ(file.encoding(), settings::TextEncoding::Utf8);
    EXPECT_EQ(file.readInteger("Window", "X", 0), 64);
    EXPECT_EQ(settings::decodeSavePath(file.readRaw("DK4_save.dat", "DAT").value_or(""), file.encoding()),
              QStringLiteral("C:\\ゲーム\\한국\\DK4_save.dat"));
    EXPECT_EQ(file.readRaw(QStringLiteral("その他").toUtf8(), QStringLiteral("키").toUtf8()), QStringLiteral("값 😀").toUtf8());

    const QString chosen = QStringLiteral("D:\\セーブ～\\한국 😀\\DK4_save.dat");
    ASSERT_TRUE(file.writeValues({{"Window", "Y", "-5"}, {"DK4_save.dat", "DAT", settings::encodeSavePath(chosen, file.encoding())}}));
    EXPECT_EQ(QByteArray::fromStdString(contents(path)),
              mark + QStringLiteral("; メモ 한국\r\n[Window]\r\nX=0x40\r\nY=-5\r\n[DK4_save.dat]\r\nDAT=D:\\セーブ～\\한국 😀\\DK4_save.dat\r\n"
                                    "[その他]\r\n키=값 😀\r\n").toUtf8());
    EXPECT_EQ(settings::decodeSavePath(file.readRaw("DK4_save.dat", "DAT").value_or(""), file.encoding()), chosen);
    // A path the profile read would change is kept in the exact form, in UTF-8 as in any file.
    const QString blankEnd = QStringLiteral("C:\\ゲーム\\DK4_save.dat ");
    ASSERT_TRUE(file.writeRaw("DK4_save.dat", "DAT", settings::encodeSavePath(blankEnd, file.encoding())));
    EXPECT_TRUE(file.readRaw("DK4_save.dat", "DAT").value_or("").startsWith("?utf8:"));
    EXPECT_EQ(settings::decodeSavePath(file.readRaw("DK4_save.dat", "DAT").value_or(""), file.encoding()), blankEnd);
    EXPECT_TRUE(QByteArray::fromStdString(contents(path)).startsWith(mark + "; "));
}

// Each look at the file that the system will not answer (an I/O error) in turn: the close either writes the
// settings as a clean run does, or fails with the file as it was. Never is a file that is there taken for none
// and written anew in code page 932 without the player's sections.
TEST(ProfileFile, ALookTheSystemWillNotAnswerIsNeverTakenForNoFile) {
    testsupport::TempDir dir;
    const auto path = dir / "m.ini";
    const QString text = QStringLiteral("; メモ\r\n[Window]\r\nX=1\r\n[DK4_save.dat]\r\nDAT=C:\\ゲーム\\DK4_save.dat\r\n[その他]\r\n키=값\r\n");
    const QByteArray old = utf16File(text);
    const QByteArray written = utf16File(QString(text).replace(QStringLiteral("X=1"), QStringLiteral("X=5")));
    for (int skip = 0; skip < 40; ++skip) {
        writeBytes(path, old);
        files::faults::failCall(files::FileCall::Look, EIO, skip);
        const bool done = settings::ProfileFile(qpath(path)).writeInteger("Window", "X", 5);
        const bool reached = !files::faults::pending();
        files::faults::clear();
        // A failure is said with the file as it was or, where only the read-back after the rename failed, whole
        // as written: never part of either, never in another encoding.
        const QByteArray now = QByteArray::fromStdString(contents(path));
        if (done) {
            EXPECT_EQ(now, written) << skip;
        } else {
            EXPECT_TRUE(now == old || now == written) << skip;
        }
        if (!reached) {
            EXPECT_TRUE(done);
            break;
        }
    }
}

TEST(ProfileFile, AFileInUtf16WithNoUtf8FormIsNeverWrittenOver) {
    testsupport::TempDir dir;
    const QByteArray files[] = {
        utf16File(QStringLiteral("[Mine]\r\nA=") + QChar(0xD83D) + QStringLiteral("\r\n")),  // a lone surrogate
        utf16File(QStringLiteral("[Mine]\r\nA=b\r\n")) + "x",                               // half a character
    };
    for (const QByteArray& bytes : files) {
        writeBytes(dir / "m.ini", bytes);
        settings::ProfileFile file(qpath(dir / "m.ini"));
        EXPECT_EQ(file.readRaw("Mine", "A"), std::nullopt) << "read as empty";
        EXPECT_FALSE(file.writeInteger("Window", "X", 1));
        EXPECT_EQ(QByteArray::fromStdString(contents(dir / "m.ini")), bytes);
    }
}

TEST(ProfileFile, AQuotedNumberWithBlanksReadsAsTheDefault) {
    testsupport::TempDir dir;
    std::ofstream(dir / "m.ini", std::ios::binary) << "[Window]\r\nX=\"12 \"\r\nY=' 7'\r\nZ=\"5\"\r\n";
    const settings::ProfileFile file(qpath(dir / "m.ini"));
    EXPECT_EQ(file.readInteger("Window", "X", -1), -1);
    EXPECT_EQ(file.readInteger("Window", "Y", -1), -1);
    EXPECT_EQ(file.readInteger("Window", "Z", -1), 5);
}

// Line ends made CR LF can take a large file with LF line ends past the largest file a read takes: such a
// write is refused and the file left as it was, so the next start still finds what it holds.
TEST(ProfileFile, WhatIsWrittenCanBeReadBack) {
    testsupport::TempDir dir;
    QByteArray text = "[DK4_save.dat]\nDAT=/home/p/DK4_save.dat\n[Filler]\n";
    text += QByteArray(9 * 1024 * 1024, '\n');  // blank lines, each twice as long with CR LF
    {
        std::ofstream out(dir / "m.ini", std::ios::binary);
        out.write(text.constData(), text.size());
    }
    settings::ProfileFile file(qpath(dir / "m.ini"));
    EXPECT_FALSE(file.writeInteger("Window", "X", 10));
    EXPECT_EQ(contents(dir / "m.ini"), text.toStdString());
    EXPECT_EQ(file.readRaw("DK4_save.dat", "DAT"), QByteArray("/home/p/DK4_save.dat"));
}

// Another copy's close is reading, merging and writing the same settings file (here through another name, a
// hard link): this close waits for it, and when it is still at work after the wait, says it cannot write and
// leaves the file as the other copy has it. Were it to read meanwhile, it could write back a half-written file.
TEST(SettingsAtClose, WaitsForAnotherCopysCloseOfTheSameFile) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    if (!testsupport::capabilitiesOf(dir.path()).hardLinks) GTEST_SKIP() << "no hard links here";
    const std::string old = "[Window]\r\nX=40\r\nY=30\r\n[DK4_save.dat]\r\nDAT=/a/DK4_save.dat\r\n";
    std::ofstream(dir / "m.ini", std::ios::binary) << old;
    fs::create_hard_link(dir / "m.ini", dir / "other.ini");
    files::LockStatus locked = files::LockStatus::Failed;
    const files::CommandLock otherClose = files::lockForCommand(testsupport::utf8Path(dir / "other.ini"), locked);
    ASSERT_EQ(locked, files::LockStatus::Held);
    EXPECT_FALSE(settings::writeAtClose(qpath(dir / "m.ini"), std::nullopt, QStringLiteral("/b"), std::nullopt));
    EXPECT_EQ(contents(dir / "m.ini"), old);
}

// However many keys a close asks for, it reads the file once, whether it then writes the file or cannot.
TEST(SettingsAtClose, ReadsTheFileOnce) {
    namespace fs = std::filesystem;
    using files::FileCall;
    testsupport::TempDir dir;
    const std::string old = "[Window]\r\nX=40\r\nY=30\r\n[DK4_save.dat]\r\nDAT=/a/DK4_save.dat\r\n";
    for (const char* name : {"written.ini", "alike.ini", "read-only.ini"}) std::ofstream(dir / name, std::ios::binary) << old;
    fs::permissions(dir / "read-only.ini", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    {
        testsupport::CallCount opens(FileCall::Open), reads(FileCall::Read);
        EXPECT_FALSE(settings::writeAtClose(qpath(dir / "read-only.ini"), std::nullopt, QStringLiteral("/b"), std::nullopt));
        EXPECT_EQ(opens.count(), 1);
        EXPECT_EQ(reads.count(), 1);
    }
    EXPECT_EQ(contents(dir / "read-only.ini"), old);

    int closeOpens = 0, closeReads = 0;
    {
        testsupport::CallCount opens(FileCall::Open), reads(FileCall::Read);
        ASSERT_TRUE(settings::writeAtClose(qpath(dir / "written.ini"), std::nullopt, QStringLiteral("/b"), std::nullopt));
        closeOpens = opens.count();
        closeReads = reads.count();
    }
    const std::string written = contents(dir / "written.ini");
    EXPECT_EQ(written, "[Window]\r\nX=40\r\nY=30\r\n[DK4_save.dat]\r\nDAT=/b\r\n");
    // The same write of the same file without the close around it: the close adds one open and one read.
    {
        testsupport::CallCount opens(FileCall::Open), reads(FileCall::Read);
        files::WholeOptions options;
        options.permissions = files::permissionsOf(testsupport::utf8Path(dir / "alike.ini")).value_or(files::Permissions{});
        ASSERT_EQ(files::writeWhole(testsupport::utf8Path(dir / "alike.ini"), written, options), files::WholeStatus::Done);
        EXPECT_EQ(closeOpens, opens.count() + 1);
        EXPECT_EQ(closeReads, reads.count() + 1);
    }
    fs::permissions(dir / "read-only.ini", fs::perms::owner_write, fs::perm_options::add);  // so the folder can be removed
}

// Several keys go into the file in one write, whole under a temporary name; what a killed write left behind
// is cleared by the next.
TEST(ProfileFile, KeysWrittenTogetherAndLeftoversCleared) {
    testsupport::TempDir dir;
    std::ofstream(dir / "m.ini", std::ios::binary) << "; mine\r\n[Window]\r\nX=1\r\n";
    std::ofstream(dir / ".mizutamaguruma-Qw3rty", std::ios::binary) << "[Window]\r\nX=";
    settings::ProfileFile file(qpath(dir / "m.ini"));
    ASSERT_TRUE(file.writeValues({{"Window", "X", "20"}, {"Window", "Y", "30"}, {"DK4_save.dat", "DAT", "a"}}));
    EXPECT_EQ(contents(dir / "m.ini"), "; mine\r\n[Window]\r\nX=20\r\nY=30\r\n[DK4_save.dat]\r\nDAT=a\r\n");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// A folder that takes no new file: the file is written in place, through a journal. A failure at any call
// leaves the old settings exactly; without a failure the file holds exactly the new text, and no journal stays.
TEST(ProfileFile, WrittenInPlaceAFailureAnywhereLeavesTheOldSettings) {
    testsupport::TempDir dir;
    const std::string old = "[Window]\r\nX=123456\r\nY=654321\r\n[DK4_save.dat]\r\nDAT=/a/long/old/path/DK4_save.dat\r\n";
    const std::string written = "[Window]\r\nX=1\r\nY=2\r\n[DK4_save.dat]\r\nDAT=b\r\n";
    settings::ProfileFile file(qpath(dir / "m.ini"));
    const QList<settings::ProfileFile::Entry> entries = {{"Window", "X", "1"}, {"Window", "Y", "2"}, {"DK4_save.dat", "DAT", "b"}};
    const struct {
        files::FileCall call;
        int skip;
    } cases[] = {{files::FileCall::Write, 0},    // the journal
                 {files::FileCall::Sync, 0},     // the journal's flush
                 {files::FileCall::Write, 1},    // the new text
                 {files::FileCall::Truncate, 0}, // the cut, with the new text in
                 {files::FileCall::Sync, 1},     // the file's flush
                 {files::FileCall::Read, 3}};    // the read-back of the new text
    for (const auto& c : cases) {
        std::ofstream(dir / "m.ini", std::ios::binary | std::ios::trunc) << old;
        files::faults::failCall(files::FileCall::Create, EACCES);  // no new file in this folder
        files::faults::failCall(c.call, EIO, c.skip);
        EXPECT_FALSE(file.writeValues(entries)) << static_cast<int>(c.call) << " " << c.skip;
        EXPECT_FALSE(files::faults::pending()) << static_cast<int>(c.call) << " " << c.skip;
        files::faults::clear();
        EXPECT_EQ(contents(dir / "m.ini"), old) << static_cast<int>(c.call) << " " << c.skip;
        EXPECT_EQ(entriesIn(dir.path()), 1u)
            << "no journal left after a write that put the old text back";
    }
    files::faults::failCall(files::FileCall::Create, EACCES);
    ASSERT_TRUE(file.writeValues(entries));
    files::faults::clear();
    EXPECT_EQ(contents(dir / "m.ini"), written);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

// A write that the system reports done but never makes, wherever it falls (the copy, the journal, the file
// itself), is found by reading back: the close is told it failed, and the file keeps its old text.
TEST(ProfileFile, AWriteThatNeverLandsIsNeverReportedDone) {
    testsupport::TempDir dir;
    const std::string old = "; mine\r\n[Window]\r\nX=1\r\n";
    for (const bool inPlace : {false, true}) {
        for (int skip = 0;; ++skip) {
            ASSERT_LT(skip, 10);
            std::ofstream(dir / "m.ini", std::ios::binary | std::ios::trunc) << old;
            if (inPlace) files::faults::failCall(files::FileCall::Create, EACCES);
            files::faults::failCall(files::FileCall::Write, files::faults::kLostWrite, skip);
            const bool done = settings::ProfileFile(qpath(dir / "m.ini")).writeInteger("Window", "X", 2);
            const bool reached = !files::faults::pending();
            files::faults::clear();
            if (!reached) {
                EXPECT_TRUE(done);
                break;
            }
            EXPECT_FALSE(done) << inPlace << " " << skip;
            EXPECT_EQ(contents(dir / "m.ini"), old) << inPlace << " " << skip;
        }
    }
}

// Killed half way through an in-place write of a file kept in UTF-16 (the new text in, the old tail not yet
// cut), the next look at the file puts the old settings back whole: no characters of the cut-off write stay in
// the file for every later write to keep.
TEST(ProfileFile, AnInPlaceWriteKilledHalfWayIsPutBackByTheNextLook) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    const QByteArray old = utf16File(QStringLiteral("[Window]\r\nX=123456\r\nY=654321\r\n[DK4_save.dat]\r\nDAT=C:\\とても長い\\古い\\パス\\DK4_save.dat\r\n"));
    writeBytes(dir / "m.ini", old);
    settings::ProfileFile file(qpath(dir / "m.ini"));
    // What the folder and the state folder hold at the moment of the cut: what a kill there leaves. The journal
    // lies in the state folder where there is one of this user's alone, else beside the file.
    const std::string state = files::stateFolderForUse();
    std::map<fs::path, std::string> killed;
    files::faults::failCall(files::FileCall::Create, EACCES, 0);  // no temporary copy: in place
    files::faults::beforeCall(files::FileCall::Truncate, [&] {
        for (const auto& entry : fs::directory_iterator(dir.path())) killed[entry.path()] = contents(entry.path());
        if (!state.empty())
            for (const auto& entry : fs::directory_iterator(testsupport::fsPath(state)))
                if (entry.path().filename().string().rfind("journal-", 0) == 0) killed[entry.path()] = contents(entry.path());
    });
    ASSERT_TRUE(file.writeValues({{"Window", "X", "1"}, {"DK4_save.dat", "DAT", "D:\\x"}}));
    files::faults::clear();
    ASSERT_EQ(killed.size(), 2u) << "the file and its journal";
    EXPECT_NE(killed[dir / "m.ini"], old.toStdString()) << "the new text was going in";
    // Laid down again as the kill left them, the file as itself (a kill leaves the same file, which its journal
    // in the state folder is named after).
    for (const auto& [path, bytes] : killed) std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    EXPECT_EQ(file.readInteger("Window", "X", 0), 123456);
    EXPECT_EQ(QByteArray::fromStdString(contents(dir / "m.ini")), old);
    for (const auto& [path, bytes] : killed) EXPECT_EQ(fs::exists(path), path == dir / "m.ini") << "the journal is gone";
    ASSERT_TRUE(file.writeInteger("Window", "Y", 7));
    const QString text = QString::fromUtf8(file.readRaw("DK4_save.dat", "DAT").value_or(""));
    EXPECT_EQ(text, QStringLiteral("C:\\とても長い\\古い\\パス\\DK4_save.dat"));
    EXPECT_EQ(file.encoding(), settings::TextEncoding::Utf16Le);
    const auto after = settings::profile::fileText(QByteArray::fromStdString(contents(dir / "m.ini")));
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(QString::fromUtf8(after->text).contains(QChar(0x2020))) << "no pair of blanks read as one character";
}

}  // namespace
