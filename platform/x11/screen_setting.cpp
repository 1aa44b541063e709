#include "platform/x11/screen_setting.h"

#include "platform/x11/x_error_trap.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace screen_setting {

namespace {

constexpr const char* recordName = "_KESTRAVIN_DESKTOP_SETTING";

XRRScreenResources* Resources(Display* display)
{
    return XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
}

bool FitsInto(const XRRCrtcInfo& crtc, const Setting& setting)
{
    return crtc.x + static_cast<int>(crtc.width) <= setting.width &&
           crtc.y + static_cast<int>(crtc.height) <= setting.height;
}

bool Shows(const XRRCrtcInfo& info, const Crtc& crtc)
{
    return info.mode == crtc.mode && info.x == crtc.x && info.y == crtc.y && info.rotation == crtc.rotation &&
           std::equal(info.outputs, info.outputs + info.noutput, crtc.outputs.begin(), crtc.outputs.end());
}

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

const XRRModeInfo* ModeInfo(const XRRScreenResources& resources, RRMode mode)
{
    for (int i = 0; i < resources.nmode; ++i)
        if (resources.modes[i].id == mode) return &resources.modes[i];
    return nullptr;
}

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

}  // namespace

bool HasCrtcControl(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
        (major == 1 && minor < 2))
        return false;
    XRRSelectInput(display, DefaultRootWindow(display), RRScreenChangeNotifyMask);
    return true;
}

void TakeEvents(Display* display)
{
    XEvent event;
    while (XPending(display)) {
        XNextEvent(display, &event);
        XRRUpdateConfiguration(&event);
    }
}

Setting Current(Display* display)
{
    XSync(display, False);
    TakeEvents(display);
    const int screen = DefaultScreen(display);
    Setting setting{DisplayWidth(display, screen), DisplayHeight(display, screen), DisplayWidthMM(display, screen),
                    DisplayHeightMM(display, screen), {}};
    XRRScreenResources* resources = Resources(display);
    for (int i = 0; resources && i < resources->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
        if (!info) continue;
        setting.crtcs.push_back({resources->crtcs[i], info->mode, info->x, info->y, info->rotation,
                                 std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
        XRRFreeCrtcInfo(info);
    }
    if (resources) XRRFreeScreenResources(resources);
    return setting;
}

Setting DesktopRecord(Display* display)
{
    x_error_trap::Scope trapped(display);
    XGrabServer(display);
    const Atom record = XInternAtom(display, recordName, False);
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    Setting found{};
    bool published = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !published; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0;
            unsigned long left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], record, 0, 4096, False, XA_CARDINAL, &type, &format, &items,
                                   &left, &data) == Success &&
                type == XA_CARDINAL && format == 32) {
                const long* values = reinterpret_cast<const long*>(data);
                published = Decode(std::vector<std::uint32_t>(values, values + items), &found);
            }
            if (data) XFree(data);
        }
        if (children) XFree(children);
    }
    if (!published) found = Current(display);
    XUngrabServer(display);
    return found;
}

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

bool Apply(Display* display, const Setting& setting)
{
    x_error_trap::Scope trapped(display);
    const Window root = DefaultRootWindow(display);
    XGrabServer(display);
    bool failed = false;
    if (XRRScreenResources* resources = Resources(display)) {
        for (int i = 0; i < resources->ncrtc; ++i) {
            XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, resources->crtcs[i]);
            if (info && info->mode != None && !FitsInto(*info, setting))
                failed |= XRRSetCrtcConfig(display, resources, resources->crtcs[i], CurrentTime, 0, 0, None,
                                           RR_Rotate_0, nullptr, 0) != RRSetConfigSuccess;
            if (info) XRRFreeCrtcInfo(info);
        }
        XSync(display, False);
        TakeEvents(display);
        if (setting.width != DisplayWidth(display, DefaultScreen(display)) ||
            setting.height != DisplayHeight(display, DefaultScreen(display)))
            XRRSetScreenSize(display, root, setting.width, setting.height, setting.widthMm, setting.heightMm);
        for (const Crtc& crtc : setting.crtcs) {
            XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, crtc.crtc);
            const bool shown = info && Shows(*info, crtc);
            if (info) XRRFreeCrtcInfo(info);
            if (shown) continue;
            std::vector<RROutput> outputs = crtc.outputs;
            failed |= XRRSetCrtcConfig(display, resources, crtc.crtc, CurrentTime, crtc.x, crtc.y, crtc.mode,
                                       crtc.rotation, outputs.data(), static_cast<int>(outputs.size())) !=
                      RRSetConfigSuccess;
        }
        XRRFreeScreenResources(resources);
    }
    XUngrabServer(display);
    return !trapped.Refused() && !failed;
}

Setting WithOnly(const Setting& now, const Size& size)
{
    Setting wanted{size.width, size.height, now.width ? now.widthMm * size.width / now.width : 0,
                   now.height ? now.heightMm * size.height / now.height : 0, {}};
    for (const Crtc& crtc : now.crtcs)
        wanted.crtcs.push_back(crtc.crtc == size.crtc ? Crtc{crtc.crtc, size.mode, 0, 0, RR_Rotate_0, crtc.outputs}
                                                      : Crtc{crtc.crtc, None, 0, 0, RR_Rotate_0, {}});
    return wanted;
}

std::vector<std::uint32_t> Encode(const Setting& setting)
{
    std::vector<std::uint32_t> words{static_cast<std::uint32_t>(setting.width),
                                     static_cast<std::uint32_t>(setting.height),
                                     static_cast<std::uint32_t>(setting.widthMm),
                                     static_cast<std::uint32_t>(setting.heightMm),
                                     static_cast<std::uint32_t>(setting.crtcs.size())};
    for (const Crtc& crtc : setting.crtcs) {
        words.insert(words.end(), {static_cast<std::uint32_t>(crtc.crtc), static_cast<std::uint32_t>(crtc.mode),
                                   static_cast<std::uint32_t>(crtc.x), static_cast<std::uint32_t>(crtc.y),
                                   static_cast<std::uint32_t>(crtc.rotation),
                                   static_cast<std::uint32_t>(crtc.outputs.size())});
        for (RROutput output : crtc.outputs) words.push_back(static_cast<std::uint32_t>(output));
    }
    return words;
}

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
    Setting decoded{static_cast<int>(head[0]), static_cast<int>(head[1]), static_cast<int>(head[2]),
                    static_cast<int>(head[3]), {}};
    for (std::uint32_t i = 0; i < head[4]; ++i) {
        std::uint32_t fields[6];
        for (std::uint32_t& value : fields)
            if (!next(&value)) return false;
        Crtc crtc{fields[0], fields[1], static_cast<int>(fields[2]), static_cast<int>(fields[3]),
                  static_cast<Rotation>(fields[4]), {}};
        for (std::uint32_t j = 0; j < fields[5]; ++j) {
            std::uint32_t output = 0;
            if (!next(&output)) return false;
            crtc.outputs.push_back(output);
        }
        decoded.crtcs.push_back(crtc);
    }
    if (at != words.size() || decoded.width <= 0 || decoded.height <= 0) return false;
    *setting = decoded;
    return true;
}

void Publish(Display* display, Window holder, const Setting& setting)
{
    const std::vector<std::uint32_t> words = Encode(setting);
    const std::vector<long> values(words.begin(), words.end());
    XChangeProperty(display, holder, XInternAtom(display, recordName, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
    XSync(display, False);
}

void Withdraw(Display* display, Window holder)
{
    XDeleteProperty(display, holder, XInternAtom(display, recordName, False));
    XSync(display, False);
}

}  // namespace screen_setting
