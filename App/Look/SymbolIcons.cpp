/*
 * Turns symbol names into picture files of the Adwaita icon theme through one fixed table. A
 * lookup runs from url() through filePath() to table(): the table gives a path relative to the
 * theme folder, filePath() puts the folder in front, and url() makes a local-file URL of the
 * result. An unknown name comes back as an empty path and then as an empty URL, which is how a
 * caller can tell that there is no picture. The table is built on the first lookup and only read
 * afterwards, so the calls may come in any order.
 */
#include "App/Look/SymbolIcons.h"

#include <QFileInfo>
#include <QHash>

namespace ovik {

namespace {

// The closing slash is needed, because filePath() joins this and a table entry with nothing in
// between. The folder is absolute and fixes both the theme and the size folder, so the desktop's
// chosen icon theme has no influence on the result. Whoever changes it must check that the new
// folder holds the same subfolders and file names, since the table's paths are all read against
// it.
constexpr const char* kThemeFolder = "/usr/share/icons/Adwaita/48x48/";

// Maps a symbol name to a picture path that starts at the theme's subfolder, such as "status/" or
// "ui/". Several names may share one picture: "xmark", "xmark.circle" and "xmark.circle.fill" all
// give the window-close picture, and "1.circle", "2.circle" and "3.circle" give the same radio
// picture as "circle", so the digit is not shown. A path therefore cannot be turned back into its
// name, and two symbols that must look different on one screen need entries with different files,
// as "star" and "star.fill" have.
const QHash<QString, QString>& table()
{
    // Built when the first lookup gets here and kept for later ones; C++ initialises a static
    // local once even if threads arrive together. The keys must stay unique, because a hash keeps
    // one value for a key. The headings below group the names by the screen they were listed for,
    // but lookups ignore them: a name needed by a second screen is already covered by its one
    // entry, and removing it takes the picture from every caller that uses the name. Write each
    // path in full, with subfolder and the ".symbolic.png" ending and without a leading slash.
    static const QHash<QString, QString> icons = {
        // The record screen, the participants window and card.
        {QStringLiteral("waveform"), QStringLiteral("status/audio-volume-high-symbolic.symbolic.png")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblems/emblem-ok-symbolic.symbolic.png")},
        {QStringLiteral("circle"), QStringLiteral("ui/radio-symbolic.symbolic.png")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("status/audio-volume-high-symbolic.symbolic.png")},
        {QStringLiteral("stop.circle.fill"), QStringLiteral("actions/media-playback-stop-symbolic.symbolic.png")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("actions/document-edit-symbolic.symbolic.png")},
        {QStringLiteral("person.fill"), QStringLiteral("status/avatar-default-symbolic.symbolic.png")},
        {QStringLiteral("person.2.fill"), QStringLiteral("legacy/system-users-symbolic.symbolic.png")},
        {QStringLiteral("person.2.badge.gearshape"), QStringLiteral("legacy/system-users-symbolic.symbolic.png")},
        {QStringLiteral("calendar"), QStringLiteral("mimetypes/x-office-calendar-symbolic.symbolic.png")},
        {QStringLiteral("calendar.badge.plus"), QStringLiteral("mimetypes/x-office-calendar-symbolic.symbolic.png")},
        {QStringLiteral("calendar.badge.person.crop"),
         QStringLiteral("mimetypes/x-office-calendar-symbolic.symbolic.png")},
        {QStringLiteral("envelope.fill"), QStringLiteral("status/mail-unread-symbolic.symbolic.png")},
        {QStringLiteral("plus.circle.fill"), QStringLiteral("actions/list-add-symbolic.symbolic.png")},
        {QStringLiteral("keyboard"), QStringLiteral("devices/input-keyboard-symbolic.symbolic.png")},
        {QStringLiteral("display"), QStringLiteral("devices/video-display-symbolic.symbolic.png")},
        {QStringLiteral("xmark"), QStringLiteral("ui/window-close-symbolic.symbolic.png")},
        // The home window's toolbar.
        {QStringLiteral("sidebar.right"), QStringLiteral("actions/sidebar-show-right-symbolic.symbolic.png")},
        // The vitals screen's recovered-time card and the morning card.
        {QStringLiteral("shield.lefthalf.filled"), QStringLiteral("status/security-high-symbolic.symbolic.png")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("actions/go-up-symbolic.symbolic.png")},
        {QStringLiteral("arrow.down.right"), QStringLiteral("actions/go-down-symbolic.symbolic.png")},
        {QStringLiteral("bed.double.fill"), QStringLiteral("status/weather-clear-night-symbolic.symbolic.png")},
        // The to-do rows and lists.
        {QStringLiteral("trash"), QStringLiteral("places/user-trash-symbolic.symbolic.png")},
        {QStringLiteral("chevron.right"), QStringLiteral("ui/pan-end-symbolic.symbolic.png")},
        {QStringLiteral("sparkles"), QStringLiteral("status/starred-symbolic.symbolic.png")},
        // The SOLM report and the vitals screen.
        {QStringLiteral("moon.stars.fill"), QStringLiteral("status/weather-clear-night-symbolic.symbolic.png")},
        {QStringLiteral("hourglass"), QStringLiteral("status/alarm-symbolic.symbolic.png")},
        {QStringLiteral("hand.point.up.left"), QStringLiteral("devices/input-touchpad-symbolic.symbolic.png")},
        {QStringLiteral("bolt.heart"), QStringLiteral("devices/thunderbolt-symbolic.symbolic.png")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("actions/view-refresh-symbolic.symbolic.png")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("categories/applications-science-symbolic.symbolic.png")},
        {QStringLiteral("waveform.path.ecg"), QStringLiteral("emblems/emblem-favorite-symbolic.symbolic.png")},
        {QStringLiteral("moon.zzz"), QStringLiteral("status/weather-clear-night-symbolic.symbolic.png")},
        // The first-run story's answers.
        {QStringLiteral("moon.zzz.fill"), QStringLiteral("status/weather-clear-night-symbolic.symbolic.png")},
        {QStringLiteral("list.bullet.rectangle.fill"), QStringLiteral("actions/view-list-bullet-symbolic.symbolic.png")},
        {QStringLiteral("bolt.fill"), QStringLiteral("devices/thunderbolt-symbolic.symbolic.png")},
        {QStringLiteral("quote.bubble"), QStringLiteral("actions/chat-message-new-symbolic.symbolic.png")},
        {QStringLiteral("heart.text.square.fill"), QStringLiteral("emblems/emblem-favorite-symbolic.symbolic.png")},
        {QStringLiteral("iphone.and.arrow.forward"), QStringLiteral("devices/phone-apple-iphone-symbolic.symbolic.png")},
        {QStringLiteral("arrow.right.circle.fill"), QStringLiteral("actions/go-next-symbolic.symbolic.png")},
        {QStringLiteral("person.fill.checkmark"), QStringLiteral("status/avatar-default-symbolic.symbolic.png")},
        {QStringLiteral("target"), QStringLiteral("actions/find-location-symbolic.symbolic.png")},
        {QStringLiteral("clock.badge.checkmark"), QStringLiteral("status/alarm-symbolic.symbolic.png")},
        {QStringLiteral("bed.double"), QStringLiteral("status/weather-clear-night-symbolic.symbolic.png")},
        {QStringLiteral("fork.knife"), QStringLiteral("categories/emoji-food-symbolic.symbolic.png")},
        {QStringLiteral("pause.circle"), QStringLiteral("actions/media-playback-pause-symbolic.symbolic.png")},
        {QStringLiteral("1.circle"), QStringLiteral("ui/radio-symbolic.symbolic.png")},
        {QStringLiteral("2.circle"), QStringLiteral("ui/radio-symbolic.symbolic.png")},
        {QStringLiteral("3.circle"), QStringLiteral("ui/radio-symbolic.symbolic.png")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("emblems/emblem-default-symbolic.symbolic.png")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("status/dialog-warning-symbolic.symbolic.png")},
        {QStringLiteral("bubble.left.and.text.bubble.right"), QStringLiteral("actions/chat-message-new-symbolic.symbolic.png")},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("status/avatar-default-symbolic.symbolic.png")},
        {QStringLiteral("person"), QStringLiteral("legacy/user-info-symbolic.symbolic.png")},
        {QStringLiteral("rectangle.portrait.and.arrow.right"),
         QStringLiteral("actions/system-log-out-symbolic.symbolic.png")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("ui/pan-down-symbolic.symbolic.png")},
        {QStringLiteral("chevron.up"), QStringLiteral("ui/pan-up-symbolic.symbolic.png")},
        {QStringLiteral("chevron.down"), QStringLiteral("ui/pan-down-symbolic.symbolic.png")},
        // The home window and the floating orb.
        {QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("devices/network-wired-symbolic.symbolic.png")},
        {QStringLiteral("sun.horizon"), QStringLiteral("status/weather-few-clouds-symbolic.symbolic.png")},
        {QStringLiteral("book.closed"), QStringLiteral("legacy/accessories-dictionary-symbolic.symbolic.png")},
        {QStringLiteral("star.circle"), QStringLiteral("status/starred-symbolic.symbolic.png")},
        {QStringLiteral("bag"), QStringLiteral("categories/emoji-objects-symbolic.symbolic.png")},
        {QStringLiteral("mic.badge.plus"), QStringLiteral("devices/audio-input-microphone-symbolic.symbolic.png")},
        {QStringLiteral("mic.fill"), QStringLiteral("devices/audio-input-microphone-symbolic.symbolic.png")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("mimetypes/x-office-calendar-symbolic.symbolic.png")},
        {QStringLiteral("gearshape"), QStringLiteral("categories/preferences-system-symbolic.symbolic.png")},
        {QStringLiteral("plus"), QStringLiteral("actions/list-add-symbolic.symbolic.png")},
        {QStringLiteral("stop.fill"), QStringLiteral("actions/media-playback-stop-symbolic.symbolic.png")},
        {QStringLiteral("chevron.left"), QStringLiteral("actions/go-previous-symbolic.symbolic.png")},
        // The relay's devices and transfer states.
        {QStringLiteral("laptopcomputer"), QStringLiteral("devices/computer-symbolic.symbolic.png")},
        {QStringLiteral("iphone"), QStringLiteral("devices/phone-apple-iphone-symbolic.symbolic.png")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("devices/computer-symbolic.symbolic.png")},
        // The meeting library.
        {QStringLiteral("doc.on.doc"), QStringLiteral("actions/edit-copy-symbolic.symbolic.png")},
        {QStringLiteral("text.alignleft"), QStringLiteral("actions/view-list-bullet-symbolic.symbolic.png")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("actions/mail-send-symbolic.symbolic.png")},
        {QStringLiteral("envelope"), QStringLiteral("status/mail-unread-symbolic.symbolic.png")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("actions/send-to-symbolic.symbolic.png")},
        {QStringLiteral("xmark.circle"), QStringLiteral("ui/window-close-symbolic.symbolic.png")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("ui/window-close-symbolic.symbolic.png")},
        {QStringLiteral("checkmark"), QStringLiteral("actions/object-select-symbolic.symbolic.png")},
        {QStringLiteral("flag.fill"), QStringLiteral("categories/emoji-flags-symbolic.symbolic.png")},
        {QStringLiteral("pencil.circle"), QStringLiteral("actions/document-edit-symbolic.symbolic.png")},
        {QStringLiteral("internaldrive"), QStringLiteral("devices/drive-harddisk-symbolic.symbolic.png")},
        {QStringLiteral("waveform.slash"), QStringLiteral("status/audio-volume-muted-symbolic.symbolic.png")},
        {QStringLiteral("play.circle.fill"), QStringLiteral("actions/media-playback-start-symbolic.symbolic.png")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("actions/media-playback-pause-symbolic.symbolic.png")},
        {QStringLiteral("arrow.up.to.line.compact"), QStringLiteral("actions/go-up-symbolic.symbolic.png")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("emblems/emblem-synchronizing-symbolic.symbolic.png")},
        {QStringLiteral("arrow.trianglehead.2.clockwise"), QStringLiteral("actions/view-refresh-symbolic.symbolic.png")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("status/dialog-warning-symbolic.symbolic.png")},
        // A permission that is not allowed (the settings' permission rows).
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("status/dialog-warning-symbolic.symbolic.png")},
        // The notch.
        {QStringLiteral("moon.fill"), QStringLiteral("status/weather-clear-night-symbolic.symbolic.png")},
        {QStringLiteral("moon.stars"), QStringLiteral("status/weather-clear-night-symbolic.symbolic.png")},
        {QStringLiteral("camera.viewfinder"), QStringLiteral("devices/camera-photo-symbolic.symbolic.png")},
        {QStringLiteral("photo.badge.plus"), QStringLiteral("mimetypes/image-x-generic-symbolic.symbolic.png")},
        {QStringLiteral("gauge.medium"), QStringLiteral("status/power-profile-balanced-symbolic.symbolic.png")},
        {QStringLiteral("arrow.up.forward.app"), QStringLiteral("actions/go-up-symbolic.symbolic.png")},
        {QStringLiteral("rectangle.on.rectangle"), QStringLiteral("actions/document-open-symbolic.symbolic.png")},
        {QStringLiteral("exclamationmark.arrow.triangle.2.circlepath"), QStringLiteral("status/dialog-warning-symbolic.symbolic.png")},
        {QStringLiteral("waveform.badge.mic"), QStringLiteral("devices/audio-input-microphone-symbolic.symbolic.png")},
        {QStringLiteral("video.fill"), QStringLiteral("devices/camera-video-symbolic.symbolic.png")},
        {QStringLiteral("applewatch"), QStringLiteral("status/appointment-soon-symbolic.symbolic.png")},
        {QStringLiteral("sun.horizon.fill"), QStringLiteral("status/weather-few-clouds-symbolic.symbolic.png")},
        {QStringLiteral("doc.text.fill"), QStringLiteral("mimetypes/x-office-document-symbolic.symbolic.png")},
        // The companion's boards, shop and wardrobe.
        {QStringLiteral("star.fill"), QStringLiteral("status/starred-symbolic.symbolic.png")},
        {QStringLiteral("star"), QStringLiteral("status/non-starred-symbolic.symbolic.png")},
        {QStringLiteral("lock.fill"), QStringLiteral("status/changes-prevent-symbolic.symbolic.png")},
        {QStringLiteral("play.fill"), QStringLiteral("actions/media-playback-start-symbolic.symbolic.png")},
        {QStringLiteral("dice.fill"), QStringLiteral("status/media-playlist-shuffle-symbolic.symbolic.png")},
        {QStringLiteral("brain.head.profile"), QStringLiteral("categories/emoji-people-symbolic.symbolic.png")},
        {QStringLiteral("person.2.wave.2"), QStringLiteral("legacy/system-users-symbolic.symbolic.png")},
        {QStringLiteral("eye.fill"), QStringLiteral("actions/view-reveal-symbolic.symbolic.png")},
        {QStringLiteral("checklist"), QStringLiteral("actions/view-list-bullet-symbolic.symbolic.png")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("actions/system-search-symbolic.symbolic.png")},
        {QStringLiteral("doc.badge.plus"), QStringLiteral("actions/document-new-symbolic.symbolic.png")},
        {QStringLiteral("globe"), QStringLiteral("legacy/web-browser-symbolic.symbolic.png")},
        // The connectors screen.
        {QStringLiteral("doc.fill"), QStringLiteral("mimetypes/x-office-document-symbolic.symbolic.png")},
        {QStringLiteral("number"), QStringLiteral("mimetypes/text-x-generic-symbolic.symbolic.png")},
        {QStringLiteral("note.text"), QStringLiteral("mimetypes/text-x-generic-symbolic.symbolic.png")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"),
         QStringLiteral("categories/applications-engineering-symbolic.symbolic.png")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("ui/checkbox-checked-symbolic.symbolic.png")},
        {QStringLiteral("square"), QStringLiteral("ui/checkbox-symbolic.symbolic.png")},
        {QStringLiteral("link.badge.plus"), QStringLiteral("actions/insert-link-symbolic.symbolic.png")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("actions/go-down-symbolic.symbolic.png")},
        {QStringLiteral("arrow.down.doc"), QStringLiteral("actions/document-save-symbolic.symbolic.png")},
        {QStringLiteral("shippingbox.fill"), QStringLiteral("mimetypes/package-x-generic-symbolic.symbolic.png")},
        {QStringLiteral("folder"), QStringLiteral("places/folder-symbolic.symbolic.png")},
        // The notification bell, proposal cards and reply approvals.
        {QStringLiteral("bell"), QStringLiteral("legacy/preferences-system-notifications-symbolic.symbolic.png")},
        {QStringLiteral("bell.badge.fill"), QStringLiteral("legacy/preferences-system-notifications-symbolic.symbolic.png")},
        {QStringLiteral("bubble.left.fill"), QStringLiteral("actions/chat-message-new-symbolic.symbolic.png")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("actions/edit-paste-symbolic.symbolic.png")},
        {QStringLiteral("mappin"), QStringLiteral("actions/mark-location-symbolic.symbolic.png")},
        {QStringLiteral("flag"), QStringLiteral("categories/emoji-flags-symbolic.symbolic.png")},
        {QStringLiteral("clock"), QStringLiteral("status/appointment-soon-symbolic.symbolic.png")},
        // The chat views.
        {QStringLiteral("safari"), QStringLiteral("legacy/web-browser-symbolic.symbolic.png")},
        {QStringLiteral("wrench"), QStringLiteral("categories/applications-engineering-symbolic.symbolic.png")},
        {QStringLiteral("cloud.fill"), QStringLiteral("status/weather-overcast-symbolic.symbolic.png")},
        {QStringLiteral("plus.bubble"), QStringLiteral("actions/chat-message-new-symbolic.symbolic.png")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("actions/go-up-symbolic.symbolic.png")},
        {QStringLiteral("sparkle"), QStringLiteral("status/starred-symbolic.symbolic.png")},
        {QStringLiteral("arrow.turn.down.right"), QStringLiteral("actions/go-jump-symbolic.symbolic.png")},
        {QStringLiteral("book.closed.fill"), QStringLiteral("legacy/accessories-dictionary-symbolic.symbolic.png")},
    };
    // Handed out by reference, so a lookup copies nothing and each call sees the same hash.
    // filePath() depends on that: it calls table() more than once and compares iterators from
    // those calls, which is only valid within one container.
    return icons;
}

} // namespace

// Gives the absolute path for a symbol name, or an empty string when the table lacks it. For
// example, "trash" gives "/usr/share/icons/Adwaita/48x48/places/user-trash-symbolic.symbolic.png".
// The match is exact and case-sensitive, with no fallback to a shorter name: "trash.fill" gives an
// empty string although "trash" is listed. The disk is not consulted here, so a path that is not
// empty means that the name is in the table and says nothing about whether the theme is installed.
QString SymbolIcons::filePath(const QString& symbolName)
{
    // One search serves both the test for an unknown name and the reading of the value.
    // constFind() only looks and never adds an entry, so asking for unknown names does not make
    // the table grow. The iterator stays valid after this line because it points into the static
    // hash, which nothing changes once it is built.
    const auto it = table().constFind(symbolName);
    // An empty symbol name ends here too, as no entry has an empty key. Returning before the join
    // matters: the folder put in front of nothing would still be a string with text in it, and
    // url() would take it for a found picture.
    if (it == table().constEnd())
        return {};
    // Dereferencing a QHash iterator gives the value, here the relative path, and not the key. The
    // folder is a plain char array in ASCII, so reading it as Latin-1 gives the same characters.
    // The join makes a new string and leaves the table entry as it is. For "plus" it puts the
    // folder before "actions/list-add-symbolic.symbolic.png"; nothing is added after it, so the
    // entry has to carry the file ending itself.
    return QString::fromLatin1(kThemeFolder) + *it;
}

// The same lookup for callers that take a URL instead of a path. It has no table access of its
// own, so a new entry or a changed folder reaches both methods at once, and both agree on which
// names are known.
QUrl SymbolIcons::url(const QString& symbolName)
{
    // Kept in a local because it is used twice below, once for the test and once for the
    // conversion; this way the table is searched once for each call.
    const QString path = filePath(symbolName);
    // An unknown name gives a default-built QUrl, which a caller can test with isEmpty(). A known
    // one has to go through fromLocalFile(), which adds the file scheme. A QUrl built straight
    // from the path text would have no scheme and count as relative, so a consumer that resolves
    // it against a base URL could look somewhere other than the local disk.
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

} // namespace ovik
