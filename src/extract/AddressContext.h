#pragma once

#include <QByteArrayView>

namespace pelmora {

// Whether a word that reads as an address is none by what stands around it in `text`,
// where it takes the bytes [start, end) and its "@" is at `at`:
// - an SSH or scp login, "git@host.org:org/repo.git": a path ("/" in it, or ".git" at
//   its end) follows right after ":";
// - the user (and password) of a URL, "http://user@host.org", "https://user:pass@host.org":
//   "//" begins the run of characters up to the word;
// - a message identifier: right after "Message-ID:" or "MID:" (on its line or the next,
//   brackets or not); in angle brackets ("<>" or "⟨⟩") in the list of a "Message-ID:",
//   "MID:", "In-Reply-To:" or "References:" header, on its line or on the lines below that
//   hold nothing but identifiers, or with a local part no one is given (a UUID, Gnus's
//   "....fsf", or a dotted one with a run of ten digits or more: a time stamp);
// - a Usenet article: "news:" before it, or "$" between the parts of its identifier;
// - TeX macro code: a control sequence "\ver@array.sty", "\dtt@figname.dot", or a
//   macro parameter, "#" and one digit: "#1@", "#1.#2@institute.fr" ("ref#4711@" is none);
// - a file name whose extension is a top-level domain too: "release@v2.zip",
//   "libfoo@1.2.3.so", "build@main.py" (see isFileName() for when such a word still is
//   an address), and any word with a version in its domain ("matplotlib@3.9.dev").
// Digits alone in angle brackets, "<12345678@qq.com>", stay addresses: many mail
// services give numbers.
bool IsNoAddressByContext(QByteArrayView text, qsizetype start, qsizetype at, qsizetype end);

} // namespace pelmora
