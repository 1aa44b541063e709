// A display mode must come back even when the viewer and its guardian die
// together (kill -9 of both, a session closing the program's scope). Before
// each change on X11 the viewer writes the desktop's setting and the one it
// puts in force to a file of its own, in a folder of the user's runtime
// folder that only the user can write to, and removes it once the desktop's
// setting is back. A file whose viewer has ended is put back the next time a
// viewer starts on that display, before its question, or at once with
// --restore-display; only while the screen still shows what that viewer left,
// no other viewer of the user's has a change of its own in force (a file of a
// viewer that still runs) and no guardian owns the selection
// (screen_setting::PutBackLeft).
//
// Implemented: one file per viewer process and display; files of live
// viewers, of other users, outside a private folder, or cut short are left
// alone or dropped.
// Left out: keeping the guardian alive beyond the viewer's own scope
// (systemd-run): the file covers that end too, and a guardian outliving its
// session would outlive its X server as well.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display_restore.h"
#include "platform/guardian/guardian_link.h"
#include "platform/sdl/sdl_backend.h"

using sdl_backend::state;

namespace {

constexpr const char* namePrefix = "mode-left-";

struct Record {
    std::string path;
    // This holds while the record's viewer, this one or another, still runs.
    bool running;
};

// Returns the display the viewer's X connection goes to, without the screen
// number, in a form fit for a file name; the name is empty without DISPLAY.
std::string DisplayKey()
{
    const char* named = std::getenv("DISPLAY");
    std::string key = named ? named : "";
    const std::size_t colon = key.rfind(':');
    const std::size_t dot = key.rfind('.');
    if (colon != std::string::npos && dot != std::string::npos && dot > colon) key.erase(dot);
    for (char& letter : key)
        if (letter == '/') letter = '_';
    return key;
}

// Returns the user's own folder of these files, made first where `make`
// holds. The path is empty without XDG_RUNTIME_DIR, or when the folder is not
// the user's or others may enter it.
std::string RecordFolder(bool make)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return {};
    std::string folder = std::string(runtime) + "/kestravin";
    if (make) mkdir(folder.c_str(), 0700);
    struct stat found;
    if (lstat(folder.c_str(), &found) != 0 || !S_ISDIR(found.st_mode) || found.st_uid != getuid() ||
        (found.st_mode & 077) != 0)
        return {};
    return folder;
}

std::string OwnRecordPath()
{
    const std::string folder = RecordFolder(true);
    const std::string key = DisplayKey();
    if (folder.empty() || key.empty()) return {};
    return folder + "/" + namePrefix + key + "-" + std::to_string(getpid());
}

// Returns the records of this display, of viewers that run and of those that
// have ended.
std::vector<Record> RecordsOfThisDisplay()
{
    std::vector<Record> records;
    const std::string folder = RecordFolder(false);
    const std::string start = namePrefix + DisplayKey() + "-";
    if (folder.empty() || DisplayKey().empty()) return records;
    const std::string inFolder = folder + "/";
    DIR* listing = opendir(folder.c_str());
    if (!listing) return records;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, start.size(), start) != 0) continue;
        const std::string digits = name.substr(start.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            continue;
        const pid_t viewer = static_cast<pid_t>(std::stol(digits));
        const bool running = viewer == getpid() || kill(viewer, 0) == 0 || errno == EPERM;
        records.push_back({inFolder + name, running});
    }
    closedir(listing);
    return records;
}

// Reads the two settings of a record and removes it, so that no second start
// acts on it too; returns false when it is not one of the user's files or
// not whole.
bool TakeRecord(const std::string& path, screen_setting::Setting* desktop, screen_setting::Setting* left)
{
    const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return false;
    struct stat found;
    const std::size_t most = (2 * screen_setting::mostWords + 2) * sizeof(std::uint32_t);
    std::vector<std::uint32_t> words;
    if (fstat(file, &found) == 0 && S_ISREG(found.st_mode) && found.st_uid == getuid() &&
        static_cast<std::size_t>(found.st_size) <= most && found.st_size % sizeof(std::uint32_t) == 0) {
        words.resize(static_cast<std::size_t>(found.st_size) / sizeof(std::uint32_t));
        if (!guardian_link::ReadAll(file, words.data(), static_cast<std::size_t>(found.st_size))) words.clear();
    }
    close(file);
    if (unlink(path.c_str()) != 0 || words.empty()) return false;
    const std::size_t first = words[0];
    if (first + 2 > words.size() || words[first + 1] != words.size() - first - 2) return false;
    const auto desktopEnd = words.begin() + 1 + static_cast<std::ptrdiff_t>(first);
    return screen_setting::Decode({words.begin() + 1, desktopEnd}, desktop) &&
           screen_setting::Decode({desktopEnd + 1, words.end()}, left);
}

}  // namespace

namespace sdl_backend {

void NoteModeLeft(const screen_setting::Setting& desktop, const screen_setting::Setting& put)
{
    const std::string path = OwnRecordPath();
    if (path.empty()) return;
    const std::vector<std::uint32_t> desktopWords = screen_setting::Encode(desktop);
    const std::vector<std::uint32_t> putWords = screen_setting::Encode(put);
    std::vector<std::uint32_t> words{static_cast<std::uint32_t>(desktopWords.size())};
    words.insert(words.end(), desktopWords.begin(), desktopWords.end());
    words.push_back(static_cast<std::uint32_t>(putWords.size()));
    words.insert(words.end(), putWords.begin(), putWords.end());
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::FILE* stream = file >= 0 ? fdopen(file, "wb") : nullptr;
    if (!stream) {
        if (file >= 0) close(file);
        return;
    }
    const bool whole = std::fwrite(words.data(), sizeof words[0], words.size(), stream) == words.size();
    const bool written = std::fclose(stream) == 0 && whole;
    if (written)
        state.modeLeftPath = path;
    else
        unlink(path.c_str());
}

void ForgetModeLeft()
{
    if (!state.modeLeftPath.empty()) unlink(state.modeLeftPath.c_str());
    state.modeLeftPath.clear();
}

ModesLeft PutBackModesLeft(Display* display)
{
    ModesLeft found;
    const std::vector<Record> records = RecordsOfThisDisplay();
    // A viewer that still runs with a change in force took the display over
    // from the one that ended, and puts the desktop's setting back itself.
    const bool otherChangeInForce =
        std::any_of(records.begin(), records.end(), [](const Record& record) { return record.running; });
    for (const Record& record : records) {
        screen_setting::Setting desktop{};
        screen_setting::Setting left{};
        if (record.running || !TakeRecord(record.path, &desktop, &left)) continue;
        if (otherChangeInForce) {
            ++found.leftAsIs;
            continue;
        }
        switch (screen_setting::PutBackLeft(display, desktop, left)) {
        case screen_setting::Left::putBack:
            std::fprintf(stderr,
                         "kestravin: a viewer ended without restoring the display mode; the desktop's "
                         "is back\n");
            ++found.putBack;
            break;
        case screen_setting::Left::leftAsIs: ++found.leftAsIs; break;
        case screen_setting::Left::refused: ++found.refused; break;
        }
    }
    return found;
}

bool AnyModeLeft()
{
    const std::vector<Record> records = RecordsOfThisDisplay();
    return std::any_of(records.begin(), records.end(), [](const Record& record) { return !record.running; });
}

}  // namespace sdl_backend

bool RestoreDisplayLeftBehind()
{
    sdl_backend::ModesLeft found;
    if (sdl_backend::AnyModeLeft()) {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "kestravin: cannot open display %s\n", std::getenv("DISPLAY"));
            return false;
        }
        if (screen_setting::HasCrtcControl(display)) found = sdl_backend::PutBackModesLeft(display);
        XCloseDisplay(display);
    }
    if (found.putBack + found.leftAsIs + found.refused == 0)
        std::fprintf(stderr, "kestravin: no display mode left to restore\n");
    else if (found.leftAsIs > 0 && found.putBack == 0)
        std::fprintf(stderr,
                     "kestravin: the display has changed since a viewer left its mode; it stays as it is\n");
    return found.refused == 0;
}
