// Indexes: key sizes and page sizes, validation texts, key collations that
// follow their column, word lists from the built-in extraction and from a
// word-generator module, the look-ups of query planning, and index images.
#include "dbengine/catalog/indexes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"

namespace dbengine {
namespace indexes_test {
namespace {

using testing::CatalogFixture;
using testing::CatchEngineError;
using testing::ImageBytes;
using testing::kChar;
using testing::kInteger;
using testing::kLob;
using testing::kSmallInt;
using testing::TTestTable;

// Keeps the order of the list, so the expected vectors in the tests below also pin the order in
// which a word list returns its words.
std::vector<std::string> Words(const TBVXWordList& List) {
    std::vector<std::string> words;
    for (int32_t i = 0; i < List.Count; ++i) words.push_back(List.Words[i]->Text);
    return words;
}

// The table T that the tests build their indexes on. The columns stand in a fixed order: i 0, v 1,
// doc 2, blob 3, kind 4, s 5. Several tests fetch v by position with GetItem(1), so a new column
// belongs at the end. SetUp adds no index, so the first index a test adds has position 0.
class Indexes : public CatalogFixture {
  protected:
    TTestTable* T = nullptr;
    void SetUp() override {
        // Set before anything is built, because the catalog version decides how index images are
        // read; the test of older images lowers it again for its own streams.
        Catalog.Version = BVX_CATALOG_VERSION;
        T = Catalog.AddTable("T");
        T->AddColumn("i", kInteger);
        T->AddColumn("v", kChar, 20);
        TBVXColumn* clob = T->AddColumn("doc", kLob);
        // The subtype is what separates doc from blob, which has the same data type: a text index
        // accepts doc as a key column.
        clob->SetSubType(150);
        T->AddColumn("blob", kLob);
        T->AddColumn("kind", kChar, 10);
        T->AddColumn("s", kSmallInt);
    }

    // Returns the message as a string of its own, so that it outlives the caught exception.
    std::string Error(const std::function<void()>& Fn) { return CatchEngineError(Fn).what(); }
};

TEST_F(Indexes, KeySizeAndMinimumPageSize) {
    TBVXIndex* ordinary = T->AddIndex("ByIV", itIndex, {"i", "v"});
    // The three pairs of expected sizes fit one rule: the smallest page is four keys and 56 bytes
    // more. Here 4 * 28 + 56 = 168.
    EXPECT_EQ(ordinary->Columns->KeySize, 28);
    EXPECT_EQ(ordinary->Columns->MinimumPageSize, 168);
    TBVXIndex* text = T->AddIndex("Words", itTextIndex, {"v"});
    // The key of a text index depends on the indexed word length and not on the 20 characters of
    // v. It is the word length plus 2, so 32 stands for the 30 that an index has before a length
    // is set.
    EXPECT_EQ(text->Columns->KeySize, 32);
    EXPECT_EQ(text->Columns->MinimumPageSize, 184);
    // A new word length must update both derived sizes at once: 100 + 2 = 102 for the key and 4 *
    // 102 + 56 = 464 for the page.
    text->SetIndexedWordLength(100);
    EXPECT_EQ(text->Columns->KeySize, 102);
    EXPECT_EQ(text->Columns->MinimumPageSize, 464);
}

TEST_F(Indexes, ValidationTexts) {
    struct Case {
        const char* what;
        int32_t type;
        std::vector<std::string> columns;
        int32_t wordLength;
        const char* filterColumn;
        // Chosen so that only the case about page size can fail on it. A word length of 1025 would
        // need 4 * 1027 + 56 = 4164 bytes, more than the usual 4096, so that case has 65536 and
        // the complaint can only be about the word.
        int32_t pageSize;
        const char* message;
    };
    // An empty message means that the index must be accepted. The last case and the one with 160
    // bytes enclose the limit of 168 for the key (i, v). The texts about a key column have an
    // empty column name, hence the two spaces after "index column".
    const Case kCases[] = {
        {"text index on an Integer",
         itTextIndex,
         {"i"},
         30,
         "",
         4096,
         "Brevantix Error #100 There is an error in the metadata for the index column  in the "
         "index X (Columns that are not CHAR, VARCHAR, or CLOB columns cannot be included in a "
         "text index)"},
        {"ordinary index on a CLOB",
         itIndex,
         {"doc"},
         30,
         "",
         4096,
         "Brevantix Error #100 There is an error in the metadata for the index column  in the "
         "index X (BLOB columns cannot be included in a non-text index)"},
        {"unique index on a BLOB",
         itUnique,
         {"blob"},
         30,
         "",
         4096,
         "Brevantix Error #100 There is an error in the metadata for the index column  in the "
         "index X (BLOB columns cannot be included in a non-text index)"},
        {"word length 0",
         itTextIndex,
         {"doc"},
         0,
         "",
         4096,
         "Brevantix Error #100 There is an error in the metadata for the index X in the table T "
         "(The word size is below the minimum of 1)"},
        {"word length 1025",
         itTextIndex,
         {"doc"},
         1025,
         "",
         65536,
         "Brevantix Error #100 There is an error in the metadata for the index X in the table T "
         "(The word size is above the maximum of 1024)"},
        {"filter type column not Char",
         itTextIndex,
         {"doc"},
         30,
         "s",
         4096,
         "Brevantix Error #100 There is an error in the metadata for the index X in the table T "
         "(The text filter type column must be a CHAR column)"},
        {"page size too small",
         itIndex,
         {"i", "v"},
         30,
         "",
         160,
         "Brevantix Error #100 There is an error in the metadata for the index X in the table T "
         "(The index page size is below the required of 168)"},
        {"text index on a CLOB", itTextIndex, {"doc"}, 30, "kind", 4096, ""},
        {"page size just enough", itIndex, {"i", "v"}, 30, "", 168, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The page size belongs to the table, not to the index, so it must be in place before the
        // index is added and checked against it.
        T->IndexPageSize = c.pageSize;
        std::unique_ptr<TBVXConfigObject> made = T->Indexes->NewItem();
        auto* index = static_cast<TBVXIndex*>(made.get());
        index->Name = "X";
        index->IndexType = c.type;
        // The type and word length are set before the key columns are added, since whether a
        // column is allowed depends on the type: doc is refused in an ordinary index and accepted
        // in a text index.
        index->IndexedWordLength = c.wordLength;
        if (*c.filterColumn)
            index->SetFilterTypeColumn(
                static_cast<TBVXColumn*>(T->Columns->FindByName(c.filterColumn, true)));
        // Each key column stays owned by its unique_ptr until Add has returned. When Add raises an
        // error, release is not reached and the pointer still frees the column.
        auto addKeys = [&] {
            for (const std::string& name : c.columns) {
                std::unique_ptr<TBVXConfigObject> key = index->Columns->NewItem();
                auto* column = static_cast<TBVXIndexColumn*>(key.get());
                column->SetColumn(static_cast<TBVXColumn*>(T->Columns->FindByName(name, true)));
                index->Columns->Add(column);
                key.release();
            }
        };
        // An accepted index is taken out again, so that the next case can use the name X on a
        // table without indexes. Delete only removes it from the list; after made.release() the
        // test owns the object and has to free it itself.
        if (!*c.message) {
            addKeys();
            T->Indexes->Add(index);
            made.release();
            T->Indexes->Delete(T->Indexes->Count - 1);
            delete index;
            continue;
        }
        // Both steps run inside the check because the refusal may come while a key column is added
        // or only when the whole index is. In either case made.release() is not reached, and made
        // frees the index at the end of the round.
        EXPECT_EQ(Error([&] {
                      addKeys();
                      T->Indexes->Add(index);
                  }),
                  c.message);
    }
}

TEST_F(Indexes, KeyColumnsTakeTheColumnCollation) {
    TBVXColumn* v = T->Columns->GetItem(1);
    v->SetCollation(4);
    TBVXIndex* ordinary = T->AddIndex("ByV", itIndex, {"v"});
    // The collated column comes first and the Integer second, so one index shows both a key column
    // that takes a collation and one that has none.
    TBVXIndex* unique = T->AddIndex("UniqueV", itUnique, {"v", "i"});
    TBVXIndex* text = T->AddIndex("WordsV", itTextIndex, {"v"});
    EXPECT_EQ(ordinary->Columns->GetItem(0)->Collation, 4);
    // A text index adds the flag 0x100000 to the collation of the column, so its key column never
    // equals the plain value 4. FindTextIndex has to allow for this when it compares.
    EXPECT_EQ(text->Columns->GetItem(0)->Collation, 4 | 0x100000);
    EXPECT_EQ(unique->Columns->GetItem(1)->Collation, 0);

    // A new collation reaches the key indexes of a base table only.
    v->SetCollation(9);
    EXPECT_EQ(unique->Columns->GetItem(0)->Collation, 9);
    // The flag is false although the value has just come from the column. Only the refresh at the
    // end of this test shows it true.
    EXPECT_FALSE(unique->Columns->GetItem(0)->CollationFromColumn);
    EXPECT_EQ(ordinary->Columns->GetItem(0)->Collation, 4);
    EXPECT_EQ(text->Columns->GetItem(0)->Collation, 4 | 0x100000);
    // With BaseTable off, the same call that moved the unique index from 4 to 9 must leave it at
    // 9.
    T->BaseTable = false;
    v->SetCollation(11);
    EXPECT_EQ(unique->Columns->GetItem(0)->Collation, 9);

    // A column that stops being Char drops the collation of its key columns.
    v->SetDataType(kInteger);
    // The change of type is followed by an explicit refresh of this one index; the expectations
    // after it hold for the ordinary index, whose collation goes from 4 to 0.
    ordinary->RefreshColumnKeySettings(*v);
    EXPECT_EQ(ordinary->Columns->GetItem(0)->Collation, 0);
    EXPECT_TRUE(ordinary->Columns->GetItem(0)->CollationFromColumn);
}

TEST_F(Indexes, AKeyIndexChangesOnlyWithItsConstraint) {
    TBVXIndex* key = T->AddIndex("PK", itPrimaryKey, {"i"});
    // The value only has to be nonzero, which marks the index as belonging to a constraint.
    key->OwnerConstraint = 77;
    EBVXException e = CatchEngineError([&] { key->CheckNotSystem(); });
    EXPECT_EQ(e.ErrorCode, 200);
    EXPECT_TRUE(key->Primary);
    // The counterpart, an index without an owning constraint. There is nothing to compare: an
    // error raised here would fail the test.
    T->AddIndex("Plain", itIndex, {"i"})->CheckNotSystem();
}

// ---- word lists and generators ----

TEST_F(Indexes, ATextIndexWithoutAGeneratorUsesTheDefaultOne) {
    TBVXIndex* text = T->AddIndex("Words", itTextIndex, {"doc"});
    EXPECT_EQ(text->WordGenerator, "Default");
    TBVXMemoryStream stream;
    text->SaveToStream(stream, false);
    stream.SetPosition(0);
    // The copy gets the index list of the table as its parent but is not added to it, so T still
    // has a single index named Words.
    TBVXIndex back(&Config, &Catalog);
    back.Parent = T->Indexes.get();
    back.LoadFromStream(stream);
    EXPECT_EQ(back.WordGenerator, "Default");
    EXPECT_EQ(back.GetWordGenerator(), Config.DefaultWordGenerator);
    // The result shows several rules at once: words are lowercased and sorted, "quick" and "QUICK"
    // become one entry, and "the", "and", "42" and the comma are left out.
    std::unique_ptr<TBVXWordList> words =
        text->BuildWordList("The quick brown fox, the QUICK dog and 42 cats", false);
    EXPECT_EQ(Words(*words), (std::vector<std::string>{"brown", "cats", "dog", "fox", "quick"}));
    // With true as the second argument the asterisk stays part of its word, so a search for a
    // prefix can be told from one for a whole word.
    words = text->BuildWordList("qui* brown", true);
    EXPECT_EQ(Words(*words), (std::vector<std::string>{"brown", "qui*"}));
}

TEST_F(Indexes, WordListsFromAWordGeneratorModule) {
    std::unique_ptr<TBVXConfigObject> madeModule = Config.Modules->NewItem();
    auto* module = static_cast<TBVXModule*>(madeModule.get());
    module->Name = "Words";
    module->Path = BVX_TEST_MODULE_WORDGEN;
    // The module takes its lock index from the configuration before it is added, and the
    // generator, which refers to the module only by its name, is registered after it.
    module->LockIndex = Config.NextModuleLockIndex();
    Config.Modules->Add(module);
    madeModule.release();
    std::unique_ptr<TBVXConfigObject> madeGenerator = Config.WordGenerators->NewItem();
    auto* generator = static_cast<TBVXWordGenerator*>(madeGenerator.get());
    generator->Name = "Blanks";
    generator->ModuleName = "Words";
    Config.WordGenerators->Add(generator);
    madeGenerator.release();

    TBVXIndex* text = T->AddIndex("Words", itTextIndex, {"doc"});
    text->SetWordGenerator(generator);
    EXPECT_EQ(text->WordGenerator, "Blanks");
    std::unique_ptr<TBVXWordList> words = text->BuildWordList("to be or not to be", false);
    EXPECT_EQ(Words(*words), (std::vector<std::string>{"be", "not", "or", "to"}));
    words = text->BuildWordList("query it", true);
    // The upper case comes only with true as the second argument, which shows that the argument
    // reaches the generator in the module.
    EXPECT_EQ(Words(*words), (std::vector<std::string>{"IT", "QUERY"}));

    // A rename of the generator reaches the index; a drop puts the default
    // generator back at the next validation.
    Catalog.Modified = false;
    // The index knows its generator by name, so the reference is renamed while the generator still
    // has the old name "Blanks", the one the index holds. Catalog.Modified was cleared just
    // before, so the check below proves that this change marks the catalog as modified.
    text->RenameReferenceTo(*generator, "Spaces");
    generator->SetName("Spaces");
    EXPECT_EQ(text->WordGenerator, "Spaces");
    EXPECT_TRUE(Catalog.Modified);
    text->DropReferenceTo(*generator);
    // Between the drop and the next Validate the index names no generator at all.
    EXPECT_EQ(text->WordGenerator, "");
    text->Validate();
    EXPECT_EQ(text->WordGenerator, "Default");
    EXPECT_EQ(text->GetWordGenerator(), Config.DefaultWordGenerator);
    Config.WordGenerators->CloseAll();
}

// ---- look-ups ----

// A typed column reference, or a row value of them.
struct Ref {
    const char* name;
    int32_t collation;
};

// Builds what the planner would look up: one reference gives a bare column token, several give a
// row value with the columns as items. The caller owns the result and wraps it in a
// TBVXExprTokenPtr.
TBVXExprToken* Token(const std::vector<Ref>& Refs) {
    auto column = [](const Ref& R) {
        auto* t = new TBVXExprToken();
        t->Kind = TokenKind::tkColumnReference;
        t->Name = R.name;
        t->Collation = R.collation;
        return t;
    };
    if (Refs.size() == 1) return column(Refs[0]);
    auto* row = new TBVXExprToken();
    row->Kind = TokenKind::tkRowValue;
    for (const Ref& r : Refs) row->AddItem(column(r));
    return row;
}

TEST_F(Indexes, FindByLeadingColumnPrefersTheSmallestKey) {
    // Set before the indexes are added, so that their key columns over v take collation 4; the
    // cases with v depend on it.
    T->Columns->GetItem(1)->SetCollation(4);
    T->AddIndex("VI", itIndex, {"v", "i"});        // 0: 28
    T->AddIndex("IS", itIndex, {"i", "s"});        // 1: 8
    T->AddIndex("IV", itIndex, {"i", "v"});        // 2: 28
    T->AddIndex("WordsV", itTextIndex, {"v"});     // 3: never
    T->AddIndex("SDesc", itIndex, {"-s", "i"});    // 4: 8
    T->AddIndex("SMixed", itIndex, {"-s", "-i"});  // 5: 8
    T->AddIndex("Kind", itIndex, {"kind"});        // 6: 12
    struct Case {
        const char* what;
        std::vector<Ref> refs;
        int32_t position;
    };
    // Over i alone both IS and IV qualify, and IS wins with 8 bytes against 28. For (s, i) the
    // index SDesc is passed over because only one of its two keys has the minus sign, while in
    // SMixed both have it. The reference "V" finds the column v, so names match without regard to
    // case.
    const Case kCases[] = {
        {"smallest key over i", {{"i", 0}}, 1},
        {"Char column with its collation", {{"v", 4}}, 0},
        {"Char column with another collation", {{"v", 0}}, -1},
        {"i, s in order", {{"i", 0}, {"s", 0}}, 1},
        {"s, i with one direction", {{"s", 0}, {"i", 0}}, 5},
        {"i, v", {{"i", 0}, {"V", 4}}, 2},
        {"no such column", {{"zz", 0}}, -1},
        {"more items than key columns", {{"kind", 0}, {"i", 0}}, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TBVXExprTokenPtr token(Token(c.refs));
        EXPECT_EQ(T->Indexes->FindByLeadingColumn(token.get()), c.position);
    }
    EXPECT_EQ(T->Indexes->FindByType(itTextIndex), 3);
    EXPECT_EQ(T->Indexes->FindByType(itPrimaryKey), -1);
}

TEST_F(Indexes, FindTextIndexComparesCollationsWithoutTheAddedCaseFlag) {
    T->Columns->GetItem(1)->SetCollation(4);
    T->AddIndex("ByV", itIndex, {"v"});
    T->AddIndex("WordsKind", itTextIndex, {"kind"});
    // Three key columns, so the cases can show that a reference has to match from the first column
    // on: (v, kind) finds this index, (kind, v) does not, and kind alone finds WordsKind at
    // position 1.
    TBVXIndex* two = T->AddIndex("WordsVKind", itTextIndex, {"v", "kind", "doc"});
    T->AddIndex("WordsDoc", itTextIndex, {"doc"});
    struct Case {
        const char* what;
        std::vector<Ref> refs;
        int32_t position;
    };
    // The key column over v holds 4 | 0x100000, taken from its column. The look-up compares it
    // without the flag, so a reference with 4 matches and one that carries the flag itself does
    // not. ByV at position 0 is never found, being no text index.
    const Case kCases[] = {
        {"kind", {{"kind", 0}}, 1},
        {"v under its collation", {{"v", 4}}, 2},
        {"v with the case flag", {{"v", 4 | 0x100000}}, -1},
        {"v, kind", {{"v", 4}, {"kind", 0}}, 2},
        {"kind, v", {{"kind", 0}, {"v", 4}}, -1},
        {"doc", {{"doc", 0}}, 3},
        {"i", {{"i", 0}}, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TBVXExprTokenPtr token(Token(c.refs));
        EXPECT_EQ(T->Indexes->FindTextIndex(token.get()), c.position);
    }
    // An explicit collation is compared as it is.
    two->Columns->GetItem(0)->SetCollation(7 | 0x100000);
    // With a collation set on the key column itself the rule turns round: the flagged reference
    // matches and the plain 7 does not.
    TBVXExprTokenPtr flagged(Token({{"v", 7 | 0x100000}}));
    EXPECT_EQ(T->Indexes->FindTextIndex(flagged.get()), 2);
    TBVXExprTokenPtr plain(Token({{"v", 7}}));
    EXPECT_EQ(T->Indexes->FindTextIndex(plain.get()), -1);
}

// ---- images ----

TEST_F(Indexes, ImagesRoundTripFullAndStructureOnly) {
    TBVXIndex* text = T->AddIndex("Words", itTextIndex, {"v", "-kind"});
    text->SetIndexedWordLength(40);
    text->SetFilterTypeColumn(static_cast<TBVXColumn*>(T->Columns->FindByName("kind", true)));
    TBVXIndex* unique = T->AddIndex("U", itUnique, {"i"});
    unique->OwnerConstraint = 12;
    for (TBVXIndex* index : {text, unique}) {
        SCOPED_TRACE(index->Name);
        TBVXMemoryStream stream;
        index->SaveToStream(stream, false);
        stream.SetPosition(0);
        TBVXIndex back(&Config, &Catalog);
        back.Parent = T->Indexes.get();
        back.LoadFromStream(stream);
        EXPECT_TRUE(back.Equals(*index));
        // For the text index this is 40 + 2 = 42, so the copy must have its word length and its
        // key size in step after loading.
        EXPECT_EQ(back.Columns->KeySize, index->Columns->KeySize);
        // The reader must end exactly at the end of the image; bytes left over would mean that
        // writing and reading disagree about the fields.
        EXPECT_EQ(stream.GetPosition(), stream.Size());
    }
    TBVXMemoryStream structure;
    text->SaveToStream(structure, true);
    // The structure image names its columns instead of giving IDs. The two column records differ
    // only in the name, so the minus sign of "-kind" leaves no trace, and the image ends with the
    // word length 40, without the filter type column or the word generator.
    EXPECT_EQ(testing::StreamBytes(structure), ImageBytes{}
                                                   .Str("Words")
                                                   .Bool(false)
                                                   .I32(itTextIndex)
                                                   .I32(2)
                                                   .Bool(false)
                                                   .Str("v")
                                                   .I32(0x100000)
                                                   .Bool(false)
                                                   .Str("kind")
                                                   .I32(0x100000)
                                                   .I32(40)
                                                   .B);
}

// A text index image of an older catalog.
ImageBytes OldTextIndexImage(bool GeneratorByName, int32_t ColumnID) {
    ImageBytes b;
    b.Base(20, "Old").I32(itTextIndex).I32(1);
    b.Nameless(21).I32(ColumnID).I32(0x100000).Bool(true).Bool(false);
    b.I32(25).I32(0);
    if (GeneratorByName)
        b.Str("Default");
    else
        b.I32(3);
    return b;
}

TEST_F(Indexes, ImagesOfOlderCatalogsNameTheirGeneratorAsTheyWere) {
    // Taken from the table and not written as a constant, because the ID is given out when the
    // fixture adds the column.
    const int32_t docID = T->Columns->FindByName("doc", true)->ID;
    struct Case {
        int64_t version;
        bool byName;
    };
    for (const Case& c : {Case{20200, false}, Case{20300, true}}) {
        SCOPED_TRACE(c.version);
        // Must be set before the load: the image does not say which form it has, and the reader
        // goes by the version of the catalog, a number for 20200 and a name for 20300.
        Catalog.Version = c.version;
        TBVXMemoryStream stream;
        testing::FillStream(stream, OldTextIndexImage(c.byName, docID).B);
        TBVXIndex index(&Config, &Catalog);
        index.Parent = T->Indexes.get();
        index.LoadFromStream(stream);
        EXPECT_EQ(stream.GetPosition(), stream.Size());
        EXPECT_EQ(index.Name, "Old");
        EXPECT_EQ(index.IndexedWordLength, 25);
        // The size is not in the image but follows from the word length read: 25 + 2 = 27.
        EXPECT_EQ(index.Columns->KeySize, 27);
        // Loading keeps the reference in the form it was stored. The number 3 is not turned into a
        // name, and a name leaves the number at 0.
        EXPECT_EQ(index.WordGenerator, c.byName ? "Default" : "");
        EXPECT_EQ(index.WordGeneratorID, c.byName ? 0 : 3);
        EXPECT_EQ(index.Columns->GetItem(0)->GetColumn()->Name, "doc");
    }
}

}  // namespace
}  // namespace indexes_test
}  // namespace dbengine
