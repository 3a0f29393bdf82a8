// The binary property "Data" of block contents and blob texts, written and
// read through the component stream.
#include <gtest/gtest.h>

#include <string>

#include "platform/system/filer.h"
#include "platform/system/streams.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_line_formats.h"

namespace richtext {
namespace contentsdata_test {
namespace {

// Components that stream one contents object's "Data".
class TBlobHolder : public platform::TComponent {
  public:
    TBlobHolder() : TComponent(nullptr) {}
    std::string ClassName() const override { return "TBlobHolder"; }
    // The component has no property of its own: it hands its filer to the blob, so the root
    // component written or read below carries whatever the blob defines.
    void DefineProperties(platform::TFiler& filer) override { Blob.DefineProperties(filer); }
    TLXORTFBlobContents Blob;
};

// Counterpart for a text block. Block is a borrowed pointer to a block of the fixture's document,
// so the document must outlive the holder.
class TBlockHolder : public platform::TComponent {
  public:
    explicit TBlockHolder(TLXORTFDataBlock* block) : TComponent(nullptr), Block(block) {}
    std::string ClassName() const override { return "TBlockHolder"; }
    void DefineProperties(platform::TFiler& filer) override {
        Block->RtfText().DefineProperties(filer);
    }
    TLXORTFDataBlock* Block;
};

// Returns the whole stream as a string. It rewinds first and leaves the position behind the bytes
// it read, so a test has to set position 0 again before it hands the stream to a reader.
std::string Bytes(platform::TMemoryStream& stream) {
    std::string out(static_cast<size_t>(stream.Size()), '\0');
    stream.SetPosition(0);
    if (!out.empty()) stream.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
    return out;
}

TEST(ContentsData, ABlobStreamsItsBytesAsTheyAre) {
    TBlobHolder source;
    // The length is given because the text contains a zero byte, where a plain literal would end.
    // The 15 written characters plus the literal's own terminator make 16, so a trailing zero byte
    // has to survive as well.
    const std::string bytes("{\\rtf1 \0\xFF text}", 16);
    source.Blob.SetAsString(bytes);
    platform::TMemoryStream stream;
    platform::TWriter(stream).WriteRootComponent(source);
    EXPECT_NE(Bytes(stream).find("Data"), std::string::npos);

    TBlobHolder target;
    // The earlier content shows that reading replaces the bytes instead of adding to them.
    target.Blob.SetAsString("old");
    stream.SetPosition(0);
    platform::TReader(stream).ReadRootComponent(&target);
    EXPECT_EQ(target.Blob.AsString(), bytes);
}

TEST(ContentsData, AnEmptyBlobStoresNoData) {
    TBlobHolder empty;
    platform::TMemoryStream stream;
    platform::TWriter(stream).WriteRootComponent(empty);
    EXPECT_EQ(Bytes(stream).find("Data"), std::string::npos);
    TBlobHolder target;
    // With no "Data" in the stream the reader has nothing to assign, so this text must still be
    // there afterwards.
    target.Blob.SetAsString("kept");
    stream.SetPosition(0);
    platform::TReader(stream).ReadRootComponent(&target);
    EXPECT_EQ(target.Blob.AsString(), "kept");
}

TEST(ContentsData, ABlockStreamsItsTextThroughItsWriterAndReader) {
    testing::TEditFixture fx;
    fx.env.RegisterReaders({&testing::AnsiReader()});
    fx.env.RegisterWriters({&testing::RtfWriter()});
    fx.Add(u"first");
    fx.Add(u"second");
    TBlockHolder source(fx.body);
    platform::TMemoryStream stream;
    platform::TWriter(stream).WriteRootComponent(source);
    // The writer for "AUTO" without an extension: RTF.
    EXPECT_NE(Bytes(stream).find("RTF:first|second"), std::string::npos);

    TLXORTFDataBlock* other = fx.doc.AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                              TLXOPagePropertyRange::lxoraOnAllPages, "");
    TBlockHolder target(other);
    stream.SetPosition(0);
    platform::TReader(stream).ReadRootComponent(&target);
    const std::u16string text = other->GetFirstPar()->GetPlainText();
    // The marker "RTF:" and the bar turn up as paragraph text because the registered ANSI reader
    // takes the writer's output in as plain characters. The narrowing copy works since the text is
    // ASCII.
    EXPECT_EQ(std::string(text.begin(), text.end()), "RTF:first|second");
}

TEST(ContentsData, AnEmptyBlockStoresNoData) {
    testing::TEditFixture fx;
    // A writer is registered, so the missing property comes from the empty block and not from the
    // lack of a writer.
    fx.env.RegisterWriters({&testing::RtfWriter()});
    TLXORTFDataBlock* empty = fx.doc.AddBlock(TLXOPagePropertyKind::lxoIsFooter,
                                              TLXOPagePropertyRange::lxoraOnAllPages, "");
    TBlockHolder source(empty);
    platform::TMemoryStream stream;
    platform::TWriter(stream).WriteRootComponent(source);
    EXPECT_EQ(Bytes(stream).find("Data"), std::string::npos);
}

}  // namespace
}  // namespace contentsdata_test
}  // namespace richtext
