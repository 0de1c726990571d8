#!/usr/bin/env python3
"""Draws the View page's SVG images and writes view_images.qrc beside them.

Same palette, strokes and button looks as ../draw_images.py (imported from there); run
`python3 draw_view_images.py` in this folder after a change. The files are served under
":/images/" like the others.
"""

import os
import sys

sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import draw_images  # noqa: E402
from draw_images import (ACCENT, ACCENT_DEEP, BG_SURFACE, BG_WINDOW, DANGER, DANGER_DEEP,  # noqa: E402
                         GLYPH, GLYPH_DIM, GLYPH_HOVER, LINE_FAINT, LINE_STRONG, arc, n, polar,
                         round_button, stroke_attrs)

written = []


def svg(name, width, height, body):
    text = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n{body}</svg>\n')
    with open(os.path.join(HERE, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(text)
    written.append(name + ".svg")


# The shared button looks of draw_images.py write their files here.
draw_images.svg = svg


# ---------------------------------------------------------------- glyphs (centre cx, cy)

def glyph_magnifier(c, cx, cy, sign):
    body = (f'<circle cx="{n(cx - 3)}" cy="{n(cy - 3)}" r="8" {stroke_attrs(c)}/>\n'
            f'<path d="M{n(cx + 3)},{n(cy + 3)} L{n(cx + 10)},{n(cy + 10)}" {stroke_attrs(c, 3)}/>\n'
            f'<path d="M{n(cx - 7)},{n(cy - 3)} L{n(cx + 1)},{n(cy - 3)}" {stroke_attrs(c)}/>\n')
    if sign == "+":
        body += f'<path d="M{n(cx - 3)},{n(cy - 7)} L{n(cx - 3)},{n(cy + 1)}" {stroke_attrs(c)}/>\n'
    return body


def glyph_camera(c, cx, cy):
    return (f'<path d="M{n(cx - 13)},{n(cy - 6)} h7 l2.5,-4 h7 l2.5,4 h7 v15 h-26 Z" {stroke_attrs(c)}/>\n'
            f'<circle cx="{n(cx)}" cy="{n(cy + 2)}" r="5" {stroke_attrs(c)}/>\n')


def glyph_burst(c, cx, cy):
    return (f'<rect x="{n(cx - 8)}" y="{n(cy - 12)}" width="20" height="15" rx="2" {stroke_attrs(c)} '
            f'stroke-opacity="0.45"/>\n'
            f'<rect x="{n(cx - 11)}" y="{n(cy - 8)}" width="20" height="15" rx="2" {stroke_attrs(c)} '
            f'stroke-opacity="0.7"/>\n'
            f'<rect x="{n(cx - 14)}" y="{n(cy - 4)}" width="20" height="15" rx="2" fill="{BG_SURFACE}" '
            f'stroke="{c}" stroke-width="2" stroke-linejoin="round"/>\n'
            f'<circle cx="{n(cx - 4)}" cy="{n(cy + 3.5)}" r="3.5" {stroke_attrs(c)}/>\n')


def glyph_clock(c, cx, cy, r=10, w=2):
    return (f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{r}" {stroke_attrs(c, w)}/>\n'
            f'<path d="M{n(cx)},{n(cy - r * 0.6)} L{n(cx)},{n(cy)} L{n(cx + r * 0.6)},{n(cy + r * 0.2)}" '
            f'{stroke_attrs(c, w)}/>\n'
            f'<path d="M{n(cx - 3)},{n(cy - r - w * 2)} h6" {stroke_attrs(c, w)}/>\n')


def glyph_stop(c, cx, cy, side=18):
    h = side / 2
    return f'<rect x="{n(cx - h)}" y="{n(cy - h)}" width="{side}" height="{side}" rx="3" fill="{c}"/>\n'


def glyph_turn(c, cx, cy):
    # Half a turn with its arrow, round a picture standing on its head.
    body = arc(cx, cy, 12, 200, 520 - 60, c)
    tip = polar(cx, cy, 12, 480 - 30)
    back = polar(cx, cy, 7, 470 - 30)
    out = polar(cx, cy, 17, 470 - 30)
    body += (f'<path d="M{n(back[0])},{n(back[1])} L{n(tip[0])},{n(tip[1])} L{n(out[0])},{n(out[1])} Z" '
             f'fill="{c}" stroke="{c}" stroke-width="1" stroke-linejoin="round"/>\n')
    body += f'<path d="M{n(cx - 4)},{n(cy - 3)} L{n(cx + 4)},{n(cy - 3)} L{n(cx)},{n(cy + 4)} Z" fill="{c}"/>\n'
    return body


def glyph_loop(c, cx, cy, k=1.0, w=2):
    # Two arrows round a rounded rectangle: recording over and over.
    def p(x, y):
        return f"{n(cx + x * k)},{n(cy + y * k)}"
    return (f'<path d="M{p(-11, 2)} L{p(-11, -1)} Q{p(-11, -6)} {p(-6, -6)} L{p(7, -6)}" {stroke_attrs(c, w)}/>\n'
            f'<path d="M{p(4, -10)} L{p(8, -6)} L{p(4, -2)}" {stroke_attrs(c, w)}/>\n'
            f'<path d="M{p(11, -2)} L{p(11, 1)} Q{p(11, 6)} {p(6, 6)} L{p(-7, 6)}" {stroke_attrs(c, w)}/>\n'
            f'<path d="M{p(-4, 10)} L{p(-8, 6)} L{p(-4, 2)}" {stroke_attrs(c, w)}/>\n')


def glyph_microphone(c, cx, cy, muted):
    body = (f'<rect x="{n(cx - 4)}" y="{n(cy - 13)}" width="8" height="15" rx="4" {stroke_attrs(c)}/>\n'
            f'<path d="M{n(cx - 9)},{n(cy - 3)} a9,9 0 0 0 18,0" {stroke_attrs(c)}/>\n'
            f'<path d="M{n(cx)},{n(cy + 6)} v5 M{n(cx - 5)},{n(cy + 11)} h10" {stroke_attrs(c)}/>\n')
    if muted:
        body += f'<path d="M{n(cx - 12)},{n(cy - 12)} L{n(cx + 12)},{n(cy + 12)}" {stroke_attrs(DANGER)}/>\n'
    return body


def glyph_quad(c, cx, cy):
    body = ""
    for dx, dy in ((-11, -9), (1, -9), (-11, 1), (1, 1)):
        body += f'<rect x="{n(cx + dx)}" y="{n(cy + dy)}" width="10" height="8" rx="1.5" {stroke_attrs(c)}/>\n'
    return body


def glyph_record(c, cx, cy, r=13):
    return f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{r}" fill="{c}"/>\n'


def glyph_camcorder(c, cx, cy):
    return (f'<rect x="{n(cx - 9)}" y="{n(cy - 5)}" width="12" height="10" rx="2" {stroke_attrs(c, 1.6)}/>\n'
            f'<path d="M{n(cx + 3)},{n(cy - 1)} l6,-3.5 v9 l-6,-3.5" {stroke_attrs(c, 1.6)}/>\n')


def glyph_sparkle(c, cx, cy, r=8):
    q = r / 8
    return (f'<path d="M{n(cx)},{n(cy - r)} Q{n(cx + q)},{n(cy - q)} {n(cx + r)},{n(cy)} '
            f'Q{n(cx + q)},{n(cy + q)} {n(cx)},{n(cy + r)} Q{n(cx - q)},{n(cy + q)} {n(cx - r)},{n(cy)} '
            f'Q{n(cx - q)},{n(cy - q)} {n(cx)},{n(cy - r)} Z" fill="{c}"/>\n')


# ---------------------------------------------------------------- buttons

def switch_on_button(name, size, glyph):
    """The looks of a round switch that is on: an accent ring on a deep accent plate."""
    looks = {
        "normal": (ACCENT_DEEP, ACCENT, ACCENT),
        "hover": ("#124a52", ACCENT, GLYPH_HOVER),
        "pressed": ("#0a2428", "#17606a", ACCENT),
        "disabled": (BG_WINDOW, LINE_FAINT, GLYPH_DIM),
    }
    c = size / 2
    for state, (fill, border, ink) in looks.items():
        body = (f'<circle cx="{n(c)}" cy="{n(c)}" r="{n(c - 0.5)}" fill="{fill}" '
                f'stroke="{border}" stroke-width="1"/>\n')
        svg(f"{name}_{state}", size, size, body + glyph(ink, c, c))


def record_glyph(glyph, size):
    """The record button's glyph in red, inside a second ring: the page's main control."""
    reds = {GLYPH: DANGER, GLYPH_HOVER: "#ff5a60", ACCENT: DANGER_DEEP, GLYPH_DIM: GLYPH_DIM}

    def draw(ink, cx, cy):
        ring = LINE_FAINT if ink == GLYPH_DIM else LINE_STRONG
        return (f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{n(size / 2 - 5)}" fill="none" stroke="{ring}" '
                f'stroke-width="1"/>\n' + glyph(reds[ink], cx, cy))
    return draw


def buttons():
    round_button("view_zoom_in", 48, lambda c, x, y: glyph_magnifier(c, x, y, "+"))
    round_button("view_zoom_out", 48, lambda c, x, y: glyph_magnifier(c, x, y, "-"))
    round_button("view_photo", 56, glyph_camera)
    round_button("view_burst", 56, glyph_burst)
    round_button("view_lapse", 56, glyph_clock)
    switch_on_button("view_lapse_stop", 56, lambda c, x, y: glyph_clock(c, x, y, 12) + glyph_stop(c, x, y, 8))
    round_button("view_record", 72, record_glyph(glyph_record, 72))
    round_button("view_record_stop", 72, record_glyph(lambda c, x, y: glyph_stop(c, x, y, 22), 72))
    round_button("view_inverter", 48, glyph_turn)
    switch_on_button("view_inverter_on", 48, glyph_turn)
    round_button("view_loop", 48, glyph_loop)
    switch_on_button("view_loop_on", 48, glyph_loop)
    round_button("view_audio", 48, lambda c, x, y: glyph_microphone(c, x, y, True))
    switch_on_button("view_audio_on", 48, lambda c, x, y: glyph_microphone(c, x, y, False))
    round_button("view_quad", 48, glyph_quad)


# ---------------------------------------------------------------- icons

def icons():
    # Drawn over the live picture: a dark disc keeps it readable on any picture.
    svg("view_zoom_icon", 27, 27,
        '<circle cx="13.5" cy="13.5" r="13" fill="#000000" fill-opacity="0.45"/>\n'
        f'<g transform="translate(13.5,13.5) scale(0.75) translate(-13.5,-13.5)">'
        f'{glyph_magnifier("#ffffff", 13.5, 13.5, "+")}</g>\n')
    svg("view_rec_dot", 12, 12, f'<circle cx="6" cy="6" r="5" fill="{DANGER}"/>\n')
    modes = {
        "view_mode_video": glyph_camcorder(GLYPH, 11, 11),
        "view_mode_loop": glyph_loop(GLYPH, 11, 11, 0.8, 1.6),
        "view_mode_video_lapse": glyph_camcorder(GLYPH, 10, 14) + glyph_clock(ACCENT, 16, 7, 4, 1.4),
        "view_mode_effects": glyph_sparkle(GLYPH, 9, 13) + glyph_sparkle(ACCENT, 17, 5, 4),
        "view_mode_video_photo": glyph_camcorder(GLYPH, 9, 14) + f'<circle cx="17" cy="6" r="3" {stroke_attrs(ACCENT, 1.4)}/>\n',
        "view_mode_high_speed": glyph_camcorder(GLYPH, 9, 11)
        + f'<path d="M16,6 l3,5 l-3,5" {stroke_attrs(ACCENT, 1.6)}/>\n',
        "view_mode_photo": f'<g transform="translate(11,11) scale(0.7) translate(-11,-11)">{glyph_camera(GLYPH, 11, 11)}</g>\n',
        "view_mode_burst": f'<g transform="translate(11,11) scale(0.7) translate(-11,-11)">{glyph_burst(GLYPH, 13, 11)}</g>\n',
        "view_mode_photo_lapse": glyph_clock(GLYPH, 11, 12.5, 7, 1.6),
    }
    for name, body in modes.items():
        svg(name, 22, 22, body)


def main():
    buttons()
    icons()
    entries = "".join(f"    <file>{name}</file>\n" for name in sorted(written))
    with open(os.path.join(HERE, "view_images.qrc"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/images">\n'
                f"{entries}  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
