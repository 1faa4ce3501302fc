#!/usr/bin/env python3
"""Tiny PDF writer for Pelmora's committed test data and sample files.

Only the python3 standard library is used. Text is set in the PDF base fonts
(Helvetica family, Courier), which are not embedded, so the files stay a few
kilobytes. Nothing time- or randomness-dependent is written: the same input
gives the same bytes.

    pdfgen.py testdata OUTDIR           text PDFs of tests/data (before qpdf)
    pdfgen.py samples OUTDIR            text PDFs of assets/Samples (before qpdf)
    pdfgen.py scanpage OUT.pdf WHICH    the text page that gets rasterised (test, letter, ocr)
    pdfgen.py imagepdf OUT.pdf DPI IMG  one image-only page per PBM/PGM/JPEG
    pdfgen.py grey16 IN.pgm OUT.pgm     the inked rows of a grey page at 16 bits a sample
    pdfgen.py addresstraps OUT.pdf      the Unicode page of the address trap corpus
    pdfgen.py bombs DIR                 pictures that declare far more pixels than they hold
    pdfgen.py sources DIR               notes, form values, metadata and attached files of every kind
    pdfgen.py flattree OUT.pdf PAGES [COUNT|-] [direct]  one Pages node listing every page

Text beyond cp1252 (Page.utext) is set in Helvetica too: each such character gets a
spare byte code, and a ToUnicode map tells the converter which character it is.
"""

import re
import struct
import sys
import zlib
from pathlib import Path

# Advance widths (1/1000 em) of ASCII 32..126; the base fonts' standard metrics.
_HELV = [278, 278, 355, 556, 556, 889, 667, 222, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556,
         556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
         611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667,
         667, 611, 278, 278, 278, 469, 556, 222, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500,
         222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584]
_HELV_BOLD = [278, 333, 474, 556, 556, 889, 722, 278, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556,
              556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611, 975, 722, 722, 722,
              722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778, 667, 778, 722, 667, 611, 722,
              667, 944, 667, 667, 611, 333, 278, 333, 584, 556, 278, 556, 611, 556, 611, 556, 333, 611,
              611, 278, 278, 556, 278, 889, 611, 611, 611, 611, 389, 556, 333, 611, 556, 778, 556, 556,
              500, 389, 280, 389, 584]

# Resource name -> base font. Every page shares one resource dictionary.
FONTS = {
    "F1": "Helvetica",
    "F2": "Helvetica-Bold",
    "F3": "Helvetica-Oblique",
    "F4": "Courier",
    "F5": "Times-Roman",
}


def text_width(s, font="F1", size=11.0):
    if font == "F4":
        return len(s) * 600 * size / 1000
    table = _HELV_BOLD if font == "F2" else _HELV
    total = 0
    for ch in s:
        c = ord(ch)
        total += table[c - 32] if 32 <= c <= 126 else 556
    return total * size / 1000


def pdf_string(s):
    out = bytearray(b"(")
    for b in s.encode("cp1252"):
        if b in (0x28, 0x29, 0x5C):
            out += b"\\" + bytes([b])
        elif 32 <= b <= 126:
            out.append(b)
        else:
            out += b"\\%03o" % b
    return bytes(out + b")")


def num(v):
    s = ("%.2f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


class Page:
    def __init__(self, doc, width, height):
        self.doc = doc
        self.width = width
        self.height = height
        self.ops = []
        self.images = []  # (resource name, object number)
        self.links = []  # (x, y, w, h, URI)

    # Text is placed one line per call so the converter's reading order is
    # exactly the order of the calls.
    def text(self, x, y, s, font="F1", size=11.0, rgb=None):
        colour = "%s %s %s rg " % tuple(num(c) for c in rgb) if rgb else ""
        self.ops.append(b"BT %s/%s %s Tf %s %s Td %s Tj ET" % (
            colour.encode(), font.encode(), num(size).encode(), num(x).encode(), num(y).encode(),
            pdf_string(s)))
        if rgb:
            self.ops.append(b"0 0 0 rg")

    def utext(self, x, y, s, size=11.0):
        """One line with any Unicode characters (font F6)."""
        self.ops.append(b"BT /F6 %s Tf %s %s Td %s Tj ET" % (
            num(size).encode(), num(x).encode(), num(y).encode(), self.doc.unicode_string(s)))

    def centred(self, y, s, font="F1", size=11.0, rgb=None):
        self.text((self.width - text_width(s, font, size)) / 2, y, s, font, size, rgb)

    def right(self, x, y, s, font="F1", size=11.0, rgb=None):
        self.text(x - text_width(s, font, size), y, s, font, size, rgb)

    def rect(self, x, y, w, h, fill=None, stroke=None, line=0.6):
        parts = ["q"]
        if fill:
            parts.append("%s %s %s rg" % tuple(num(c) for c in fill))
        if stroke:
            parts.append("%s %s %s RG %s w" % (*(num(c) for c in stroke), num(line)))
        parts.append("%s %s %s %s re" % (num(x), num(y), num(w), num(h)))
        parts.append("B" if fill and stroke else ("f" if fill else "S"))
        parts.append("Q")
        self.ops.append(" ".join(parts).encode())

    def hline(self, x1, x2, y, rgb=(0, 0, 0), line=0.6):
        self.ops.append(("q %s %s %s RG %s w %s %s m %s %s l S Q" % (
            *(num(c) for c in rgb), num(line), num(x1), num(y), num(x2), num(y))).encode())

    def vline(self, x, y1, y2, rgb=(0, 0, 0), line=0.6):
        self.ops.append(("q %s %s %s RG %s w %s %s m %s %s l S Q" % (
            *(num(c) for c in rgb), num(line), num(x), num(y1), num(x), num(y2))).encode())

    def link(self, x, y, w, h, uri):
        """A link annotation over the rectangle, to `uri` (no text of its own)."""
        self.links.append((x, y, w, h, uri))

    def image(self, obj, x, y, w, h):
        name = "Im%d" % (len(self.images) + 1)
        self.images.append((name, obj))
        self.ops.append(("q %s 0 0 %s %s %s cm /%s Do Q" % (num(w), num(h), num(x), num(y), name)).encode())


class Document:
    def __init__(self, title="", width=612, height=792, fonts=True):
        self.title = title
        self.width = width
        self.height = height
        self.fonts = fonts
        self.pages = []
        self.objects = []  # bytes of object n+1; None until filled
        self.codes = {}  # character beyond ASCII -> its byte code in F6

    # Byte codes that are no printable ASCII, for the characters of utext().
    _SPARE_CODES = list(range(1, 32)) + list(range(127, 256))

    def unicode_string(self, s):
        out = bytearray(b"(")
        for ch in s:
            if 32 <= ord(ch) <= 126:
                b = ord(ch)
            else:
                if ch not in self.codes:
                    self.codes[ch] = self._SPARE_CODES[len(self.codes)]
                b = self.codes[ch]
            out += b"\\%03o" % b if b in (0x28, 0x29, 0x5C) or not 32 <= b <= 126 else bytes([b])
        return bytes(out + b")")

    def _unicode_font(self):
        widths = [_HELV[c - 32] if 32 <= c <= 126 else 278 for c in range(1, 256)]
        lines = ["/CIDInit /ProcSet findresource begin 12 dict begin begincmap",
                 "/CMapName /Pelmora-Traps def /CMapType 2 def",
                 "1 begincodespacerange <00> <FF> endcodespacerange",
                 "%d beginbfchar" % len(self.codes)]
        for ch, code in sorted(self.codes.items(), key=lambda item: item[1]):
            lines.append("<%02X> <%s>" % (code, ch.encode("utf-16-be").hex().upper()))
        lines += ["endbfchar", "endcmap CMapName currentdict /CMap defineresource pop end end"]
        cmap = self._stream("\n".join(lines).encode())
        font = self._reserve()
        self.objects[font - 1] = b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica/FirstChar 1/LastChar 255" \
            b"/Widths[%s]/ToUnicode %d 0 R>>" % (" ".join(map(str, widths)).encode(), cmap)
        return font

    def _reserve(self):
        self.objects.append(None)
        return len(self.objects)

    def _stream(self, data, extra=b"", compress=True):
        if compress:
            data = zlib.compress(data, 9)
            extra += b"/Filter/FlateDecode"
        obj = self._reserve()
        self.objects[obj - 1] = b"<<%s/Length %d>>\nstream\n%s\nendstream" % (extra, len(data), data)
        return obj

    def page(self):
        p = Page(self, self.width, self.height)
        self.pages.append(p)
        return p

    def add_image(self, width, height, data, bits=8, colour="DeviceGray", filt="FlateDecode",
                  decode=None):
        extra = b"/Type/XObject/Subtype/Image/Width %d/Height %d/ColorSpace/%s/BitsPerComponent %d" % (
            width, height, colour.encode(), bits)
        if decode:
            extra += b"/Decode[%s]" % decode.encode()
        if filt == "FlateDecode":
            return self._stream(data, extra, compress=True)
        return self._stream(data, extra + b"/Filter/" + filt.encode(), compress=False)

    # page_count: the /Count to write in place of the true one (a forged page tree).
    def save(self, path, compress=True, page_count=None):
        catalog = self._reserve()
        pages = self._reserve()
        info = self._reserve()
        font_objs = {}
        if self.fonts:
            for name, base in FONTS.items():
                font_objs[name] = self._reserve()
                self.objects[font_objs[name] - 1] = (
                    b"<</Type/Font/Subtype/Type1/BaseFont/%s/Encoding/WinAnsiEncoding>>" % base.encode())
            if self.codes:
                font_objs["F6"] = self._unicode_font()
        font_dict = b"".join(b"/%s %d 0 R" % (n.encode(), o) for n, o in font_objs.items())
        shared_res = self._reserve()
        self.objects[shared_res - 1] = b"<</Font<<%s>>/ProcSet[/PDF/Text/ImageB/ImageC]>>" % font_dict
        kids = []
        for p in self.pages:
            content = self._stream(b"\n".join(p.ops) + b"\n", compress=compress)
            page_obj = self._reserve()
            if p.images:
                xo = b"".join(b"/%s %d 0 R" % (n.encode(), o) for n, o in p.images)
                res = b"<</Font<<%s>>/XObject<<%s>>/ProcSet[/PDF/Text/ImageB/ImageC]>>" % (font_dict, xo)
            else:
                res = b"%d 0 R" % shared_res
            annots = b""
            if p.links:
                annots = b"/Annots[%s]" % b" ".join(b"<</Type/Annot/Subtype/Link/Border[0 0 0]/Rect[%s %s %s %s]"
                                                    b"/A<</S/URI/URI%s>>>>" % (
                                                        num(x).encode(), num(y).encode(), num(x + w).encode(),
                                                        num(y + h).encode(), pdf_string(uri))
                                                    for x, y, w, h, uri in p.links)
            self.objects[page_obj - 1] = (
                b"<</Type/Page/Parent %d 0 R/MediaBox[0 0 %s %s]/Resources %s/Contents %d 0 R%s>>" % (
                    pages, num(p.width).encode(), num(p.height).encode(), res, content, annots))
            kids.append(page_obj)
        self.objects[catalog - 1] = b"<</Type/Catalog/Pages %d 0 R>>" % pages
        self.objects[pages - 1] = b"<</Type/Pages/Count %d/Kids[%s]>>" % (
            len(kids) if page_count is None else page_count, b" ".join(b"%d 0 R" % k for k in kids))
        self.objects[info - 1] = b"<</Title%s/Producer(Pelmora data scripts)>>" % pdf_string(self.title)

        out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for i, body in enumerate(self.objects, start=1):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objects) + 1)
        for off in offsets:
            out += b"%010d 00000 n \n" % off
        out += b"trailer\n<</Size %d/Root %d 0 R/Info %d 0 R>>\nstartxref\n%d\n%%%%EOF\n" % (
            len(self.objects) + 1, catalog, info, xref)
        Path(path).write_bytes(bytes(out))


# --------------------------------------------------------------------------
# Test data

def lines_page(doc, title, lines, size=11, lead=18, top=720, left=72):
    """A plain page: an optional bold title, then one text line per entry."""
    p = doc.page()
    y = top
    if title:
        p.text(left, y, title, "F2", 16)
        y -= 30
    for line in lines:
        if line:
            p.text(left, y, line, "F1", size)
        y -= lead
    return p


def make_testdata(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)

    d = Document("Acme Supplies contact sheet")
    lines_page(d, "Acme Supplies - Contact Sheet", [
        "Sales desk: Sales@Example.com",
        "Customer care (support@acme.com) answers within one working day.",
        "Invoices go to <billing@acme.com>, never to a person.",
        "Press enquiries: 'press@acme.com' or \"media@acme.com\".",
        "Web form fallback: mailto:webmaster@acme.com",
        "Lists: hr@acme.com, jobs@acme.com; legal@acme.com",
        "Write to info@acme.com.",
        "Newsletter alias john+news@acme.com is filtered by the mail server.",
        "Repeated here: support@acme.com",
    ])
    lines_page(d, None, [
        "frontdesk@acme.com opens this page.",
        "Page 2 - Warehouse",
        "Warehouse: warehouse@acme.com; returns: returns@acme.com",
        "Same box twice: dispatch@acme.com and dispatch@acme.com",
    ])
    lines_page(d, None, [
        "Page 3 - Notes",
        "The old form SALES@EXAMPLE.COM still reaches the sales desk.",
        "End of contact sheet.",
    ])
    d.save(out / "contacts-1.pdf")

    d = Document("Example Trading partner list")
    lines_page(d, "Example Trading - Partner List", [
        "Orders: sales@example.com",
        "Accounts [accounts@example.org] and audit {audit@example.org}",
        "Support is shared with Acme: support@acme.com, weekdays only.",
        "Escalation: \"Escalation Team\" <escalate@example.org>;",
        "Nothing to see at the @ sign alone, or at example.org without a name.",
    ])
    lines_page(d, None, [
        "Page 2",
        "Logistics: logistics@example.net",
        "Bye from partners@example.net!",
    ])
    d.save(out / "contacts-2.pdf")

    d = Document("Address pattern edge cases")
    lines_page(d, "Address Pattern Edge Cases", [
        "accepted: _underscore@example.com",
        "accepted: two..dots@example.com",
        "accepted: label@-hyphen.example.com",
        "accepted: digits@123.example.com",
        "accepted: six@example.museum",
        "accepted: a@b.cd",
        "rejected: .leadingdot@example.com",
        "rejected: onechar@example.c",
        "rejected: emptylabel@example..com",
        "rejected: quad@192.168.10.20",
        "rejected: bracket@[192.168.10.20]",
        "rejected: trailing-hyphen@example.com- here",
        "rejected: trailing_underscore@example.com_ here",
        "rejected: j\u00fcrgen@example.com",
        "rejected: nodot@localhost",
        "split: percent%sign@example.com",
        "split: list/archive@example.com",
    ], size=11, lead=17)
    d.save(out / "edge-cases.pdf")

    d = Document("Quarterly report")
    lines_page(d, "Quarterly Report", [
        "Turnover rose by four per cent in the second quarter.",
        "The new warehouse opened on time and under budget.",
        "Staff numbers stayed the same; two posts were filled internally.",
        "Questions about this report go to the finance office in person.",
        "Version 2.1 of the ordering system is planned for the autumn.",
    ])
    lines_page(d, None, [
        "Page 2 - Outlook",
        "Demand is expected to stay steady through the winter months.",
    ])
    d.save(out / "noaddress.pdf")

    d = Document("One hundred and fifty pages")
    for n in range(1, 151):
        p = d.page()
        p.text(72, 720, "Page %d" % n, "F2", 14)
        p.text(72, 690, "Contact for this page: page%d@example.com" % n, "F1", 11)
    d.save(out / "long.pdf")

    # Plain sources for the two protected files; qpdf encrypts them afterwards.
    d = Document("Encrypted test file")
    lines_page(d, "Encrypted Test File", [
        "This file needs the open password to be read.",
        "Vault contact: vault@example.com",
    ])
    d.save(out / "encrypted.src.pdf")

    d = Document("Restricted test file")
    lines_page(d, "Restricted Test File", [
        "This file opens without a password but forbids printing and copying.",
        "Read-only contact: readonly@example.com",
    ])
    d.save(out / "restricted.src.pdf")

    # Source of damaged.pdf: four pages, an address on the first and on the last.
    d = Document("Damaged test file")
    lines_page(d, "Damaged Test File", ["First page contact: intact@example.com"])
    lines_page(d, None, ["Page 2", "Nothing but words on this page."])
    lines_page(d, None, ["Page 3", "Nothing but words on this page either."])
    lines_page(d, None, ["Page 4", "Last page contact: lost@example.com"])
    d.save(out / "damaged.src.pdf")

    # Footnote marks and superscript digits set right against an address, smaller and
    # raised: a reader sees a mark, not a letter of the address.
    d = Document("Superscripts")
    p = d.page()
    p.text(72, 720, "Authors and their addresses")
    for y, mark, address in ((690, "1", "first@example.com"), (670, "*", "starred@example.org")):
        p.text(72, y + 4, mark, size=7)
        p.text(72 + text_width(mark, size=7), y, address)
    d.save(out / "superscripts.pdf")

    # Letters set one by one in a shuffled order, as some authors guard an address
    # against harvesters: a reader sees it whole. Beside it, a line drawn twice a third
    # of a point apart (bold faked by overprinting): its letters must not interleave.
    d = Document("Drawing order")
    p = d.page()
    p.text(72, 720, "Letters drawn out of order")
    address = "shuffled@example.com"
    order = sorted(range(len(address)), key=lambda i: (i * 7) % len(address))
    for i in order:
        p.text(72 + text_width(address[:i]), 690, address[i])
    for dx in (0, 0.3):
        p.text(72 + dx, 660, "overprinted@example.org")
    d.save(out / "drawing-order.pdf")

    # An underscore drawn as a short rule between two words, as TeX draws "\\_": the text
    # layer holds a space there. Below it, two words underlined as one: that rule runs
    # under the letters too and is no underscore.
    d = Document("Drawn underscores")
    p = d.page()
    p.text(72, 720, "Rules for underscores")
    p.text(72, 690, "tobias")
    gap = 72 + text_width("tobias")
    p.ops.append(b"0.4 w %s 689.8 m %s 689.8 l S" % (num(gap + 0.2).encode(), num(gap + 4.8).encode()))
    p.text(gap + 5, 690, "wahl@example.org")
    p.text(72, 660, "under lined@example.net")
    p.ops.append(b"0.4 w 72 658.5 m %s 658.5 l S" % num(72 + text_width("under lined@example.net")).encode())
    # Underlined word by word, as LaTeX's ulem and soul draw it: a rule under each word and
    # one under each space, which meets them and so is no underscore.
    p.text(72, 630, "Contact me at jane@example.com")
    x = 72
    for i, word in enumerate("Contact me at jane@example.com".split(" ")):
        for piece in (word, " ") if i < 3 else (word,):
            width = text_width(piece)
            p.ops.append(b"0.4 w %s 628.5 m %s 628.5 l S" % (num(x).encode(), num(x + width).encode()))
            x += width
    d.save(out / "drawn-underscore.pdf")

    # One page whose page tree counts none, and one whose count is forged far beyond
    # the file's objects: neither may pass for a file read.
    for name, count in (("no-pages.pdf", 0), ("forged-count.pdf", 1000000000)):
        d = Document("Forged page count")
        lines_page(d, "Forged Page Count", ["Hidden contact: forged@example.com"])
        d.save(out / name, page_count=count)

    # A page tree whose only kid is itself: no page can be loaded from it.
    write_objects(out / "self-listing-tree.pdf", [b"<</Type/Catalog/Pages 2 0 R>>",
                                                  b"<</Type/Pages/Count 1/Kids[2 0 R]>>"])

    # A page tree of /Count 1 that lists itself before its page: poppler reads the page.
    write_objects(out / "self-listing-with-page.pdf", [
        b"<</Type/Catalog/Pages 2 0 R>>", b"<</Type/Pages/Count 1/Kids[2 0 R 3 0 R]>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]/Resources<</Font<</F1 4 0 R>>>>/Contents 5 0 R>>",
        b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
        stream_object(b"BT /F1 10 Tf 10 50 Td (listed.page@example.com) Tj ET")])

    # Two pages whose objects come first, cut in half before their contents: the pages
    # remain, their text is gone. Damaged, not scanned.
    padding = b"".join(b"%% padding line %d of the page's text\n" % i for i in range(40))
    whole = write_objects(None, [
        b"<</Type/Catalog/Pages 2 0 R>>", b"<</Type/Pages/Count 2/Kids[3 0 R 4 0 R]>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]/Resources<</Font<</F1 5 0 R>>>>/Contents 6 0 R>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]/Resources<</Font<</F1 5 0 R>>>>/Contents 7 0 R>>",
        b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
        stream_object(padding + b"BT /F1 10 Tf 10 50 Td (cut.first@example.com) Tj ET"),
        stream_object(padding + b"BT /F1 10 Tf 10 50 Td (cut.second@example.com) Tj ET")])
    (out / "contents-cut-off.pdf").write_bytes(whole[:len(whole) // 2])


def stream_object(content):
    return b"<</Length %d>>\nstream\n" % len(content) + content + b"\nendstream"


def write_objects(path, objects, info=None):
    """A PDF of these objects, numbered from 1 (the first the catalog, `info` the number
    of the document information's), with its cross-reference table; written to `path`
    unless it is None. Returns the bytes."""
    data = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    data += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    data += b"trailer\n<</Size %d/Root 1 0 R%s>>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, b"/Info %d 0 R" % info if info else b"", xref)
    if path is not None:
        path.write_bytes(bytes(data))
    return bytes(data)


# --------------------------------------------------------------------------
# What a reader opens besides the pages' text: notes, form values, metadata, attached files

def _text_stream(lines, font=b"F1", size=12, top=720):
    """Page contents: one line of Helvetica per entry, from the top down."""
    ops = b"".join(b"BT /%s %d Tf 72 %d Td %s Tj ET\n" % (font, size, top - 22 * i, pdf_string(line))
                   for i, line in enumerate(lines))
    return stream_object(ops)


def _utf16(text):
    return b"<FEFF" + text.encode("utf-16-be").hex().upper().encode() + b">"


def _file_stream(data, mime=None, filters=1):
    """An embedded file's stream, its data deflated `filters` times over."""
    for _ in range(filters):
        data = zlib.compress(data, 9)
    subtype = b"/Subtype/" + mime.replace("/", "#2F").encode() if mime else b""
    return b"<</Type/EmbeddedFile%s/Filter[%s]/Length %d>>\nstream\n" % (
        subtype, b"/FlateDecode" * filters, len(data)) + data + b"\nendstream"


def _one_page_pdf(lines, extra_catalog=b"", extra_objects=()):
    """A one-page PDF of these lines; objects 5 on are `extra_objects`."""
    return write_objects(None, [
        b"<</Type/Catalog/Pages 2 0 R%s>>" % extra_catalog, b"<</Type/Pages/Count 1/Kids[3 0 R]>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 4 0 R>>>>/Contents 5 0 R>>",
        b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>",
        _text_stream(lines)] + list(extra_objects))


def _appearance(text, width, font_object):
    return stream_object(b"BT /Helv 12 Tf 2 8 Td %s Tj ET" % pdf_string(text)).replace(
        b"<<", b"<</Type/XObject/Subtype/Form/BBox[0 0 %d 24]/Resources<</Font<</Helv %d 0 R>>>>" % (
            width, font_object), 1)


def notes_corpus(path):
    """Notes of every kind and form values, with and without an appearance."""
    rich = (b'<?xml version="1.0"?><body xmlns="http://www.w3.org/1999/xhtml">'
            b'<p>Rich <span style="font-weight:bold">rich.text@notes-corpus.org</span></p>'
            b'<p>and rc.only@notes-corpus.org</p></body>')
    objects = [
        b"<</Type/Catalog/Pages 2 0 R/AcroForm 20 0 R>>",
        b"<</Type/Pages/Count 2/Kids[3 0 R 4 0 R]>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 5 0 R>>>>/Contents 6 0 R"
        b"/Annots[8 0 R 9 0 R 10 0 R 12 0 R 13 0 R 14 0 R 15 0 R]>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 5 0 R>>>>/Contents 7 0 R"
        b"/Annots[16 0 R 18 0 R 19 0 R 21 0 R 23 0 R]>>",
        b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>",
        _text_stream(["Notes of the sources corpus", "Reviewed by desk@notes-corpus.org"]),
        _text_stream(["A form filled in"]),
        # A sticky note and its pop-up, which shows the note's text again.
        b"<</Type/Annot/Subtype/Text/Rect[500 700 520 720]/T(Reviewer)"
        b"/Contents(Please write to anna.berg@review-mail.org)/Popup 9 0 R>>",
        b"<</Type/Annot/Subtype/Popup/Rect[400 560 600 690]/Parent 8 0 R"
        b"/Contents(Please write to anna.berg@review-mail.org)>>",
        # Free text, drawn by its appearance: one sighting with the page's text.
        b"<</Type/Annot/Subtype/FreeText/Rect[72 600 400 624]/DA(/Helv 12 Tf 0 g)"
        b"/Contents(Free text: freetext@notes-corpus.org)/AP<</N 11 0 R>>>>",
        _appearance("Free text: freetext@notes-corpus.org", 328, 5),
        # Rich text, which says more than its plain /Contents.
        b"<</Type/Annot/Subtype/Highlight/Rect[72 690 300 712]/QuadPoints[72 712 300 712 72 690 300 690]"
        b"/Contents(Rich rich.text@notes-corpus.org)/RC%s>>" % pdf_string(rich.decode()),
        b"<</Type/Annot/Subtype/Text/F 2/Rect[500 650 520 670]/Contents(hidden@notes-corpus.org)>>",
        b"<</Type/Annot/Subtype/Link/Rect[72 500 300 520]/Contents(link.description@notes-corpus.org)"
        b"/A<</S/URI/URI(mailto:link@notes-corpus.org)>>>>",
        # A note holding what the page's text shows too: two sightings.
        b"<</Type/Annot/Subtype/Square/Rect[72 450 300 480]/Contents(Ask desk@notes-corpus.org)>>",
        b"<</Type/Annot/Subtype/Widget/FT/Tx/T(email)/F 4/Rect[72 600 372 624]/DA(/Helv 12 Tf 0 g)"
        b"/V(filled@form-corpus.org)/AP<</N 17 0 R>>/P 4 0 R>>",
        _appearance("filled@form-corpus.org", 300, 5),
        b"<</Type/Annot/Subtype/Widget/FT/Tx/T(backup)/F 4/Rect[72 560 372 584]/DA(/Helv 12 Tf 0 g)"
        b"/V(nofill@form-corpus.org)/P 4 0 R>>",
        b"<</Type/Annot/Subtype/Widget/FT/Ch/Ff 131072/T(choice)/F 4/Rect[72 520 372 544]"
        b"/DA(/Helv 12 Tf 0 g)/Opt[(choice@form-corpus.org)(other.option@form-corpus.org)]"
        b"/V(choice@form-corpus.org)/P 4 0 R>>",
        b"<</Fields[16 0 R 18 0 R 19 0 R 21 0 R 23 0 R]/DR<</Font<</Helv 5 0 R>>>>/DA(/Helv 12 Tf 0 g)>>",
        b"<</Type/Annot/Subtype/Widget/FT/Tx/Ff 8192/T(pin)/F 4/Rect[72 480 372 504]/DA(/Helv 12 Tf 0 g)"
        b"/V(secret@form-corpus.org)/AP<</N 22 0 R>>/P 4 0 R>>",
        _appearance("****", 300, 5),
        # A value its appearance does not draw (yet): a viewer shows it in the field once opened.
        b"<</Type/Annot/Subtype/Widget/FT/Tx/T(later)/F 4/Rect[72 440 372 464]/DA(/Helv 12 Tf 0 g)"
        b"/V(later.value@form-corpus.org)/AP<</N 24 0 R>>/P 4 0 R>>",
        b"<</Type/XObject/Subtype/Form/BBox[0 0 300 24]/Length 0>>\nstream\n\nendstream",
    ]
    write_objects(Path(path), objects)


XMP = """<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP toolkit, toolkit@xmp-vendor.com">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/"
    xmp:CreatorTool="attribute.tool@tool-vendor.com" dc:source="attribute.source@metadata-corpus.cz">
   <dc:creator><rdf:Seq><rdf:li>Jan Nov\u00e1k &lt;jan.novak@metadata-corpus.cz&gt;</rdf:li></rdf:Seq></dc:creator>
   <dc:rights><rdf:Alt><rdf:li xml:lang="x-default">Rights: xmp.rights@metadata-corpus.cz</rdf:li></rdf:Alt></dc:rights>
   <xmp:CreatorTool>creatortool@tool-vendor.com</xmp:CreatorTool>
   <pdf:Producer>producer@pdf-vendor.com</pdf:Producer>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>"""


def metadata_corpus(path):
    """The document information and XMP, with the tools' own signatures among them."""
    xmp = XMP.encode("utf-8")
    info = (b"<</Title(Metadata corpus)/Author%s/Subject(Questions go to subject@metadata-corpus.cz)"
            b"/Keywords(keywords@metadata-corpus.cz; corpus)/Custom(custom.field@metadata-corpus.cz)"
            b"/Producer(Made with info@pdf-vendor.com)/Creator(creator@tool-vendor.com)"
            b"/CreationDate(D:20230101000000Z)>>" % _utf16("Jan Nov\u00e1k <jan.novak@metadata-corpus.cz>"))
    objects = [
        b"<</Type/Catalog/Pages 2 0 R/Metadata 6 0 R>>", b"<</Type/Pages/Count 1/Kids[3 0 R]>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 4 0 R>>>>/Contents 5 0 R>>",
        b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>",
        _text_stream(["Metadata of the sources corpus"]),
        b"<</Type/Metadata/Subtype/XML/Length %d>>\nstream\n" % len(xmp) + xmp + b"\nendstream",
        info]
    write_objects(Path(path), objects, info=7)


def attachments_corpus(path):
    """Embedded files of every kind, one inside another, and a file attachment annotation."""
    inner = _one_page_pdf(["The attached report: inner.page@attach-corpus.de"],
                          b"/Names<</EmbeddedFiles<</Names[(deeper.txt)6 0 R]>>>>",
                          [b"<</Type/Filespec/F(deeper.txt)/EF<</F 7 0 R>>>>",
                           _file_stream(b"Deepest of all: deeper@attach-corpus.de\n", "text/plain")])
    files = [  # the name tree's keys, in order
        ("bomb.txt", _file_stream(b"a" * (65 << 20), "text/plain", filters=2)),
        ("card.vcf", _file_stream("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Vera Card\r\n"
                                  "EMAIL:vcard@attach-corpus.de\r\nEND:VCARD\r\n".encode("utf-16"))),
        ("contacts.txt", _file_stream("J\u00f6rg M\u00fcller: joerg@attach-corpus.de\n".encode("latin-1"),
                                      "text/plain")),
        ("inner.pdf", _file_stream(inner, "application/pdf")),
        ("list.csv", _file_stream(b"name,email\nAnna,csv.anna@attach-corpus.de\n", "text/csv")),
        ("photo.jpg", _file_stream(b"\xff\xd8\xff\xe0\x00\x10JFIF\x00 photo@attach-corpus.de", "image/jpeg")),
    ]
    objects = [
        None, b"<</Type/Pages/Count 1/Kids[3 0 R]>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 4 0 R>>>>/Contents 5 0 R"
        b"/Annots[6 0 R]>>",
        b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>",
        _text_stream(["Attached files of the sources corpus"]),
        b"<</Type/Annot/Subtype/FileAttachment/Rect[500 700 520 720]/Name/Paperclip"
        b"/Contents(The note attached, from annotation.note@attach-corpus.de)/FS 7 0 R>>",
        b"<</Type/Filespec/F(note.txt)/UF%s/EF<</F 8 0 R>>>>" % _utf16("note.txt"),
        _file_stream(b"Attached to page 1: annotated@attach-corpus.de\n", "text/plain"),
    ]
    names = []
    for name, stream in files:
        objects.append(b"<</Type/Filespec/F%s/EF<</F %d 0 R>>>>" % (pdf_string(name), len(objects) + 2))
        names.append(b"%s %d 0 R" % (pdf_string(name), len(objects)))
        objects.append(stream)
    objects[0] = b"<</Type/Catalog/Pages 2 0 R/Names<</EmbeddedFiles<</Names[%s]>>>>>>" % b" ".join(names)
    write_objects(Path(path), objects)


def portfolio_corpus(path):
    """A portfolio: a cover page, its members in the embedded files."""
    member = _one_page_pdf(["A member of the portfolio: member@portfolio-corpus.org"])
    objects = [
        b"<</Type/Catalog/Pages 2 0 R/Collection<</Type/Collection/View/D>>"
        b"/Names<</EmbeddedFiles<</Names[(member.pdf)6 0 R(readme.txt)8 0 R]>>>>>>",
        b"<</Type/Pages/Count 1/Kids[3 0 R]>>",
        b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</Font<</F1 4 0 R>>>>/Contents 5 0 R>>",
        b"<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>",
        _text_stream(["This portfolio shows its files in a viewer that can."]),
        b"<</Type/Filespec/F(member.pdf)/UF(member.pdf)/EF<</F 7 0 R>>>>",
        _file_stream(member, "application/pdf"),
        b"<</Type/Filespec/F(readme.txt)/EF<</F 9 0 R>>>>",
        _file_stream(b"Read me first, then write to readme@portfolio-corpus.org\n", "text/plain"),
    ]
    write_objects(Path(path), objects)


def sources_corpus(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    notes_corpus(out / "notes.pdf")
    metadata_corpus(out / "metadata.pdf")
    attachments_corpus(out / "attachments.pdf")
    portfolio_corpus(out / "portfolio.pdf")


# --------------------------------------------------------------------------
# Sample files

INK = (0.12, 0.16, 0.22)
ACCENT = (0.10, 0.42, 0.46)
PALE = (0.90, 0.95, 0.95)
GREY = (0.45, 0.48, 0.52)


def newsletter(path):
    d = Document("Linden Street Makers - Spring Newsletter")
    p = d.page()
    w = p.width
    p.rect(0, 700, w, 92, fill=ACCENT)
    p.text(54, 748, "Linden Street Makers", "F2", 26, rgb=(1, 1, 1))
    p.text(54, 722, "Community Workshop Newsletter  -  Spring, Issue 14", "F1", 12, rgb=(0.88, 0.96, 0.96))

    col1, col2 = 54, 320
    y = 668
    p.text(col1, y, "A busy season at the bench", "F2", 14, rgb=INK)
    body = [
        "Our open evenings are back on Tuesdays and",
        "Thursdays from six until nine. The new band saw",
        "has arrived and the first safety sessions are",
        "already full, so more dates follow in April.",
        "",
        "Bring your half-finished projects along: the",
        "repair table is staffed every second Saturday,",
        "and nothing leaves the room in a worse state",
        "than it came in.",
    ]
    y -= 22
    for line in body:
        if line:
            p.text(col1, y, line, "F1", 10.5)
        y -= 15
    y -= 10
    p.text(col1, y, "Courses this spring", "F2", 14, rgb=INK)
    y -= 22
    for line in ["Woodturning for beginners  -  4 evenings",
                 "Soldering and small electronics  -  2 days",
                 "Upholstery basics  -  3 Saturdays",
                 "Sharpening hand tools  -  1 afternoon"]:
        p.text(col1 + 10, y, "-", "F2", 10.5, rgb=ACCENT)
        p.text(col1 + 22, y, line, "F1", 10.5)
        y -= 15

    # Contact box in the right column.
    p.rect(col2 - 12, 430, 250, 250, fill=PALE, stroke=ACCENT, line=1)
    y = 656
    p.text(col2, y, "Who to write to", "F2", 14, rgb=ACCENT)
    y -= 26
    for label, addr in [("Course bookings", "bookings@lindenmakers.example.org"),
                        ("Repair table", "repairs@lindenmakers.example.org"),
                        ("Membership", "members@lindenmakers.example.org"),
                        ("Newsletter editor", "Editor@LindenMakers.example.org")]:
        p.text(col2, y, label, "F2", 10.5, rgb=INK)
        p.text(col2, y - 14, addr, "F1", 10)
        y -= 38
    p.text(col2, y + 4, "Or call in on Tuesday evenings.", "F3", 10, rgb=GREY)

    y = 400
    p.hline(54, w - 54, y + 14, rgb=ACCENT, line=1)
    p.text(col1, y - 8, "From the committee", "F2", 14, rgb=INK)
    y -= 30
    for line in [
        "Thank you to everyone who helped paint the back room in February. The annual",
        "meeting is on 12 May; agenda items go to the secretary, Tomas Brevik",
        "(secretary@lindenmakers.example.org), by the end of April. Members who cannot",
        "attend may send a proxy vote to the same address.",
    ]:
        p.text(col1, y, line, "F1", 10.5)
        y -= 15

    y -= 20
    p.text(col1, y, "Dates for your diary", "F2", 14, rgb=INK)
    y -= 12
    p.rect(54, y - 4 * 20 - 6, w - 108, 4 * 20 + 6, fill=PALE)
    y -= 16
    for date, event in [("Sat 5 April", "Spring clear-out and tool swap, 10:00 to 14:00"),
                        ("Tue 22 April", "Talk: restoring old hand planes"),
                        ("Mon 12 May", "Annual meeting, 19:30 in the main hall"),
                        ("Sat 7 June", "Open day with demonstrations for families")]:
        p.text(col1 + 10, y, date, "F2", 10.5, rgb=ACCENT)
        p.text(col1 + 110, y, event, "F1", 10.5)
        y -= 20
    p.hline(54, w - 54, 60, rgb=GREY, line=0.5)
    p.centred(44, "Linden Street Makers  -  14 Linden Street  -  registered community workshop",
              "F1", 8.5, rgb=GREY)
    d.save(path)


STAFF = [
    ("Dr. Ingrid Halvorsen", "Practice Lead", "i.halvorsen@northfield-vets.example.com", "201"),
    ("Dr. Samir Okafor", "Veterinary Surgeon", "s.okafor@northfield-vets.example.com", "202"),
    ("Dr. Lucia Ferreira", "Veterinary Surgeon", "l.ferreira@northfield-vets.example.com", "203"),
    ("Hannah Whitcombe", "Head Nurse", "h.whitcombe@northfield-vets.example.com", "210"),
    ("Jonas Ekberg", "Veterinary Nurse", "j.ekberg@northfield-vets.example.com", "211"),
    ("Priya Raman", "Veterinary Nurse", "p.raman@northfield-vets.example.com", "212"),
    ("Callum Dunmore", "Practice Manager", "c.dunmore@northfield-vets.example.com", "220"),
    ("Mei Tanaka", "Reception", "reception@northfield-vets.example.com", "100"),
    ("Oskar Lindqvist", "Reception", "reception@northfield-vets.example.com", "101"),
    ("Fatima Zahid", "Accounts", "accounts@northfield-vets.example.com", "230"),
]


def staff_directory(path):
    d = Document("Northfield Veterinary Clinic - Staff Directory")
    p = d.page()
    w = p.width
    p.text(54, 736, "Northfield Veterinary Clinic", "F2", 22, rgb=INK)
    p.text(54, 714, "Staff Directory  -  updated March", "F1", 12, rgb=GREY)
    p.hline(54, w - 54, 702, rgb=ACCENT, line=2)

    cols = [54, 190, 300, 518]  # name, role, address, extension
    top = 670
    row_h = 24
    p.rect(54, top - 7, w - 108, row_h, fill=ACCENT)
    for x, head in zip(cols, ["Name", "Role", "E-mail", "Ext."]):
        p.text(x + 6, top, head, "F2", 10.5, rgb=(1, 1, 1))
    y = top - row_h
    for i, (name, role, addr, ext) in enumerate(STAFF):
        if i % 2:
            p.rect(54, y - 7, w - 108, row_h, fill=PALE)
        p.text(cols[0] + 6, y, name, "F2", 9.5, rgb=INK)
        p.text(cols[1] + 6, y, role, "F1", 9.5)
        p.text(cols[2] + 6, y, addr, "F1", 9)
        p.text(cols[3] + 6, y, ext, "F1", 9.5)
        y -= row_h
    p.rect(54, y + row_h - 7, w - 108, top - y, stroke=GREY, line=0.5)
    for x in cols[1:]:
        p.vline(x, y + row_h - 7, top + row_h - 7, rgb=GREY, line=0.5)

    y -= 20
    p.text(54, y, "Out of hours", "F2", 12, rgb=INK)
    p.text(54, y - 18, "Emergencies are seen at the partner clinic; write to", "F1", 10)
    p.text(54, y - 32, "emergency@riverside-animal.example.net or phone the main number.", "F1", 10)
    p.hline(54, w - 54, 60, rgb=GREY, line=0.5)
    p.centred(44, "Northfield Veterinary Clinic  -  internal use", "F1", 8.5, rgb=GREY)
    d.save(path)


def protected_source(path):
    d = Document("Members' renewal list")
    p = d.page()
    w = p.width
    p.rect(54, 690, w - 108, 60, fill=PALE, stroke=ACCENT, line=1)
    p.text(70, 724, "Harbourside Rowing Club", "F2", 20, rgb=INK)
    p.text(70, 704, "Membership renewals due in June  -  confidential", "F1", 11, rgb=GREY)
    y = 650
    p.text(54, y, "This file was opened with its password, \"sample\".", "F3", 10.5, rgb=ACCENT)
    y -= 30
    for name, addr in [("Alma Kristiansen", "alma.kristiansen@example.net"),
                       ("Benedict Osei", "b.osei@example.org"),
                       ("Carys Llewellyn", "carys_l@example.com"),
                       ("Dario Conti", "dario.conti@example.net"),
                       ("Edda Sigurdsdottir", "edda.s@example.org")]:
        p.text(70, y, name, "F2", 11, rgb=INK)
        p.text(250, y, addr, "F1", 11)
        p.hline(70, w - 70, y - 7, rgb=(0.8, 0.84, 0.86), line=0.5)
        y -= 26
    y -= 10
    p.text(54, y, "Renewal questions: treasurer@harbourside-rowing.example.com", "F1", 11)
    d.save(path)


def make_samples(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    newsletter(out / "newsletter-spring.pdf")
    staff_directory(out / "staff-directory.pdf")
    protected_source(out / "protected.src.pdf")


# --------------------------------------------------------------------------
# Pages that are rasterised into image-only files

def scan_page(path, which):
    d = Document("scan source")
    p = d.page()
    if which == "ocr":
        # Page 1 is rasterised; page 2 keeps its text layer and must not be recognised.
        p.text(72, 720, "Scanned Contact Sheet", "F2", 20)
        p.text(72, 684, "Orders: orders@scanned-example.com", "F1", 14)
        p.text(72, 660, "Write to help.desk@example.org for support.", "F1", 14)
        p.text(72, 636, "Accounts team ledger@example.net (weekdays)", "F1", 14)
        # A footnote's dagger raised against the address it marks, as manuals set them.
        p.text(72, 619, "\u2020", "F1", 9)
        p.text(72 + text_width("\u2020", "F1", 9), 612, "ada.lund@footnotes.example.org", "F1", 14)
        p = d.page()
        p.text(72, 720, "A page with text of its own", "F2", 16)
        p.text(72, 696, "Its address typed@example.com is in the text layer.", "F1", 12)
    elif which == "test":
        p.text(72, 720, "Scanned Test File", "F2", 20)
        p.text(72, 684, "This page is only a picture of text.", "F1", 14)
        p.text(72, 660, "Its address scan@example.com has no text layer.", "F1", 14)
    else:
        p.text(72, 730, "Marlow & Pike Joinery", "F5", 20)
        p.text(72, 712, "7 Quarry Lane", "F5", 11)
        p.right(540, 712, "2 March", "F5", 11)
        y = 660
        for line in [
            "Dear customer,",
            "",
            "Thank you for your order of two oak bookcases. The timber has been",
            "cut and the pieces are drying in the workshop; we expect to deliver",
            "them in the second half of the month.",
            "",
            "If you would like to change the finish, please write to our office",
            "at office@marlowpike.example.com before the 15th.",
            "",
            "This letter was scanned, so a program that reads PDF text finds",
            "nothing in it: the page is a photograph of paper.",
            "",
            "Yours faithfully,",
            "",
            "",
            "Agnes Pike",
        ]:
            if line:
                p.text(72, y, line, "F5", 12.5)
            y -= 19
    d.save(path)


def address_traps(path):
    """Text around addresses that the address rules must see through, or see through."""
    d = Document("Address traps")
    pages = [
        ["Dashes glued to addresses",
         "Kathy Brown \u2013kathy@cs.umb.edu and \u2014em@dash.org",
         "figure dash \u2012fig@dash.net, minus \u2212minus@math.de",
         "a hyphen of Unicode joins: mary\u2010jane@hyphen.org, nb\u2011hyphen@hyphen.org",
         "Quotes: \u201calice@quotes.com\u201d, \u2018bob@quotes.com\u2019, \u201ecarol@quotes.de\u201c",
         "\u00abdora@guillemets.fr\u00bb and \u2039eve@guillemets.ch\u203a",
         "Brackets: \u27e8fred@angle.org\u27e9 \u300cgina@kagikakko.jp\u300d \u300ehana@nijuu.jp\u300f",
         "\u3010ivan@lenticular.cn\u3011 \uff08jo@fullwidth.cn\uff09 \uff3bkim@fullwidth.kr\uff3d",
         "\u3008max@cjk.jp\u3009 \u2985nia@white.org\u2986 \uff5blea@fullwidth.tw\uff5d",
         "Spaces: Mail:\u00a0nbsp@spaces.org, to\u202fnarrow@spaces.org,",
         "\u3000ideo@spaces.jp, zw\u200bsp@zero.org, soft\u00adhyphen@shy.org",
         "and \ufeffbom@zero.org; an accent still spoils a word: j\u00fcrgen@umlaut.de",
         "Marks: \u0003angle@marks.de\u0004 star@marks.de\u2217 dagger@marks.de\u2020 \u2709post@marks.de"],
        ["Encoded at-signs",
         "name%40encoded.com and entity&#64;encoded.org, hex&#x40;encoded.net",
         "but not 50%40 of them, nor %40alone.org",
         "Grouped addresses of a paper",
         "{alice,bob}@cs.example.edu and {carol, dave}@lab.example.org",
         "{erin}@one.example.org; {not a list}@x.example.org",
         "Disguised addresses",
         "jane [at] example [dot] org, john (at) example (dot) org",
         "kate(at)example.de, liam AT example DOT org, mia@example[.]org",
         "we meet AT noon, dinner at eight dot thirty, see (at) home",
         "christoph(dot)minz(AT)gmail(dot)com, adrien[dot]vion3[at]gmail[dot]com",
         "michel (dot) fruchart [at] ens-lyon (dot) org, ischo <at> ktug.org",
         "ann{at}example{dot}org, bo-at-example-dot-com, carl_at_example.net",
         "Email: dora at example dot org; but visit us at example dot com, meet-at-noon",
         "j\u00f6rg(dot)minz(at)gmail(dot)com, x [at] y [dot] org [at] z [dot] org",
         "decomposed: jo\u0308rg(dot)minz(at)gmail(dot)com, jo\u0308rg@umlaut.de",
         "E-mail: nora at example.org, <otto at tug.org>, pia (at) example.net",
         "Quinn dot Roe (at) example dot it; sent by rita [at]",
         "example [dot] org; not: available at ctan.org, look at home.html"],
        ["Web and code",
         "logo@2x.png icon@3x.jpg banner@2x.webp lodash@4.17.21 express@4.18.2",
         "git-tag v1.2@release.notes; user@localhost; admin@server.local",
         "test@example.test x@foo.invalid y@bar.example root@192.168.1.1",
         "user@[192.0.2.1] is an address literal",
         "mailto:sales@shop.com?subject=Hi, Office@Shop.NET",
         "file names with a country's ending: notes@readme.md; a build: matplotlib@3.9.dev",
         "punycode: info@example.xn--p1ai, fake@host.xn--zzzz"],
        ["Local parts",
         "name+project@gmail.com, scott+bf@cs.example.edu and sdc+@cs.cmu.edu",
         "a mail route: myself%node@gateway.example.net",
         "64 characters: " + "abcdefghij" * 6 + "abcd@long.example.org",
         "65: " + "abcdefghij" * 6 + "abcde@long.example.org; dot.@end.example.org",
         "a label of 64: label@" + "k" * 64 + ".example.org",
         "Not addresses by their context",
         "git clone git@gitee.com:org/repo.git; scp notes.txt deploy@build.example.net:~/",
         "http://lisserv@lists.example.org/ and https://user:pass@example.com/",
         "Message-ID: <123@mail.example.com>",
         "In-Reply-To: <4f2a.77@mx.example.org> References: <cafe.01@mx.example.org>",
         "MID: <23MAR199815480027@erich.example.ca>, and <m3el63q67v@beldin.example.de>; Message-ID:",
         "yfivd6svl8y.fsf@mutant.example.ca, <wdafcrw8a0.fsf@mpie.example.de> Usenet message ID",
         "<5f3a2b1c-4d5e-6f7a-8b9c-0d1e2f3a4b5c@example.com> <1672531200000.JavaMail.app@host.example.com>",
         "news:idbo94$uka$1@four.example.net, news:qf4obmua0v.fsf@sxp10.example.ac.uk, <dh058t$qbd$1@news.example.edu>",
         "\\def\\dtt@figname.dot, (\\snk@oldname.center); mailto:#1.#2@institute.fr, #1@example.org",
         "but: Jane Roe <jane.roe@example.com>, QQ <12345678@qq.com>, Write to: office@corp.example.com: we",
         "A link only: write to us"],
        ["Broken across lines",
         "Set as a paragraph breaks them: write to gnpaulle@",
         "bluebox.example.org or to philippe.heinrich@univ-lille.",
         "fr, to david.latchman@texnical-",
         "designs.com, to Matthias Eisner, matthias.",
         "eisner@ethz.ch or to a.dimitriadis",
         "@uu.nl; at line ends that only look like breaks: Chile.",
         "diego.arcis@uautonoma.cl, e.g.",
         "ann.lee@example.org and done@example.org.",
         "Then name the order in the subject.",
         "sales@example.com answers."],
        ["Repairs that must not invent",
         "Topics: security, privacy.",
         "alice@example.org writes the notes; follow us on Bluesky",
         "@pelmora.bsky.social for news.",
         "Encoded: Write%20to%20jane@example.com or %3Cjane.doe@example.org%3E",
         "A look-alike domain: support@\u0430pple.com",
         "Tickets: ref#4711@tickets.acme-corp.com, TeX: \\def\\x#1@{#1}",
         "Files: release@v2.zip build@main.py config@app.sh libfoo@1.2.3.so",
         "but Contact: hello@notion.so"],
        ["Printout",
         "Printed as it is, this mail wraps its long lines: write to kim.l",
         "ee@example.org, a line that runs to the wrap column too, and ord",
         "ers@example.com for the shop."],
    ]
    for title, *lines in pages:
        p = d.page()
        p.text(72, 720, title, "F2", 16)
        y = 690
        step = 14 if title.startswith(("Broken", "Repairs", "Printout")) else 22
        for line in lines:
            if title == "Printout":
                p.text(72, y, line, "F4", 10)
            elif line.startswith("A link only"):
                p.text(72, y, line, "F1", 12)
                p.link(72, y - 3, 150, 15, "mailto:linked.only@example.org?subject=Hello")
            elif len(line) > 70:
                p.text(72, y, line, "F1", 8)
            elif all(32 <= ord(c) <= 126 for c in line) and not line.startswith(("Grouped", "Disguised", "Not ")):
                p.text(72, y, line, "F1", 12)
            elif line.startswith(("Grouped", "Disguised", "Not ")):
                y -= 10
                p.text(72, y, line, "F2", 14)
            else:
                p.utext(72, y, line, 12)
            y -= step
    d.save(path)


def _read_netpbm(data):
    """Header of a binary PBM (P4) or PGM (P5); returns kind, w, h, maxval, pixels."""
    tokens = []
    pos = 0
    while len(tokens) < (3 if data[:2] == b"P4" else 4):
        m = re.compile(rb"\s*(#[^\n]*\n\s*)*([^\s#]+)").match(data, pos)
        tokens.append(m.group(2))
        pos = m.end()
    pos += 1  # the single whitespace byte before the raster
    kind = tokens[0]
    w, h = int(tokens[1]), int(tokens[2])
    maxval = int(tokens[3]) if kind == b"P5" else 1
    return kind, w, h, maxval, data[pos:]


def _jpeg_size(data):
    i = 2
    while i < len(data):
        marker = data[i + 1]
        length = struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack(">HH", data[i + 5:i + 9])
            return w, h, data[i + 9]
        i += 2 + length
    raise ValueError("no JPEG frame header")


def image_pdf(path, dpi, images):
    d = Document("Scanned document", fonts=False)
    for img in images:
        data = Path(img).read_bytes()
        if data[:2] == b"\xff\xd8":
            w, h, comps = _jpeg_size(data)
            obj = d.add_image(w, h, data, 8, "DeviceGray" if comps == 1 else "DeviceRGB", "DCTDecode")
        else:
            kind, w, h, maxval, raster = _read_netpbm(data)
            if kind == b"P4":
                obj = d.add_image(w, h, raster, 1, decode="1 0")  # PBM: 1 is black
            elif maxval > 255:
                # 16-bit grey (ImageMagick's default depth): the high byte of each
                # big-endian sample; taken as 8-bit, every row showed as two halves.
                obj = d.add_image(w, h, raster[0:2 * w * h:2], 8)
            else:
                obj = d.add_image(w, h, raster, 8 if maxval > 15 else 4)
        d.width, d.height = w * 72 / dpi, h * 72 / dpi
        p = d.page()
        p.image(obj, 0, 0, p.width, p.height)
    d.save(path)


def grey16(source, path):
    """The inked rows of an 8-bit PGM (a margin kept) as a 16-bit PGM, the depth
    ImageMagick writes by default: scanned pages stored so must be read whole."""
    _, w, h, _, raster = _read_netpbm(Path(source).read_bytes())
    inked = [y for y in range(h) if min(raster[y * w:(y + 1) * w]) < 128]
    top, bottom = max(0, inked[0] - 60), min(h, inked[-1] + 60)
    rows = raster[top * w:bottom * w]
    Path(path).write_bytes(b"P5\n%d %d\n65535\n" % (w, bottom - top) + bytes(b for v in rows for b in (v, v)))


def flat_page_tree(path, pages, count=None, direct=False):
    """One Pages node listing every page, as some producers write it: a reader that
    walks the tree from its root for each page spends time growing with the square of
    the count. The pages sit in a compressed object stream to keep the file small; the
    last page alone names an address. `count`, when given, is the page count the node
    claims instead of the true one. `direct`: every third page, the first among them,
    is written into the node's kids themselves, and the first page names an address too."""
    pages_obj, font, common, last, objstm, xref_obj, first_page = 2, 3, 4, 5, 6, 7, 8
    numbers = range(first_page, first_page + pages)
    inline = {n for n in numbers if direct and (n - first_page) % 3 == 0}

    def page(n):
        contents = last if n == numbers[-1] else first if n == first_page and direct else common
        return b"<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 100]/Resources 3 0 R/Contents %d 0 R>>" % contents

    first = first_page + pages
    kids = b" ".join(page(n) if n in inline else b"%d 0 R" % n for n in numbers)
    packed = {pages_obj: b"<</Type/Pages/Count %d/Kids[%s]>>" % (count or pages, kids),
              font: b"<</Font<</F1<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>>>>>"}
    for n in numbers:
        if n not in inline:
            packed[n] = page(n)
    head, body = [], b""
    for n, obj in packed.items():
        head.append(b"%d %d" % (n, len(body)))
        body += obj + b"\n"
    head = b" ".join(head) + b"\n"
    data = bytearray(b"%PDF-1.5\n")
    offsets = {}

    def put(number, obj, stream=None):
        offsets[number] = len(data)
        data.extend(b"%d 0 obj\n" % number + obj)
        if stream is not None:
            data.extend(b"\nstream\n" + stream + b"\nendstream")
        data.extend(b"\nendobj\n")

    def text(line):
        content = b"BT /F1 10 Tf 10 50 Td (%s) Tj ET" % line
        return b"<</Length %d>>" % len(content), content

    put(1, b"<</Type/Catalog/Pages 2 0 R>>")
    put(common, *text(b"A page with no address"))
    put(last, *text(b"Last page: flat.tree@example.com"))
    if direct:
        put(first, *text(b"First page: direct.kid@example.com"))
    packed_data = zlib.compress(head + body, 9)
    put(objstm, b"<</Type/ObjStm/N %d/First %d/Filter/FlateDecode/Length %d>>" % (
        len(packed), len(head), len(packed_data)), packed_data)
    size = first_page + pages + (1 if direct else 0)
    place = {n: i for i, n in enumerate(packed)}
    rows = bytearray(struct.pack(">BII", 0, 0, 65535))
    for n in range(1, size):
        if n in place:
            rows += struct.pack(">BII", 2, objstm, place[n])
        elif n in inline:
            rows += struct.pack(">BII", 0, 0, 0)
        else:
            rows += struct.pack(">BII", 1, offsets.get(n, len(data)), 0)
    rows = zlib.compress(bytes(rows), 9)
    xref_at = len(data)
    offsets[xref_obj] = xref_at
    put(xref_obj, b"<</Type/XRef/Size %d/W[1 4 4]/Root 1 0 R/Filter/FlateDecode/Length %d>>" % (
        size, len(rows)), rows)
    data.extend(b"startxref\n%d\n%%%%EOF\n" % xref_at)
    Path(path).write_bytes(bytes(data))


def image_bombs(out):
    """Pages of one picture that declares far more pixels than it holds: a reader that
    decodes before it checks the size works for ever or takes gigabytes."""
    out = Path(out)
    # A million by a million grey pixels, from a few bytes of compressed zeros.
    d = Document("Image bomb", fonts=False)
    obj = d.add_image(1000000, 1000000, bytes(4096), 8)
    p = d.page()
    p.image(obj, 0, 0, p.width, p.height)
    d.save(out / "huge-image.pdf")

    # A JBIG2 page of 131,000 by 131,000 pixels (2 GB at one bit each) in a picture that
    # declares 100 by 100: the size is in the page information segment, not the dictionary.
    info = struct.pack(">IIIIBH", 131000, 131000, 0, 0, 0, 0)
    segment = struct.pack(">IBBBI", 0, 48, 0, 1, len(info)) + info
    end_of_page = struct.pack(">IBBBI", 1, 49, 0, 1, 0)
    d = Document("JBIG2 bomb", fonts=False)
    obj = d.add_image(100, 100, segment + end_of_page, 1, filt="JBIG2Decode")
    p = d.page()
    p.image(obj, 0, 0, p.width, p.height)
    d.save(out / "jbig2-page.pdf")

    # 60,000 characters of 1 point print, the address last: poppler keeps 50,000 such
    # characters of a page and drops the rest.
    d = Document("Small print")
    p = d.page()
    for row in range(600):
        p.text(10, 780 - row * 1.2, "%06d " % row + "x" * 93, size=1)
    p.text(10, 40, "last.line@example.com", size=1)
    d.save(out / "dense-page.pdf")


def main(argv):
    cmd = argv[1] if len(argv) > 1 else ""
    if cmd == "testdata" and len(argv) == 3:
        make_testdata(argv[2])
    elif cmd == "samples" and len(argv) == 3:
        make_samples(argv[2])
    elif cmd == "scanpage" and len(argv) == 4:
        scan_page(argv[2], argv[3])
    elif cmd == "imagepdf" and len(argv) >= 5:
        image_pdf(argv[2], float(argv[3]), argv[4:])
    elif cmd == "addresstraps" and len(argv) == 3:
        address_traps(argv[2])
    elif cmd == "sources" and len(argv) == 3:
        sources_corpus(argv[2])
    elif cmd == "bombs" and len(argv) == 3:
        image_bombs(argv[2])
    elif cmd == "grey16" and len(argv) == 4:
        grey16(argv[2], argv[3])
    elif cmd == "flattree" and len(argv) in (4, 5, 6):
        count = int(argv[4]) if len(argv) >= 5 and argv[4] != "-" else None
        flat_page_tree(argv[2], int(argv[3]), count, len(argv) == 6 and argv[5] == "direct")
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
