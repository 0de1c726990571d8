#!/usr/bin/env python3
"""Draws every SVG image of the desktop program and writes images.qrc beside them.

The images share one palette and one set of stroke widths, so they are written from
here rather than by hand: change a colour once and run `python3 draw_images.py` in this
folder. The build does not run this script; it compiles the committed SVG files.

Strokes: 2 px for glyphs (centred on whole pixels), 1 px for frames (on half pixels), so
that every line is crisp at 1x and 2x.
"""

import math
import os

# The palette; widgets/theme.h carries the same values for what the code draws.
BG_DEEP = "#0f1114"
BG_WINDOW = "#171a1f"
BG_SURFACE = "#1e2228"
BG_RAISED = "#272c34"
LINE = "#363d47"
LINE_STRONG = "#4a525e"
LINE_FAINT = "#262b33"
GLYPH = "#c8ced6"
GLYPH_HOVER = "#ffffff"
GLYPH_DIM = "#434a53"
ACCENT = "#00ffff"
ACCENT_DEEP = "#0c343a"
DANGER = "#e5484d"
DANGER_DEEP = "#b3373c"
SAND = ACCENT
GLASS = "#c8d0da"

HERE = os.path.dirname(os.path.abspath(__file__))
written = []


def svg(name, width, height, body, defs=""):
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n')
    if defs:
        text += f"<defs>\n{defs}</defs>\n"
    text += body + "</svg>\n"
    with open(os.path.join(HERE, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(text)
    written.append(name + ".svg")


def n(v):
    """A coordinate without trailing zeros."""
    return f"{v:.2f}".rstrip("0").rstrip(".")


def polar(cx, cy, r, degrees):
    a = math.radians(degrees)
    return cx + r * math.cos(a), cy + r * math.sin(a)


def arc(cx, cy, r, start, end, stroke, width=2, opacity=1.0):
    """An open arc from `start` to `end` degrees, clockwise on screen."""
    x0, y0 = polar(cx, cy, r, start)
    x1, y1 = polar(cx, cy, r, end)
    large = 1 if (end - start) % 360 > 180 else 0
    return (f'<path d="M{n(x0)},{n(y0)} A{n(r)},{n(r)} 0 {large} 1 {n(x1)},{n(y1)}" fill="none" '
            f'stroke="{stroke}" stroke-width="{width}" stroke-linecap="round" '
            f'stroke-opacity="{opacity}"/>\n')


def stroke_attrs(colour, width=2):
    return (f'fill="none" stroke="{colour}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round"')


# ---------------------------------------------------------------- button glyphs

def glyph_view(c, cx, cy):
    # A screen with a play mark: the live picture.
    return (f'<rect x="{cx - 14}" y="{cy - 11}" width="28" height="19" rx="3" {stroke_attrs(c)}/>\n'
            f'<path d="M{cx - 3},{cy - 6} L{cx + 5},{cy - 1.5} L{cx - 3},{cy + 3} Z" fill="{c}"/>\n'
            f'<path d="M{cx - 6},{cy + 12} L{cx + 6},{cy + 12}" {stroke_attrs(c)}/>\n')


def glyph_album(c, cx, cy):
    # Two stacked photographs.
    return (f'<path d="M{cx - 9},{cy - 12} L{cx + 13},{cy - 12} L{cx + 13},{cy + 5}" {stroke_attrs(c)}/>\n'
            f'<rect x="{cx - 13}" y="{cy - 8}" width="22" height="18" rx="2" {stroke_attrs(c)}/>\n'
            f'<path d="M{cx - 11},{cy + 8} L{cx - 5},{cy + 1} L{cx - 1},{cy + 5} L{cx + 2},{cy + 2} '
            f'L{cx + 7},{cy + 8}" {stroke_attrs(c)}/>\n'
            f'<circle cx="{cx + 3}" cy="{cy - 3}" r="2" fill="{c}"/>\n')


def glyph_setup(c, cx, cy):
    # A gear with eight teeth.
    teeth, outer, inner = 8, 12.0, 9.0
    points = []
    step = 360.0 / teeth
    for i in range(teeth):
        base = i * step - 90
        for angle, radius in ((base - step * 0.30, inner), (base - step * 0.16, outer),
                              (base + step * 0.16, outer), (base + step * 0.30, inner)):
            points.append(polar(cx, cy, radius, angle))
    d = "M" + " L".join(f"{n(x)},{n(y)}" for x, y in points) + " Z"
    return (f'<path d="{d}" {stroke_attrs(c)}/>\n'
            f'<circle cx="{cx}" cy="{cy}" r="4" {stroke_attrs(c)}/>\n')


def glyph_rescan(c, cx, cy):
    # Two arrows chasing each other round a circle.
    body = ""
    r = 11
    for start in (-60, 120):
        end = start + 140
        body += arc(cx, cy, r, start, end, c)
        tip = polar(cx, cy, r, end + 14)
        back = polar(cx, cy, r - 5, end - 4)
        out = polar(cx, cy, r + 5, end - 4)
        body += (f'<path d="M{n(back[0])},{n(back[1])} L{n(tip[0])},{n(tip[1])} '
                 f'L{n(out[0])},{n(out[1])} Z" fill="{c}" stroke="{c}" stroke-width="1" '
                 f'stroke-linejoin="round"/>\n')
    return body


def glyph_minimise(c, cx, cy):
    return f'<path d="M{cx - 6},{cy + 1} L{cx + 6},{cy + 1}" {stroke_attrs(c)}/>\n'


def glyph_close(c, cx, cy):
    return (f'<path d="M{cx - 5},{cy - 5} L{cx + 5},{cy + 5} M{cx + 5},{cy - 5} '
            f'L{cx - 5},{cy + 5}" {stroke_attrs(c)}/>\n')


# ---------------------------------------------------------------- buttons

TAB_W, TAB_H = 160, 68


def tab_button(name, glyph):
    looks = {
        "normal": (BG_SURFACE, LINE, GLYPH, False),
        "hover": (BG_RAISED, LINE_STRONG, GLYPH_HOVER, False),
        "pressed": (ACCENT_DEEP, "#17606a", ACCENT, True),
        "disabled": (BG_WINDOW, LINE_FAINT, GLYPH_DIM, False),
    }
    for state, (fill, border, ink, marked) in looks.items():
        body = (f'<rect x="0.5" y="0.5" width="{TAB_W - 1}" height="{TAB_H - 1}" rx="8" '
                f'fill="{fill}" stroke="{border}" stroke-width="1"/>\n')
        # The label is drawn by the button under the glyph, from y 42.
        body += glyph(ink, TAB_W // 2, 22)
        if marked:
            body += f'<rect x="56" y="63" width="48" height="3" rx="1.5" fill="{ACCENT}"/>\n'
        svg(f"tab_{name}_{state}", TAB_W, TAB_H, body)


def round_button(name, size, glyph):
    looks = {
        "normal": (BG_SURFACE, LINE, GLYPH),
        "hover": (BG_RAISED, LINE_STRONG, GLYPH_HOVER),
        "pressed": (ACCENT_DEEP, "#17606a", ACCENT),
        "disabled": (BG_WINDOW, LINE_FAINT, GLYPH_DIM),
    }
    c = size / 2
    for state, (fill, border, ink) in looks.items():
        body = (f'<circle cx="{n(c)}" cy="{n(c)}" r="{n(c - 0.5)}" fill="{fill}" '
                f'stroke="{border}" stroke-width="1"/>\n')
        body += glyph(ink, c, c)
        svg(f"{name}_{state}", size, size, body)


CAPTION_W, CAPTION_H = 38, 28


def caption_button(name, glyph, hover_fill, pressed_fill, hover_ink):
    looks = {
        "normal": (None, GLYPH),
        "hover": (hover_fill, hover_ink),
        "pressed": (pressed_fill, hover_ink),
        "disabled": (None, GLYPH_DIM),
    }
    for state, (fill, ink) in looks.items():
        # The normal look keeps a transparent plate so that the button's size is the image's.
        plate = fill or "none"
        body = (f'<rect x="0" y="0" width="{CAPTION_W}" height="{CAPTION_H}" rx="6" '
                f'fill="{plate}"/>\n')
        body += glyph(ink, CAPTION_W // 2, CAPTION_H // 2)
        svg(f"{name}_{state}", CAPTION_W, CAPTION_H, body)


# ---------------------------------------------------------------- emblem and icons

def camera_mark(x, y, scale, ink, body_fill):
    """The action camera seen from the front, in a 32 x 28 box at (x, y) times scale."""
    s = scale
    w = 2 * s
    return (f'<rect x="{n(x + 2 * s)}" y="{n(y + 6 * s)}" width="{n(28 * s)}" height="{n(20 * s)}" '
            f'rx="{n(4 * s)}" fill="{body_fill}" stroke="{ink}" stroke-width="{n(w)}"/>\n'
            f'<rect x="{n(x + 21 * s)}" y="{n(y + 2 * s)}" width="{n(6 * s)}" height="{n(4 * s)}" '
            f'rx="{n(1 * s)}" fill="{ink}"/>\n'
            f'<circle cx="{n(x + 16 * s)}" cy="{n(y + 16 * s)}" r="{n(6.5 * s)}" fill="none" '
            f'stroke="{ink}" stroke-width="{n(w)}"/>\n'
            f'<circle cx="{n(x + 16 * s)}" cy="{n(y + 16 * s)}" r="{n(2.5 * s)}" fill="{ink}"/>\n'
            f'<circle cx="{n(x + 6.5 * s)}" cy="{n(y + 10.5 * s)}" r="{n(1.2 * s)}" fill="{ink}"/>\n')


def icons():
    svg("icon_camera", 42, 42, camera_mark(5, 7, 1.0, ACCENT, "#0d2a2f"))
    body = ""
    for r, opacity in ((17, 1.0), (11.5, 1.0), (6, 1.0)):
        body += arc(21, 31, r, -135, -45, GLYPH, 2, opacity)
    body += f'<circle cx="21" cy="31" r="2.5" fill="{GLYPH}"/>\n'
    svg("icon_other", 42, 42, body)


def signal_bars():
    for level in range(5):
        body = ""
        for i in range(4):
            height = 12 + 10 * i
            fill = ACCENT if i < level else "#2f353d"
            body += (f'<rect x="{5 * i}" y="{48 - height}" width="3" height="{height}" rx="1" '
                     f'fill="{fill}"/>\n')
        svg(f"signal_{level}", 18, 54, body)


PLATE_GRADIENT = (f'<linearGradient id="plate" x1="0" y1="0" x2="0" y2="1">'
                  f'<stop offset="0" stop-color="{BG_RAISED}"/><stop offset="1" stop-color="{BG_DEEP}"/>'
                  f'</linearGradient>\n')


def app_mark(k):
    """The application's mark, drawn for 256 x 256 and scaled by k."""
    body = (f'<rect x="{n(8 * k)}" y="{n(8 * k)}" width="{n(240 * k)}" height="{n(240 * k)}" '
            f'rx="{n(52 * k)}" fill="url(#plate)" stroke="{LINE_STRONG}" stroke-width="{n(4 * k)}"/>\n')
    body += camera_mark(48 * k, 84 * k, 5.0 * k, ACCENT, "#0d2a2f")
    for r in (22, 40):
        body += arc(128 * k, 100 * k, r * k, -140, -40, ACCENT, n(10 * k))
    return body


def app_icon():
    svg("app_icon", 256, 256, app_mark(1.0), PLATE_GRADIENT)


def about_logo():
    body = app_mark(120 / 256)
    body += (f'<text x="132" y="66" font-family="DejaVu Sans" font-size="38" font-weight="bold" '
             f'fill="#e8ecf0">SOLVIKAR</text>\n'
             f'<text x="134" y="98" font-family="DejaVu Sans" font-size="24" '
             f'fill="{ACCENT}">sync.</text>\n')
    svg("about_logo", 360, 120, body, PLATE_GRADIENT)


# ---------------------------------------------------------------- window backgrounds

WINDOW_W, WINDOW_H = 500, 600
LIST_PANEL = (61, 205, 398, 290)   # around the camera list at (67, 211) 386 x 278
PAGE_FRAME = (5, 48, 490, 468)
RESCAN_CENTRE = (250, 548)
SEARCH_CENTRE = (260, 350)         # centre of the camera list, where the hourglass stands


def window_base(defs_extra=""):
    defs = (f'<linearGradient id="window" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="#1b1f25"/><stop offset="1" stop-color="{BG_DEEP}"/>'
            f'</linearGradient>\n' + defs_extra)
    body = (f'<rect x="0" y="0" width="{WINDOW_W}" height="{WINDOW_H}" rx="11" fill="url(#window)"/>\n'
            f'<path d="M0,40 V11 A11,11 0 0 1 11,0 H{WINDOW_W - 11} A11,11 0 0 1 {WINDOW_W},11 V40 Z" '
            f'fill="#121418"/>\n'
            f'<path d="M0,40.5 H{WINDOW_W}" stroke="{LINE_FAINT}" stroke-width="1"/>\n'
            f'<rect x="0.5" y="0.5" width="{WINDOW_W - 1}" height="{WINDOW_H - 1}" rx="10.5" '
            f'fill="none" stroke="#2b3139" stroke-width="1"/>\n')
    return defs, body


def emblem(searching):
    cx, cy = 250, 120
    body = f'<circle cx="{cx}" cy="{cy}" r="90" fill="url(#glow)"/>\n'
    body += f'<circle cx="{cx}" cy="{cy}" r="30" fill="{BG_DEEP}" stroke="{LINE_STRONG}" stroke-width="2"/>\n'
    body += f'<circle cx="{cx}" cy="{cy}" r="20" fill="none" stroke="{ACCENT}" stroke-width="2"/>\n'
    body += f'<circle cx="{cx}" cy="{cy}" r="8" fill="{ACCENT}" fill-opacity="0.45"/>\n'
    radii = (42, 54, 66) if searching else (42, 54)
    strengths = (0.9, 0.6, 0.35) if searching else (0.45, 0.25)
    for r, opacity in zip(radii, strengths):
        body += arc(cx, cy, r, -30, 30, ACCENT, 2, opacity)
        body += arc(cx, cy, r, 150, 210, ACCENT, 2, opacity)
    return body


def list_panel(searching):
    x, y, w, h = LIST_PANEL
    body = (f'<rect x="{x + 0.5}" y="{y + 0.5}" width="{w - 1}" height="{h - 1}" rx="10" '
            f'fill="#000000" stroke="#2a3038" stroke-width="1"/>\n'
            f'<path d="M{x + 20},{y + 0.5} H{x + w - 20}" stroke="url(#edge)" stroke-width="1"/>\n')
    if searching:
        cx, cy = SEARCH_CENTRE
        for r, opacity in ((76, 0.16), (106, 0.10), (136, 0.06)):
            body += (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="{ACCENT}" '
                     f'stroke-opacity="{opacity}" stroke-width="1"/>\n')
        body += (f'<path d="M{x + 24},{cy + 0.5} H{x + w - 24} M{cx + 0.5},{y + 16} V{y + h - 16}" '
                 f'stroke="{ACCENT}" stroke-opacity="0.07" stroke-width="1"/>\n')
    return body


def backgrounds():
    glow = (f'<radialGradient id="glow" cx="0.5" cy="0.5" r="0.5">'
            f'<stop offset="0" stop-color="{ACCENT}" stop-opacity="0.16"/>'
            f'<stop offset="1" stop-color="{ACCENT}" stop-opacity="0"/></radialGradient>\n')
    edge = (f'<linearGradient id="edge" x1="0" y1="0" x2="1" y2="0">'
            f'<stop offset="0" stop-color="{ACCENT}" stop-opacity="0"/>'
            f'<stop offset="0.5" stop-color="{ACCENT}" stop-opacity="0.7"/>'
            f'<stop offset="1" stop-color="{ACCENT}" stop-opacity="0"/></linearGradient>\n')
    for index, searching in ((0, False), (1, True)):
        defs, body = window_base(glow + edge)
        body += emblem(searching) + list_panel(searching)
        rx, ry = RESCAN_CENTRE
        body += (f'<circle cx="{rx}" cy="{ry}" r="34" fill="none" stroke="{LINE_FAINT}" '
                 f'stroke-width="1"/>\n')
        svg(f"background_{index}", WINDOW_W, WINDOW_H, body, defs)
    # The tab pages: the page frame and the tab bar's shelf.
    defs, body = window_base()
    x, y, w, h = PAGE_FRAME
    body += (f'<rect x="{x + 0.5}" y="{y + 0.5}" width="{w - 1}" height="{h - 1}" rx="8" '
             f'fill="#121418" stroke="{LINE_FAINT}" stroke-width="1"/>\n')
    svg("background_2", WINDOW_W, WINDOW_H, body, defs)


# ---------------------------------------------------------------- tiles

TILE_W, TILE_H = 350, 64


def tiles():
    defs = (f'<linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="#1f242b"/><stop offset="1" stop-color="#14171b"/>'
            f'</linearGradient>\n')
    # Opaque: the corners outside the rounding are the list's black.
    body = (f'<rect x="0" y="0" width="{TILE_W}" height="{TILE_H}" fill="#000000"/>\n'
            f'<rect x="0" y="0" width="{TILE_W}" height="{TILE_H}" rx="7" fill="url(#tile)"/>\n'
            f'<rect x="4" y="6" width="52" height="52" rx="6" fill="#000000" fill-opacity="0.22"/>\n')
    svg("tile_background", TILE_W, TILE_H, body, defs)

    frame = (f'<rect x="0.5" y="0.5" width="{TILE_W - 1}" height="{TILE_H - 1}" rx="6.5" '
             f'fill="none" stroke="#363d47" stroke-width="1"/>\n'
             f'<path d="M8,1.5 H{TILE_W - 8}" stroke="#ffffff" stroke-opacity="0.07" stroke-width="1"/>\n')
    svg("tile_frame", TILE_W, TILE_H, frame)

    selected = (f'<rect x="0.5" y="0.5" width="{TILE_W - 1}" height="{TILE_H - 1}" rx="6.5" '
                f'fill="{ACCENT}" fill-opacity="0.06" stroke="{ACCENT}" stroke-width="1"/>\n'
                f'<rect x="1.5" y="1.5" width="{TILE_W - 3}" height="{TILE_H - 3}" rx="5.5" '
                f'fill="none" stroke="{ACCENT}" stroke-opacity="0.3" stroke-width="1"/>\n')
    svg("tile_frame_selected", TILE_W, TILE_H, selected)


# ---------------------------------------------------------------- searching animation

FRAMES = 25
FLOW_FRAMES = 20    # sand runs down; the remaining frames turn the glass over


def hourglass(frame):
    size, c = 120, 60
    # Straight-walled glass: each bulb is a triangle of height H with its apex at the neck,
    # so the sand's area fixes its depth exactly.
    top_y, neck, half_w = -32, 2, 22
    H = -neck - top_y          # 30
    if frame < FLOW_FRAMES:
        left = 1.0 - frame / FLOW_FRAMES   # share of the sand still in the top bulb
        angle = 0.0
    else:
        left = 0.0
        angle = 180.0 * (frame - FLOW_FRAMES + 1) / (FRAMES - FLOW_FRAMES + 1)

    inset = 3.0
    sand = ""
    # Top bulb: the sand fills the part of the triangle next to the neck.
    if left > 0:
        depth = (H - inset) * math.sqrt(left)
        y_surface = -neck - depth
        w = (half_w - inset) * depth / (H - inset)
        sand += (f'<path d="M{n(-w)},{n(y_surface)} L{n(w)},{n(y_surface)} L0,{-neck} Z" '
                 f'fill="{SAND}" fill-opacity="0.85"/>\n')
    # Bottom bulb: what fell lies on the floor as a trapezoid.
    fallen = 1.0 - left
    if fallen > 0:
        full = H - inset
        depth = full * (1 - math.sqrt(1 - fallen))
        floor = neck + full
        surface = floor - depth
        w_floor = half_w - inset
        w_surface = w_floor * (surface - neck) / full
        mound = 2.5 if 0 < left < 1 else 0
        sand += (f'<path d="M{n(-w_floor)},{n(floor)} L{n(w_floor)},{n(floor)} '
                 f'L{n(w_surface)},{n(surface)} Q0,{n(surface - 2 * mound)} {n(-w_surface)},{n(surface)} Z" '
                 f'fill="{SAND}" fill-opacity="0.85"/>\n')
    if 0 < left < 1:
        # The thin stream from the neck down to the heap.
        sand += (f'<path d="M0,{neck} V{n(surface - 2 * mound)}" stroke="{SAND}" '
                 f'stroke-opacity="0.85" stroke-width="1.5"/>\n')

    glass = (f'<path d="M{-half_w},{top_y} L{half_w},{top_y} L2,{-neck} L2,{neck} '
             f'L{half_w},{-top_y} L{-half_w},{-top_y} L-2,{neck} L-2,{-neck} Z" '
             f'fill="#ffffff" fill-opacity="0.04" stroke="{GLASS}" stroke-width="2" '
             f'stroke-linejoin="round"/>\n'
             f'<rect x="-27" y="{top_y - 6}" width="54" height="5" rx="2" fill="{LINE_STRONG}"/>\n'
             f'<rect x="-27" y="{-top_y + 1}" width="54" height="5" rx="2" fill="{LINE_STRONG}"/>\n')

    ring = (f'<circle cx="{c}" cy="{c}" r="54" fill="none" stroke="#2a3038" stroke-width="2"/>\n')
    dot_x, dot_y = polar(c, c, 54, -90 + 360.0 * frame / FRAMES)
    ring += arc(c, c, 54, -90 + 360.0 * frame / FRAMES - 40, -90 + 360.0 * frame / FRAMES, ACCENT, 2, 0.5)
    ring += f'<circle cx="{n(dot_x)}" cy="{n(dot_y)}" r="3" fill="{ACCENT}"/>\n'

    body = ring + f'<g transform="translate({c},{c}) rotate({n(angle)}) scale(0.88)">\n{sand}{glass}</g>\n'
    svg(f"searching_{frame:02d}", size, size, body)


# ---------------------------------------------------------------- Setup page

CHOICE_W, CHOICE_H = 142, 34
LOOKS = {
    "normal": (BG_SURFACE, LINE, GLYPH),
    "hover": (BG_RAISED, LINE_STRONG, GLYPH_HOVER),
    "pressed": (ACCENT_DEEP, "#17606a", ACCENT),
    "disabled": (BG_WINDOW, LINE_FAINT, GLYPH_DIM),
}


def choice_button():
    """One choice of a group (video mode, sound, ...); the label is drawn by the button.
    The chosen one is the pressed look, marked by a dot before the label."""
    for state, (fill, border, ink) in LOOKS.items():
        body = (f'<rect x="0.5" y="0.5" width="{CHOICE_W - 1}" height="{CHOICE_H - 1}" rx="6" '
                f'fill="{fill}" stroke="{border}" stroke-width="1"/>\n')
        if state == "pressed":
            body += f'<circle cx="13" cy="{CHOICE_H / 2}" r="3.5" fill="{ACCENT}"/>\n'
        svg(f"choice_{state}", CHOICE_W, CHOICE_H, body)


def glyph_pc_time(c, cx, cy):
    # A monitor whose screen holds a clock face: take the PC's time.
    return (f'<rect x="{cx - 13}" y="{cy - 11}" width="26" height="18" rx="2.5" {stroke_attrs(c)}/>\n'
            f'<path d="M{cx - 5},{cy + 12} L{cx + 5},{cy + 12} M{cx},{cy + 7} L{cx},{cy + 12}" '
            f'{stroke_attrs(c)}/>\n'
            f'<circle cx="{cx}" cy="{cy - 2}" r="5.5" {stroke_attrs(c, 1.5)}/>\n'
            f'<path d="M{cx},{cy - 5} L{cx},{cy - 2} L{cx + 2.5},{cy - 0.5}" {stroke_attrs(c, 1.5)}/>\n')


def glyph_new_account(c, cx, cy):
    # A person with a plus: an account still to be made.
    return (f'<circle cx="{cx - 3}" cy="{cy - 5}" r="4.5" {stroke_attrs(c)}/>\n'
            f'<path d="M{cx - 11},{cy + 9} C{cx - 11},{cy + 2} {cx + 5},{cy + 2} {cx + 5},{cy + 9}" '
            f'{stroke_attrs(c)}/>\n'
            f'<path d="M{cx + 9},{cy - 7} L{cx + 9},{cy + 1} M{cx + 5},{cy - 3} L{cx + 13},{cy - 3}" '
            f'{stroke_attrs(c)}/>\n')


def glyph_chevron(c, cx, cy):
    return f'<path d="M{cx - 3},{cy - 7} L{cx + 4},{cy} L{cx - 3},{cy + 7}" {stroke_attrs(c)}/>\n'


def glyph_back(c, cx, cy):
    return (f'<path d="M{cx + 3},{cy - 7} L{cx - 4},{cy} L{cx + 3},{cy + 7}" {stroke_attrs(c)}/>\n')


def plate_button(name, width, height, glyph):
    """A rounded plate with a glyph in its middle, in the four looks."""
    for state, (fill, border, ink) in LOOKS.items():
        body = (f'<rect x="0.5" y="0.5" width="{width - 1}" height="{height - 1}" rx="6" '
                f'fill="{fill}" stroke="{border}" stroke-width="1"/>\n')
        body += glyph(ink, width // 2, height // 2)
        svg(f"{name}_{state}", width, height, body)


def cloud_ap_picture():
    # A cloud reached through a wireless access point.
    body = (f'<path d="M14,34 C6,34 4,24 11,21 C11,12 23,9 27,16 C31,8 45,10 44,21 '
            f'C51,22 51,34 43,34 Z" {stroke_attrs(ACCENT)}/>\n')
    for r in (5, 10):
        body += arc(28, 31, r, -135, -45, GLYPH, 2)
    body += f'<circle cx="28" cy="31" r="2" fill="{GLYPH}"/>\n'
    svg("cloud_ap", 56, 40, body)


def list_marks():
    # The marks of a cloud access-point row: secured, saved in the camera's list.
    lock = (f'<rect x="2.5" y="7" width="11" height="8" rx="1.5" fill="{GLYPH}"/>\n'
            f'<path d="M5,7 V5 A3,3 0 0 1 11,5 V7" {stroke_attrs(GLYPH, 1.5)}/>\n')
    svg("mark_lock", 16, 16, lock)
    saved = (f'<path d="M4,1.5 H12 V14.5 L8,11 L4,14.5 Z" fill="none" stroke="{ACCENT}" '
             f'stroke-width="1.5" stroke-linejoin="round"/>\n')
    svg("mark_saved", 16, 16, saved)


def spin_arrows():
    # The steps of the time picker's fields.
    svg("spin_up", 10, 6, f'<path d="M1,5 L5,1 L9,5" {stroke_attrs(GLYPH, 1.5)}/>\n')
    svg("spin_down", 10, 6, f'<path d="M1,1 L5,5 L9,1" {stroke_attrs(GLYPH, 1.5)}/>\n')


def setup_images():
    spin_arrows()
    choice_button()
    plate_button("pc_time", CHOICE_W, CHOICE_H, glyph_pc_time)
    plate_button("new_account", 34, 34, glyph_new_account)
    plate_button("go", 34, 34, glyph_chevron)
    caption_button("back", glyph_back, BG_RAISED, ACCENT_DEEP, GLYPH_HOVER)
    cloud_ap_picture()
    list_marks()


def main():
    tab_button("view", glyph_view)
    tab_button("album", glyph_album)
    tab_button("setup", glyph_setup)
    round_button("rescan", 56, glyph_rescan)
    caption_button("minimise", glyph_minimise, BG_RAISED, ACCENT_DEEP, GLYPH_HOVER)
    caption_button("close", glyph_close, DANGER, DANGER_DEEP, GLYPH_HOVER)
    icons()
    signal_bars()
    app_icon()
    about_logo()
    backgrounds()
    tiles()
    setup_images()
    for frame in range(FRAMES):
        hourglass(frame)

    entries = "".join(f"    <file>{name}</file>\n" for name in sorted(written))
    with open(os.path.join(HERE, "images.qrc"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/images">\n'
                f"{entries}  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
