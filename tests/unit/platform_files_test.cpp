// The file layer: binary files, DOS text input, and the 128-byte output
// buffer with the Ctrl-Z cut on append.
#include <gtest/gtest.h>

#include "platform/dos.h"
#include "platform/files.h"
#include "support/fault_switch.h"
#include "support/mailer_files.h"
#include "support/test_support.h"

namespace {

// Checks the mailer's file calls against real files in a temporary folder, comparing the returned
// DOS codes and the bytes left on disk. Each test gets a fresh fixture, and so its own folder, and
// D builds the host path of a name in it. Input files are written whole with the support helpers,
// then opened through the layer under test. Text input goes mostly through ReadLines, while the
// output tests read the file back between writes to see when bytes reach it.
struct FilesTest : ::testing::Test {
  TempDir Dir;
  std::string D(const std::string& name) const { return Dir.Path + "/" + name; }
};

TEST_F(FilesTest, ReadOnlyFileCannotBeOpenedForWritingEvenByRoot) {
  ASSERT_TRUE(WriteWholeFile(D("RO.FD"), std::string("data")));
  // On a POSIX host root may open a 0444 file for writing, so the refusal has to come from the
  // layer's own look at the mode.
  SetFileMode(D("RO.FD"), 0444);
  DosFile file;
  EXPECT_EQ(OpenExistingFile(D("RO.FD"), file).Code, DosAccessDenied);
  EXPECT_EQ(OpenReadOnlyFile(D("RO.FD"), file).Code, 0);
  EXPECT_EQ(CloseFile(file).Code, 0);
  // Write permission comes back first, so that only the stored read-only bit 0x01 can cause the
  // second refusal.
  SetFileMode(D("RO.FD"), 0644);
  ASSERT_TRUE(StoreAttributes(D("RO.FD"), 0x01));
  EXPECT_EQ(OpenExistingFile(D("RO.FD"), file).Code, DosAccessDenied);
}

TEST_F(FilesTest, RecordsAndShortReads) {
  ASSERT_TRUE(WriteWholeFile(D("REC"), std::string(250, 'r')));
  DosFile file;
  ASSERT_EQ(OpenExistingFile(D("REC"), file).Code, 0);
  int64_t count = 0;
  // 250 bytes hold two whole records of 102; the 46 left over are not counted. From record 1, at
  // byte 102, one full read reaches byte 204 and the next finds only those 46 bytes, hence the
  // short read.
  ASSERT_EQ(RecordCount(file, 102, count).Code, 0);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(SeekRecord(file, 102, 1).Code, 0);
  uint8_t record[102];
  EXPECT_EQ(ReadFileBytes(file, record, sizeof record).Code, 0);
  EXPECT_EQ(ReadFileBytes(file, record, sizeof record).Code, DosShortRead);
  EXPECT_EQ(CloseFile(file).Code, 0);
}

TEST_F(FilesTest, CreateNeverReplaces) {
  ASSERT_TRUE(WriteWholeFile(D("5.MSG"), std::string("old")));
  DosFile file;
  // The names differ in letter case only, which is enough to count as taken; the old content shows
  // that the refused call did not empty the file.
  EXPECT_EQ(CreateNewFile(D("5.msg"), file).Code, DosFileExists);
  EXPECT_EQ(ReadWholeFile(D("5.MSG")), "old");
  ASSERT_EQ(CreateNewFile(D("6.MSG"), file).Code, 0);
  ASSERT_EQ(WriteFileBytes(file, "abc", 3).Code, 0);
  ASSERT_EQ(CloseFile(file).Code, 0);
  EXPECT_EQ(ReadWholeFile(D("6.MSG")), "abc");
}

// Reads a line before asking for the end, so an empty file gives one empty line. The limit stops
// the loop should the end never be reported.
std::vector<std::string> ReadLines(const std::string& path, std::size_t most = 10) {
  TextInput input;
  EXPECT_EQ(OpenTextInput(path, input).Code, 0);
  std::vector<std::string> lines;
  bool atEnd = false;
  while (lines.size() < most) {
    BoundedString line;
    EXPECT_EQ(ReadTextLine(input, line).Code, 0);
    lines.push_back(line.Text);
    EXPECT_EQ(TextAtEnd(input, atEnd).Code, 0);
    if (atEnd) break;
  }
  CloseTextInput(input);
  return lines;
}

TEST_F(FilesTest, TextLinesFollowTheDosRules) {
  struct Case {
    std::string Bytes;
    std::vector<std::string> Lines;
  };
  // CR LF is one line end, but LF CR is two: "a\n\rb" gives an empty line between a and b. In
  // "a\r\r\nb" the first CR ends a and the CR LF after it ends an empty line. A line end closing
  // the file starts no further line.
  const Case cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo", {"one", "two"}},      // a lone CR ends a line
      {"one\ntwo\r\n", {"one", "two"}},  // a lone LF ends a line too
      {"one\ntwo\n", {"one", "two"}},
      {"a\n\rb\r\n\nc", {"a", "", "b", "", "c"}},
      {"one\r\n\r\n", {"one", ""}},                 // an empty last line
      {"one\r\ntwo\x1Athree\r\n", {"one", "two"}},  // Ctrl-Z ends the file
      {"", {""}},
      {"\x1A", {""}},
      {"a\r\r\nb", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteWholeFile(D("T.CFG"), c.Bytes));
    EXPECT_EQ(ReadLines(D("T.CFG")), c.Lines) << testing::PrintToString(c.Bytes);
  }
}

TEST_F(FilesTest, LongLinesAreCutAt255AndTheRestSkipped) {
  for (const char* end : {"\r\n", "\n"}) {
    // Of the 300 letters 255 are kept; were the other 45 not skipped, they would come back as the
    // second line in place of "next".
    ASSERT_TRUE(WriteWholeFile(D("L.CFG"), std::string(300, 'a') + end + "next" + end));
    std::vector<std::string> lines = ReadLines(D("L.CFG"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(255, 'a'));
    EXPECT_EQ(lines[1], "next");
  }
}

TEST_F(FilesTest, ReadingAtTheEndGivesEmptyLines) {
  ASSERT_TRUE(WriteWholeFile(D("E.CFG"), std::string("only\r\n")));
  TextInput input;
  ASSERT_EQ(OpenTextInput(D("E.CFG"), input).Code, 0);
  BoundedString line;
  ASSERT_EQ(ReadTextLine(input, line).Code, 0);
  EXPECT_EQ(line.Text, "only");
  // Reading past the end succeeds with an empty line, so a caller can tell the end from a blank
  // line only by TextAtEnd.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ReadTextLine(input, line).Code, 0);
    EXPECT_EQ(line.Text, "");
  }
}

TEST_F(FilesTest, OutputReachesTheFileOnlyWhenTheBufferIsFullOrClosed) {
  TextOutput output;
  ASSERT_EQ(CreateTextOutput(D("OUT.LOG"), output).Code, 0);
  // One byte short of the 128-byte buffer, so nothing is on disk yet. Of "bc", the b fills the
  // buffer and sends it out, while the c waits for the close.
  ASSERT_EQ(WriteText(output, std::string(127, 'a')).Code, 0);
  EXPECT_EQ(ReadWholeFile(D("OUT.LOG")), "");
  ASSERT_EQ(WriteText(output, "bc").Code, 0);
  EXPECT_EQ(ReadWholeFile(D("OUT.LOG")), std::string(127, 'a') + "b");
  ASSERT_EQ(CloseTextOutput(output).Code, 0);
  EXPECT_EQ(ReadWholeFile(D("OUT.LOG")), std::string(127, 'a') + "bc");
  EXPECT_EQ(CreateTextOutput(D("OUT.LOG"), output).Code, DosFileExists);
  EXPECT_EQ(ReadWholeFile(D("OUT.LOG")), std::string(127, 'a') + "bc");
}

TEST_F(FilesTest, AppendCutsAtTheFirstCtrlZOfTheLast128Bytes) {
  struct Case {
    std::string Before;
    std::string After;
  };
  // In the third case both Ctrl-Z lie within the last 128 bytes, and the cut falls at the earlier
  // one, dropping "tail" too. The fourth file is 202 bytes long, so the search starts at offset 74
  // and misses the Ctrl-Z at offset 1.
  const Case cases[] = {
      {"log\r\n", "log\r\nnew"},
      {"log\r\n\x1A", "log\r\nnew"},
      {"log\x1A"
       "tail\x1Amore",
       "lognew"},
      // A Ctrl-Z more than 128 bytes from the end is text like any other.
      {"a\x1A" + std::string(200, 'b'), "a\x1A" + std::string(200, 'b') + "new"},
      {"", "new"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteWholeFile(D("A.LOG"), c.Before));
    TextOutput output;
    ASSERT_EQ(AppendTextOutput(D("A.LOG"), CtrlZ::CutAtFirst, output).Code, 0);
    ASSERT_EQ(WriteText(output, "new").Code, 0);
    ASSERT_EQ(CloseTextOutput(output).Code, 0);
    EXPECT_EQ(ReadWholeFile(D("A.LOG")), c.After) << testing::PrintToString(c.Before);
  }
  // With Keep the Ctrl-Z stays in the file and the new text follows it.
  ASSERT_TRUE(WriteWholeFile(D("K.MSG"), std::string("hdr\x1A")));
  TextOutput output;
  ASSERT_EQ(AppendTextOutput(D("K.MSG"), CtrlZ::Keep, output).Code, 0);
  ASSERT_EQ(WriteText(output, "text").Code, 0);
  ASSERT_EQ(CloseTextOutput(output).Code, 0);
  EXPECT_EQ(ReadWholeFile(D("K.MSG")), std::string("hdr\x1Atext"));
}

TEST_F(FilesTest, AFailedOpenIsReportedByTheFirstWrite) {
  TextOutput output;
  EXPECT_EQ(AppendTextOutput(D("MISSING.LOG"), CtrlZ::CutAtFirst, output).Code, DosFileNotFound);
  // The output remembers why its open failed and gives that code again on a write. The next open
  // on the same variable replaces it, as the change to access denied below shows.
  EXPECT_EQ(WriteText(output, "x").Code, DosFileNotFound);
  ASSERT_TRUE(WriteWholeFile(D("RO.LOG"), std::string("keep")));
  SetFileMode(D("RO.LOG"), 0444);
  EXPECT_EQ(AppendTextOutput(D("RO.LOG"), CtrlZ::CutAtFirst, output).Code, DosAccessDenied);
  EXPECT_EQ(WriteText(output, "x").Code, DosAccessDenied);
  EXPECT_EQ(ReadWholeFile(D("RO.LOG")), "keep");
}

// Eight text outputs are open at once at most, each written out should the
// run end by a runtime error or a signal: a ninth is refused before its
// file is made, and one closed makes room again, also one whose write
// failed.
TEST_F(FilesTest, ANinthTextOutputIsRefusedUntilOneIsClosed) {
  // A failed ASSERT leaves the test at once; the destructor then still gives up the outputs, which
  // would otherwise go on counting against the limit. It also runs over outputs already closed.
  struct Outputs {
    TextOutput Each[9];
    ~Outputs() {
      for (TextOutput& output : Each) AbandonTextOutput(output);
    }
  } open;
  for (int i = 0; i < 8; ++i) ASSERT_EQ(CreateTextOutput(D("OUT" + std::to_string(i)), open.Each[i]).Code, 0) << i;
  EXPECT_EQ(CreateTextOutput(D("NINTH"), open.Each[8]).Code, DosTooManyOpenFiles);
  // Appending to an existing file needs a free place just as creating one does.
  EXPECT_EQ(AppendTextOutput(D("OUT0"), CtrlZ::Keep, open.Each[8]).Code, DosTooManyOpenFiles);
  EXPECT_EQ(WriteText(open.Each[8], "x").Code, DosTooManyOpenFiles);
  EXPECT_FALSE(FileExists(D("NINTH")));
  SetVariable("VASK_TEST_FAULT", "write@OUT0:1:101");
  ReloadFaults();
  // A whole buffer's worth of text forces a write to disk within this call, where the fault
  // strikes.
  EXPECT_EQ(WriteText(open.Each[0], std::string(TextBufferSize, 'x')).Code, DosShortWrite);
  // The fault is lifted before the close, so the short write that the close reports is the
  // remembered one and not a new failure.
  SetVariable("VASK_TEST_FAULT", nullptr);
  ReloadFaults();
  EXPECT_EQ(CloseTextOutput(open.Each[0]).Code, DosShortWrite);
  ASSERT_EQ(CreateTextOutput(D("NINTH"), open.Each[8]).Code, 0);
  ASSERT_EQ(WriteText(open.Each[8], "kept").Code, 0);
  EXPECT_EQ(CloseTextOutput(open.Each[8]).Code, 0);
  EXPECT_EQ(ReadWholeFile(D("NINTH")), "kept");
  // Starts at 1 because output 0 was closed above, with its error.
  for (int i = 1; i < 8; ++i) EXPECT_EQ(CloseTextOutput(open.Each[i]).Code, 0) << i;
}

}  // namespace
