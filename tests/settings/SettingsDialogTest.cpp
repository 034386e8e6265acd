#include "settings/ArchiveSettingsDialog.h"
#include "settings/FtpSettingsDialog.h"
#include "settings/ImageSettingsDialog.h"
#include "settings/LiveViewSettingsDialog.h"
#include "settings/PictureSettingsDialog.h"
#include "settings/PreviewSettingsDialog.h"

#include "base/ErrorBox.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/support/FileBytes.h"
#include "tests/support/HeldSettings.h"
#include "tests/support/SettingsSnapshot.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkingDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace {

// The items of the dialogs, by name.
int item(const std::string& name) {
    using namespace imageSettingsItem;
    using namespace ftpSettingsItem;
    namespace picture = pictureSettingsItem;
    namespace live = liveViewSettingsItem;
    namespace archive = archiveSettingsItem;
    // clang-format off
    const std::map<std::string, int> ids{
        {"quality", quality}, {"update", update}, {"jpegFile", jpegFile},
        {"dateTimeOverlay", dateTimeOverlay}, {"textOverlay", textOverlay}, {"textRed", textRed},
        {"textGreen", textGreen}, {"textBlue", textBlue}, {"backRed", backRed},
        {"backGreen", backGreen}, {"backBlue", backBlue}, {"port", port}, {"host", host},
        {"saveTo", saveTo}, {"password", password}, {"user", user}, {"active", active},
        {"stopOnError", stopOnError}, {"usePassive", usePassive}, {"fps", previewSettingsItem::fps},
        {"liveActive", live::active}, {"liveAddress", live::address}, {"livePort", live::port},
        {"liveUser", live::user}, {"livePassword", live::password},
        {"liveCertFile", live::certFile}, {"liveKeyFile", live::keyFile},
        {"liveViewers", live::viewers}, {"crop", picture::crop}, {"rotate", picture::rotate},
        {"flip", picture::flip}, {"width", picture::width}, {"textSize", picture::textSize},
        {"corner", picture::corner}, {"dateFormat", picture::dateFormat}, {"mode", picture::mode},
        {"from", picture::from}, {"to", picture::to}, {"latitude", picture::latitude},
        {"longitude", picture::longitude}, {"days", picture::days},
        {"archive", archive::active}, {"pattern", archive::pattern},
        {"keepDays", archive::keepDays}, {"keepMb", archive::keepMb}, {"remote", archive::remote},
        {"timeLapse", archive::timeLapse}, {"videoFps", archive::fps}, {"crf", archive::crf},
        {"video", archive::video}};
    // clang-format on
    return ids.at(name);
}

// The Picture dialog's box for the first item typed: its label and the text.
std::string refusedValue(const std::string& typed) {
    const auto [name, text] = keyValuePairs(typed).front();
    // clang-format off
    const std::map<std::string, std::string> labels{
        {"width", "Width"}, {"latitude", "Latitude"}, {"crop", "Crop"}, {"rotate", "Rotate"}, {"from", "From"}};
    // clang-format on
    return labels.at(name) + ": " + text;
}

// What is typed into the items ("item=text|...", a check box "[x]" or "[ ]"), the buttons
// pressed in turn ("OK", "Cancel", "Apply", "tick" for a click on the check box, "ISO" and
// "Locale" for the date pattern buttons; "OK!" for an OK that must leave the dialog open and
// refuse what was typed in an error box: the file name, a Picture value, or the row's box),
// and
// what the dialog stored (by the keys of the settings file) from the settings given before
// it opened, and for a refused server address the reason the box gives; an OK or Cancel
// pressed last must end the dialog with it. The dialog runs in a
// directory that holds a file "file.jpg", a directory "dir.jpg" and a FIFO "fifo.jpg".
struct DialogCase {
    const char* name;
    DialogProcedure procedure;
    std::string typed;
    std::string buttons;
    std::string stored;
    std::string given = "";
    std::string reason = "";
    std::string box = "";
};

class SettingsDialogTest : public testing::TestWithParam<DialogCase> {
protected:
    SettingsSnapshot keepSettings;
    TempDir dir;
    WorkingDirectory inDir{dir.path()};
};

TEST_P(SettingsDialogTest, StoresWhatItsRowSays) {
    const DialogCase& row = GetParam();
    std::ofstream("file.jpg") << "old picture";
    std::filesystem::create_directory("dir.jpg");
    ASSERT_EQ(::mkfifo("fifo.jpg", 0666), 0);
    std::vector<std::string> boxes;
    const ErrorBoxSink previousSink = setErrorBoxSink(
        [&](const std::string&, const std::string& text) { boxes.push_back(text); });
    HeldSettings held;
    const SettingsHolders holders = held.holders();
    for (const auto& [key, value] : parseSettings(
             "jpegquality=75|update=5|jpegfile=old.jpg|datetimeoverlay=1|textoverlay=Garden|"
             "textcolor=0x030201|backcolor=0x060504|port=2121|active=1|stoponerror=0|"
             "usepassive=1|host=ftp.test|saveto=cam/now.jpg|password=secret|user=watcher|fps=7|"
             "maxfps=30|" +
             row.given)) {
        settingNamed(key).set(holders, value);
    }
    SettingsByKey expected = settingsByKey(holders);
    for (const auto& [key, value] : parseSettings(row.stored)) {
        expected[key] = value;
    }

    FakeDialogHost dialog;
    dialog.open(row.procedure);
    // The FTP group says when the host is the placeholder of a new settings file.
    EXPECT_EQ(dialog.texts[ftpSettingsItem::ftpGroup],
              row.given.find("host=ftp.example.com") != std::string::npos ? "FTP not set up" : "");
    for (const auto& [name, text] : keyValuePairs(row.typed)) {
        if (text == "[x]" || text == "[ ]") {
            dialog.checks[item(name)] = text == "[x]";
        } else {
            dialog.texts[item(name)] = text;
        }
    }
    std::istringstream buttons(row.buttons);
    std::string button;
    while (buttons >> button) {
        dialog.press(row.procedure, button == "Cancel"   ? dialogCancel
                                    : button == "Apply"  ? dialogApply
                                    : button == "tick"   ? imageSettingsItem::dateTimeOverlay
                                    : button == "ISO"    ? pictureSettingsItem::isoDate
                                    : button == "Locale" ? pictureSettingsItem::localeDate
                                                         : dialogOk);
    }
    setErrorBoxSink(previousSink);

    EXPECT_EQ(dialog.endResult, button == "OK"       ? std::optional(dialogOk)
                                : button == "Cancel" ? std::optional(dialogCancel)
                                                     : std::nullopt);
    EXPECT_EQ(settingsByKey(holders), expected);
    // The rows' names begin with their dialog's.
    const std::string dialogName = row.name;
    const bool pictureDialog = dialogName.starts_with("Picture");
    const auto box = [&]() -> std::string {
        return !row.box.empty()                ? row.box
               : dialogName.starts_with("Ftp") ? "::FTP::\nCannot connect to the ftp "
                                                 "server,\nplease check the ftp settings.\n" +
                                                     row.reason
               : dialogName.starts_with("Archive")
                   ? "::Archive::\n\nThis name cannot be used:\n   " + row.reason
               : pictureDialog
                   ? "::Illegal value::\n\n   " + refusedValue(row.typed)
                   : "::Illegal filename::\n\n   " + dialog.texts[imageSettingsItem::jpegFile];
    };
    EXPECT_EQ(boxes, button == "OK!" ? std::vector{box()} : std::vector<std::string>{});
    EXPECT_EQ(readBytes("file.jpg"), "old picture");
    if (button == "OK!" && pictureDialog) {
        EXPECT_EQ(dialog.focused, item(keyValuePairs(row.typed).front().first));
    }
    if (button == "OK" && dialogName.starts_with("Image")) {
        EXPECT_TRUE(std::filesystem::is_regular_file(std::get<std::string>(expected["jpegfile"])))
            << "the file name is taken";
    }
}

const auto image = imageSettingsDialogProc;
const auto ftp = ftpSettingsDialogProc;
const auto preview = previewSettingsDialogProc;
const auto archive = archiveSettingsDialogProc;
const std::string everyImageItem = "quality=90|update=60|jpegFile=new.jpg|textRed=10|textGreen=20|"
                                   "textBlue=30|backRed=40|backGreen=50|backBlue=60|"
                                   "textOverlay=Bird feeder|dateTimeOverlay=[ ]";
const std::string everyFtpItem = "port=990|host=h|saveTo=s|password=p\x01\xFF|user=u|"
                                 "active=[ ]|stopOnError=[x]|usePassive=[ ]";
const std::string k79(79, 'k');
const auto live = liveViewSettingsDialogProc;
const std::string everyLiveItem = "liveActive=[x]|liveAddress=0.0.0.0|livePort=8443|"
                                  "liveUser=u|livePassword=p\x01|liveCertFile=c.pem|"
                                  "liveKeyFile=k.pem|liveViewers=3";
const DialogProcedure picture = pictureSettingsDialog(640, 480);

// clang-format off
INSTANTIATE_TEST_SUITE_P(, SettingsDialogTest, testing::Values(
    DialogCase{"ImageOkStoresEveryItem", image, everyImageItem, "OK",
               "jpegquality=90|update=60|jpegfile=new.jpg|datetimeoverlay=0|"
               "textoverlay=Bird feeder|textcolor=0x1E140A|backcolor=0x3C3228"},
    DialogCase{"ImageNumbersAreHeldInTheirRanges", image,
               "quality=150|update=0|textRed=300|textGreen=|textBlue=4294967295|backRed=-2|"
               "backGreen= 42 |backBlue=99999999999",
               "OK", "jpegquality=100|update=1|textcolor=0xFF00FF|backcolor=0xFF2A00"},
    DialogCase{"ImageTextsAreCutWithoutSplittingACharacter", image,
               "textOverlay=" + std::string(37, 'a') + "\xE2\x82\xACz|jpegFile=" +
                   std::string(78, 'n') + "\xC3\xA9.jpg", "OK",
               "textoverlay=" + std::string(37, 'a') + "|jpegfile=" + std::string(78, 'n')},
    DialogCase{"ImageExistingFileIsTakenAsItIs", image, "jpegFile=file.jpg", "OK", "jpegfile=file.jpg"},
    DialogCase{"ImageMissingDirectoryIsRefusedAfterTheOtherValues", image,
               "quality=high|update=99999999999|jpegFile=missing/cam.jpg", "OK!",
               "jpegquality=0|update=4294967"},
    DialogCase{"ImageEmptyNameIsRefused", image, "jpegFile=", "OK!", ""},
    DialogCase{"ImageDirectoryIsRefused", image, "jpegFile=dir.jpg", "OK!", ""},
    DialogCase{"ImageFifoIsRefusedWithoutWaitingForAWriter", image, "jpegFile=fifo.jpg", "OK!", ""},
    DialogCase{"ImageApplyStoresAndCancelThenKeepsIt", image, "update=30", "Apply Cancel", "update=30"},
    DialogCase{"ImageCancelStoresNothing", image, everyImageItem, "Cancel", ""},
    DialogCase{"ImageCheckBoxClickIsNoCommand", image, everyImageItem, "tick", ""},
    DialogCase{"FtpOkStoresEveryItem", ftp, everyFtpItem, "OK",
               "port=990|active=0|stoponerror=1|usepassive=0|host=h|saveto=s|password=p\x01\xFF|user=u"},
    DialogCase{"FtpOkWithoutEditsShowingThePlaceholderAsNotSetUp", ftp, "", "OK", "", "host=ftp.example.com"},
    DialogCase{"FtpPortAndTextsAsTypedUpTo79Bytes", ftp,
               "port=65535|host=" + k79 + "dd|saveTo=" + k79.substr(2) + "\xE2\x82\xAC|password=" +
                   std::string(100, 'p') + "|user=", "OK",
               "port=65535|host=" + k79 + "|saveto=" + k79.substr(2) + "|password=" +
                   std::string(79, 'p') + "|user="},
    DialogCase{"FtpEmptyHostIsStoredWithAnyPort", ftp, "port=4294967296|host=", "OK",
               "port=4294967295|host="},
    // Nothing is stored, and the password typed into the host field is not shown.
    DialogCase{"FtpPasswordInTheHostIsRefused", ftp,
               "active=[ ]|host=ftp://webcam:Sekr1t@cam.example.org", "OK!", "", "",
               "the host field holds a user name or password; type them into the user name "
               "and password fields"},
    DialogCase{"FtpPortAboveTheLargestIsRefused", ftp, "port=70000", "OK!", "", "",
               "the port 70000 is above 65535"},
    DialogCase{"FtpCancelStoresNothing", ftp, everyFtpItem, "Cancel", ""},
    DialogCase{"PreviewAboveMaxIsMax", preview, "fps=45", "OK", "fps=30"},
    DialogCase{"PreviewNoNumberIs1", preview, "fps=fast", "OK", "fps=1"},
    DialogCase{"PreviewMaxFps0MakesAnyEntry1", preview, "fps=45", "OK", "fps=1", "maxfps=0"},
    // maxfps -1 from the settings file compares as the largest unsigned.
    DialogCase{"PreviewNegativeMaxFpsIsNoLimit", preview, "fps=500", "OK", "fps=500", "maxfps=-1"},
    DialogCase{"PreviewCancelKeepsTheRate", preview, "fps=5", "Cancel", ""},
    DialogCase{"PreviewOkWithoutEditsStoresWhatItShowed", preview, "", "OK", "", "fps=12"},
    DialogCase{"LiveOkStoresEveryItem", live, everyLiveItem, "OK",
               "liveview.active=1|address=0.0.0.0|liveview.port=8443|liveview.user=u|"
               "liveview.password=p\x01|certfile=c.pem|keyfile=k.pem|viewers=3"},
    DialogCase{"LiveOkWithoutEditsStoresWhatItShowed", live, "", "OK", ""},
    DialogCase{"LiveViewersAreHeldInTheirRange", live, "liveViewers=0", "Apply Cancel", "viewers=1"},
    DialogCase{"LiveOtherAddressWithoutPasswordIsRefused", live, everyLiveItem + "|livePassword=",
               "OK!", "", "", "", "An address beyond this machine needs a user name and a password."},
    DialogCase{"LiveHostNameIsRefused", live, "liveAddress=cam.local", "OK!", "", "", "",
               "The live view's address must be an IP address, such as 127.0.0.1 or "
               "0.0.0.0:\n\n   cam.local"},
    DialogCase{"LivePortAbove65535IsRefused", live, "livePort=65536", "OK!", "", "", "",
               "The live view's port must be between 1 and 65535."},
    DialogCase{"LiveCertificateWithoutKeyIsRefused", live, "liveCertFile=c.pem", "OK!", "", "", "",
               "HTTPS needs both a certificate file and its key file."},
    DialogCase{"LiveCancelStoresNothing", live, everyLiveItem, "Cancel", ""},
    DialogCase{"PictureOkStoresEveryItem", picture,
               "crop=40,0,600,480|rotate=90|flip=1|width=1280|textSize=40|corner=2|"
               "dateFormat=%H:%M|mode=1|from=22:00|to=06:00|latitude=-59.91|"
               "longitude=10.75|days=1111100", "OK",
               "crop=40,0,600,480|rotate=90|flip=1|width=1280|textsize=40|corner=2|"
               "dateformat=%H:%M|mode=1|from=22:00|to=06:00|latitude=-59.91|"
               "longitude=10.75|days=1111100"},
    DialogCase{"PictureOkWithoutEditsStoresWhatItShowed", picture, "", "OK", "",
               "width=0|crop=1,2,3,4|mode=2"},
    DialogCase{"PictureIsoAndLocaleFillThePattern", picture, "", "ISO OK",
               "dateformat=%Y-%m-%d %H:%M:%S"},
    DialogCase{"PictureLocalePatternThenCancel", picture, "", "Locale Cancel", ""},
    DialogCase{"PictureWidthZeroIsRefused", picture, "width=0", "OK!", ""},
    DialogCase{"PictureWidthTooLargeIsRefused", picture, "width=100000", "OK!", ""},
    DialogCase{"PictureLatitudeBeyondThePoleIsRefused", picture, "latitude=95|width=640", "OK!", ""},
    DialogCase{"PictureCropOutsideTheFrameIsRefused", picture, "crop=600,400,100,100", "OK!", ""},
    DialogCase{"PictureRotationOfOtherAnglesIsRefused", picture, "rotate=45", "OK!", ""},
    DialogCase{"PictureBadTimeIsRefused", picture, "from=7:00", "OK!", ""},
    DialogCase{"ArchiveOkStoresEveryItem", archive,
               "archive=[x]|pattern=k/%H.jpg|keepDays=3|keepMb=500|remote=r/%d/%S.jpg|"
               "timeLapse=[x]|videoFps=10|crf=30|video=v/%Y.mp4", "OK",
               "archive.active=1|pattern=k/%H.jpg|keepdays=3|keepmb=500|remote=r/%d/%S.jpg|"
               "timelapse=1|archive.fps=10|crf=30|video=v/%Y.mp4"},
    DialogCase{"ArchiveNumbersAreHeldInTheirRanges", archive, "videoFps=0|crf=99|remote=", "OK",
               "archive.fps=1|crf=51|remote="},
    DialogCase{"ArchiveUnknownConversionIsRefusedStoringNothing", archive,
               "archive=[x]|pattern=a/%Q.jpg", "OK!", "", "", "a/%Q.jpg"},
    DialogCase{"ArchiveParentFolderIsRefused", archive, "video=../%Y.mp4", "OK!", "", "", "../%Y.mp4"},
    DialogCase{"ArchiveEmptyPictureNameIsRefused", archive, "pattern=", "OK!", "", "", ""},
    DialogCase{"ArchiveCancelStoresNothing", archive, "archive=[x]|keepDays=9", "Cancel", ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct Exposure {
    const char* name;
    const char* address;
    bool tls;
    const char* says;
};

class LiveViewExposureTest : public testing::TestWithParam<Exposure> {};

TEST_P(LiveViewExposureTest, SaysWhoSeesTheLiveViewAndWhetherThePasswordIsInClear) {
    EXPECT_EQ(liveViewExposure(GetParam().address, GetParam().tls), GetParam().says);
}

const char* const onlyHere = "Only this machine can see the live view.";

// clang-format off
INSTANTIATE_TEST_SUITE_P(, LiveViewExposureTest, testing::Values(
    Exposure{"Loopback", "127.0.0.2", false, onlyHere}, Exposure{"Ipv6Loopback", "::1", false, onlyHere},
    Exposure{"EveryNetworkInClear", "0.0.0.0", false,
             "Other machines can see the live view. The password and the pictures cross "
             "the network in clear text: give a certificate and a key for HTTPS."},
    Exposure{"EveryNetworkOverHttps", "::", true,
             "Other machines can see the live view over HTTPS, with the user name and password."}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
