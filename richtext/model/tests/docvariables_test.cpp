// The document's named variables: text and binary look-ups, display names,
// Assign, the document-information names and clearing by options.
#include "richtext/model/docvariables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace richtext {
namespace docvariables_test {
namespace {

using K = TLXORTFExtraDataKind;
using O = TLXORTFExtraDataOption;

// "kind:name=text[bytes]" per variable, in list order.
std::vector<std::string> Dump(const TLXORTFExtraDataCollection& vars) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < vars.Count(); ++i) {
        TLXORTFExtraDataItem* item = vars.GetItem(i);
        // The number in brackets is the size of the binary data, not the length of the text: a
        // text variable holding Help shows [0]. Any kind other than text is printed as binary.
        out.push_back(std::string(item->Kind == K::lxoxkText ? "text:" : "binary:") + item->Name +
                      "=" + item->Text + "[" + std::to_string(item->GetData().Size()) + "]");
    }
    return out;
}

void WriteBytes(TLXORTFExtraDataItem& item, const std::string& bytes) {
    item.GetData().WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Setting an empty text creates no variable, but an existing one may be emptied and stays in the
// list. Names match without regard to case, and the spelling first used is kept, so setting TITLE
// changes Title.
TEST(DocumentVariables, TextsAreSetOnlyWhenThereIsSomethingToKeep) {
    TLXORTFExtraDataCollection vars(nullptr);
    vars.SetText("Title", "");
    EXPECT_EQ(vars.Count(), 0);
    vars.SetText("Title", "Help");
    EXPECT_EQ(Dump(vars), std::vector<std::string>{"text:Title=Help[0]"});
    const TLXORTFExtraDataItem* item = vars.GetItem(0);
    EXPECT_EQ(item->Options, (TLXORTFExtraDataOptions{O::lxoxSaveToRTF, O::lxoxLoadFromRTF}));
    EXPECT_EQ(item->SubType, TLXORTFExtraSubType::lxoxDefault);
    vars.SetText("TITLE", "");  // an existing variable may become empty
    EXPECT_EQ(Dump(vars), std::vector<std::string>{"text:Title=[0]"});
    EXPECT_EQ(vars.GetText("title"), "");
    // A missing variable also reads as an empty text, so GetText cannot tell missing from empty.
    // The count or Find can.
    EXPECT_EQ(vars.GetText("missing"), "");
}

TEST(DocumentVariables, AddTextSetsAppendsOrAdds) {
    TLXORTFExtraDataCollection vars(nullptr);
    vars.AddText("Note", "", false);
    vars.AddText("Note", "one", false);
    // With true the text is added to the end of the existing one, which gives "one two" under the
    // first spelling, Note. For a name not yet there, such as Other, the call creates the
    // variable.
    vars.AddText("note", " two", true);
    vars.AddText("Other", "x", true);
    EXPECT_EQ(Dump(vars), (std::vector<std::string>{"text:Note=one two[0]", "text:Other=x[0]"}));
    // With false the old text is replaced, not extended.
    vars.AddText("NOTE", "three", false);
    EXPECT_EQ(vars.GetText("Note"), "three");
}

TEST(DocumentVariables, DataItemsAreBinaryAndApartFromTexts) {
    TLXORTFExtraDataCollection vars(nullptr);
    vars.SetText("Logo", "a text");
    // GetDataItem creates the variable when no binary one has that name. The text variable Logo
    // does not count as a match, so both exist side by side, and the second call returns the same
    // item.
    TLXORTFExtraDataItem* data = vars.GetDataItem("logo");
    EXPECT_EQ(data->Kind, K::lxoxkBinary);
    EXPECT_EQ(data->Options, (TLXORTFExtraDataOptions{O::lxoxSaveToRTF, O::lxoxLoadFromRTF}));
    EXPECT_EQ(vars.GetDataItem("LOGO"), data);
    EXPECT_EQ(vars.Find("Logo", K::lxoxkText), vars.GetItem(0));
    EXPECT_EQ(vars.Find("Logo", K::lxoxkBinary), data);
    // Find only searches: an unknown name gives null and adds nothing to the list.
    EXPECT_EQ(vars.Find("Picture", K::lxoxkBinary), nullptr);
    EXPECT_EQ(Dump(vars), (std::vector<std::string>{"text:Logo=a text[0]", "binary:logo=[0]"}));
    // A binary variable has no text for GetText.
    TLXORTFExtraDataCollection binaryOnly(nullptr);
    binaryOnly.GetDataItem("Data")->Text = "hidden";
    EXPECT_EQ(binaryOnly.GetText("Data"), "");
}

TEST(DocumentVariables, DisplayNames) {
    struct Case {
        K kind;
        const char* text;
        const char* bytes;
        const char* shown;
    };
    // Each kind looks at its own content only. A text variable without text is shown as empty
    // although it holds 3 bytes, and a binary one without bytes is shown as empty although it has
    // a text.
    const Case kCases[] = {
        {K::lxoxkText, "Hello", "", "Title= \"Hello\""},
        {K::lxoxkText, "", "abc", "Title <empty>"},
        {K::lxoxkBinary, "", "abc", "Title (3 Bytes)"},
        {K::lxoxkBinary, "text", "", "Title <empty>"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.shown);
        TLXORTFExtraDataCollection vars(nullptr);
        auto* item = static_cast<TLXORTFExtraDataItem*>(vars.Add());
        item->Name = "Title";
        item->Kind = c.kind;
        item->Text = c.text;
        WriteBytes(*item, c.bytes);
        EXPECT_EQ(item->GetDisplayName(), c.shown);
    }
}

TEST(DocumentVariables, AssignCopiesDataOnlyForBinaryVariables) {
    TLXORTFExtraDataCollection vars(nullptr);
    TLXORTFExtraDataItem* from = vars.GetDataItem("Logo");
    from->Text = "t";
    from->SubType = TLXORTFExtraSubType::lxoxDate;
    from->Options = {O::lxoxInvisible};
    WriteBytes(*from, "12345");
    auto* to = static_cast<TLXORTFExtraDataItem*>(vars.Add());
    // The target starts with 3 bytes of its own. A size of 5 after Assign shows that they were
    // replaced, as appending would give 8.
    WriteBytes(*to, "old");
    to->Assign(from);
    EXPECT_EQ(to->Name, "Logo");
    EXPECT_EQ(to->Text, "t");
    EXPECT_EQ(to->Kind, K::lxoxkBinary);
    EXPECT_EQ(to->SubType, TLXORTFExtraSubType::lxoxDate);
    EXPECT_EQ(to->Options, TLXORTFExtraDataOptions{O::lxoxInvisible});
    ASSERT_EQ(to->GetData().Size(), 5);
    // The length is given explicitly because the data is raw bytes with no terminating zero to
    // rely on.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(to->GetData().Memory()), 5), "12345");
    // A text variable brings no data along.
    from->Kind = K::lxoxkText;
    // The source still holds its 5 bytes, but as a text variable it passes none on, and the
    // target's earlier copy is emptied too.
    to->Assign(from);
    EXPECT_EQ(to->GetData().Size(), 0);
    EXPECT_EQ(to->Kind, K::lxoxkText);
    // Whole collections copy item by item.
    TLXORTFExtraDataCollection copy(nullptr);
    from->Kind = K::lxoxkBinary;
    copy.Assign(&vars);
    // Making the source binary again brings its 5 bytes back into the copy. The other item stayed
    // a text and has 0. Both are called Logo, since Assign does not keep names unique.
    EXPECT_EQ(Dump(copy), (std::vector<std::string>{"binary:Logo=t[5]", "text:Logo=t[0]"}));
    // An item can take its values from another item but not from a collection, which is refused
    // with an exception.
    EXPECT_THROW(to->Assign(&vars), platform::EConvertError);
}

// Clear empties the content only; name and kind remain and the item stays in its collection.
TEST(DocumentVariables, ClearEmptiesTextAndData) {
    TLXORTFExtraDataCollection vars(nullptr);
    TLXORTFExtraDataItem* item = vars.GetDataItem("Logo");
    item->Text = "t";
    WriteBytes(*item, "12");
    item->Clear();
    EXPECT_EQ(Dump(vars), std::vector<std::string>{"binary:Logo=[0]"});
}

TEST(DocumentVariables, InformationNamesIgnoreCase) {
    struct Case {
        const char* name;
        bool info;
    };
    // Titles is refused although it begins with Title, so whole names are compared. An empty name
    // is not an information name either.
    const Case kCases[] = {
        {"Title", true},    {"subject", true},  {"AUTHOR", true},    {"Keywords", true},
        {"Operator", true}, {"DocComm", true},  {"Generator", true}, {"Manager", true},
        {"Company", true},  {"Category", true}, {"HLinkBase", true}, {"Titles", false},
        {"Version", false}, {"", false},
    };
    TLXORTFExtraDataCollection vars(nullptr);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto* item = static_cast<TLXORTFExtraDataItem*>(vars.Add());
        item->Name = c.name;
        EXPECT_EQ(TLXORTFExtraDataCollection::IsInfoName(*item), c.info);
    }
}

// The options give three outcomes. lxoxDoNotClear leaves keep with its text 2,
// lxoxDoNotRemoveOnClear keeps the item empty but drops its 2 bytes, and a, b and c have neither
// option and are deleted.
TEST(DocumentVariables, ClearingKeepsEmptiesOrDeletesByOptions) {
    TLXORTFExtraDataCollection vars(nullptr);
    vars.SetText("a", "1");
    vars.SetText("keep", "2");
    vars.SetText("b", "3");
    WriteBytes(*vars.GetDataItem("empty"), "xy");
    vars.SetText("c", "4");
    vars.Find("keep", K::lxoxkText)->Options.Include(O::lxoxDoNotClear);
    vars.Find("empty", K::lxoxkBinary)->Options.Include(O::lxoxDoNotRemoveOnClear);
    vars.ClearVariables();
    EXPECT_EQ(Dump(vars), (std::vector<std::string>{"text:keep=2[0]", "binary:empty=[0]"}));
}

TEST(DocumentVariables, TheOwnerIsTheOneSet) {
    TLXORTFExtraDataCollection owner(nullptr);
    TLXORTFExtraDataCollection vars(&owner);
    EXPECT_EQ(vars.GetOwner(), &owner);
    // The owner given to the constructor can be replaced later, and null is accepted as no owner.
    vars.SetOwner(nullptr);
    EXPECT_EQ(vars.GetOwner(), nullptr);
}

}  // namespace
}  // namespace docvariables_test
}  // namespace richtext
