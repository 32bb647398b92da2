// The menu's settings file: defaults, what is found and what is not, what a save writes,
// and a save that cannot write.
#include "menu_fixture.h"

namespace {

// The settings are global variables, not members of the window, so the tests read and change them
// by name between a load and a save.
class Settings : public MenuTest {
protected:
    QString DefaultAppFile() const { return folder.dir() + "/plqApp/Setup.exe"; }
    // Every setting in the file's order.
    static QStringList All()
    {
        // The position in this list is what the tests index by: APP_FILE is number 3, counted from
        // 0. A change of order has to be made in LoadTable's list of pointers as well.
        return {IMG_LOGO, TITLE___, APP_NAME, APP_FILE, APP_IMG_, APP_CMT_, USB_PATH,
                USB_FILE32, USB_FILE64, USB_CMT_, DOC_PATH, DOC_CMT_, DOC_BTN_};
    }
};

// Create without Start leaves the window unshown, so the settings are loaded by the explicit call
// alone.
TEST_F(Settings, NoFileGivesEmptySettingsAndTheSetupProgramBesideTheMenu)
{
    Create();
    frmMain->LoadMenuSettings();
    // A null and an empty QString compare equal, so these lists do not tell a setting that was
    // never set from one that is empty.
    QStringList expected(13, QString());
    expected[3] = DefaultAppFile();
    EXPECT_EQ(All(), expected);
    EXPECT_FALSE(folder.iniExists()) << "loading never creates the file";
}

// The expected paths come from the second folder, not from the fixture's own: with menu.bin as the
// program the file is menu.ini beside it, and the default setup program is looked for there too.
TEST_F(Settings, ProgramWithoutExtensionAndWithOne)
{
    // The settings file replaces the program's extension, or is appended without one.
    ProgramFolder withExt(QStringLiteral("menu.bin"));
    withExt.writeIni("[FILE]\r\nTITLE___=from menu.ini\r\n");
    EXPECT_EQ(withExt.iniPath(), withExt.dir() + "/menu.ini");
    Create();
    frmMain->LoadMenuSettings();
    EXPECT_EQ(TITLE___, "from menu.ini");
    EXPECT_EQ(APP_FILE, withExt.dir() + "/plqApp/Setup.exe");
}

struct LoadCase {
    const char* name;
    const char* file;                 // UTF-8, stored as CP932
    // Pointers to the global settings, used to find a setting's place in the list as well as to
    // name it. They are not written through.
    std::vector<std::pair<QString*, QString>> expected; // settings that differ from "no file"
};

class LoadTable : public Settings, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTable, ReadsWhatIsThereAndDefaultsTheRest)
{
    const LoadCase& c = GetParam();
    folder.writeIni(plat::ToCp932(QString::fromUtf8(c.file)));
    // The same order as All(). indexOf turns a pointer into a position, so &USB_FILE64 replaces
    // entry 8 of the expected list; a setting missing here would give -1.
    const QList<QString*> order = {&IMG_LOGO, &TITLE___, &APP_NAME, &APP_FILE, &APP_IMG_, &APP_CMT_, &USB_PATH,
                                   &USB_FILE32, &USB_FILE64, &USB_CMT_, &DOC_PATH, &DOC_CMT_, &DOC_BTN_};
    QStringList want(13, QString());
    want[3] = DefaultAppFile();
    for (const auto& [setting, value] : c.expected) want[order.indexOf(setting)] = value;
    Create();
    frmMain->LoadMenuSettings();
    EXPECT_EQ(All(), want) << c.name;
}

// Quotes and the "; x" tail stay part of a value, so nothing is taken off as a comment. The
// section name must match in full, [FILES] is not [FILE], while its case does not matter.
const LoadCase kLoadCases[] = {
    {"empty APP_FILE stays empty", "[FILE]\r\nAPP_FILE=\r\n", {{&APP_FILE, ""}}},
    {"only the title", "[FILE]\r\nTITLE___=Kit Menu\r\n", {{&TITLE___, "Kit Menu"}}},
    {"another section", "[FILES]\r\nTITLE___=x\r\n[OTHER]\r\nAPP_FILE=y\r\n", {}},
    {"keys without their underscores", "[FILE]\r\nTITLE=x\r\nAPP_IMG=y\r\nUSB_FILE=z\r\nUSB_CMT=w\r\n", {}},
    {"names compare without case", "[file]\r\ntitle___=t\r\nusb_file64=b.sh\r\n",
     {{&TITLE___, "t"}, {&USB_FILE64, "b.sh"}}},
    {"values as they stand", "[FILE]\r\nAPP_FILE=\"/media/kit/My App/setup\" /S ; x\r\nDOC_PATH=/media/kit/My Docs\r\n",
     {{&APP_FILE, "\"/media/kit/My App/setup\" /S ; x"}, {&DOC_PATH, "/media/kit/My Docs"}}},
    {"Japanese texts", "[FILE]\r\nAPP_NAME=無線モジュール\r\nAPP_CMT_=インストールします。\r\n",
     {{&APP_NAME, "無線モジュール"}, {&APP_CMT_, "インストールします。"}}},
    {"all thirteen",
     "[FILE]\r\nIMG_LOGO=l.bmp\r\nTITLE___=T\r\nAPP_NAME=N\r\nAPP_FILE=F\r\nAPP_IMG_=i.jpg\r\nAPP_CMT_=C\r\n"
     "USB_PATH=/u/\r\nUSB_FILE32=a\r\nUSB_FILE64=b\r\nUSB_CMT_=c.txt\r\nDOC_PATH=/d\r\nDOC_CMT_=D\r\nDOC_BTN_=B\r\n",
     {{&IMG_LOGO, "l.bmp"}, {&TITLE___, "T"}, {&APP_NAME, "N"}, {&APP_FILE, "F"}, {&APP_IMG_, "i.jpg"},
      {&APP_CMT_, "C"}, {&USB_PATH, "/u/"}, {&USB_FILE32, "a"}, {&USB_FILE64, "b"}, {&USB_CMT_, "c.txt"},
      {&DOC_PATH, "/d"}, {&DOC_CMT_, "D"}, {&DOC_BTN_, "B"}}},
};

INSTANTIATE_TEST_SUITE_P(Files, LoadTable, ::testing::ValuesIn(kLoadCases));

// The default APP_FILE is in memory after the load, so the save writes it out and it becomes an
// explicit value in the file. The first comparison uses decoded text, the second the raw bytes.
TEST_F(Settings, SaveCreatesTheFileWithAllKeysInOrder)
{
    Create();
    frmMain->LoadMenuSettings();
    TITLE___ = "キット";
    frmMain->SaveMenuSettings();
    EXPECT_EQ(ReadIni(), "[FILE]\r\nIMG_LOGO=\r\nTITLE___=キット\r\nAPP_NAME=\r\nAPP_FILE=" + DefaultAppFile() +
                             "\r\nAPP_IMG_=\r\nAPP_CMT_=\r\nUSB_PATH=\r\nUSB_FILE32=\r\nUSB_FILE64=\r\nUSB_CMT_=\r\n"
                             "DOC_PATH=\r\nDOC_CMT_=\r\nDOC_BTN_=\r\n");
    EXPECT_TRUE(folder.readIni().contains("\r\nTITLE___=" + plat::ToCp932("キット") + "\r\n")) << "code page 932";
}

// USB_PATH and TITLE___ keep their lines, and the keys that were absent are added after the
// section's last line in the settings' order. The TITLE___ in [OTHER] and the unknown key Extra
// must survive, as must the comment line.
TEST_F(Settings, SaveReplacesKeysInPlaceAndKeepsTheRest)
{
    folder.writeIni("; medium settings\r\n[OTHER]\r\nTITLE___=keep\r\n[FILE]\r\nUSB_PATH=/old/\r\n"
                    "Extra=1\r\nTITLE___=Menu\r\n");
    Create();
    frmMain->LoadMenuSettings();
    USB_PATH = "/new/";
    frmMain->SaveMenuSettings();
    EXPECT_EQ(ReadIni(), "; medium settings\r\n[OTHER]\r\nTITLE___=keep\r\n[FILE]\r\nUSB_PATH=/new/\r\n"
                         "Extra=1\r\nTITLE___=Menu\r\nIMG_LOGO=\r\nAPP_NAME=\r\nAPP_FILE=" +
                             DefaultAppFile() +
                             "\r\nAPP_IMG_=\r\nAPP_CMT_=\r\nUSB_FILE32=\r\nUSB_FILE64=\r\nUSB_CMT_=\r\n"
                             "DOC_PATH=\r\nDOC_CMT_=\r\nDOC_BTN_=\r\n");
    // Saved and loaded again, every setting reads back as it was.
    const QStringList before = All();
    // Memory is cleared first, so that the comparison tests what the file holds and not what was
    // left over from the save.
    ResetMenuSettings();
    frmMain->LoadMenuSettings();
    EXPECT_EQ(All(), before);
}

TEST_F(Settings, SaveToAReadOnlyFileChangesNothingAndReportsNothing)
{
    const QByteArray old = "[FILE]\r\nTITLE___=Old\r\n";
    folder.writeIni(old);
    // Permissions are taken away after the file is written, so the load still succeeds and only
    // the save is refused.
    QFile::setPermissions(folder.iniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    Create();
    frmMain->LoadMenuSettings();
    TITLE___ = "New";
    frmMain->SaveMenuSettings();
    EXPECT_EQ(folder.readIni(), old);
    EXPECT_EQ(TITLE___, "New") << "the settings in memory stay";
    // A failed save must stay silent in all three ways the presenter records: boxes, exceptions
    // and messages.
    EXPECT_TRUE(presenter.boxes.empty());
    EXPECT_TRUE(presenter.exceptions.isEmpty());
    EXPECT_TRUE(presenter.messages.isEmpty());
    frmMain->LoadMenuSettings();
    EXPECT_EQ(TITLE___, "Old") << "the next start reads the old file";
}

// A save goes key by key and stops at the first one it cannot write. Here IMG_LOGO and TITLE___
// get their lines, APP_NAME fails, and APP_FILE and the rest are not written, although APP_FILE
// has a value.
TEST_F(Settings, SaveOfAValueThatCannotBeStoredIsDroppedQuietly)
{
    // A line break cannot be written into a key's line; the keys before it are written.
    Create();
    frmMain->LoadMenuSettings();
    IMG_LOGO = "a.bmp";
    APP_NAME = "two\nlines";
    frmMain->SaveMenuSettings();
    EXPECT_EQ(ReadIni(), "[FILE]\r\nIMG_LOGO=a.bmp\r\nTITLE___=\r\n");
    EXPECT_EQ(APP_NAME, "two\nlines");
    EXPECT_TRUE(presenter.exceptions.isEmpty());
}

} // namespace
