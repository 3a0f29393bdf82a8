// The RTF vocabulary: the whole word table read against its notation (a
// word alone passes its parameter or 0, "word(N)" its parameter or N,
// "word=N" always N), its counts by kind, and the look-up by first-letter
// buckets.
#include "richtext/formats/rtfwords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace richtext {
namespace rtfwords_test {
namespace {

// Kind, action code and the words of that code in their notation.
struct TVocabularyRow {
    // The numbers 1 to 4 stand for kRTFCharacter, kRTFDestination, kRTFProperty and
    // kRTFSectionProperty, in that order. The vocabulary test compares this number directly with
    // ActionKind, so renumbering those constants means renumbering the rows.
    uint8_t kind;
    // A code means something only together with its kind. Code 9 is "tab" under kind 1, "field"
    // under kind 2 and "uld" under kind 3, and code 298 serves both "paperw" (kind 3) and "pgwsxn"
    // (kind 4).
    int32_t code;
    // Words are separated by spaces, and each carries its own notation, so one row can mix the
    // forms. In "ul(1) ulnone=0" both words have code 8, but "ul" takes a parameter from the text
    // and falls back to 1, while "ulnone" passes 0 whatever follows it.
    const char* words;
};
// clang-format off
const TVocabularyRow kVocabulary[] = {
    {1, 9, "tab lxotab"},
    {1, 10, "line"},
    {1, 34, "ldblquote rdblquote"},
    {1, 39, "lquote rquote"},
    {1, 160, "enspace emspace"},
    {2, 2, "printim rxe tc buptim creatim private1 revtim ftncn ftnsep ftnsepc"},
    {2, 3, "pict"},
    {2, 4, "nonshppict"},
    {2, 5, "lettrix"},
    {2, 6, "shppict"},
    {2, 7, "picprop"},
    {2, 8, "blipuid"},
    {2, 9, "field=1 formfield=2"},
    {2, 11, "fldinst lxofldinst"},
    {2, 12, "lxofldparam"},
    {2, 13, "lxoparname"},
    {2, 14, "lxotable"},
    {2, 15, "lxocellname"},
    {2, 16, "lxocellcom"},
    {2, 17, "fldrslt"},
    {2, 18, "fonttbl"},
    {2, 19, "colortbl"},
    {2, 20, "nesttableprops"},
    {2, 21, "title=0 subject=1 author=2 keywords=3 operator=4 doccomm=5 comment=5 manager=7 company=8 category=9 hlinkbase=10 staticval=1000"},
    {2, 22, "info=0 userprops=1"},
    {2, 23, "propname"},
    {2, 24, "lxobininfo"},
    {2, 25, "lxobinname"},
    {2, 26, "lxobindata"},
    {2, 27, "footnote"},
    {2, 30, "bkmkstart"},
    {2, 31, "bkmkend"},
    {2, 32, "header=0 headerr=1 headerl=2 headerf=3 lxoheader"},
    {2, 33, "footer=0 footerr=1 footerl=2 footerf=3 lxofooter"},
    {2, 34, "lxoelementname"},
    {2, 35, "stylesheet"},
    {2, 37, "listtable"},
    {2, 38, "list"},
    {2, 39, "listname"},
    {2, 40, "listlevel"},
    {2, 41, "listoverridetable"},
    {2, 42, "listoverride"},
    {2, 43, "leveltext"},
    {2, 44, "liststylename"},
    {2, 45, "levelnumbers"},
    {2, 46, "listtext"},
    {2, 47, "pn"},
    {2, 48, "pntxta"},
    {2, 49, "pntxtb"},
    {2, 50, "pntext"},
    {2, 51, "pnseclvl"},
    {2, 52, "lxomergepar"},
    {2, 54, "lxobackbmp"},
    {2, 60, "shpinst"},
    {2, 61, "shprslt"},
    {2, 62, "shptxt"},
    {2, 63, "sn"},
    {2, 64, "sv"},
    {2, 65, "sp"},
    {2, 66, "do"},
    {2, 67, "lxofldfrm"},
    {2, 70, "generator"},
    {2, 71, "ffname"},
    {2, 72, "ffdeftext"},
    {2, 73, "ffformat"},
    {2, 74, "nonesttables"},
    {2, 75, "lxopicname"},
    {2, 76, "lxopicsource"},
    {2, 77, "lxomergevar"},
    {2, 78, "lxoextradata"},
    {2, 79, "lxoobjdata"},
    {2, 80, "lxoparpic"},
    {2, 81, "upr"},
    {2, 82, "ud"},
    {3, 1, "bin"},
    {3, 2, "red"},
    {3, 3, "green"},
    {3, 4, "blue"},
    {3, 5, "plain"},
    {3, 6, "b(1)"},
    {3, 7, "i(1)"},
    {3, 8, "ul(1) ulnone=0"},
    {3, 9, "uld=2 uldash=3 uldashd=4 uldashdd=5 uldb=6 ulhwave=7 ulldash=8 ulth=9 ulthd=10 ulthdash=11 ulthdashd=12 ulthdashdd=13 ulthldash=14 ululdbwave=15 ulw=16 ulwave=17 ulcurly=18"},
    {3, 10, "ulc"},
    {3, 11, "f"},
    {3, 12, "fcharset"},
    {3, 13, "fs(100)"},
    {3, 14, "cf"},
    {3, 15, "cb highlight"},
    {3, 16, "shad(1)"},
    {3, 17, "lxoprot(1)"},
    {3, 18, "v(1)"},
    {3, 19, "nosupersub(1)"},
    {3, 20, "super(1)"},
    {3, 21, "sub(1)"},
    {3, 22, "up(6)"},
    {3, 23, "dn(6)"},
    {3, 24, "strike(1)"},
    {3, 25, "striked(1)"},
    {3, 569, "expndtw"},
    {3, 574, "caps(1)"},
    {3, 583, "lower(1)"},
    {3, 584, "scaps(1)"},
    {3, 26, "pard=0"},
    {3, 27, "li lin"},
    {3, 28, "ri rin"},
    {3, 29, "fi fin"},
    {3, 30, "ql=0 qc=1 qr=2 qj=3"},
    {3, 31, "vertalt=0 vertalc=1 vertalb=2 vertalj=3 clvertalt=0 clvertalc=1 clvertalb=2 clvertalj=3"},
    {3, 32, "sb"},
    {3, 35, "sa"},
    {3, 33, "sl"},
    {3, 34, "slmult"},
    {3, 36, "keep=1"},
    {3, 37, "keepn=0 lxokeepn=1"},
    {3, 38, "lxoparprot=2 lxomergestart=3 lxomergeend=4"},
    {3, 39, "tqr=1 tqc=2 tqdec=3"},
    {3, 40, "tldot=1 tlmdot=2 tlhyph=3 tlul=4 tlth=5 tleq=6 tlarrow=7"},
    {3, 41, "tbxcolor"},
    {3, 42, "tx"},
    {3, 43, "tb"},
    {3, 44, "endash=1 emdash=2 bullet=3"},
    {3, 45, "chftn"},
    {3, 46, "shading"},
    {3, 47, "cbpat"},
    {3, 48, "cfpat"},
    {3, 49, "bgbnil=-1 bgbdiag=3 bgcross=4 bgdcross=5 bgdkbdiag=6 bgdkcross=7 bgdkdcross=8 bgdkfdiag=9 bgdkhor=10 bgdkvert=11 bgfdiag=12 bghoriz=13 bgvert=14"},
    {3, 58, "box"},
    {3, 59, "brdrl=0 brdrt=1 brdrr=2 brdrb=3 brdrbar=8"},
    {3, 63, "brdrs=0 brdrtbl=1 brdnil=1 brdrnone=1 brdrth=2 brdrsh=3 brdrdb=4 brdrdot=5 brdrdash=6 brdrhair=7 brdrinset=8 brdrdashsm=9 brdrdashd=10 brdrdashdd=11 brdroutset=12 brdrtriple=13 brdrtnthsg=14 brdrthtnsg=15 brdrtnthtnsg=16 brdrtnthmg=17 brdrthtnmg=18 brdrtnthtnmg=19 brdrtnthlg=20 brdrthtnlg=21 brdrtnthtnlg=22 brdrwavy=23 brdrwavydb=24 brdrdashdotstr=25 brdremboss=26 brdrengrave=27 brdrframe=28"},
    {3, 64, "brdrw"},
    {3, 65, "brdrcf"},
    {3, 66, "brsp"},
    {3, 67, "lxocellfrm"},
    {3, 69, "lxomaxpar"},
    {3, 70, "lxoparnowwrap=1 nowwrap=1"},
    {3, 71, "lxoformatted"},
    {3, 73, "lxoparid"},
    {3, 74, "lxoparhide=1"},
    {3, 75, "lxoreadonly=1"},
    {3, 76, "lxoparflg"},
    {3, 316, "pagebb"},
    {3, 317, "page"},
    {3, 318, "par"},
    {3, 321, "rtlpar=1 ltrpar=0"},
    {3, 326, "lxoignpar"},
    {3, 327, "lxopage"},
    {3, 335, "widctlpar=1 nowidctlpar=2"},
    {3, 568, "toc"},
    {3, 571, "chdate=1 chdpl=2 chdpa=3 chtime=4 chpgn=5"},
    {3, 578, "lxohzlino"},
    {3, 579, "lxohzlinc"},
    {3, 580, "lxohzlinw"},
    {3, 581, "lxohzline"},
    {3, 582, "lxohzlinetw"},
    {3, 198, "tblstart"},
    {3, 199, "tblend"},
    {3, 200, "row"},
    {3, 201, "cell"},
    {3, 202, "intbl"},
    {3, 203, "nestrow"},
    {3, 204, "nestcell"},
    {3, 205, "itap"},
    {3, 206, "trowd"},
    {3, 208, "irow"},
    {3, 209, "irowband"},
    {3, 210, "lastrow"},
    {3, 211, "trleft"},
    {3, 212, "cellx"},
    {3, 213, "clmgf"},
    {3, 214, "clmrg"},
    {3, 216, "clvmrg"},
    {3, 217, "trftswidth"},
    {3, 218, "trwwidth"},
    {3, 219, "trgaph"},
    {3, 220, "tbllkborder=4 tbllkshading=8 tbllkfont=16 tbllkcolor=32 tbllkbestfit=64 tbllkhdrrows=128 tbllklastrow=256 tbllkhdrcols=512 tbllklastcol=1024"},
    {3, 221, "trautofit"},
    {3, 222, "trhdr=1 trfooter=2 trkeep=4 trkeepfollow=8 taprtl=32 rtlrow=32 ltrrow=1000 trhidden=2048"},
    {3, 223, "trql=0 trqc=1 trqr=2"},
    {3, 224, "trrh"},
    {3, 225, "trpaddl"},
    {3, 226, "trpaddt"},
    {3, 227, "trpaddr"},
    {3, 228, "trpaddb"},
    {3, 229, "trpaddfl"},
    {3, 230, "trpaddft"},
    {3, 231, "trpaddfr"},
    {3, 232, "trpaddfb"},
    {3, 233, "trspdl"},
    {3, 234, "trspdt"},
    {3, 235, "trspdr"},
    {3, 236, "trspdb"},
    {3, 237, "trspdfl"},
    {3, 238, "trspdft"},
    {3, 239, "trspdfr"},
    {3, 240, "trspdfb"},
    {3, 241, "clpadl"},
    {3, 242, "clpadt"},
    {3, 243, "clpadr"},
    {3, 244, "clpadb"},
    {3, 245, "clpadfl"},
    {3, 246, "clpadft"},
    {3, 247, "clpadfr"},
    {3, 248, "clpadfb"},
    {3, 250, "clwwidth"},
    {3, 251, "clftswidth"},
    {3, 50, "clshdng"},
    {3, 51, "clcbpat"},
    {3, 52, "clcfpat"},
    {3, 53, "clshdnil=-1 clbgbdiag=3 clbgcross=4 clbgdcross=5 clbgdkbdiag=6 clbgdkcross=7 clbgdkdcross=8 clbgdkfdiag=9 clbgdkhor=10 clbgdkvert=11 clbgfdiag=12 clbghoriz=13 clbgvert=14"},
    {3, 57, "clshdrawnil=-1 rawclbgbdiag=3 rawclbgcross=4 rawclbgdcross=5 rawclbgdkbdiag=6 rawclbgdkcross=7 rawclbgdkdcross=8 rawclbgdkfdiag=9 rawclbgdkhor=10 rawclbgdkvert=11 rawclbgfdiag=12 rawclbghoriz=13 rawclbgvert=14"},
    {3, 60, "trbrdrl=0 trbrdrt=1 trbrdrr=2 trbrdrb=3 trbrdrv=4 trbrdrh=5"},
    {3, 61, "clbrdrl=0 clbrdrt=1 clbrdrr=2 clbrdrb=3 cldglu=6 cldgll=7"},
    {3, 62, "tsbrdrl=0 tsbrdrt=1 tsbrdrr=2 tsbrdrb=3 tsbrdrv=4 tsbrdrh=5 tsbrdrdgl=6 tsbrdrdgr=7"},
    {3, 500, "s"},
    {3, 501, "cs"},
    {3, 505, "additive(1)"},
    {3, 506, "sbasedon"},
    {3, 507, "snext"},
    {3, 508, "shidden(1)"},
    {3, 510, "autoupd(1)"},
    {3, 585, "sdefault(1)"},
    {3, 512, "listid levelid"},
    {3, 516, "listrestarthdn"},
    {3, 518, "levelstartat"},
    {3, 519, "levelnfc levelnfcn"},
    {3, 520, "leveljc leveljcn"},
    {3, 521, "levelold"},
    {3, 522, "levelprev"},
    {3, 523, "levelprevspace"},
    {3, 524, "levelindent"},
    {3, 525, "levelspace"},
    {3, 526, "levelfollow"},
    {3, 527, "levellegal"},
    {3, 528, "levelnorestart"},
    {3, 531, "ls"},
    {3, 532, "ilvl"},
    {3, 533, "pnlvl pnlvlbody=10"},
    {3, 534, "pnlvlblt=24 pndec=1 pnucrm=2 pnlcrm=3 pnucltr=4 pnlcltr=5 pnord=6 pncard=7 pnordt=8 pncnum=19"},
    {3, 535, "pnindent"},
    {3, 536, "pnf"},
    {3, 537, "pnfs"},
    {3, 538, "pnprev=2 pnhang=512"},
    {3, 539, "pnstart(1)"},
    {3, 540, "pnlvlcont=2048"},
    {3, 542, "ansicpg(1252)"},
    {3, 586, "mac=10000 pc=437 pca=850"},
    {3, 543, "uc(2)"},
    {3, 544, "u"},
    {3, 545, "deff"},
    {3, 541, "proptype"},
    {3, 546, "ffmaxlen"},
    {3, 252, "bmpblip=2 wbmpfile=2 emfblip=3 pngblip=4 jpegblip=5 macpict=6"},
    {3, 253, "pmmetafile"},
    {3, 254, "wmetafile(1)"},
    {3, 255, "picbmp"},
    {3, 256, "dibitmap"},
    {3, 257, "wbitmap"},
    {3, 258, "wbmbitspixel picbpp"},
    {3, 259, "wbmplanes(1)"},
    {3, 260, "wbmwidthbytes"},
    {3, 261, "picw"},
    {3, 262, "pich"},
    {3, 263, "picwgoal lxoobjw"},
    {3, 264, "pichgoal lxoobjh"},
    {3, 265, "picscalex(100)"},
    {3, 266, "picscaley(100)"},
    {3, 267, "picscaled"},
    {3, 268, "defshp"},
    {3, 269, "piccropl"},
    {3, 270, "piccropr"},
    {3, 271, "piccropt"},
    {3, 272, "piccropb"},
    {3, 273, "bliptag lxoobjtag"},
    {3, 274, "blipupi"},
    {3, 275, "ppar=1 ppag=2"},
    {3, 276, "relx"},
    {3, 277, "rely"},
    {3, 278, "picwrap"},
    {3, 325, "lxorelx"},
    {3, 279, "lxoomode"},
    {3, 280, "lxooframe"},
    {3, 281, "lxofopen"},
    {3, 282, "lxofclose"},
    {3, 283, "lxoiparam"},
    {3, 328, "lxoframeparam"},
    {3, 329, "lxomodeparam"},
    {3, 330, "lxoshpflg"},
    {3, 284, "shpleft"},
    {3, 285, "shptop"},
    {3, 286, "shpright"},
    {3, 287, "shpbottom"},
    {3, 288, "shpfhdr"},
    {3, 289, "shpbypage"},
    {3, 290, "shpbypara"},
    {3, 291, "shpwr"},
    {3, 292, "shpwrk"},
    {3, 293, "shpfblwtxt"},
    {3, 294, "shpbxpage shpbxpara(1) shpbxcolumn(2)"},
    {3, 322, "lxoshppos"},
    {3, 331, "posrelh(2)"},
    {3, 332, "posrelv(2)"},
    {3, 336, "shprotation"},
    {3, 337, "shp"},
    {3, 297, "pgndec=1 pgnucrm=2 pgnlcrm=3 pgnucltr=4 pgnlcltr=5 pgnrestart=6"},
    {3, 315, "pgnstart(1)"},
    {3, 298, "paperw(12240)"},
    {4, 298, "pgwsxn(12240)"},
    {3, 299, "paperh(15480)"},
    {4, 299, "pghsxn(15480)"},
    {3, 300, "margl(1800)"},
    {3, 301, "margr(1800)"},
    {3, 302, "margt(1440)"},
    {3, 303, "margb(1440)"},
    {4, 300, "marglsxn(1800)"},
    {4, 301, "margrsxn(1800)"},
    {4, 302, "margtsxn(1440)"},
    {4, 303, "margbsxn(1440)"},
    {3, 304, "facingp=1"},
    {3, 305, "landscape=1"},
    {4, 305, "lndscpsxn=1"},
    {3, 306, "deftab(720)"},
    {3, 308, "margh(254) headery(254)"},
    {3, 309, "margf(254) footery(254)"},
    {3, 310, "lxoprheadfoot"},
    {3, 311, "titlepg=1"},
    {3, 312, "margmirror=1"},
    {4, 312, "margmirsxn=1"},
    {3, 313, "pgbrdrhead(1) pgbrdrfoot(2) pgbrdrt(3) pgbrdrb(4) pgbrdrl(5) pgbrdrr(6)"},
    {3, 314, "brdrart=0"},
    {3, 319, "sect=0 sectd=1"},
    {3, 320, "sbkpage=0 sbkeven=1 sbkodd=2 sbknone=3 sbkcol=4"},
    {3, 323, "sectionpg=1"},
    {3, 324, "lxoresoutl=1"},
    {3, 54, "clshdngraw"},
    {3, 55, "clcbpatraw"},
    {3, 56, "clcfpatraw"},
    {3, 207, "tcelld"},
    {3, 215, "clvmgf"},
    {3, 295, "pgnx"},
    {3, 296, "pgny"},
    {3, 307, "lxospecialhf"},
    {3, 333, "shpbxignore(1)"},
    {3, 334, "shpbyignore(1)"},
    {3, 503, "ds"},
    {3, 504, "fn"},
    {3, 513, "outlinelevel"},
    {3, 514, "listtemplateid"},
    {3, 515, "listsimple listhybrid=0"},
    {3, 517, "liststyleid"},
    {3, 529, "levelpicture"},
    {3, 530, "listoverridecount"},
    {3, 547, "fldedit"},
    {3, 548, "inspnt"},
    {3, 549, "inaut(1)"},
    {3, 553, "lxortf(1)"},
    {3, 554, "lxofnnr"},
    {3, 557, "lxonr"},
    {3, 558, "lxosnr"},
    {3, 559, "tblleft"},
    {3, 560, "tblright"},
    {3, 570, "lxolevel"},
    {3, 573, "lxooutlinebreak=1"},
    {3, 575, "lxoparsel"},
};
// clang-format on

struct TExpected {
    // Expected() fills this struct by position, code first and then kind, which is the reverse of
    // TVocabularyRow. Reordering the fields means changing that initializer too.
    int32_t code;
    uint8_t kind;
    // The value passed when the word has no parameter of its own, or in every case when force is
    // set.
    int32_t defaultParam;
    // Needed beside the default because the number alone is ambiguous: "keepn=0" and plain "sb"
    // both have default 0, but only "keepn" ignores a parameter written after it.
    bool force;
};

// The notation parsed: keyword to what its entry must hold.
std::map<std::string, TExpected> Expected() {
    // Keyed by the word, so that a word listed in two rows, or twice in one row, collides on
    // insertion instead of passing unnoticed.
    std::map<std::string, TExpected> words;
    for (const TVocabularyRow& row : kVocabulary) {
        // Extraction splits on whitespace, so a token such as "shpbxpara(1)" must be written
        // without inner spaces. A space before the bracket would turn it into two words.
        std::istringstream in(row.words);
        std::string token;
        while (in >> token) {
            // This is already the complete result for a bare word: default 0, not forced. The
            // branches below change it only when the token contains "=" or "(".
            TExpected e{row.code, row.kind, 0, false};
            std::string word = token;
            if (const size_t eq = token.find('='); eq != std::string::npos) {
                word = token.substr(0, eq);
                // std::stoi accepts a sign, so "bgbnil=-1" is split into "bgbnil" and -1.
                e.defaultParam = std::stoi(token.substr(eq + 1));
                // Set in this branch alone; the bracket form below leaves it false, because there
                // the number is only a fallback.
                e.force = true;
            } else if (const size_t open = token.find('('); open != std::string::npos) {
                word = token.substr(0, open);
                // The closing bracket needs no removal, since std::stoi stops at the first
                // character that is not a digit: for "paperw(12240)" it is given "12240)" and
                // returns 12240.
                e.defaultParam = std::stoi(token.substr(open + 1));
            }
            // emplace keeps the first entry and reports false for a repeated word. The check is
            // not fatal, so parsing goes on and one run names all repeats.
            EXPECT_TRUE(words.emplace(word, e).second) << "twice in the notation: " << word;
        }
    }
    return words;
}

// Measures the word with strlen, because the table's own Find takes a pointer and a length and
// does not rely on a terminator. The result is null when nothing matches, so callers must test it
// before reading the entry.
const TLXORTFTagParams* Find(const char* word) {
    return RTFControlWords().Find(word, static_cast<int32_t>(std::strlen(word)));
}

// Looks at the table alone, without the vocabulary. Its results, 600 entries and no repeated
// keyword, are what lets the next test conclude that the two sets of words are equal.
TEST(RTFControlWords, The600WordsByKindWithoutDuplicates) {
    const TLXORTFWordTable& table = RTFControlWords();
    // Adding a word to the table means changing this total, the count of its kind below, the 600
    // in the later tests and a row of kVocabulary.
    ASSERT_EQ(table.Words.size(), 600u);
    std::map<uint8_t, int32_t> byKind;
    std::set<std::string> seen;
    for (const TLXORTFTagParams& w : table.Words) {
        // operator[] starts a missing kind at zero, so no kind has to be entered beforehand and an
        // unexpected one gets a key of its own.
        ++byKind[w.ActionKind];
        EXPECT_TRUE(seen.insert(w.Keyword).second) << w.Keyword;
        EXPECT_GE(w.Keyword.size(), 1u);
        // The longest words, such as "listoverridetable" and "listoverridecount", have 17
        // characters. A longer new word fails here.
        EXPECT_LE(w.Keyword.size(), 17u);
    }
    EXPECT_EQ(byKind[kRTFCharacter], 9);
    EXPECT_EQ(byKind[kRTFDestination], 100);
    EXPECT_EQ(byKind[kRTFProperty], 483);
    EXPECT_EQ(byKind[kRTFSectionProperty], 8);
    // The four look-ups above would create their keys even if the table had no such entries, so a
    // size of 4 says that no fifth kind occurs. The counts agree with the total: 9 + 100 + 483 + 8
    // = 600.
    EXPECT_EQ(byKind.size(), 4u);
}

// The loop goes from the vocabulary to the table, so by itself it would not notice an extra table
// entry. With 600 distinct words on both sides, finding every expected word also rules out extras.
TEST(RTFControlWords, EveryWordHasTheCodeDefaultAndForceFlagOfTheVocabulary) {
    const std::map<std::string, TExpected> expected = Expected();
    // Checked before the loop because a repeated word in the notation makes the map smaller, and
    // the comparison would then cover less than the whole table.
    ASSERT_EQ(expected.size(), 600u);
    for (const auto& [word, e] : expected) {
        SCOPED_TRACE(word);
        const TLXORTFTagParams* entry = Find(word.c_str());
        // Fatal, because the entry is dereferenced right after. The first missing word therefore
        // ends the test, and the trace above names it.
        ASSERT_NE(entry, nullptr);
        // Confirms that the look-up returned this very word and not a neighbour that shares its
        // beginning, as "b" does with "bin" and "blue".
        EXPECT_EQ(entry->Keyword, word);
        EXPECT_EQ(entry->ActionCode, e.code);
        EXPECT_EQ(entry->ActionKind, e.kind);
        EXPECT_EQ(entry->DefaultParam, e.defaultParam);
        EXPECT_EQ(entry->ForceDefault, e.force);
    }
}

// Repeats a sample of the vocabulary with the named constants in place of bare numbers. Together
// with the table above this ties the names to values: "uc" is row code 543 there and
// RTFAction::UnicodeCount here, so changing either one alone breaks a test.
TEST(RTFControlWords, WordsTheReaderDependsOn) {
    struct Case {
        const char* word;
        int32_t code;
        uint8_t kind;
        int32_t defaultParam;
        bool force;
    };
    // The sample covers contrasting entries: "paperh" and "pghsxn" share code 299 and default
    // 15480 and differ only in kind, "bgbnil" forces a negative value, and "listhybrid" forces 0,
    // which only the force flag separates from a word without a default.
    const Case kCases[] = {
        {"b", 6, kRTFProperty, 1, false},
        {"qc", 30, kRTFProperty, 1, true},
        {"fs", 13, kRTFProperty, 100, false},
        {"paperh", 299, kRTFProperty, 15480, false},
        {"pghsxn", 299, kRTFSectionProperty, 15480, false},
        {"margbsxn", 303, kRTFSectionProperty, 1440, false},
        {"uc", RTFAction::UnicodeCount, kRTFProperty, 2, false},
        {"u", RTFAction::Unicode, kRTFProperty, 0, false},
        {"ansicpg", RTFAction::CodePage, kRTFProperty, 1252, false},
        {"bin", RTFAction::Binary, kRTFProperty, 0, false},
        {"cs", RTFAction::CharStyle, kRTFProperty, 0, false},
        {"par", RTFAction::ParagraphEnd, kRTFProperty, 0, false},
        {"clwwidth", 250, kRTFProperty, 0, false},
        {"private1", RTFAction::Skipped, kRTFDestination, 0, false},
        {"field", 9, kRTFDestination, 1, true},
        {"staticval", 21, kRTFDestination, 1000, true},
        {"lxoheader", 32, kRTFDestination, 0, false},
        {"blue", 4, kRTFProperty, 0, false},
        {"trpaddfb", 232, kRTFProperty, 0, false},
        {"brdrbar", 59, kRTFProperty, 8, true},
        {"bgbnil", 49, kRTFProperty, -1, true},
        {"listhybrid", 515, kRTFProperty, 0, true},
        {"shpbxignore", 333, kRTFProperty, 1, false},
        {"emspace", 160, kRTFCharacter, 0, false},
        {"line", 10, kRTFCharacter, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.word);
        const TLXORTFTagParams* entry = Find(c.word);
        // Stops at the first missing word, since the checks below read through the pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->ActionCode, c.code);
        EXPECT_EQ(entry->ActionKind, c.kind);
        EXPECT_EQ(entry->DefaultParam, c.defaultParam);
        EXPECT_EQ(entry->ForceDefault, c.force);
    }
}

// Works on two levels: first the results of Find for words that must and must not match, then the
// index arrays themselves, whose order and bucket bounds the table has to keep.
TEST(RTFControlWords, LookUpIsExactAndBucketedByTheFirstByte) {
    const TLXORTFWordTable& table = RTFControlWords();
    // Unknown words, prefixes, longer words, upper case (the scanner folds
    // letters before the look-up) and no letters at all find nothing.
    for (const char* word : {"foo", "pard2", "paperhx", "pape", "B", "clwWidth", "lxofoo", "zz"}) {
        // The words miss in different ways: "pard2" is longer than an entry, "pape" is only the
        // start of "paperw" and "paperh", "lxofoo" shares four letters with real words, and no
        // keyword begins with "z" at all, so "zz" meets an empty bucket.
        SCOPED_TRACE(word);
        EXPECT_EQ(Find(word), nullptr);
    }
    // "b" is itself a keyword, so a null result shows that the length of 0 decides and the text
    // behind the pointer does not count.
    EXPECT_EQ(table.Find("b", 0), nullptr);
    // Only the letters counted are compared.
    ASSERT_NE(table.Find("bxyz", 1), nullptr);
    // With a length of 1 the trailing "xyz" must be ignored, which allows a look-up in the middle
    // of a longer buffer without copying or terminating the word.
    EXPECT_EQ(table.Find("bxyz", 1)->Keyword, "b");
    // The index holds every entry once, sorted by bytes, with buckets that
    // cover each first byte's run.
    ASSERT_EQ(table.FWordEntries.size(), table.Words.size());
    // Sums the bucket sizes, to show afterwards that no index entry lies outside the buckets.
    int32_t covered = 0;
    // The counter is wider than a byte on purpose: a uint8_t would wrap from 255 to 0 and the loop
    // would never end.
    for (int32_t b = 0; b < 256; ++b) {
        // A first byte without words has count 0, so the body is skipped and its FFirstIndex value
        // is not looked at.
        for (int32_t i = 0; i < table.FFirstCount[b]; ++i) {
            const TLXORTFTagParams* e =
                table.FWordEntries[static_cast<size_t>(table.FFirstIndex[b] + i)];
            // The cast keeps the comparison within 0 to 255 where char is signed. Reading
            // Keyword[0] as a letter relies on keywords not being empty, which the count test
            // checks.
            EXPECT_EQ(static_cast<uint8_t>(e->Keyword[0]), b);
        }
        covered += table.FFirstCount[b];
    }
    // Positions inside one bucket are consecutive, and two buckets cannot share a position because
    // its entry has a single first byte. A sum of 600 therefore means that each index position
    // belongs to exactly one bucket.
    EXPECT_EQ(covered, 600);
    // Starts at 1 because each entry is compared with the one before it. The strict "less than"
    // also excludes repeats, and with the equal sizes checked above that leaves each keyword in
    // the index once. A shorter word comes before its extensions, so "b" precedes "bin".
    for (size_t i = 1; i < table.FWordEntries.size(); ++i)
        EXPECT_LT(table.FWordEntries[i - 1]->Keyword, table.FWordEntries[i]->Keyword);
    // FWordLengths runs parallel to FWordEntries and not to Words, so anything that reorders the
    // index must move the lengths along with it.
    for (size_t i = 0; i < table.FWordEntries.size(); ++i)
        EXPECT_EQ(table.FWordLengths[i],
                  static_cast<int32_t>(table.FWordEntries[i]->Keyword.size()));
}

}  // namespace
}  // namespace rtfwords_test
}  // namespace richtext
