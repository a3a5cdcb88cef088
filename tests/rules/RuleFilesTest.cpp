/*
 * Checks how rules travel between memory and disk, one XML file per rule, and how TGmXML parses
 * and lays out text. The fixture hands a test its own temporary directory. The test then either
 * builds a TRulesList and lets SaveRulesList write it, or puts hand-made files there, and judges
 * the outcome by the raw bytes or by loading the rules again. Saving also stores the chosen path
 * in the rule's FileName, which later steps rely on. Tests that write files themselves must create
 * the rules folder first. The TGmXML tests work purely in memory.
 */
#include "rules/RuleFiles.h"
#include "rules/TGmXML.h"
#include "rules/TRulesList.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

// A file that cannot be opened yields an empty array, so a missing file turns up as a failed
// comparison in the caller.
QByteArray readAll(const QString &path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder must exist already, as opening for writing creates the file but no directories. A
// failed ASSERT leaves this helper only; the calling test runs on. The bytes are flushed when the
// QFile goes out of scope.
void writeAll(const QString &path, const QByteArray &bytes)
{
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Hidden files are listed as well, so a leftover whose name starts with a dot would also break the
// exact comparisons. Sorting by name makes the list comparable with a literal one.
QStringList xmlFiles(const QString &folder)
{
  return QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::Hidden, QDir::Name);
}

// The list takes ownership; the returned pointer is for setting fields and must not be used once
// the rule is deleted from the list.
TRule *addRule(TRulesList &rules, const QString &name)
{
  auto rule = std::make_unique<TRule>();
  rule->Name = name;
  return rules.Add(std::move(rule));
}

class RuleFilesTest : public ::testing::Test
{
protected:
  QString folder() const { return RulesFolder(m_dir.path()); }
  // Plain concatenation: it works because folder() ends with a separator.
  QString path(const QString &fileName) const { return folder() + fileName; }

  QTemporaryDir m_dir;
};

// Lines end in CR LF and the last tag has no line break after it. AndOperation, UseList and Size
// are not set by the test that compares with this text, so their zeros also pin down the defaults
// of a new rule and condition.
const QByteArray kRule2File = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                              "<Name>Rule #2</Name>\r\n"
                              "<Action>2</Action>\r\n"
                              "<AndOperation>0</AndOperation>\r\n"
                              "<Enabled>1</Enabled>\r\n"
                              "<Order>1</Order>\r\n"
                              "<Conditions>\r\n"
                              "  <Condition>\r\n"
                              "    <CondType>2</CondType>\r\n"
                              "    <bContains>1</bContains>\r\n"
                              "    <bAnyone>1</bAnyone>\r\n"
                              "    <Base64Substrings>Y2FzaW5v</Base64Substrings>\r\n"
                              "    <UseList>0</UseList>\r\n"
                              "    <Size>0</Size>\r\n"
                              "  </Condition>\r\n"
                              "</Conditions>";

} // namespace

TEST_F(RuleFilesTest, WritesTheFileByteForByteAndReadsItBack)
{
  TRulesList rules;
  TRule *rule = addRule(rules, QStringLiteral("Rule #2"));
  rule->Action = ActBadAndMark;
  rule->Enabled = 1;
  rule->Order = 1;
  TCondition *condition = rule->AddCondition();
  condition->CondType = CondSubject;
  condition->bContains = 1;
  condition->bAnyone = 1;
  condition->Substrings = QStringLiteral("casino");

  // The test does not create the folder itself. Saving must also fill in FileName, which the read
  // below uses as its path.
  SaveRulesList(rules, folder());
  EXPECT_EQ(readAll(path(QStringLiteral("Rule #2.xml"))), kRule2File);
  EXPECT_EQ(rule->FileName, path(QStringLiteral("Rule #2.xml")));

  const std::unique_ptr<TRule> read = ReadRuleFile(rule->FileName);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Name, QStringLiteral("Rule #2"));
  EXPECT_EQ(read->Action, ActBadAndMark);
  EXPECT_EQ(read->Enabled, 1);
  EXPECT_EQ(read->AndOperation, 0);
  EXPECT_EQ(read->Order, 1);
  EXPECT_EQ(read->FileName, rule->FileName);
  ASSERT_EQ(read->ConditionCount(), 1);
  const TCondition &back = *read->Condition(0);
  EXPECT_EQ(back.CondType, CondSubject);
  EXPECT_EQ(back.Substrings, QStringLiteral("casino"));
  EXPECT_EQ(back.bContains, 1);
  EXPECT_EQ(back.bAnyone, 1);
  // The condition's link back to its rule is not in the file, so reading has to set it to the rule
  // that now owns the condition.
  EXPECT_EQ(back.Rule, read.get());
}

TEST_F(RuleFilesTest, NamesAndKeywordsRoundTrip)
{
  TRulesList rules;
  // The name already contains the text "&amp;". It must be written as "&amp;amp;" so that decoding
  // once gives the original back and not a bare "&".
  TRule *rule = addRule(rules, QStringLiteral("Tom & \"Jerry\" <it's> &amp;"));
  TCondition *condition = rule->AddCondition();
  condition->CondType = CondSubject;
  condition->Substrings = QStringLiteral("Ärger\r\nnaïve\r\nрозыгрыш\r\n<&'\">");
  condition->Size = -1;
  SaveRulesList(rules, folder());

  const QByteArray text = readAll(rule->FileName);
  EXPECT_TRUE(text.contains("<Name>Tom &amp; &quot;Jerry&quot; &lt;it&pos;s&gt; &amp;amp;</Name>"))
      << text.constData();
  EXPECT_TRUE(text.contains("<Size>-1</Size>"));

  TRulesList read;
  ReadRulesList(read, folder());
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.Items(0)->Name, rule->Name);
  // Read conditions come back with their keywords sorted (by the locale's collation).
  const QStringList lines = read.Items(0)->Condition(0)->Substrings.split(QStringLiteral("\r\n"));
  // Comparing as sets leaves the collation order out of the check. A stray blank line would still
  // fail, as it adds an empty string to the set.
  EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()),
            (QSet<QString>{QStringLiteral("Ärger"), QStringLiteral("naïve"),
                           QStringLiteral("розыгрыш"), QStringLiteral("<&'\">")}));
  EXPECT_EQ(read.Items(0)->Condition(0)->Size, -1);
}

// A reserved character becomes "%" and its decimal character code: ":" is 58, so "Spam: bad?"
// turns into "Spam%58 bad%63.xml". Spaces and letters beyond ASCII stay as they are.
TEST_F(RuleFilesTest, FileNamesEscapeTheReservedCharacters)
{
  EXPECT_EQ(RuleFileName(QStringLiteral("Spam: bad?")), QStringLiteral("Spam%58 bad%63.xml"));
  EXPECT_EQ(RuleFileName(QStringLiteral("a\"*/<>\\|b é")),
            QStringLiteral("a%34%42%47%60%62%92%124b é.xml"));

  TRulesList rules;
  addRule(rules, QStringLiteral("Spam: bad?"));
  SaveRulesList(rules, folder());
  EXPECT_EQ(xmlFiles(folder()), QStringList{QStringLiteral("Spam%58 bad%63.xml")});
}

// Two renames show that the rule's link to its file follows each save: if the second
// DeleteRuleFile still aimed at First.xml, Second.xml would be left over.
TEST_F(RuleFilesTest, RenamingTwiceLeavesOnlyTheLastFile)
{
  TRulesList rules;
  TRule *rule = addRule(rules, QStringLiteral("First"));
  SaveRulesList(rules, folder());
  for (const QString &name : {QStringLiteral("Second"), QStringLiteral("Third")}) {
    DeleteRuleFile(*rule);
    rule->Name = name;
    SaveRulesList(rules, folder());
  }
  EXPECT_EQ(xmlFiles(folder()), QStringList{QStringLiteral("Third.xml")});
}

// The second "Spam" cannot have Spam.xml, which the first rule holds, nor "Spam (2).xml", which is
// the natural name of the third rule. It therefore gets "Spam (3).xml", although it comes before
// the third rule in the list.
TEST_F(RuleFilesTest, RulesWithTheSameFileNameKeepTheirOwnFiles)
{
  TRulesList rules;
  addRule(rules, QStringLiteral("Spam"))->Order = 0;
  addRule(rules, QStringLiteral("Spam"))->Order = 1;
  addRule(rules, QStringLiteral("Spam (2)"))->Order = 2;
  SaveRulesList(rules, folder());
  EXPECT_EQ(xmlFiles(folder()),
            (QStringList{QStringLiteral("Spam (2).xml"), QStringLiteral("Spam (3).xml"),
                         QStringLiteral("Spam.xml")}));
  EXPECT_EQ(rules.Items(1)->FileName, path(QStringLiteral("Spam (3).xml")));

  // Once the first is gone, the second takes the plain name and leaves no copy behind.
  DeleteRuleFile(*rules.Items(0));
  // The file goes first, since DeleteRuleFile needs the rule, and that is destroyed here. The
  // former second rule then becomes item 0.
  rules.Delete(0);
  SaveRulesList(rules, folder());
  TRulesList read;
  ReadRulesList(read, folder());
  // Had "Spam (3).xml" stayed on disk, it would be read as a third rule.
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Items(0)->Name, QStringLiteral("Spam"));
  EXPECT_EQ(read.Items(0)->FileName, path(QStringLiteral("Spam.xml")));
  EXPECT_EQ(read.Items(1)->Name, QStringLiteral("Spam (2)"));
}

TEST_F(RuleFilesTest, RewritingWithFewerKeywordsLeavesNoTrace)
{
  TRulesList rules;
  TCondition *condition = addRule(rules, QStringLiteral("R"))->AddCondition();
  // Three "x" are "eHh4" in Base64, so the long keyword fills the file with that group. Finding it
  // after the second save would mean that the shorter text had been written over the old one
  // without cutting the file.
  condition->Substrings = QString(5000, u'x');
  SaveRulesList(rules, folder());
  condition->Substrings = QStringLiteral("y");
  SaveRulesList(rules, folder());
  const QByteArray text = readAll(rules.Items(0)->FileName);
  EXPECT_TRUE(text.endsWith("</Conditions>"));
  EXPECT_FALSE(text.contains("eHh4"));
}

TEST_F(RuleFilesTest, ReadsTheLegacyFormAndAnyConditionElementName)
{
  QDir().mkpath(folder());
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows:
  // "\x01a" would be the single character 0x1A. The samples expect "[1]", the byte 1, the byte 15
  // with "!" or a quote after it, and a double space to separate keywords. Unknown elements are
  // skipped, and blanks around a number are ignored.
  writeAll(path(QStringLiteral("old.xml")),
           "<?xml version=\"1.0\"?>\r\n<Name>Old</Name><Enabled>1</Enabled>"
           "<Conditions><Cond><CondType>2</CondType><Substrings>zz[1]b\x01"
           "a</Substrings></Cond>"
           "<Other><CondType>3</CondType><Size> 12 </Size><Unknown>9</Unknown></Other>"
           "<Condition><Substrings>p\x0f!q\x0f\"r  s</Substrings></Condition>"
           "</Conditions><Extra>1</Extra>");
  const std::unique_ptr<TRule> rule = ReadRuleFile(path(QStringLiteral("old.xml")));
  ASSERT_TRUE(rule);
  ASSERT_EQ(rule->ConditionCount(), 3);
  EXPECT_EQ(rule->Condition(0)->Substrings, QStringLiteral("a\r\nb\r\nzz"));
  EXPECT_EQ(rule->Condition(1)->CondType, CondSizeMore);
  EXPECT_EQ(rule->Condition(1)->Size, 12);
  EXPECT_EQ(rule->Condition(2)->Substrings, QStringLiteral("p\r\nq\r\nr\r\ns"));
}

// Files copied from Windows carry that code page; invalid UTF-8 is read as Windows-1252.
TEST_F(RuleFilesTest, ReadsWindowsCodePageFiles)
{
  QDir().mkpath(folder());
  // The keywords are encoded as Windows-1252 bytes before Base64, so the file shows only ASCII for
  // them. The code page fallback must thus work on the decoded bytes too, not just on the text of
  // the file.
  const QByteArray keywords = QByteArray("caf\xe9\r\n\x80uro").toBase64();
  writeAll(path(QStringLiteral("win.xml")),
           "<Name>Caf\xe9 \x93quoted\x94</Name><Conditions><Condition><Base64Substrings>" +
               keywords + "</Base64Substrings></Condition></Conditions>");
  const std::unique_ptr<TRule> rule = ReadRuleFile(path(QStringLiteral("win.xml")));
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->Name, QStringLiteral("Café “quoted”"));
  EXPECT_EQ(rule->Condition(0)->Substrings, QStringLiteral("café\r\n€uro"));
}

TEST_F(RuleFilesTest, DamagedFilesAreReadAsFarAsTheyGo)
{
  QDir().mkpath(folder());
  const struct {
    const char *file;
    // A QByteArray, because the garbage sample begins with a zero byte: it is built with its
    // length of 10, where a plain C string would end at once.
    QByteArray text;
  } files[] = {
      {"a-nonnumeric.xml", "<Name>NaN</Name><Order>two</Order><Action>1</Action>"},
      {"b-unclosed.xml", "<Name>Cut</Name><Order>3</Order><Conditions><Condition><CondType"},
      {"c-garbage.xml", QByteArray("\x00\xff<\xfe\x01>>><<", 10)},
      {"d-empty.xml", ""},
      {"e-text.xml", "no markup at all"},
      {"f-huge.xml", "<Name>Big</Name><Order>99999999999999999999</Order>"},
  };
  for (const auto &f : files)
    writeAll(path(QString::fromLatin1(f.file)), f.text);
  // A directory whose name matches the pattern must not be taken for a rule file.
  QDir().mkpath(path(QStringLiteral("folder.xml")));

  TRulesList rules;
  ReadRulesList(rules, folder());
  // The empty file and the one without markup give no rule, which leaves four. They come sorted by
  // Order, ties in file name order: a, c and f have 0, since "two" and the overflowing number both
  // read as 0, and b with 3 goes last.
  QStringList names;
  for (const auto &rule : rules)
    names << rule->Name + u'/' + QString::number(rule->Order);
  // The garbage file holds an element with an odd name, so it yields an empty rule.
  EXPECT_EQ(names, (QStringList{QStringLiteral("NaN/0"), QStringLiteral("/0"),
                                QStringLiteral("Big/0"), QStringLiteral("Cut/3")}));
  EXPECT_EQ(rules.Items(0)->Action, ActBad);
  // The condition was still open when the text broke off, yet it is kept.
  EXPECT_EQ(rules.Items(3)->ConditionCount(), 1);
}

TEST_F(RuleFilesTest, MissingFolderGivesNoRules)
{
  TRulesList rules;
  ReadRulesList(rules, path(QStringLiteral("nowhere/")));
  EXPECT_TRUE(rules.IsEmpty());
  EXPECT_FALSE(ReadRuleFile(path(QStringLiteral("nowhere/x.xml"))));
}

TEST(TGmXMLTest, ParsesTagsAttributesAndStopsAtAnUnclosedTag)
{
  TGmXML document;
  // Text before the first tag is dropped, and blanks around "=" and before ">" are allowed. "</a>"
  // closes the innermost open element whatever its name, here "c/", so "<d>" still becomes a child
  // of "a". The cut-off "<e" ends the parsing and gives no node.
  document.SetText("junk<a x = \"1 2\" ><b>v&lt;</b><c/>text</a><d>tail<e");
  ASSERT_EQ(document.Nodes().Count(), 1);
  const TGmXmlNode &a = *document.Nodes().Items(0);
  EXPECT_EQ(a.Name, "a");
  EXPECT_EQ(a.Attribute.Name, "x");
  EXPECT_EQ(a.Attribute.Value, "1 2");
  ASSERT_EQ(a.Children.Count(), 3);
  EXPECT_EQ(a.Children.Items(0)->AsString(), QStringLiteral("v<"));
  // "<c/>" is just an element named "c/" that stays open until the next end tag.
  EXPECT_EQ(a.Children.Items(1)->Name, "c/");
  EXPECT_EQ(a.Children.Items(1)->RawText(), "text");
  EXPECT_EQ(a.Children.Items(2)->Name, "d");
  EXPECT_EQ(a.Children.Items(2)->RawText(), "tail");
}

TEST(TGmXMLTest, LaysOutWithoutHeaderOrIndentAndStaysFlatWhenDeep)
{
  TGmXML document;
  document.IncludeHeader = false;
  document.AutoIndent = false;
  EXPECT_EQ(document.Text(), QByteArray());
  // OpenElement makes "a" the parent of what follows until CloseElement; AddElement adds "b"
  // without opening it. In the text each tag line starts with a line break, so without a header
  // the text begins with one.
  document.OpenElement("a")->Attribute = {"k", "v"};
  document.AddElement("b")->SetAsBoolean(true);
  document.CloseElement();
  EXPECT_EQ(document.Text(), "\r\n<a k=\"v\">\r\n<b>1</b>\r\n</a>");

  // Deep nesting must neither overflow the stack on writing nor on freeing.
  TGmXML deep;
  deep.AutoIndent = false;
  // Replacing each "xxx" gives 200000 opening tags and no end tag, so every element is nested in
  // the one before it. Writing must supply the missing end tags.
  deep.SetText(QByteArray(200000 * 3, 'x').replace("xxx", "<a>"));
  EXPECT_EQ(deep.Text().count("</a>"), 200000);
}

// The rules name the user's correspondents: the folder and the files are the user's alone,
// whatever the umask.
TEST_F(RuleFilesTest, FolderAndFilesAreTheUsersAlone)
{
  TRulesList rules;
  addRule(rules, QStringLiteral("Private"));
  // With an umask of 0 the modes found are those the code asked for, unaided by the environment.
  // The umask belongs to the whole process, so it is put back straight after saving.
  const mode_t umaskBefore = ::umask(0);
  SaveRulesList(rules, folder());
  ::umask(umaskBefore);
  const auto mode = [](const QString &path) {
    // Zeroed, so that a failed stat gives mode 0 and the comparison fails.
    struct stat info {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
  };
  EXPECT_EQ(mode(folder()), 0700u);
  EXPECT_EQ(mode(path(QStringLiteral("Private.xml"))), 0600u);
}
