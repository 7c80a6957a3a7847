// Scripting files as people and editors leave them: trimming, comments,
// lines without "=", carriage returns, duplicates, hostile bytes; and the
// lines the ini writer makes, each one write, read back by the reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dialog/testing/DialogFakes.h"
#include "pages/writers/IniReader.h"
#include "pages/writers/PxCaptureWriter.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the pairs out, because the iterators point into the reader's own vector, which is gone
// when this function returns. The stream stays with the caller, so a test can pass the same one
// again.
Pairs Read(std::istream& stream) {
    IniReader reader(stream);
    return Pairs(reader.Begin(), reader.End());
}

Pairs Read(const std::string& text) {
    std::istringstream stream(text);
    return Read(stream);
}

// Each row is one whole file text. Two rows look alike but take different paths in ReadLine: "= 5"
// has its "=" at index 0, so the whole line becomes the key and "5" the value, while in "   = 5"
// the first non-blank is the "=" itself at index 3, so the key stays empty and the line is
// dropped.
TEST(IniReaderTest, ReadsPairsAsWritten) {
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because the NUL row needs an explicit length: its
        // 10 bytes include the NUL, and without the 10 the text would end after "A= 1".
        std::string text;
        Pairs pairs;
    };
    const Case cases[] = {
        {"blanks around key and value", "  RAID =  5  ", {{"RAID", "5"}}},
        {"tabs are trimmed like blanks", "\tRAID\t=\t5\t", {{"RAID", "5"}}},
        {"a comment and an empty line give nothing", "; Action= Configure\n\nMethod= Custom", {{"Method", "Custom"}}},
        {"a comment after blanks gives nothing", "   ; note", {}},
        {"a \";\" after \"=\" belongs to the value",
         "Controller= Slot 2 ; the first",
         {{"Controller", "Slot 2 ; the first"}}},
        {"a line without \"=\" is a key", "[Section]", {{"[Section]", ""}}},
        {"without \"=\" only leading blanks go", "  Array A  ", {{"Array A  ", ""}}},
        {"a line ending at \"=\" has an empty value", "Sectors=", {{"Sectors", ""}}},
        {"an \"=\" first makes the whole line the key", "= 5", {{"= 5", "5"}}},
        {"a key of blanks gives nothing", "   = 5", {}},
        {"the first \"=\" splits", "A= b=c", {{"A", "b=c"}}},
        {"carriage returns stay",
         "Action= Configure\r\nMethod= Custom\r\n",
         {{"Action", "Configure\r"}, {"Method", "Custom\r"}}},
        {"a carriage-return line is a key", "Action= Configure\r\n\r\n", {{"Action", "Configure\r"}, {"\r", ""}}},
        {"duplicates and case are kept", "RAID= 5\nraid= 1\nRAID= 5", {{"RAID", "5"}, {"raid", "1"}, {"RAID", "5"}}},
        {"no line break at the end", "Size= 1024", {{"Size", "1024"}}},
        {"an empty file", "", {}},
        {"a single byte", "X", {{"X", ""}}},
        {"a NUL byte does not cut the file",
         std::string("A= 1\0\nB= 2", 10),
         {{"A", std::string("1\0", 2)}, {"B", "2"}}},
        {"high bytes pass unchanged", "RaidArrayId= \xff\xfe", {{"RaidArrayId", "\xff\xfe"}}},
    };
    for (const Case& c : cases) {
        // Every row fails at the same source line, so the trace is what tells which one it was.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.text), c.pairs);
    }
}

// The first getline leaves the stream 18 bytes in, after "Action= Configure" and its line break,
// yet the reader must still return that line.
TEST(IniReaderTest, ReadsFromTheStartWhateverThePosition) {
    std::istringstream stream("Action= Configure\nMethod= Custom\n");
    std::string first;
    std::getline(stream, first);
    EXPECT_EQ(Read(stream), (Pairs{{"Action", "Configure"}, {"Method", "Custom"}}));
    // The read above ran to the end and left the stream in a failed state, so this getline
    // extracts nothing. The reader has to clear that state before it asks for the position;
    // otherwise tellg would give -1, the seek would be skipped and no pair would come back.
    std::getline(stream, first);
    EXPECT_EQ(Read(stream), (Pairs{{"Action", "Configure"}, {"Method", "Custom"}}));
}

// The text is 288890 bytes, so the reader's 4096-byte buffer fills 70 times and a last short read
// brings 2170 more. Lines cut by a buffer edge must come out joined, and the short read must not
// be lost.
TEST(IniReaderTest, ReadsALongFileWhole) {
    std::string text;
    for (int n = 0; n < 20000; ++n) text += "Drive= 1:" + std::to_string(n) + "\n";
    const Pairs pairs = Read(text);
    // An assertion that ends the test, since back() below must not be called on an empty list.
    ASSERT_EQ(pairs.size(), 20000u);
    EXPECT_EQ(pairs.back(), (Pairs::value_type{"Drive", "1:19999"}));
}

// For the missing file no buffer is open: even after the reader clears the state the position is
// -1, the seek is skipped and the first read brings zero bytes. With no text the constructor
// returns before it splits lines.
TEST(IniReaderTest, AStreamThatCannotBeReadGivesNoPairs) {
    std::ifstream missing("/nonexistent/sbxinput.ini");
    EXPECT_TRUE(Read(missing).empty());
    std::ifstream folder("/");
    EXPECT_TRUE(Read(folder).empty());
}

// The whole list of recorded lines is compared, so a second write or a missing one fails a row
// just as a wrong text does.
TEST(PxIniWriterTest, EachCallIsOneWrite) {
    struct Case {
        const char* name;
        // Takes the base class, so the calls go through the virtual functions as a user of the
        // interface makes them. The lambdas capture nothing and therefore convert to this plain
        // pointer.
        void (*write)(PxCaptureWriter&);
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"setting", [](PxCaptureWriter& w) { w.WriteKeyValue("Action", "Configure"); }, {"Action= Configure"}},
        {"empty value", [](PxCaptureWriter& w) { w.WriteKeyValue("RaidArrayId", ""); }, {"RaidArrayId= "}},
        {"number", [](PxCaptureWriter& w) { w.WriteKeyNumber("Size", 1024); }, {"Size= 1024"}},
        {"number unsigned", [](PxCaptureWriter& w) { w.WriteKeyNumber("Size", 4294967295u); }, {"Size= 4294967295"}},
        {"comment", [](PxCaptureWriter& w) { w.WriteComment("Controller"); }, {"; Controller"}},
        {"section begins with a comment", [](PxCaptureWriter& w) { w.BeginSection("Array A"); }, {"; Array A"}},
        {"section ends with an empty line", [](PxCaptureWriter& w) { w.EndSection("Array A"); }, {""}},
        {"empty line", [](PxCaptureWriter& w) { w.WriteEmptyLine(); }, {""}},
        {"plain line", [](PxCaptureWriter& w) { w.WriteLine("as it is"); }, {"as it is"}},
        {"a line break in a value stays one line",
         [](PxCaptureWriter& w) { w.WriteKeyValue("RaidArrayId", "Box\nClearConfigurationWithDataLoss= Yes"); },
         {"RaidArrayId= Box?ClearConfigurationWithDataLoss= Yes"}},
        {"control bytes and DEL",
         [](PxCaptureWriter& w) { w.WriteKeyValue("RaidArrayId", "a\r\t\x01\x7f\x80z"); },
         {"RaidArrayId= a????\x80z"}},
        {"a comment text stays one line", [](PxCaptureWriter& w) { w.WriteComment("x\ny"); }, {"; x?y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so no line carries over to the next. It is declared before the writer,
        // which keeps a pointer to it.
        DialogTesting::RecordingOutput out;
        PxIniWriter writer(out);
        EXPECT_TRUE(writer.IsValid());
        c.write(writer);
        EXPECT_EQ(out.lines, c.lines);
    }
}

// Eight calls give five pairs: the comment, the empty line and the end of the section are dropped
// by the reader. The blank after "=" is trimmed again, but a replaced byte is not restored, so
// "two\nlines" returns as "two?lines" and the number returns as text.
TEST(PxIniWriterTest, WrittenLinesReadBack) {
    std::ostringstream file;
    Glue::OstreamOutputCallback out(file);
    PxIniWriter writer(out);
    writer.WriteKeyValue("Action", "Configure");
    writer.WriteKeyValue("Method", "Custom");
    writer.WriteEmptyLine();
    writer.WriteComment("Controller Slot 2");
    writer.WriteKeyValue("Controller", "Slot 2");
    writer.WriteKeyValue("RaidArrayId", "two\nlines");
    writer.WriteKeyNumber("Size", 2048);
    writer.EndSection("Controller");
    EXPECT_EQ(Read(file.str()), (Pairs{{"Action", "Configure"},
                                       {"Method", "Custom"},
                                       {"Controller", "Slot 2"},
                                       {"RaidArrayId", "two?lines"},
                                       {"Size", "2048"}}));
}

}  // namespace
