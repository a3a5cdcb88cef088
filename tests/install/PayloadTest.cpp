// Finding the payload in a program file, reading its entries, and unpacking them.
#include "install/Payload.h"
#include "PayloadWriter.h"
#include "install/TPayloadExtractor.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
QByteArray Word(quint32 value)
{
  // The word needs its four bytes before PutUint32 writes into it at offset 0.
  QByteArray word(4, '\0');
  Payload::PutUint32(word, 0, value);
  return word;
}

// A stand-in program image; long enough that the scan window lies inside it.
const QByteArray kProgram = QByteArray("\x7F"
                                       "ELF",
                                       4) +
                            QByteArray(20000, 'p');

// Program, marker, the given entries, trailer, then a tail (a signature).
QByteArray SetupFile(const QByteArray &entries, const QByteArray &tail = {})
{
  QByteArray file = kProgram + Word(0) + Word(Payload::kMarker);
  // Taken before the entries are appended, so it is the offset of the first entry: 20004 image
  // bytes and two words give 20012. The trailer stores this number.
  const qint64 start = file.size();
  return file + entries + Word(static_cast<quint32>(start)) + Word(Payload::kTrailer) + tail;
}

TEST(FindPayload, TrailerIsFoundAtTheEndOrBeforeASignature)
{
  const QByteArray entries = PackEntry(QStringLiteral("a.txt"), "a");
  // The 8 covers the zero word and the marker between the image and the entries.
  const qint64 start = kProgram.size() + 8;
  struct TCase {
    const char *What;
    QByteArray File;
    bool Found;
  };
  // The far cases bracket the reach of the scan: with a tail of 15492 bytes the trailer value
  // begins 15496 bytes before the end and is found; with 15497 it begins at 15501 and is not. A
  // start of 100 lies among the filler bytes, where no marker precedes it.
  const TCase cases[] = {
      {"trailer at the end", SetupFile(entries), true},
      {"trailer before a 5000-byte signature", SetupFile(entries, QByteArray(5000, 's')), true},
      {"trailer as far back as the scan reaches", SetupFile(entries, QByteArray(15496 - 4, 's')),
       true},
      {"trailer too far back", SetupFile(entries, QByteArray(15497, 's')), false},
      {"installed copy ending in the marker value", SetupFile(entries) + Word(Payload::kMarker),
       false},
      {"program without payload", kProgram, false},
      {"ending value without the marker in front of the entries",
       kProgram + Word(100) + Word(Payload::kTrailer), false},
      {"trailer pointing past the file", kProgram + Word(0x7FFFFFFF) + Word(Payload::kTrailer),
       false},
      {"tiny file", "ab", false},
  };
  for (const TCase &c : cases) {
    const std::optional<Payload::TLocation> location = Payload::FindPayloadInBytes(c.File);
    EXPECT_EQ(location.has_value(), c.Found) << c.What;
    // The positions hold only for files from SetupFile; a location found against expectation has
    // already failed above.
    if (location && c.Found) {
      EXPECT_EQ(location->Start, start) << c.What;
      // The end takes in the trailer's two words, not the tail behind them.
      EXPECT_EQ(location->End, start + entries.size() + 8) << c.What;
    }
  }
}

TEST(ReadEntries, BadPayloadsAreRefusedWithTheReason)
{
  const QByteArray good = PackEntry(QStringLiteral("ok.int"), "data");
  // The packed form of "data" without its header, reused below with other headers.
  const QByteArray packed = good.mid(Payload::kHeaderSize);
  // Size fields stay true (4 bytes unpacked), so a refusal can only come from the name.
  const auto entry = [&](const char *name) {
    return EntryHeader(QString::fromLatin1(name), packed.size(), 4) + packed;
  };
  QByteArray longName = EntryHeader(QStringLiteral("x"), packed.size(), 4) + packed;
  // The first header byte is the name's length; 100 claims more than the field can hold.
  longName[0] = static_cast<char>(100);
  struct TCase {
    const char *What;
    QByteArray Entries;
    const char *Reason; // empty: accepted
  };
  const TCase cases[] = {
      {"plain names and a subfolder", good + entry("help\\index.html"), ""},
      {"absolute name with a slash", entry("/etc/passwd"), "leaves the installation folder"},
      {"absolute name with a backslash", entry("\\etc\\passwd"), "leaves the installation folder"},
      {"climbing name", entry("..\\..\\.bashrc"), "leaves the installation folder"},
      {"climbing in the middle", entry("help\\..\\..\\x"), "leaves the installation folder"},
      {"empty name", entry(""), "leaves the installation folder"},
      {"name longer than its field", longName, "too long"},
      {"packed size past the end", EntryHeader(QStringLiteral("a"), 1000000, 4) + packed,
       "runs past the payload"},
      {"header cut short", good + QByteArray(50, '\0'), "runs past the payload"},
      {"unpacked size the data cannot produce",
       EntryHeader(QStringLiteral("a"), packed.size(), 100000000) + packed, "more data"},
  };
  for (const TCase &c : cases) {
    // The marker and trailer are intact around bad entries too, so FindPayload succeeds and the
    // refusal has to come from ReadEntries.
    QByteArray file = SetupFile(c.Entries);
    // The buffer works on this array without owning it, so the array has to outlive it.
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    const auto location = Payload::FindPayload(buffer);
    ASSERT_TRUE(location) << c.What;
    QString error;
    const auto entries = Payload::ReadEntries(buffer, *location, &error);
    if (*c.Reason == '\0') {
      EXPECT_TRUE(entries) << c.What << ": " << error.toStdString();
    } else {
      EXPECT_FALSE(entries) << c.What;
      EXPECT_TRUE(error.contains(QLatin1String(c.Reason))) << c.What << ": " << error.toStdString();
    }
  }
}

TEST(ParsePatchRecord, ReadsOffsetValueLinesAndRefusesTheRest)
{
  struct TCase {
    const char *Text;
    qint64 CopyLength;
    QList<Payload::TPatchLine> Lines; // empty with Refused
    // Needed beside Lines, because an empty record is accepted and gives an empty list as well.
    bool Refused;
  };
  // A value is four bytes wide: at offset 996 it ends exactly at 1000, at 997 it would end at
  // 1001. 4294967295 is the largest value that fits 32 bits; one more is refused rather than
  // wrapped.
  const TCase cases[] = {
      {"344=7\r\n408=4294967295\r\n", 1000, {{344, 7u}, {408, 0xFFFFFFFFu}}, false},
      {"", 1000, {}, false},
      {"996=1\r\n", 1000, {{996, 1u}}, false},
      {"997=1\r\n", 1000, {}, true}, // the value would end past the copy
      {"344=7\n", 1000, {}, true},   // no CR
      {"344=7", 1000, {}, true},     // no line end at all
      {"=7\r\n", 1000, {}, true},
      {"344=\r\n", 1000, {}, true},
      {"-4=7\r\n", 1000, {}, true},
      {"3a4=7\r\n", 1000, {}, true},
      {"344=4294967296\r\n", 1000, {}, true},
  };
  for (const TCase &c : cases) {
    QString error;
    const auto lines = Payload::ParsePatchRecord(c.Text, c.CopyLength, &error);
    EXPECT_EQ(!lines, c.Refused) << c.Text;
    if (lines) {
      EXPECT_EQ(*lines, c.Lines) << c.Text;
    }
  }
}

// Each test gets a temporary folder of its own, removed with the fixture.
class ExtractPayload : public testing::Test
{
protected:
  // Writes a setup file built from the files and returns its path.
  QString writeSetup(const QList<TPayloadFile> &files)
  {
    const QString path = m_dir.filePath(QStringLiteral("vantrel-setup"));
    // Closed, and so flushed, when the function returns; callers can read the path at once.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(BuildSetupFile(kProgram, files));
    return path;
  }
  // Not created here: extraction has to make the folder itself.
  QString target() const { return m_dir.filePath(QStringLiteral("installed")); }

  QTemporaryDir m_dir;
};

// The names mix the case of the extension and use a backslash for the subfolder, as payload names
// do.
const QList<TPayloadFile> kFiles = {
    {QStringLiteral("vt_en.int"), "[Intl File 4.0]\r\n"},
    {QStringLiteral("vt_de.INT"), QByteArray(3000, 'd')},
    {QStringLiteral("help\\index.html"), "<html></html>"},
    {QStringLiteral("vantrel.svg"), QByteArray(70000, 'i')},
};

TEST_F(ExtractPayload, WritesEveryEntryAndThePatchedProgramCopy)
{
  const QString setup = writeSetup(kFiles);
  // The location is dereferenced unchecked, which relies on writeSetup having produced a findable
  // payload.
  TPayloadExtractor extractor(setup, *Payload::FindPayload(setup));
  QList<std::pair<qint64, qint64>> progress;
  // Both callbacks have to be set before extract runs; this one writes to the local list by
  // reference.
  extractor.showProgress = [&](qint64 done, qint64 total) { progress.append({done, total}); };
  // The folder arrives with its closing slash, so the file name is simply appended. The returned
  // paths end up in the installation log.
  extractor.writeLinkFiles = [](const QString &folder) {
    QFile link(folder + QStringLiteral("WebSite.desktop"));
    link.open(QIODevice::WriteOnly);
    return QStringList{link.fileName()};
  };
  // An empty filter lets every entry through. The third argument is true here, and false in the
  // tests that expect no program copy.
  ASSERT_TRUE(extractor.extract(target(), {}, true)) << extractor.errorText().toStdString();

  const QString base = target() + QLatin1Char('/');
  for (const TPayloadFile &file : kFiles) {
    // Stored backslashes become folder separators on disk. The name is copied first because
    // replace changes its string in place.
    QFile written(base + QString(file.Name).replace(QLatin1Char('\\'), QLatin1Char('/')));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << written.fileName().toStdString();
    EXPECT_EQ(written.readAll(), file.Data);
  }
  // The patch record is applied to the program copy and does not itself become a file.
  EXPECT_FALSE(QFile::exists(base + Payload::kPatchRecordName));
  // The copy is the image and the patched block: it ends in the marker, so it is no installer.
  QFile program(base + QStringLiteral("vantrel"));
  ASSERT_TRUE(program.open(QIODevice::ReadOnly));
  // 20004 image bytes and one word: 20008 bytes in all.
  EXPECT_EQ(program.readAll(), kProgram + Word(Payload::kMarker));
  EXPECT_FALSE(Payload::FindPayload(program.fileName()));
  EXPECT_TRUE(QFileInfo(program).isExecutable());
  EXPECT_EQ(QFileInfo(program).lastModified(), QFileInfo(setup).lastModified());

  // The order is part of the check: the folder, the link files, the entries as they lie in the
  // payload, and the program last.
  EXPECT_EQ(extractor.installationLog(),
            (QStringList{base, base + QStringLiteral("WebSite.desktop"),
                         base + QStringLiteral("vt_en.int"), base + QStringLiteral("vt_de.INT"),
                         base + QStringLiteral("help/index.html"),
                         base + QStringLiteral("vantrel.svg"), base + QStringLiteral("vantrel")}));
  // The large entry moves the bar more than once; the last step shows it full.
  EXPECT_GT(std::count_if(progress.begin(), progress.end(),
                          [](const auto &p) { return p.second > 0 && p.first > 0; }),
            3);
  EXPECT_EQ(progress.last(), (std::pair<qint64, qint64>{1, 1}));
}

TEST_F(ExtractPayload, ExtensionFilterWritesOnlyTheLanguageFiles)
{
  // The filter INT has to match both .int and .INT.
  const QString setup = writeSetup(kFiles);
  TPayloadExtractor extractor(setup, *Payload::FindPayload(setup));
  QStringList written;
  ASSERT_TRUE(extractor.extract(target(), QStringLiteral("INT"), false, &written));
  const QString base = target() + QLatin1Char('/');
  // This list keeps the payload's order, English first; the folder listing below is sorted by
  // name, so German comes first there.
  EXPECT_EQ(written,
            (QStringList{base + QStringLiteral("vt_en.int"), base + QStringLiteral("vt_de.INT")}));
  // Folders are listed too, so a help folder left by a skipped entry would show.
  EXPECT_EQ(QDir(target()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("vt_de.INT"), QStringLiteral("vt_en.int")}));
}

TEST_F(ExtractPayload, DamagedPayloadWritesNothing)
{
  QByteArray data;
  // 251 is prime, so the pattern runs through 251 different values before it repeats.
  for (int i = 0; i < 5000; ++i)
    data.append(static_cast<char>(i * 7 % 251));
  QByteArray packed = PackEntry(QStringLiteral("a.int"), data);
  // Claim more than the packed bits give, though not so much that the header alone shows it.
  Payload::PutUint32(packed, 108, 6000);
  QByteArray file = kProgram + Word(0) + Word(Payload::kMarker);
  // As in SetupFile, measured before the entry is added.
  const qint64 start = file.size();
  file += packed + Word(static_cast<quint32>(start)) + Word(Payload::kTrailer);
  const QString setup = m_dir.filePath(QStringLiteral("damaged"));
  QFile out(setup);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(file);
  // The extractor opens the file by its path, so the bytes have to be flushed first.
  out.close();

  TPayloadExtractor extractor(setup, *Payload::FindPayload(setup));
  EXPECT_FALSE(extractor.extract(target(), {}, false));
  // A false result alone does not tell a rejected payload from another failure; refused does.
  EXPECT_TRUE(extractor.refused());
  EXPECT_TRUE(extractor.errorText().contains(QLatin1String("less data")));
  // The header passes, so the shortage of 1000 bytes appears only in unpacking; even then no
  // partial file may remain.
  EXPECT_FALSE(QFile::exists(target() + QStringLiteral("/a.int")));
  EXPECT_FALSE(QFile::exists(target() + QStringLiteral("/vantrel")));
}
} // namespace
