// Memory, file and string streams: reading, writing, seeking, copying.
#include "platform/system/streams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

using namespace platform;

// Exercises memory, file and string streams through their shared calls for reading, writing,
// seeking and copying. Within a test the steps build on each other, because each read, write or
// seek starts from the position left by the one before.
TEST(MemoryStream, WriteSeekReadAndGaps) {
    TMemoryStream s;
    s.WriteBuffer("abc", 3);
    EXPECT_EQ(s.Position(), 3);
    s.Seek(2, TSeekOrigin::soCurrent);
    s.WriteBuffer("z", 1);
    // Three bytes, a gap of two and one more byte make six.
    EXPECT_EQ(s.Size(), 6);
    EXPECT_EQ(s.Memory()[3], 0);  // the gap is zero-filled
    s.Seek(-1, TSeekOrigin::soEnd);
    char c = 0;
    EXPECT_EQ(s.Read(&c, 5), 1);
    EXPECT_EQ(c, 'z');
    EXPECT_EQ(s.Read(&c, 1), 0);
    // Read may return fewer bytes than asked, even 0 at the end, but ReadBuffer throws unless it
    // gets the full count.
    EXPECT_THROW(s.ReadBuffer(&c, 1), EReadError);
    EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    s.SetSize(2);
    // Shrinking the stream pulls the position back from 6 to the new end.
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(s.Size(), 2);
}

TEST(MemoryStream, CopyFromWholeAndPart) {
    TStringStream source("hello world");
    TMemoryStream target;
    source.SetPosition(5);
    EXPECT_EQ(target.CopyFrom(source, 0), 11);  // 0 copies all from the start
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.Memory()), 11), "hello world");
    source.SetPosition(6);
    TMemoryStream part;
    // A count other than 0 copies from the current position. This leaves the source at 9 of 11, so
    // the request for 10 further down cannot be met.
    EXPECT_EQ(part.CopyFrom(source, 3), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(part.Memory()), 3), "wor");
    EXPECT_THROW(part.CopyFrom(source, 10), EReadError);
}

TEST(FileStream, CreateWriteReopenAndErrors) {
    const char* dir = std::getenv("TMPDIR");
    std::string name =
        std::string(dir && *dir ? dir : "/tmp") + "/streams_test_" + std::to_string(getpid());
    {
        TFileStream f(name, fmCreate);
        f.WriteBuffer("0123456789", 10);
        f.SetSize(4);
        EXPECT_EQ(f.Size(), 4);
    }
    TMemoryStream m;
    // The block above has closed the file by now, and its SetSize left "0123" of the ten digits.
    m.LoadFromFile(name);
    EXPECT_EQ(m.Size(), 4);
    EXPECT_EQ(m.Position(), 0);
    {
        TFileStream f(name, fmOpenReadWrite);
        f.Seek(0, TSeekOrigin::soEnd);
        f.WriteBuffer("ab", 2);
        f.SetPosition(3);
        char buf[3] = {};
        EXPECT_EQ(f.Read(buf, 3), 3);
        // Appending made the file "0123ab", so three bytes from position 3 are "3ab".
        EXPECT_EQ(std::string(buf, 3), "3ab");
    }
    ::unlink(name.c_str());
    try {
        TFileStream f(name, fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot open file \"" + name + "\""),
                  std::string::npos);
    }
    EXPECT_THROW(TFileStream("/nonexistent-folder/x", fmCreate), EFCreateError);
}

TEST(StringStream, ReadsAndOverwrites) {
    TStringStream s("abcdef");
    EXPECT_EQ(s.ReadString(2), "ab");
    s.WriteString("XYZW!");
    EXPECT_EQ(s.DataString(), "abXYZW!");
    s.SetPosition(100);
    // Writing five characters at position 2 replaced the rest and grew the text to 7, and a
    // position beyond that is cut back to the end.
    EXPECT_EQ(s.Position(), 7);
}
