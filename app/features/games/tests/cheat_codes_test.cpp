// The cheat code kinds: one valid and one invalid code of each kind, "+"-joined codes, the
// detection order, the tidying and CWCheat's kept case.

#include "features/games/cheat_codes.h"

#include <gtest/gtest.h>

namespace vt::games {
namespace {

// Runs one table over many systems. The kind is a position in the system's list of code types, so
// reordering that list breaks rows here. Many refused codes are near misses: 0075FF0 is one digit
// short of 0075FF09.
TEST(CheatCodes, EachKindTakesItsExampleAndRefusesAnother) {
    struct Case {
        const char* system;
        int kind;
        const char* valid;
        const char* invalid;
    };
    const Case cases[] = {
        {"nes", 0, "sxiopo", "SXIOPQ"},
        {"nes", 1, "0075FF09", "0075FF0"},
        {"nes", 2, "0075?12:09", "0075:9"},
        {"snes", 0, "C2AB-5D0F", "C2AB5D0F"},
        {"snes", 1, "7E0DBE09", "7E0DBE:09"},
        {"snes", 2, "7E0DBE:09", "7E0D:09"},
        {"genesis", 0, "RFAA-A6VR", "RFAA-A6V"},
        {"32x", 1, "FFA0E2:0063", "FFA0E2:63"},
        {"gg", 0, "00A-C6E", "00A-C6E-E6"},
        {"sms", 1, "00C0A1:09", "01C0A1:09"},
        {"gbc", 0, "00A-17B-C49", "00A17BC49"},
        {"gb", 1, "010FF0C0", "010FF0C"},
        {"gba", 0, "1F21F8E73D2ABA4C", "1F21F8E7"},
        {"gba", 2, "82025838 0064", "82025838 64"},
        {"n64", 0, "8033B21E 0008", "8033B21E"},
        {"psx", 0, "80069F3C 270F", "80069F3C 27"},
        {"psp", 0, "_l 0x20012345 0x000003e7", "_L 20012345 000003E7"},
        {"nds", 0, "02123456 000003E7", "02123456"},
        {"atari2600", 0, "F0A2EA", "F0A2E"},
        {"atari2600", 0, "F0A2", "F0A"},
        {"wswan", 0, "1F0010:09", "1F0010"},
    };
    for (const Case& c : cases) {
        const auto& kinds = cheatCodeTypes(c.system);
        // Ends the test on a kind past the end of the list, which the next two checks would
        // otherwise index out of range.
        ASSERT_LT(c.kind, kinds.size()) << c.system;
        EXPECT_TRUE(kinds[c.kind].matches(c.valid)) << c.system << " " << c.valid;
        EXPECT_FALSE(kinds[c.kind].matches(c.invalid)) << c.system << " " << c.invalid;
    }
    // A system with no code kinds yields an empty list, so a caller has to check before taking an
    // element.
    EXPECT_TRUE(cheatCodeTypes("saturn").isEmpty());
    EXPECT_TRUE(cheatCodeTypes("psp")[0].keepCase);
    EXPECT_FALSE(cheatCodeTypes("nes")[0].keepCase);
}

TEST(CheatCodes, JoinedCodesAndDetection) {
    const CheatCodeType& par = cheatCodeTypes("snes")[1];
    EXPECT_TRUE(par.matches("7E0DBE09+7E0DBF09"));
    EXPECT_TRUE(par.matches(" 7E0DBE09 + 7E0DBF09 "));
    // The trailing plus leaves an empty part, and one bad part refuses the whole code.
    EXPECT_FALSE(par.matches("7E0DBE09+"));
    // All joined parts must be of the same kind: the second part is a valid snes code, but of kind
    // 0, not 1.
    EXPECT_FALSE(par.matches("7E0DBE09+C2AB-5D0F"));
    EXPECT_EQ(detectCheatType("snes", "C2AB-5D0F"), 0);
    EXPECT_EQ(detectCheatType("snes", "7E0DBE09"), 1);
    EXPECT_EQ(detectCheatType("gba", "1F21F8E7 3D2ABA4C"), 0); // GameShark before Action Replay
    // SXIOPO alone would be kind 0; the dangling plus makes detection give -1, the answer for no
    // matching kind.
    EXPECT_EQ(detectCheatType("nes", "SXIOPO+"), -1);
    EXPECT_EQ(detectCheatType("nes", ""), -1);
    EXPECT_EQ(detectCheatType("saturn", "1234"), -1);
}

// Tidying trims the ends, joins codes with a bare plus and turns letters to capitals unless the
// second argument asks to keep the case.
TEST(CheatCodes, Tidying) {
    EXPECT_EQ(cleanCheatCode("sxiopo", false), "SXIOPO");
    // A line break between two codes counts as a separator, just like a plus.
    EXPECT_EQ(cleanCheatCode(" 7e0dbe09\n7e0dbf09 ", false), "7E0DBE09+7E0DBF09");
    EXPECT_EQ(cleanCheatCode("7e0dbe09  +  7e0dbf09", false), "7E0DBE09+7E0DBF09");
    // A single space inside a code is part of it and stays, so this remains one code rather than
    // two.
    EXPECT_EQ(cleanCheatCode("1f21f8e7 3d2aba4c", false), "1F21F8E7 3D2ABA4C");
    EXPECT_EQ(cleanCheatCode("_L 0x2001abcd 0x000003e7", true), "_L 0x2001abcd 0x000003e7");
    EXPECT_EQ(cleanCheatCode(" + \n + ", false), "");
    // Tidying drops the dangling plus that matching refuses, so raw and tidied text can give
    // different answers.
    EXPECT_EQ(cleanCheatCode("SXIOPO+", false), "SXIOPO");
}

} // namespace
} // namespace vt::games

#include "features/games/cheat_editor_model.h"

namespace vt::games {
namespace {

// Drives the editor as its dialog would: system and code go in, then the kind, the hint line and
// the resulting map are read back.
TEST(CheatEditor, KindsTextsAndTheAnswer) {
    CheatEditorModel nes;
    nes.setSystem("nes");
    nes.setEmulator("Mesen");
    nes.setCode("sxiopo");
    EXPECT_EQ(nes.title(), "Add cheat");
    EXPECT_EQ(nes.kind(), 0);
    EXPECT_EQ(nes.formatLine(), "Format: 6 or 8 letters  ·  e.g. SXIOPO");
    EXPECT_EQ(nes.result().value("code").toString(), "SXIOPO");

    CheatEditorModel snes;
    snes.setSystem("snes");
    // Editing is switched on before the code is set, so that the first code counts as the opened
    // one and picks the kind.
    snes.setEditing(true);
    snes.setCode("7e0dbe09");
    EXPECT_EQ(snes.kind(), 1); // detected from the opened code
    // This code fits kind 0, yet the kind stays 1 and the format line turns into a warning.
    snes.setCode("C2AB-5D0F");
    EXPECT_EQ(snes.kind(), 1); // typing never changes the kind
    EXPECT_EQ(
        snes.formatLine(),
        "That doesn't look like a Pro Action Replay code (8 hex digits). It can still be saved.");
    // A code that doesn't fit its kind is only warned about; saving stays possible.
    EXPECT_TRUE(snes.canSave());
    snes.setCode("7e0dbe09 +\n 7e0dbf09");
    EXPECT_EQ(snes.result().value("code").toString(), "7E0DBE09+7E0DBF09");

    CheatEditorModel psp;
    psp.setSystem("psp");
    // The psp kind keeps its case, so the capital L and the small hex digits both reach the result
    // unchanged.
    psp.setCode("_L 0x2001abcd 0x000003e7");
    EXPECT_TRUE(psp.valid());
    EXPECT_EQ(psp.result().value("code").toString(), "_L 0x2001abcd 0x000003e7");
    EXPECT_EQ(psp.codeLabel(), "CWCheat code");

    CheatEditorModel gba;
    gba.setSystem("gba");
    gba.setCode("1F21F8E7 3D2ABA4C");
    EXPECT_EQ(gba.kinds()[gba.kind()], "GameShark");

    // With no kinds for the system there is no format to check against, so the line names the
    // emulator instead and the label is the plain one.
    CheatEditorModel unknown;
    unknown.setSystem("saturn");
    unknown.setEmulator("Beetle");
    unknown.setCode("abc");
    EXPECT_EQ(unknown.line(), "Beetle takes the code as typed.");
    EXPECT_EQ(unknown.codeLabel(), "Code");
    EXPECT_TRUE(unknown.formatLine().isEmpty());
    EXPECT_EQ(unknown.result().value("code").toString(), "ABC");

    CheatEditorModel empty;
    empty.setSystem("nes");
    empty.setEditing(true);
    // Only separators, so nothing is left after tidying: the kind falls back to 0 although none is
    // detected, saving is off and the result is an empty map.
    empty.setCode(" + \n ");
    EXPECT_EQ(empty.kind(), 0);
    EXPECT_FALSE(empty.canSave());
    EXPECT_TRUE(empty.result().isEmpty());
    EXPECT_TRUE(CheatEditorModel::removal().value("remove").toBool());
}

} // namespace
} // namespace vt::games
