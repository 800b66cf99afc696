#!/usr/bin/env python3
"""Lay out the controls of the dialog templates and write the resource sources of TRAXQELS.

    driver/rdlg/w32/<family>.dlg  ->  driver/rdlg/w32/<family>.rc

A .dlg file is a resource source (tools/rc/README.md) whose DIALOG blocks may also hold layout lines:
rows of controls that this script places in dialog units, so that a template is written as a person
reads it (label, control, note mark, related controls; groups in group boxes; columns) and never with
hand-counted coordinates. Everything else is copied as it stands. The .rc files are checked in so that
the build needs no generator; a stale copy fails a test:

    gen_dialog_templates.py [--check] [FAMILY...]

Layout lines inside a DIALOG block (after its frame statements):

    SIZE cx cy            the dialog's size (modal dialogs: OK, Cancel and Help move to the bottom right);
                          cy 0: the height grows with the rows
    COLUMNS n [w...]      the flow is split into n columns (default 1; property pages 2); widths given for
                          the first columns are theirs, the columns without one share the rest equally
    AREA x y cx cy        the rectangle the flow fills (default: the client area less margins, buttons and
                          the message area)
    MESSAGE               the message area: stop icon 1015 (owner-drawn static) and read-only edit 1016
                          along the bottom of the flow
    GROUP [id] "title"    the rows up to ENDGROUP go into a group box (id -1 when none is given)
    ENDGROUP
    COLUMN                the next block starts a new column
    AUTO                  the control-table rows of this template that the lines above do not place yet,
                          each with its note mark and related controls, as rows at the end
    OMIT id...            control-table ids that this template leaves out (AUTO passes them over)
    SKELETON [preview=N] [frame=N] [noeasyset] [nosummary] [nodefault] [noview]
                          the left pane every property page shares (Easy Set selector, preview N with its
                          frame, setting summary, view toggle, Printer Info, Default)
    GAP n                 n dialog units of space
    AT x y cx cy ITEM     one item placed where it says (outside the flow)
    ITEM ITEM ...         one row of items, placed left to right ('>' first indents the row)

An item is KIND ID ["text"] [attributes]; ID -1 is a static without an id. Kinds:

    label text            static texts (label: natural width, text: takes the free width)
    combo ocombo dcombo   drop-down list, owner-drawn drop-down list, drop-down the user types into
    list olist            list box, owner-drawn list box (h=N)
    edit nedit pedit medit   edit (takes the free width), digits-only edit (w=30), password edit,
                          read-only multi-line edit (h=N)
    spin                  up-down control beside the edit before it
    check radio button    check box, radio button (first: starts a group), push button
    mark                  note mark: owner-drawn button 10 x 10
    obutton ostatic       owner-drawn button and static (pictures; w=, h=)
    listview tab trackbar progress anim   the common controls
    icon                  static holding icon N (text: the icon id)

Attributes: w=N h=N (size), first (WS_GROUP), hidden (not visible), disabled, ro (read-only edit),
wrap (a button or box whose text wraps at its words onto the lines its height holds), right (right-aligned static), owntext (an up-down control whose buddy's text the dialog writes itself),
style="..." (more style flags).
"""
import os
import re
import shlex
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SOURCE_DIR = os.path.join(ROOT, "driver", "rdlg", "w32")

MARGIN = 7          # client edge to the first control
COL_GAP = 8         # between columns
ROW_GAP = 3         # between rows
ITEM_GAP = 3        # between items of a row
GROUP_TOP = 11      # group box top edge to its first row
GROUP_SIDE = 6
GROUP_BOTTOM = 5
BLOCK_GAP = 4       # between blocks (groups or single rows)
INDENT = 10
MESSAGE_H = 22      # height of the message area strip
COMBO_DROP = 72     # list height of a drop-down below its field
CHAR_W = 5.0        # average character width in dialog units (the Shell dialog font as the platform draws it)


class LayoutError(Exception):
    pass


def text_width(text):
    return int(len(text) * CHAR_W + 0.999)


# kind -> (class, style, natural width or None (fill), height)
KINDS = {
    "label": ("STATIC", "SS_LEFT", "text", 8),
    "text": ("STATIC", "SS_LEFT", None, 8),
    "combo": ("COMBOBOX", "CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP", None, 12),
    "ocombo": ("COMBOBOX", "CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP", None, 12),
    "dcombo": ("COMBOBOX", "CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP", None, 12),
    "list": ("LISTBOX", "LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP", None, 40),
    "olist": ("LISTBOX", "LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL | WS_BORDER | WS_TABSTOP", None, 40),
    "edit": ("EDIT", "ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP", None, 12),
    "nedit": ("EDIT", "ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP", 30, 12),
    "pedit": ("EDIT", "ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP", None, 12),
    "medit": ("EDIT", "ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER", None, 24),
    "spin": ("\"msctls_updown32\"", "UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS", 10, 12),
    "check": ("BUTTON", "BS_AUTOCHECKBOX | WS_TABSTOP", "box", 10),
    "radio": ("BUTTON", "BS_AUTORADIOBUTTON", "box", 10),
    "button": ("BUTTON", "BS_PUSHBUTTON | WS_TABSTOP", "button", 14),
    "mark": ("BUTTON", "BS_OWNERDRAW", 10, 10),
    "obutton": ("BUTTON", "BS_OWNERDRAW", 24, 24),
    "ostatic": ("STATIC", "SS_OWNERDRAW", 24, 24),
    "listview": ("\"SysListView32\"", "LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP", None, 60),
    "tab": ("\"SysTabControl32\"", "WS_TABSTOP", None, 60),
    "trackbar": ("\"msctls_trackbar32\"", "TBS_HORZ | TBS_AUTOTICKS | WS_TABSTOP", None, 14),
    "progress": ("\"msctls_progress32\"", "WS_BORDER", None, 10),
    "anim": ("\"SysAnimate32\"", "ACS_CENTER | ACS_TRANSPARENT", 32, 32),
    "icon": ("STATIC", "SS_ICON", 20, 20),
    "frame": ("STATIC", "SS_ETCHEDFRAME", 20, 20),
    "hline": ("STATIC", "SS_ETCHEDHORZ", None, 2),
    "vline": ("STATIC", "SS_ETCHEDVERT", 2, 20),
    "scroll": ("SCROLLBAR", "SBS_VERT", 10, 40),
}
TEXTLESS = {"combo", "ocombo", "dcombo", "list", "olist", "edit", "nedit", "pedit", "medit", "spin", "mark",
            "obutton", "ostatic", "listview", "tab", "trackbar", "progress", "anim", "frame", "hline", "vline",
            "scroll"}


class Item:
    def __init__(self, kind, cid, text, attrs, where):
        if kind not in KINDS:
            raise LayoutError("%s: unknown item kind %r" % (where, kind))
        self.kind, self.id, self.text, self.attrs, self.where = kind, cid, text, attrs, where
        cls, style, natural, height = KINDS[kind]
        self.cls = cls
        self.style = style
        if "first" in attrs:
            self.style += " | WS_GROUP | WS_TABSTOP"
        if "hidden" in attrs:
            self.style += " | NOT WS_VISIBLE"
        if "disabled" in attrs:
            self.style += " | WS_DISABLED"
        if "ro" in attrs:
            self.style += " | ES_READONLY"
        if "wrap" in attrs:
            self.style += " | BS_MULTILINE"
        if "right" in attrs:
            self.style = self.style.replace("SS_LEFT", "SS_RIGHT")
        if "owntext" in attrs:
            self.style = self.style.replace("UDS_SETBUDDYINT | ", "")
        if "style" in attrs:
            self.style += " | " + attrs["style"]
        if natural == "text":
            natural = text_width(text) + 2
        elif natural == "box":
            natural = text_width(text) + 16
        elif natural == "button":
            natural = max(50, text_width(text) + 12)
        self.fill = natural is None and "w" not in attrs
        self.w = int(attrs.get("w", natural or 0))
        self.h = int(attrs.get("h", height))
        self.w0 = self.w
        self.x = self.y = 0

    def rc_line(self, dialog_bottom):
        cy = self.h
        if self.kind in ("combo", "ocombo", "dcombo"):
            cy = max(self.h, min(self.h + COMBO_DROP, dialog_bottom - self.y))
        if self.kind == "icon":
            text = self.text
        else:
            text = '"%s"' % self.text.replace("\\", "\\\\").replace('"', '\\"')
        cid = 65535 if self.id == -1 else self.id
        return "  CONTROL %d %s %s %d %d %d %d STYLE %s" % (cid, self.cls, text, self.x, self.y, self.w, cy, self.style)


def unquote(t):
    if len(t) >= 2 and t[0] == '"' and t[-1] == '"':
        return t[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    return t


def parse_item(tokens, where):
    kind = tokens.pop(0)
    if not tokens:
        raise LayoutError("%s: %s needs an id" % (where, kind))
    try:
        cid = int(tokens.pop(0))
    except ValueError:
        raise LayoutError("%s: %s needs a numeric id" % (where, kind))
    text = ""
    if kind not in TEXTLESS and tokens and tokens[0].startswith('"'):
        text = unquote(tokens.pop(0))
    elif kind == "icon" and tokens:
        text = tokens.pop(0)
    attrs = {}
    while tokens and tokens[0] not in KINDS:
        t = tokens.pop(0)
        if "=" in t:
            k, v = t.split("=", 1)
            attrs[k] = unquote(v)
        elif t.startswith('"'):
            raise LayoutError("%s: text %s where an attribute belongs" % (where, t))
        else:
            attrs[t] = True
    return Item(kind, cid, text, attrs, where)


def parse_row(tokens, where):
    items = []
    while tokens:
        items.append(parse_item(tokens, where))
    return items


class Dialog:
    def __init__(self, header, where):
        self.header = header          # the DIALOG line
        self.frame = []               # frame statements as lines
        self.explicit = []            # CONTROL lines as written
        self.blocks = []              # ("row", items, indent) | ("group", id, title, rows) | ("column",) | ("gap", n)
        self.placed = []              # AT items
        self.columns = None
        self.column_widths = []       # widths of the first columns (COLUMNS n w...); the others share the rest
        self.area = None
        self.size = None
        self.message = False
        self.auto = False
        self.omit = set()             # control-table ids the page keeps out of this template
        self.skeleton = None          # the common frame of a property page: preview, summary, Easy Set
        self.where = where
        self.pos = None
        self.style = ""

    def is_page(self):
        return "WS_CHILD" in self.style and "WS_CAPTION" in self.style


STANDARD_BUTTONS = {1: "OK", 2: "Cancel", 9: "Help"}
CONTROL_RE = re.compile(r"^\s*CONTROL\s+(\d+)\s+BUTTON\s+\"(OK|Cancel|Help)\"\s+")


def tokenize(line, where):
    """Words separated by blanks; a double-quoted run (with \\" and \\\\ inside) belongs to its word and keeps
    its quotes; // outside quotes starts a comment."""
    out, cur, quoted, i, have = [], "", False, 0, False
    while i < len(line):
        ch = line[i]
        if quoted:
            cur += ch
            if ch == "\\" and i + 1 < len(line):
                cur += line[i + 1]
                i += 1
            elif ch == '"':
                quoted = False
        elif ch == '"':
            cur += ch
            quoted = have = True
        elif line.startswith("//", i):
            break
        elif ch.isspace():
            if cur or have:
                out.append(cur)
            cur, have = "", False
        else:
            cur += ch
        i += 1
    if quoted:
        raise LayoutError("%s: unterminated text" % where)
    if cur or have:
        out.append(cur)
    return out


def layout(d):
    pos = [int(v) for v in d.pos]
    cx, cy = pos[2], pos[3]
    if d.size:
        cx, cy = d.size[0], d.size[1] or cy
    buttons = []
    keep = []
    for line in d.explicit:
        m = CONTROL_RE.match(line)
        if m and int(m.group(1)) in STANDARD_BUTTONS:
            buttons.append(int(m.group(1)))
        else:
            keep.append(line)
    modal = bool(buttons)
    columns = d.columns or (2 if d.is_page() else 1)

    def flow_bottom(height):
        bottom = height - MARGIN
        if modal:
            bottom = height - 21 - 6
        if d.message:
            bottom -= MESSAGE_H + 2
        return bottom

    frame_items = skeleton_items(d, cx, cy) if d.skeleton is not None else []
    area = d.area or (MARGIN, MARGIN, cx - 2 * MARGIN, None)
    ax, ay, aw = area[0], area[1], area[2]
    def column_widths(n):
        given = d.column_widths[:n]
        rest = n - len(given)
        free = aw - (n - 1) * COL_GAP - sum(given)
        if rest == 0 and free < 0 or rest and free // rest < 8:
            raise LayoutError("%s: columns %s do not fit in %d units" % (d.where, given, aw))
        return given + [free // rest] * rest if rest else given

    widths = column_widths(columns)

    def col_x(col):
        return ax + sum(widths[:col]) + col * COL_GAP

    def col_w(col):
        return widths[col] if col < len(widths) else widths[-1]

    def place_row(items, x, y, width):
        for it in items:
            it.w = it.w0
        gaps = ITEM_GAP * (len(items) - 1 - sum(1 for it in items[1:] if it.kind == "spin"))
        fixed = sum(it.w for it in items if not it.fill) + gaps
        fills = [it for it in items if it.fill]
        free = width - fixed
        if fills:
            each = free // len(fills)
            if each < 16:
                # Shrink the labels to make room for the controls.
                labels = [it for it in items if it.kind == "label"]
                need = 16 * len(fills) - free
                for it in labels:
                    cut = min(need, max(0, it.w - 24))
                    it.w -= cut
                    need -= cut
                free = width - sum(it.w for it in items if not it.fill) - gaps
                each = free // len(fills)
            for it in fills:
                it.w = max(each, 8)
        elif free < 0:
            for it in items:
                if it.kind in ("label", "check", "radio", "button") and free < 0:
                    cut = min(-free, max(0, it.w - 20))
                    it.w -= cut
                    free += cut
        h = max(it.h for it in items)
        cur = x
        for it in items:
            if it.kind == "spin" and cur > x:
                cur -= ITEM_GAP
            it.x = cur
            it.y = y + (h - it.h) // 2 if it.kind in ("label", "text", "check", "radio", "mark") and it.h < h else y
            cur += it.w + ITEM_GAP
        end = cur - ITEM_GAP
        if end > x + width:
            raise LayoutError("%s: row of %s is %d units too wide" % (d.where, [i.id for i in items], end - x - width))
        return h

    def block_height(b):
        if b[0] == "row":
            return max(it.h for it in b[1])
        if b[0] == "group":
            rows = b[3]
            return GROUP_TOP + sum(max(it.h for it in r[0]) for r in rows) + ROW_GAP * (len(rows) - 1) + GROUP_BOTTOM
        return 0

    def run(height):
        bottom = flow_bottom(height)
        col, x, y = 0, ax, ay
        used_bottom = ay
        out = []
        for b in d.blocks:
            if b[0] == "column":
                col += 1
                x, y = col_x(col), ay
                continue
            if b[0] == "gap":
                y += b[1]
                continue
            h = block_height(b)
            if y + h > bottom and y > ay:
                col += 1
                x, y = col_x(col), ay
            if col >= columns:
                return None, col
            if b[0] == "row":
                indent = INDENT if b[2] else 0
                place_row(b[1], x + indent, y, col_w(col) - indent)
                out.extend(b[1])
            else:
                gid, title, rows = b[1], b[2], b[3]
                box = Item("label", gid, title, {}, d.where)
                box.cls, box.style = "BUTTON", "BS_GROUPBOX"
                box.x, box.y, box.w, box.h = x, y, col_w(col), h
                out.append(box)
                ry = y + GROUP_TOP
                for r in rows:
                    indent = INDENT if r[1] else 0
                    rh = place_row(r[0], x + GROUP_SIDE + indent, ry, col_w(col) - 2 * GROUP_SIDE - indent)
                    out.extend(r[0])
                    ry += rh + ROW_GAP
            y += h + BLOCK_GAP
            used_bottom = max(used_bottom, y - BLOCK_GAP)
            if used_bottom > bottom:
                return None, col
        return out, used_bottom

    out, info = run(cy)
    while out is None and d.is_page() and not d.columns and columns < 4:
        # A page whose rows do not fit takes one more column.
        columns += 1
        widths = column_widths(columns)
        out, info = run(cy)
    if out is None:
        if d.is_page() or (d.size and d.size[1]):
            raise LayoutError("%s: the controls do not fit (%d columns of %d units); give more COLUMNS or a SIZE"
                              % (d.where, columns, min(widths)))
        # A dialog or pane grows until its rows fit.
        for grow in range(cy + 10, 600, 10):
            out, info = run(grow)
            if out is not None:
                cy = grow
                break
        else:
            raise LayoutError("%s: the controls do not fit" % d.where)
    items = frame_items + list(out)
    if d.message:
        my = flow_bottom(cy) + 4
        if d.skeleton is not None:
            line = Item("hline", 1074, "", {}, d.where)
            line.x, line.y, line.w, line.h = ax, my - 3, aw, 2
            items.append(line)
        stop = Item("ostatic", 1015, "", {}, d.where)
        stop.x, stop.y, stop.w, stop.h = ax, my + 2, 14, 14
        edit = Item("medit", 1016, "", {}, d.where)
        edit.x, edit.y, edit.w, edit.h = ax + 18, my, aw - 18, MESSAGE_H - 2
        items += [stop, edit]
    for it in d.placed:
        items.append(it)
    # A radio group ends where the next control starts one.
    prev_radio = False
    for it in items:
        if it.kind != "radio" and prev_radio and "WS_TABSTOP" in it.style and "WS_GROUP" not in it.style:
            it.style += " | WS_GROUP"
        prev_radio = it.kind == "radio"
    lines = [d.header]
    for f in d.frame:
        if f.strip().startswith("POS"):
            lines.append("  POS %d %d %d %d" % (pos[0], pos[1], cx, cy))
        else:
            lines.append(f)
    for it in items:
        lines.append(it.rc_line(cy))
    lines.extend(keep)
    if modal:
        xs = {9: cx - 57, 2: cx - 111, 1: cx - 165}
        styles = {1: "BS_DEFPUSHBUTTON | WS_TABSTOP", 2: "BS_PUSHBUTTON | WS_TABSTOP", 9: "BS_PUSHBUTTON | WS_TABSTOP"}
        for b in (1, 2, 9):
            if b in buttons:
                lines.append('  CONTROL %d BUTTON "%s" %d %d 50 14 STYLE %s' % (b, STANDARD_BUTTONS[b], xs[b], cy - 21, styles[b]))
    lines.append("END")
    # Nothing outside the client area.
    for it in items:
        if it.x < 0 or it.y < 0 or it.x + it.w > cx or it.y + it.h > cy:
            raise LayoutError("%s: control %d lies outside the client area" % (d.where, it.id))
    return lines


PANE_W = 112        # the left pane of a property page


def skeleton_items(d, cx, cy):
    """The controls every property page of the sheet shares: the Easy Set selector, the preview with its
    frame, the setting summary, the view toggle and Printer Info, Default, and the line before the rest."""
    opts = d.skeleton
    x = MARGIN
    pane = int(opts.get("pane", PANE_W))
    bw = min(54, (pane - 4) // 2)   # two buttons side by side
    rows = []

    def put(kind, cid, text, x0, y0, w, h):
        it = Item(kind, cid, text, {}, d.where)
        it.x, it.y, it.w, it.h = x0, y0, w, h
        rows.append(it)

    y = MARGIN
    if "noeasyset" not in opts:
        put("label", 1131, "Favorites:", x, y, pane, 8)
        put("ocombo", 1132, "", x, y + 10, pane, 12)
        put("button", 1133, "Save...", x, y + 25, bw, 14)
        put("button", 1134, "Edit...", x + pane - bw, y + 25, bw, 14)
        y += 44
    preview = int(opts.get("preview", 1235))
    summary = "nosummary" not in opts
    bottom = cy - MARGIN - 14 - 4
    pic_h = bottom - y - 18 - (40 if summary else 0)
    if "noview" in opts:
        pic_h += 16
    put("frame", int(opts.get("frame", 1199)), "", x, y, pane, pic_h)
    put("obutton", preview, "", x + 2, y + 2, pane - 4, pic_h - 4)
    y += pic_h + 2
    if summary:
        put("obutton", 1123, "", x, y, pane, 38)
        y += 40
    if "noview" not in opts:
        put("button", 1130, "Printer View", x, y, bw, 14)
        put("button", 1201, "Printer Info", x + pane - bw, y, bw, 14)
    if "nodefault" not in opts:
        put("button", 1032, "Restore Defaults", x, cy - MARGIN - 14, 74, 14)
    put("vline", 1069, "", x + pane + 6, MARGIN, 2, cy - 2 * MARGIN)
    if d.area is None:
        left = x + pane + 14
        d.area = (left, MARGIN, cx - MARGIN - left, None)
    return rows


CONTROL_TABLE = os.path.join(ROOT, "tools", "control_table", "control_table.txt")
AUTO_KIND = {"combo": "combo", "list": "list", "radio": "radio", "edit": "edit", "check": "check", "button": "button"}


def control_rows():
    """The control table's rows: (pages, control, feature, option, kind, mark, related)."""
    rows, pages = [], []
    for raw in open(CONTROL_TABLE, encoding="utf-8"):
        s = raw.split("#", 1)[0].strip()
        if not s:
            continue
        w = s.split()
        if w[0] == "pages":
            pages = [int(v) for v in w[1:]]
            continue
        feature, _, option = w[1].partition("=")
        mark, related = 0, []
        for t in w[3:]:
            if t.startswith("m"):
                mark = int(t[1:])
            elif t.startswith("r"):
                related = [int(v) for v in t[1:].split("/")]
        rows.append((pages, int(w[0]), feature, option, w[2], mark, related))
    return rows


def auto_rows(template, present):
    """Rows for the control-table controls of a template that its layout does not place yet: the control,
    its note mark and its related controls, in table order."""
    rows = control_rows()
    mine = [r for r in rows if template in r[0]]
    table_ids = {r[1] for r in mine}
    out, have = [], set(present)
    for pages, cid, feature, option, kind, mark, related in mine:
        line = []
        if cid not in have:
            if kind == "radio":
                line.append('radio %d "%s"' % (cid, option or feature))
            elif kind in ("check", "button"):
                line.append('%s %d "%s"' % (kind, cid, feature))
            else:
                line.append('label -1 "%s:" %s %d' % (feature, kind, cid))
            have.add(cid)
        if mark and mark not in have:
            line.append("mark %d" % mark)
            have.add(mark)
        if line:
            out.append(" ".join(line))
        rel = [r for r in related if r not in have and r not in table_ids]
        if rel:
            out.append("> " + " ".join('label %d "(%d)"' % (r, r) for r in rel))
            have.update(rel)
    return out


def convert(path):
    with open(path, encoding="utf-8") as f:
        src = f.read().split("\n")
    out = ["// Generated by tools/dialog_layout/gen_dialog_templates.py from %s; do not edit."
           % os.path.basename(path)]
    d = None
    group = None
    for n, raw in enumerate(src, 1):
        where = "%s:%d" % (os.path.basename(path), n)
        s = raw.strip()
        if d is None:
            if s.startswith("DIALOG "):
                d = Dialog(raw, where)
            else:
                out.append(raw)
            continue
        word = s.split(None, 1)[0] if s else ""
        if not s or s.startswith("//"):
            if s:
                d.frame.append(raw) if not d.blocks else None
            continue
        if word == "END":
            if group is not None:
                raise LayoutError("%s: GROUP without ENDGROUP" % where)
            if d.auto:
                tid = int(d.header.split()[1])
                for line in auto_rows(tid, present_ids(d) | d.omit):
                    toks = tokenize(line, where)
                    indent = toks[0] == ">"
                    d.blocks.append(("row", parse_row(toks[1:] if indent else toks, where), indent))
            out.extend(layout(d))
            d = None
            continue
        if word in ("POS", "STYLE", "EXSTYLE", "CAPTION", "FONT", "MENU", "CLASS", "HELPID"):
            if word == "POS":
                d.pos = s.split()[1:5]
            if word == "STYLE":
                d.style = s
            d.frame.append(raw)
            continue
        if word == "CONTROL":
            d.explicit.append(raw)
            continue
        toks = tokenize(s, where)
        if word == "SIZE":
            d.size = (int(toks[1]), int(toks[2]))
        elif word == "COLUMNS":
            d.columns = int(toks[1])
            d.column_widths = [int(t) for t in toks[2:]]
            if len(d.column_widths) > d.columns:
                raise LayoutError("%s: more column widths than columns" % where)
        elif word == "AREA":
            d.area = tuple(int(t) for t in toks[1:5])
        elif word == "SKELETON":
            d.skeleton = {}
            for t in toks[1:]:
                k, _, v = t.partition("=")
                d.skeleton[k] = v or True
        elif word == "AUTO":
            d.auto = True
        elif word == "OMIT":
            d.omit.update(int(t) for t in toks[1:])
        elif word == "MESSAGE":
            d.message = True
        elif word == "COLUMN":
            d.blocks.append(("column",))
        elif word == "GAP":
            d.blocks.append(("gap", int(toks[1])))
        elif word == "GROUP":
            gid, title = -1, ""
            rest = toks[1:]
            if rest and re.fullmatch(r"-?\d+", rest[0]):
                gid = int(rest.pop(0))
            if rest:
                title = unquote(rest.pop(0))
            group = (gid, title, [])
        elif word == "ENDGROUP":
            if group is None:
                raise LayoutError("%s: ENDGROUP without GROUP" % where)
            if not group[2]:
                raise LayoutError("%s: empty GROUP" % where)
            d.blocks.append(("group", group[0], group[1], group[2]))
            group = None
        elif word == "AT":
            x, y, w, h = (int(t) for t in toks[1:5])
            it = parse_item(toks[5:], where)
            it.x, it.y, it.w, it.h = x, y, w, h
            d.placed.append(it)
        else:
            indent = False
            if toks[0] == ">":
                indent = True
                toks = toks[1:]
            items = parse_row(toks, where)
            if group is not None:
                group[2].append((items, indent))
            else:
                d.blocks.append(("row", items, indent))
    if d is not None:
        raise LayoutError("%s: DIALOG without END" % path)
    # No control id twice in one template.
    return "\n".join(out)


def present_ids(d):
    ids = set()
    for b in d.blocks:
        if b[0] == "row":
            ids.update(it.id for it in b[1])
        elif b[0] == "group":
            ids.add(b[1])
            for r in b[3]:
                ids.update(it.id for it in r[0])
    ids.update(it.id for it in d.placed)
    for line in d.explicit:
        ids.add(int(line.split()[1]))
    if d.message:
        ids.update((1015, 1016))
    return ids


def check_ids(text, name):
    cur, seen = None, set()
    for line in text.split("\n"):
        s = line.strip()
        if s.startswith("DIALOG "):
            cur, seen = s.split()[1], set()
        elif s.startswith("CONTROL "):
            cid = int(s.split()[1])
            if cid != 65535:
                if cid in seen:
                    raise LayoutError("%s: template %s holds control %d twice" % (name, cur, cid))
                seen.add(cid)


def main(argv):
    if argv[:1] == ["--draft"]:
        # The control-table rows of one template as layout lines, to start its layout from.
        for line in auto_rows(int(argv[1]), set()):
            print("  " + line)
        return 0
    check = "--check" in argv
    names = [a for a in argv if not a.startswith("--")]
    if not names:
        names = sorted(f[:-4] for f in os.listdir(SOURCE_DIR) if f.endswith(".dlg"))
    stale = []
    for name in names:
        src = os.path.join(SOURCE_DIR, name + ".dlg")
        dst = os.path.join(SOURCE_DIR, name + ".rc")
        try:
            text = convert(src)
            check_ids(text, name)
        except LayoutError as e:
            print("error: %s" % e, file=sys.stderr)
            return 2
        old = open(dst, encoding="utf-8").read() if os.path.exists(dst) else None
        if old != text:
            if check:
                stale.append(dst)
            else:
                with open(dst, "w", encoding="utf-8") as f:
                    f.write(text)
    if stale:
        print("stale: %s (run tools/dialog_layout/gen_dialog_templates.py)" % ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
