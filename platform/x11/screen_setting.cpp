/*
 * Reads, checks and changes what an X screen shows through RandR: its size and each CRTC's mode,
 * place, rotation and outputs, held together in a Setting. Covering and Uncovering work out a new
 * Setting without asking the server; Apply checks one with Fault, has Steps take the screen there,
 * and after a refusal uses Steps again with the Setting read before. A desktop's Setting can also
 * be kept as 32-bit words on the window that owns the guardians' selection, where Publish puts it
 * and DesktopRecord finds it. HasCrtcControl comes first, as it asks for the events that keep
 * Xlib's screen size current.
 */
#include "platform/x11/screen_setting.h"

#include "platform/x11/x_error_trap.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace screen_setting {

namespace {

// The property that carries the record on the holder's window; Publish, Published and Withdraw
// must agree on it.
constexpr const char* recordName = "_KESTRAVIN_DESKTOP_SETTING";
constexpr Rotation rotations = RR_Rotate_0 | RR_Rotate_90 | RR_Rotate_180 | RR_Rotate_270;
constexpr Rotation reflections = RR_Reflect_X | RR_Reflect_Y;

void Say(const char* format, ...)
{
    char text[400];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::fprintf(stderr, "%s: %s\n", speaker, text);
}

// Returns ICCCM's manager selection of the screen, one for all guardians.
Atom GuardianSelection(Display* display)
{
    // The number keeps the guardians of two screens apart: screen 0 gives _KESTRAVIN_GUARDIAN_S0.
    const std::string name = "_KESTRAVIN_GUARDIAN_S" + std::to_string(DefaultScreen(display));
    return XInternAtom(display, name.c_str(), False);
}

// Asks for what the server already knows, without the slow probing of monitors that
// XRRGetScreenResources does. The caller checks for null and frees the result.
XRRScreenResources* Resources(Display* display)
{
    return XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
}

bool Sideways(Rotation rotation) { return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

// A Crtc keeps its mode's size unturned, so a 1920x1080 mode under RR_Rotate_90 is 1080 wide on
// the screen.
int ShownWidth(const Crtc& crtc) { return Sideways(crtc.rotation) ? crtc.modeHeight : crtc.modeWidth; }

int ShownHeight(const Crtc& crtc) { return Sideways(crtc.rotation) ? crtc.modeWidth : crtc.modeHeight; }

// Sums of a place and a size are taken in 64 bits: a record's words may
// hold any 32-bit value.
bool Within(std::int64_t at, std::int64_t size, int end) { return at >= 0 && at + size <= end; }

// RandR gives an XRRCrtcInfo's width and height already turned, so they are compared without
// ShownWidth and ShownHeight.
bool FitsInto(const XRRCrtcInfo& crtc, const Setting& setting)
{
    return Within(crtc.x, crtc.width, setting.width) && Within(crtc.y, crtc.height, setting.height);
}

// The mode's size is not compared, as its id settles it. The outputs must match in number and in
// order.
bool Shows(const XRRCrtcInfo& info, const Crtc& crtc)
{
    return info.mode == crtc.mode && info.x == crtc.x && info.y == crtc.y && info.rotation == crtc.rotation &&
           std::equal(info.outputs, info.outputs + info.noutput, crtc.outputs.begin(), crtc.outputs.end());
}

// Asks the primary output for its CRTC; without such an output, or with one that is off, takes the
// first lit CRTC in the server's order. None means that no lit CRTC was found.
RRCrtc PrimaryCrtc(Display* display, XRRScreenResources* resources)
{
    RRCrtc primary = None;
    const RROutput output = XRRGetOutputPrimary(display, DefaultRootWindow(display));
    if (XRROutputInfo* info = output == None ? nullptr : XRRGetOutputInfo(display, resources, output)) {
        primary = info->crtc;
        XRRFreeOutputInfo(info);
    }
    for (int i = 0; primary == None && i < resources->ncrtc; ++i)
        if (XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i])) {
            if (info->mode != None) primary = resources->crtcs[i];
            XRRFreeCrtcInfo(info);
        }
    return primary;
}

// The pointer returned lies within `resources` and must not be used once they are freed. None
// matches no mode, so a CRTC switched off gets null.
const XRRModeInfo* ModeInfo(const XRRScreenResources& resources, RRMode mode)
{
    for (int i = 0; i < resources.nmode; ++i)
        if (resources.modes[i].id == mode) return &resources.modes[i];
    return nullptr;
}

template <typename Id>
bool Holds(const Id* ids, int count, Id id)
{
    return std::find(ids, ids + count, id) != ids + count;
}

// Keeps one entry per width and height: of 1920x1080 at 60 Hz and at 50 Hz, the one listed first
// stays. `sizes` is carried from call to call, so a size that an earlier output gave is not added
// again.
void AddSizesOf(Display* display, XRRScreenResources* resources, RRCrtc crtc, RROutput output,
                std::vector<Size>* sizes)
{
    XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
    if (!info) return;
    for (int i = 0; i < info->nmode; ++i) {
        const XRRModeInfo* mode = ModeInfo(*resources, info->modes[i]);
        if (!mode || std::any_of(sizes->begin(), sizes->end(), [mode](const Size& size) {
                return size.width == static_cast<int>(mode->width) && size.height == static_cast<int>(mode->height);
            }))
            continue;
        sizes->push_back({static_cast<int>(mode->width), static_cast<int>(mode->height), mode->id, crtc});
    }
    XRRFreeOutputInfo(info);
}

// A size beyond an int is out of every screen's range, which Fault then
// says.
int Clamped(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

// Returns `millimetres` scaled from a length of `from` pixels to one of `to`,
// in 64 bits, as a record's physical size may hold any 32-bit value; 0 for a
// length of none.
int ScaledMm(int millimetres, std::int64_t to, int from) { return from ? Clamped(millimetres * to / from) : 0; }

// Makes the screen large enough for the CRTC too, its physical size scaled
// with it.
void GrowToHold(Setting* setting, const Crtc& crtc)
{
    const std::int64_t width = std::max<std::int64_t>(setting->width, std::int64_t{crtc.x} + ShownWidth(crtc));
    const std::int64_t height = std::max<std::int64_t>(setting->height, std::int64_t{crtc.y} + ShownHeight(crtc));
    // The old width is the divisor, so the millimetres are scaled before it is overwritten. A
    // screen 1920 wide and 480 mm, grown for a CRTC 1280 wide at x 1920, becomes 3200 wide and 480
    // * 3200 / 1920 = 800 mm.
    setting->widthMm = ScaledMm(setting->widthMm, width, setting->width);
    setting->heightMm = ScaledMm(setting->heightMm, height, setting->height);
    setting->width = Clamped(width);
    setting->height = Clamped(height);
}

// Returns the output's mode of the CRTC's size, else its preferred one, else
// None.
RRMode ModeInPlaceOf(const XRRScreenResources& resources, const XRROutputInfo& output, const Crtc& crtc)
{
    for (int i = 0; i < output.nmode; ++i)
        if (const XRRModeInfo* mode = ModeInfo(resources, output.modes[i]))
            if (static_cast<int>(mode->width) == crtc.modeWidth &&
                static_cast<int>(mode->height) == crtc.modeHeight)
                return mode->id;
    // RandR lists an output's preferred modes first, so modes[0] is one of them when npreferred is
    // above 0.
    return output.npreferred > 0 ? output.modes[0] : None;
}

// Returns what is wrong with one CRTC of the setting on this screen, or an
// empty text; a mode that its first output no longer has is replaced, and
// said so.
std::string CrtcFault(Display* display, XRRScreenResources* resources, Setting* setting, Crtc* crtc)
{
    if (!Holds(resources->crtcs, resources->ncrtc, crtc->crtc)) return "no CRTC " + std::to_string(crtc->crtc);
    if (crtc->mode == None) return crtc->outputs.empty() ? std::string() : "outputs on a CRTC switched off";
    const int rotation = crtc->rotation & rotations;
    // Clearing the lowest bit leaves zero only where one bit was set: RR_Rotate_90 is 2 and 2 & 1
    // is 0, but with RR_Rotate_0 added it is 3, and 3 & 2 is 2.
    if (crtc->outputs.empty() || rotation == 0 || (rotation & (rotation - 1)) != 0 ||
        (crtc->rotation & ~(rotations | reflections)) != 0)
        return "CRTC " + std::to_string(crtc->crtc) + " lit without outputs or with no one rotation";
    const XRRModeInfo* known = ModeInfo(*resources, crtc->mode);
    // A stored id alone does not prove that it still stands for the same mode, so the size must
    // agree. An unknown id is no fault yet, as the loop below looks for a replacement.
    if (known &&
        (static_cast<int>(known->width) != crtc->modeWidth || static_cast<int>(known->height) != crtc->modeHeight))
        return "mode " + std::to_string(crtc->mode) + " is " + std::to_string(known->width) + "x" +
               std::to_string(known->height) + ", not " + std::to_string(crtc->modeWidth) + "x" +
               std::to_string(crtc->modeHeight);
    for (RROutput output : crtc->outputs) {
        // An id is looked up in the server's list first, so that asking about an unknown output
        // does not cause an X error.
        XRROutputInfo* info = Holds(resources->outputs, resources->noutput, output)
                                  ? XRRGetOutputInfo(display, resources, output)
                                  : nullptr;
        if (!info) return "no output " + std::to_string(output);
        std::string fault =
            Holds(info->crtcs, info->ncrtc, crtc->crtc)
                ? std::string()
                : "output " + std::string(info->name) + " cannot show CRTC " + std::to_string(crtc->crtc);
        if (fault.empty() && !Holds(info->modes, info->nmode, crtc->mode)) {
            // For an output other than the first the replacement is None, ModeInfo gives null and
            // the missing mode becomes a fault.
            const RRMode replacement =
                output == crtc->outputs.front() ? ModeInPlaceOf(*resources, *info, *crtc) : None;
            const XRRModeInfo* mode = ModeInfo(*resources, replacement);
            if (mode) {
                Say("the desktop's %dx%d mode is gone from output %s: %ux%u in its place", crtc->modeWidth,
                    crtc->modeHeight, info->name, mode->width, mode->height);
                *crtc = Crtc{crtc->crtc,
                             mode->id,
                             static_cast<int>(mode->width),
                             static_cast<int>(mode->height),
                             crtc->x,
                             crtc->y,
                             crtc->rotation,
                             crtc->outputs};
                // A preferred mode may be larger than the one it replaces; without the growth, the
                // check at the end could find the CRTC outside the screen.
                GrowToHold(setting, *crtc);
            } else {
                fault = "output " + std::string(info->name) + " has no mode for CRTC " + std::to_string(crtc->crtc);
            }
        }
        XRRFreeOutputInfo(info);
        if (!fault.empty()) return fault;
    }
    // The turned size counts: a 1920x1080 mode on its side at x 1920 ends at 3000, which a screen
    // 3000 wide just holds.
    if (!Within(crtc->x, ShownWidth(*crtc), setting->width) ||
        !Within(crtc->y, ShownHeight(*crtc), setting->height))
        return "CRTC " + std::to_string(crtc->crtc) + " outside the screen";
    return {};
}

// Returns what keeps the setting from this screen, or an empty text; modes
// gone are replaced on the way. A setting that lights nothing would leave every
// monitor dark.
std::string Fault(Display* display, Setting* setting)
{
    int least[2] = {0, 0};
    int most[2] = {0, 0};
    if (!XRRGetScreenSizeRange(display, DefaultRootWindow(display), &least[0], &least[1], &most[0], &most[1]))
        return "no size range";
    if (setting->width < least[0] || setting->height < least[1] || setting->width > most[0] ||
        setting->height > most[1])
        return "a screen of " + std::to_string(setting->width) + "x" + std::to_string(setting->height) +
               " is out of range";
    XRRScreenResources* resources = Resources(display);
    if (!resources) return "no screen resources";
    std::string fault;
    // Ends at the first fault, whose text is returned. CrtcFault gets the CRTC in place, as a
    // replaced mode has to end up in the caller's setting.
    for (auto crtc = setting->crtcs.begin(); crtc != setting->crtcs.end() && fault.empty(); ++crtc)
        fault = CrtcFault(display, resources, setting, &*crtc);
    XRRFreeScreenResources(resources);
    if (fault.empty() && std::none_of(setting->crtcs.begin(), setting->crtcs.end(),
                                      [](const Crtc& crtc) { return crtc.mode != None; }))
        fault = "no CRTC lit";
    return fault;
}

// Called after each step; notes in `refusal` what the server refused of it,
// if anything. `answered` is false when its reply was a failure.
void NoteRefusal(x_error_trap::Scope* trapped, bool answered, std::string* refusal)
{
    // An X error tells more than a failed status, so it is noted first. A step that succeeded
    // leaves `refusal` empty, and Steps goes on only while it is.
    if (const XErrorEvent* error = trapped->FirstRefusal())
        *refusal = x_error_trap::Described(*error);
    else if (!answered)
        *refusal = "a CRTC's setting";
}

// Takes the steps from what the screen shows to `setting`: it switches off
// the CRTCs that would stick out of the new screen, sets the screen's size,
// then every CRTC that shows something else. It stops at the first step
// refused and returns which.
std::string Steps(Display* display, const Setting& setting)
{
    x_error_trap::Scope trapped(display);
    std::string refusal;
    XRRScreenResources* resources = Resources(display);
    if (!resources) return "no screen resources";
    // RandR refuses a screen size that a lit CRTC sticks out of. Going from 3200x1080 to
    // 1920x1080, a CRTC at x 1920 is switched off here, while one that fits the new screen stays
    // lit.
    for (int i = 0; i < resources->ncrtc && refusal.empty(); ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (info && info->mode != None && !FitsInto(*info, setting))
            NoteRefusal(&trapped,
                        XRRSetCrtcConfig(display, resources, resources->crtcs[i], CurrentTime, 0, 0, None,
                                         RR_Rotate_0, nullptr, 0) == RRSetConfigSuccess,
                        &refusal);
        if (info) XRRFreeCrtcInfo(info);
    }
    // DisplayWidth and DisplayHeight return what Xlib last took in, so the waiting events are
    // handled before the comparison below.
    XSync(display, False);
    TakeEvents(display);
    if (refusal.empty() && (setting.width != DisplayWidth(display, DefaultScreen(display)) ||
                            setting.height != DisplayHeight(display, DefaultScreen(display)))) {
        XRRSetScreenSize(display, DefaultRootWindow(display), setting.width, setting.height, setting.widthMm,
                         setting.heightMm);
        // XRRSetScreenSize has no reply, so only an X error can tell of a refusal.
        NoteRefusal(&trapped, true, &refusal);
    }
    for (auto crtc = setting.crtcs.begin(); crtc != setting.crtcs.end() && refusal.empty(); ++crtc) {
        // Read anew after the steps above: a CRTC that already shows what is wanted is spared a
        // mode change, and one switched off for the resize is set again.
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, crtc->crtc);
        const bool shown = info && Shows(*info, *crtc);
        if (info) XRRFreeCrtcInfo(info);
        if (shown) continue;
        std::vector<RROutput> outputs = crtc->outputs;
        NoteRefusal(&trapped,
                    XRRSetCrtcConfig(display, resources, crtc->crtc, CurrentTime, crtc->x, crtc->y, crtc->mode,
                                     crtc->rotation, outputs.data(),
                                     static_cast<int>(outputs.size())) == RRSetConfigSuccess,
                    &refusal);
    }
    XRRFreeScreenResources(resources);
    XSync(display, False);
    TakeEvents(display);
    return refusal;
}

// Reads the record on a window; returns whether it holds one.
bool Published(Display* display, Window holder, Setting* found)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    bool decoded = false;
    // A record longer than mostWords leaves bytes behind, and `left` then turns it down, so that
    // no half record is decoded.
    if (XGetWindowProperty(display, holder, XInternAtom(display, recordName, False), 0, mostWords, False,
                           XA_CARDINAL, &type, &format, &items, &left, &data) == Success &&
        type == XA_CARDINAL && format == 32 && left == 0) {
        // Xlib hands over items of format 32 as longs, even where a long has 64 bits, so each is
        // cut down to its 32-bit word.
        const long* values = reinterpret_cast<const long*>(data);
        decoded = Decode(std::vector<std::uint32_t>(values, values + items), found);
    }
    if (data) XFree(data);
    return decoded;
}

// Returns a server time for the selection, once the server has answered a
// change just made to the holder: that of the last PropertyNotify the holder
// got.
Time ChangeTime(Display* display, Window holder)
{
    XEvent event;
    // CurrentTime is the answer when no PropertyNotify is waiting; the holder must have selected
    // PropertyChangeMask to get any. The loop empties the queue of them, so the newest time wins.
    Time last = CurrentTime;
    while (XCheckWindowEvent(display, holder, PropertyChangeMask, &event)) last = event.xproperty.time;
    return last;
}

// Returns whether both settings show the same: the screen's size and each
// CRTC's mode, place, rotation and outputs.
bool SameShown(const Setting& one, const Setting& other)
{
    // The physical size is left out, and so is the mode's recorded size, so two settings that
    // differ in these alone count as the same.
    return one.width == other.width && one.height == other.height &&
           std::equal(one.crtcs.begin(), one.crtcs.end(), other.crtcs.begin(), other.crtcs.end(),
                      [](const Crtc& a, const Crtc& b) {
                          return a.crtc == b.crtc && a.mode == b.mode && a.x == b.x && a.y == b.y &&
                                 a.rotation == b.rotation && a.outputs == b.outputs;
                      });
}

// Returns `crtcs` on a screen just large enough for the lit ones, its
// physical size scaled from `base`'s.
Setting JustHolding(const Setting& base, const std::vector<Crtc>& crtcs)
{
    // Places are kept, so a gap at the left or top stays part of the screen. A 1920x1080 CRTC at
    // 0,0 and a 1280x1024 one at 1920,0 need 3200x1080.
    std::int64_t width = 0, height = 0;
    for (const Crtc& crtc : crtcs) {
        if (crtc.mode == None) continue;
        width = std::max(width, std::int64_t{crtc.x} + ShownWidth(crtc));
        height = std::max(height, std::int64_t{crtc.y} + ShownHeight(crtc));
    }
    return Setting{Clamped(width), Clamped(height), ScaledMm(base.widthMm, width, base.width),
                   ScaledMm(base.heightMm, height, base.height), crtcs};
}

}  // namespace

// CRTCs came with RandR 1.2, so a server that speaks 1.1 is turned down.
bool HasCrtcControl(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        (major == 1 && minor < 2))
        return false;
    // Without this the server would not send the screen changes from which TakeEvents brings
    // Xlib's screen size up to date.
    XRRSelectInput(display, DefaultRootWindow(display), RRScreenChangeNotifyMask);
    return true;
}

// Takes every waiting event off the connection, whatever its kind, and drops it once Xlib has seen
// it. A PropertyNotify meant for ChangeTime would be lost too, so this must not run between the
// property's change and that call.
void TakeEvents(Display* display)
{
    XEvent event;
    while (XPending(display)) {
        XNextEvent(display, &event);
        XRRUpdateConfiguration(&event);
    }
}

// The size comes from Xlib's own copy and the CRTCs from the server, hence the sync first. Without
// screen resources the setting comes back with no CRTCs.
Setting Current(Display* display)
{
    XSync(display, False);
    TakeEvents(display);
    const int screen = DefaultScreen(display);
    Setting setting{DisplayWidth(display, screen),
                    DisplayHeight(display, screen),
                    DisplayWidthMM(display, screen),
                    DisplayHeightMM(display, screen),
                    {}};
    XRRScreenResources* resources = Resources(display);
    for (int i = 0; resources && i < resources->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!info) continue;
        const XRRModeInfo* mode = ModeInfo(*resources, info->mode);
        // A CRTC switched off is listed too, with a mode size of 0x0, so that applying the setting
        // later switches it off again.
        setting.crtcs.push_back({resources->crtcs[i], info->mode, mode ? static_cast<int>(mode->width) : 0,
                                 mode ? static_cast<int>(mode->height) : 0, info->x, info->y, info->rotation,
                                 std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
        XRRFreeCrtcInfo(info);
    }
    if (resources) XRRFreeScreenResources(resources);
    return setting;
}

// Returns the selection owner's record if it can be read and fits this screen, else what the
// screen shows now. The grab keeps the owner and the screen from changing between the look, the
// reading and the check.
Setting DesktopRecord(Display* display)
{
    x_error_trap::Scope trapped(display);
    XGrabServer(display);
    const Window owner = XGetSelectionOwner(display, GuardianSelection(display));
    Setting found{};
    std::string fault;
    if (owner != None) {
        fault = Published(display, owner, &found) ? Fault(display, &found) : "its words are no record";
        if (!fault.empty()) Say("the desktop's record is ignored: %s", fault.c_str());
    }
    // Overwrites whatever a refused record left in `found`, including modes that Fault replaced
    // before it met the fault.
    if (owner == None || !fault.empty()) found = Current(display);
    XUngrabServer(display);
    return found;
}

// Offers sizes for the primary CRTC alone, from the outputs it now drives. The list is empty when
// no CRTC is lit.
std::vector<Size> Offered(Display* display)
{
    x_error_trap::Scope trapped(display);
    std::vector<Size> sizes;
    XRRScreenResources* resources = Resources(display);
    if (!resources) return sizes;
    const RRCrtc primary = PrimaryCrtc(display, resources);
    if (XRRCrtcInfo* info = primary == None ? nullptr : XRRGetCrtcInfo(display, resources, primary)) {
        for (int i = 0; i < info->noutput; ++i) AddSizesOf(display, resources, primary, info->outputs[i], &sizes);
        XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(resources);
    return sizes;
}

// Checks and changes the screen under one grab, so that no other client alters it midway. A fault
// found beforehand means that no step is taken at all.
bool Apply(Display* display, const Setting& setting)
{
    x_error_trap::Scope trapped(display);
    XGrabServer(display);
    // Fault may replace modes and grow the screen, so it gets a copy and the caller's setting
    // stays as given.
    Setting wanted = setting;
    const std::string fault = Fault(display, &wanted);
    const Setting before = Current(display);
    const std::string refusal = fault.empty() ? Steps(display, wanted) : std::string();
    if (!fault.empty())
        Say("a display setting the screen cannot show (%s): the screen is left as it is", fault.c_str());
    if (!refusal.empty()) {
        // Steps compares with the screen as it now is, so a CRTC that the failed attempt did not
        // reach is left alone.
        Steps(display, before);
        Say("the display refused a step of the mode change (%s): the screen is back as it was", refusal.c_str());
    }
    XUngrabServer(display);
    XSync(display, False);
    return fault.empty() && refusal.empty();
}

// Applies `desktop` only where no guardian owns the selection and the screen still shows `left`.
// If someone has changed the screen since, their setting is kept and the outcome is leftAsIs.
Left PutBackLeft(Display* display, const Setting& desktop, const Setting& left)
{
    x_error_trap::Scope trapped(display);
    XGrabServer(display);
    Left outcome = Left::leftAsIs;
    if (XGetSelectionOwner(display, GuardianSelection(display)) == None && SameShown(Current(display), left))
        outcome = Apply(display, desktop) ? Left::putBack : Left::refused;
    // Server grabs do not nest: Apply's own ungrab has already ended this one, so nothing that
    // needs the grab may follow that call.
    XUngrabServer(display);
    XSync(display, False);
    return outcome;
}

// Gives one CRTC the new mode, unturned and at its old place, and fits the screen to the lit
// CRTCs. A lone 3840x2160 CRTC at 0,0 covered at 1280x720 makes the screen 1280x720, and 600 mm of
// width become 200.
Setting Covering(const Setting& now, const Size& size)
{
    std::vector<Crtc> crtcs = now.crtcs;
    for (Crtc& crtc : crtcs)
        if (crtc.crtc == size.crtc)
            crtc = Crtc{crtc.crtc, size.mode, size.width, size.height, crtc.x, crtc.y, RR_Rotate_0, crtc.outputs};
    return JustHolding(now, crtcs);
}

// Takes only the covered CRTC from the desktop and the others as they are now, so that a change
// made to another monitor meanwhile is not undone.
Setting Uncovering(const Setting& now, const Setting& desktop, RRCrtc covered)
{
    Setting back = desktop;
    back.crtcs = now.crtcs;
    for (Crtc& crtc : back.crtcs)
        for (const Crtc& before : desktop.crtcs)
            if (crtc.crtc == covered && before.crtc == covered) crtc = before;
    // `back` has the desktop's size, so only the CRTCs can differ here. If they agree, the desktop
    // is returned whole: its screen may be larger than its CRTCs need, and JustHolding would trim
    // it.
    return SameShown(back, desktop) ? desktop : JustHolding(desktop, back.crtcs);
}

// Writes five words for the screen, the last being the number of CRTCs, then for each CRTC eight
// words, the last being the number of its outputs, and those outputs. One CRTC with one output
// makes 5 + 8 + 1 = 14 words.
std::vector<std::uint32_t> Encode(const Setting& setting)
{
    std::vector<std::uint32_t> words{
        static_cast<std::uint32_t>(setting.width), static_cast<std::uint32_t>(setting.height),
        static_cast<std::uint32_t>(setting.widthMm), static_cast<std::uint32_t>(setting.heightMm),
        static_cast<std::uint32_t>(setting.crtcs.size())};
    for (const Crtc& crtc : setting.crtcs) {
        words.insert(words.end(),
                     {static_cast<std::uint32_t>(crtc.crtc), static_cast<std::uint32_t>(crtc.mode),
                      static_cast<std::uint32_t>(crtc.modeWidth), static_cast<std::uint32_t>(crtc.modeHeight),
                      static_cast<std::uint32_t>(crtc.x), static_cast<std::uint32_t>(crtc.y),
                      static_cast<std::uint32_t>(crtc.rotation), static_cast<std::uint32_t>(crtc.outputs.size())});
        for (RROutput output : crtc.outputs) words.push_back(static_cast<std::uint32_t>(output));
    }
    return words;
}

// Reads the words in the order Encode writes them, so the two must change together. `setting` is
// written only once the whole record has been read and checked.
bool Decode(const std::vector<std::uint32_t>& words, Setting* setting)
{
    std::size_t at = 0;
    auto next = [&](std::uint32_t* value) {
        if (at >= words.size()) return false;
        *value = words[at++];
        return true;
    };
    std::uint32_t head[5];
    for (std::uint32_t& value : head)
        if (!next(&value)) return false;
    Setting decoded{static_cast<int>(head[0]),
                    static_cast<int>(head[1]),
                    static_cast<int>(head[2]),
                    static_cast<int>(head[3]),
                    {}};
    // The count comes from the record and may be far too large; no memory is reserved by it, and
    // the loop ends at the first word missing.
    for (std::uint32_t i = 0; i < head[4]; ++i) {
        std::uint32_t fields[8];
        for (std::uint32_t& value : fields)
            if (!next(&value)) return false;
        Crtc crtc{fields[0],
                  fields[1],
                  static_cast<int>(fields[2]),
                  static_cast<int>(fields[3]),
                  static_cast<int>(fields[4]),
                  static_cast<int>(fields[5]),
                  static_cast<Rotation>(fields[6]),
                  {}};
        for (std::uint32_t j = 0; j < fields[7]; ++j) {
            std::uint32_t output = 0;
            if (!next(&output)) return false;
            crtc.outputs.push_back(output);
        }
        decoded.crtcs.push_back(crtc);
    }
    // Words left over mean that the counts do not match the record. A width or height above
    // INT_MAX has turned negative in the cast and is refused along with zero.
    if (at != words.size() || decoded.width <= 0 || decoded.height <= 0) return false;
    *setting = decoded;
    return true;
}

// The record is written before the selection is claimed, so that whoever finds this owner finds
// its record too. A holder that already owns the selection just gets a new record; another owner
// keeps its claim.
void Publish(Display* display, Window holder, const Setting& setting)
{
    x_error_trap::Scope trapped(display);
    const std::vector<std::uint32_t> words = Encode(setting);
    // Xlib reads data of format 32 as an array of longs, so the 32-bit words are widened first.
    const std::vector<long> values(words.begin(), words.end());
    XChangeProperty(display, holder, XInternAtom(display, recordName, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
    const Atom selection = GuardianSelection(display);
    // The grab keeps another guardian from taking the selection between the
    // look and the change: the one that took it second would own it, and
    // give it up as its viewer leaves while the first one's change is in
    // force.
    XGrabServer(display);
    // Asking for the owner waits for a reply, so the PropertyNotify of the change above has
    // arrived when ChangeTime looks for it. ICCCM wants such an event's time for a claim, not
    // CurrentTime. After a refused change nothing is claimed, as no new record would stand behind
    // it.
    if (!trapped.Refused() && XGetSelectionOwner(display, selection) == None)
        XSetSelectionOwner(display, selection, holder, ChangeTime(display, holder));
    XUngrabServer(display);
    XSync(display, False);
}

// Undoes Publish in reverse: the selection goes first, so that nobody finds this holder as owner
// without a record. A selection owned by another window is left to it.
void Withdraw(Display* display, Window holder)
{
    x_error_trap::Scope trapped(display);
    const Atom selection = GuardianSelection(display);
    if (XGetSelectionOwner(display, selection) == holder) XSetSelectionOwner(display, selection, None, CurrentTime);
    XDeleteProperty(display, holder, XInternAtom(display, recordName, False));
    XSync(display, False);
}

}  // namespace screen_setting
