#include "core/AppError.h"
#include "extract/AddressExtraction.h"
#include "extract/AddressRepairs.h"
#include "extract/DisguisedAddresses.h"
#include "extract/KnownDomains.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QtConcurrent/QtConcurrentMap>

using namespace Qt::Literals::StringLiterals;
using namespace pelmora;

Q_DECLARE_METATYPE(pelmora::AddressRuleSet)

namespace {

// A deliberately plain rendering of the documented steps, sharing no code with the
// engine: blank punctuation (CleanPunctuation), split at every separator and keep words
// with "@" and "." (SplitCandidates), drop trailing full stops, and match the address
// rules by hand instead of by regex (IsValidEmail).
namespace plain {

const QByteArray kBlanked = QByteArrayLiteral(",!\"#$%&'()*/:;<=>?[\\]^`{|}~");

QByteArray clean(QByteArray text)
{
    for (char &c : text) {
        if (kBlanked.contains(c))
            c = ' ';
    }
    return text;
}

QList<QByteArray> words(const QByteArray &cleaned)
{
    QList<QByteArray> pieces{cleaned};
    for (const char separator : {'\t', '\r', ' ', '\n', '\f'}) {
        QList<QByteArray> next;
        for (const QByteArray &piece : std::as_const(pieces))
            next += piece.split(separator);
        pieces = next;
    }
    pieces.removeAll(QByteArray());
    return pieces;
}

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isLetters(QByteArrayView s)
{
    for (const char c : s) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// 0 to 255 without leading zeros.
bool isOctet(QByteArrayView s)
{
    if (s.isEmpty() || s.size() > 3 || (s.size() > 1 && s.front() == '0'))
        return false;
    int value = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

bool isLabel(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    for (const char c : s) {
        if (!isAlnum(c) && c != '-')
            return false;
    }
    return true;
}

bool isFinal(QByteArrayView s)
{
    return (s.size() >= 2 && isLetters(s)) || (s.endsWith(']') && isOctet(s.chopped(1)));
}

bool isAddress(QByteArrayView word)
{
    const qsizetype at = word.indexOf('@');
    if (at < 1)
        return false;
    const QByteArrayView local = word.first(at);
    for (qsizetype i = 0; i < local.size(); ++i) {
        const char c = local[i];
        if (!isAlnum(c) && c != '_' && c != '-' && (i == 0 || c != '.'))
            return false;
    }
    QByteArrayView domain = word.sliced(at + 1);
    if (domain.startsWith('[')) {
        domain = domain.sliced(1);
        for (int i = 0; i < 3; ++i) {
            const qsizetype dot = domain.indexOf('.');
            if (dot < 0 || !isOctet(domain.first(dot)))
                return false;
            domain = domain.sliced(dot + 1);
        }
        return isFinal(domain);
    }
    const qsizetype lastDot = domain.lastIndexOf('.');
    if (lastDot < 0)
        return false;
    for (const QByteArray &label : domain.first(lastDot).toByteArray().split('.')) {
        if (!isLabel(label))
            return false;
    }
    return isFinal(domain.sliced(lastDot + 1));
}

QByteArray withoutTrailingStops(QByteArray word)
{
    while (word.endsWith('.'))
        word.chop(1);
    return word;
}

QList<QByteArray> candidates(const QByteArray &text)
{
    QList<QByteArray> kept;
    for (const QByteArray &word : words(clean(text))) {
        if (word.contains('@') && word.contains('.'))
            kept.append(withoutTrailingStops(word));
    }
    return kept;
}

QStringList addresses(const QByteArray &text)
{
    QStringList found;
    for (const QByteArray &word : candidates(text)) {
        if (isAddress(word))
            found.append(QString::fromLatin1(word));
    }
    return found;
}

QStringList extract(const QByteArray &text, QSet<QString> &seen)
{
    QStringList fresh;
    for (const QString &address : addresses(text)) {
        const QString key = address.toLower();
        if (!seen.contains(key)) {
            seen.insert(key);
            fresh.append(address);
        }
    }
    return fresh;
}

} // namespace plain

// Text made to hit the rules' corners: address-like fragments, every separator,
// punctuation, control and non-ASCII bytes, and known addresses in mixed case.
class TextMaker
{
public:
    explicit TextMaker(quint32 seed) : m_random(seed) {}

    QByteArray text()
    {
        static const QList<QByteArray> pieces = {
            "info", "a",    "Z9",      "acme", "com",      "org",  "x",
            "1",    "25",   "255",     "256",  "01",       "0",    "museum",
            "c",    "@",    "@",       "@",    ".",        ".",    ".",
            "..",   "-",    "_",       "+",    "[",        "]",    " ",
            " ",    "\t",   "\r",      "\n",   "\r\n",     "\f",   QByteArray(1, '\0'),
            ",",    "(",    ")",       "<",    ">",        ":",    ";",
            "'",    "\"",   "?",       "=",    "\xc2\xa0", "\xe9", "\x7f",
            "\x01", "\xff", "mailto:",
        };
        static const QList<QByteArray> known = {
            "info@acme.com", "Sales@Example.ORG", "_x@a-b.io", "a..b@c.de", "x@-y.net", "q@10.0.acme.info",
        };
        QByteArray text;
        const int count = int(m_random.bounded(1, 60));
        for (int i = 0; i < count; ++i) {
            if (m_random.bounded(8) == 0)
                text += mixedCase(known[m_random.bounded(known.size())]);
            else
                text += pieces[m_random.bounded(pieces.size())];
        }
        return text;
    }

private:
    QByteArray mixedCase(QByteArray address)
    {
        for (char &c : address) {
            if (m_random.bounded(4) == 0)
                c = (c >= 'a' && c <= 'z') ? char(c - 32) : (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
        }
        return address;
    }

    QRandomGenerator m_random;
};

QString escaped(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127 && c != '\\')
            out += QLatin1Char(c);
        else
            out += u"\\x"_s + QString::number(u, 16).rightJustified(2, u'0');
    }
    return out;
}

} // namespace

class TestAddressExtraction : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void blanksExactlyTheListedPunctuation();
    void pattern_data();
    void pattern();
    void findsAddressesInText_data();
    void findsAddressesInText();
    void firstSpellingWinsAcrossCalls();
    void seenKeysIgnoreLetterCase_data();
    void seenKeysIgnoreLetterCase();
    void remembersManyAddresses();
    void countsEverySighting();
    void agreesWithThePlainStepsOnRandomText();
    void givesTheSameAnswersFromSeveralThreads();
    void followsEachRule_data();
    void followsEachRule();
    void eachRepairMendsItsCaseOnly_data();
    void eachRepairMendsItsCaseOnly();
    void readsDisguisedAddresses_data();
    void readsDisguisedAddresses();
    void filtersDomainsBeforeCounting_data();
    void filtersDomainsBeforeCounting();
    void saysWhenTheListOfDomainsIsMissing();
};

void TestAddressExtraction::blanksExactlyTheListedPunctuation()
{
    // A listed character cuts the word it stands in, as a space would; any other byte
    // stays in the word (and may spoil it).
    int cutting = 0;
    for (int b = 0; b < 256; ++b) {
        const QByteArray text = "ab" + QByteArray(1, char(b)) + "cd@x.org";
        SeenAddresses seen;
        const QStringList found = ExtractEmailToArray(text, seen, AddressRules::patternOnly());
        QVERIFY2(found == plain::addresses(text), qPrintable(escaped(text)));
        if (plain::kBlanked.contains(char(b))) {
            QCOMPARE(found, QStringList{u"cd@x.org"_s});
            ++cutting;
        }
    }
    QCOMPARE(cutting, 27);
}

void TestAddressExtraction::pattern_data()
{
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<bool>("valid");

    QTest::newRow("plain") << QByteArray("info@acme.com") << true;
    QTest::newRow("mixed case kept") << QByteArray("Info@Acme.COM") << true;
    QTest::newRow("leading underscore") << QByteArray("_info@acme.com") << true;
    QTest::newRow("leading hyphen") << QByteArray("-@acme.com") << true;
    QTest::newRow("double dot in local part") << QByteArray("a..b@acme.com") << true;
    QTest::newRow("hyphen-leading label") << QByteArray("info@-acme.com") << true;
    QTest::newRow("numeric labels") << QByteArray("info@10.20.acme.com") << true;
    QTest::newRow("six-letter final label") << QByteArray("info@acme.museum") << true;
    QTest::newRow("bracketed dotted quad") << QByteArray("info@[192.168.0.255]") << true;
    QTest::newRow("bracketed, letters last") << QByteArray("info@[1.2.3.com") << true;

    QTest::newRow("plus in local part") << QByteArray("a+b@acme.com") << false; // a rule beyond the pattern
    QTest::newRow("leading dot") << QByteArray(".info@acme.com") << false;
    QTest::newRow("empty local part") << QByteArray("@acme.com") << false;
    QTest::newRow("no domain") << QByteArray("info@") << false;
    QTest::newRow("one-letter final label") << QByteArray("info@acme.c") << false;
    QTest::newRow("empty label") << QByteArray("info@acme..com") << false;
    QTest::newRow("domain starts with dot") << QByteArray("info@.acme.com") << false;
    QTest::newRow("digit in final label") << QByteArray("info@acme.co1") << false;
    QTest::newRow("bare dotted quad") << QByteArray("info@192.168.0.1") << false;
    QTest::newRow("bracketed octet over 255") << QByteArray("info@[1.2.3.256]") << false;
    QTest::newRow("bracketed leading zero") << QByteArray("info@[1.02.3.4]") << false;
    QTest::newRow("trailing hyphen") << QByteArray("info@acme.com-") << false;
    QTest::newRow("trailing underscore") << QByteArray("info@acme.com_") << false;
    QTest::newRow("trailing full stop") << QByteArray("info@acme.com.") << false;
    QTest::newRow("final line feed") << QByteArray("info@acme.com\n") << false;
    QTest::newRow("final CR LF") << QByteArray("info@acme.com\r\n") << false;
    QTest::newRow("form feed before") << QByteArray("\finfo@acme.com") << false;
    QTest::newRow("form feed after") << QByteArray("info@acme.com\f") << false;
    QTest::newRow("Latin-1 letter") << QByteArray("caf\xe9@acme.com") << false;
    QTest::newRow("UTF-8 no-break space after") << QByteArray("info@acme.com\xc2\xa0") << false;
    QTest::newRow("two at-signs") << QByteArray("a@b@acme.com") << false;
    QTest::newRow("NUL inside") << QByteArray("info@ac\0me.com", 14) << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestAddressExtraction::pattern()
{
    QFETCH(QByteArray, word);
    QFETCH(bool, valid);
    QCOMPARE(IsValidEmail(word), valid);
    // The hand-written rules of the equivalence test must agree, or that test proves nothing.
    QCOMPARE(plain::isAddress(word), valid);
}

void TestAddressExtraction::findsAddressesInText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("addresses");

    const QStringList info{u"info@acme.com"_s};
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("no at-sign") << QByteArray("nothing to see. here\r\n") << QStringList();
    QTest::newRow("parentheses") << QByteArray("(info@acme.com)") << info;
    QTest::newRow("angle brackets") << QByteArray("Acme <info@acme.com>\r\n") << info;
    QTest::newRow("single quotes and comma") << QByteArray("'info@acme.com', next") << info;
    QTest::newRow("double quotes") << QByteArray("\"info@acme.com\"") << info;
    QTest::newRow("scheme and semicolon") << QByteArray("mailto:info@acme.com;") << info;
    QTest::newRow("query after address") << QByteArray("info@acme.com?subject=Hi") << info;
    QTest::newRow("square brackets") << QByteArray("[info@acme.com]") << info;
    QTest::newRow("curly braces") << QByteArray("{info@acme.com}") << info;
    QTest::newRow("cut by blanked characters") << QByteArray("percent%sign@x.com list/archive@x.com")
                                               << QStringList{u"sign@x.com"_s, u"archive@x.com"_s};
    QTest::newRow("no full stop") << QByteArray("root@localhost") << QStringList();
    QTest::newRow("vertical tab glued") << QByteArray("\vinfo@acme.com") << QStringList();
    QTest::newRow("sentence end") << QByteArray("Write to info@acme.com.") << info;
    QTest::newRow("ellipsis") << QByteArray("info@acme.com...\r\n") << info;
    QTest::newRow("stop then hyphen") << QByteArray("info@acme.com.-") << QStringList();
    QTest::newRow("trailing hyphen") << QByteArray("info@acme.com-") << QStringList();
    QTest::newRow("trailing underscore") << QByteArray("info@acme.com_") << QStringList();
    QTest::newRow("only stops after at-sign") << QByteArray("info@...") << QStringList();
    QTest::newRow("page break before") << QByteArray("\finfo@acme.com\r\n") << info;
    QTest::newRow("page break after") << QByteArray("info@acme.com\f") << info;
    QTest::newRow("bare line feeds") << QByteArray("a\ninfo@acme.com\nb") << info;
    QTest::newRow("final line feed") << QByteArray("info@acme.com\n") << info;
    QTest::newRow("tab and CR") << QByteArray("x\tinfo@acme.com\ry") << info;
    QTest::newRow("plus sign") << QByteArray("a+b@acme.com") << QStringList();
    QTest::newRow("leading dot") << QByteArray(".info@acme.com") << QStringList();
    QTest::newRow("double dot kept") << QByteArray("a..b@acme.com") << QStringList{u"a..b@acme.com"_s};
    QTest::newRow("hyphen-leading label") << QByteArray("x@-acme.com") << QStringList{u"x@-acme.com"_s};
    QTest::newRow("one-letter final label") << QByteArray("info@acme.c") << QStringList();
    QTest::newRow("bare dotted quad") << QByteArray("info@10.0.0.1") << QStringList();
    QTest::newRow("bracketed dotted quad") << QByteArray("info@[10.0.0.1]") << QStringList();
    QTest::newRow("Latin-1 letter") << QByteArray("jos\xe9@acme.com") << QStringList();
    QTest::newRow("no-break space before") << QByteArray("Mail:\xc2\xa0info@acme.com") << QStringList();
    QTest::newRow("no-break space after") << QByteArray("info@acme.com\xc2\xa0 x") << QStringList();
    QTest::newRow("NUL before") << QByteArray("\0info@acme.com", 14) << QStringList();
    // One word with two at-signs is tested once, as a whole; its tail is not an address on its own.
    QTest::newRow("two at-signs") << QByteArray("foo@bar@acme.com") << QStringList();
    QTest::newRow("two at-signs, then one")
        << QByteArray("a@b.org@acme.com x@y.org") << QStringList{u"x@y.org"_s};
    QTest::newRow("order of appearance")
        << QByteArray("b@x.org, a@x.org\tc@x.org") << QStringList{u"b@x.org"_s, u"a@x.org"_s, u"c@x.org"_s};
    QTest::newRow("same line twice") << QByteArray("info@acme.com info@acme.com") << info;
    QTest::newRow("case variants in one text")
        << QByteArray("Info@Acme.com and info@acme.COM") << QStringList{u"Info@Acme.com"_s};
}

void TestAddressExtraction::findsAddressesInText()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, addresses);
    SeenAddresses seen;
    QCOMPARE(ExtractEmailToArray(text, seen, AddressRules::patternOnly()), addresses);
    QCOMPARE(seen.size(), addresses.size());
}

void TestAddressExtraction::firstSpellingWinsAcrossCalls()
{
    SeenAddresses seen;
    QCOMPARE(ExtractEmailToArray("Contact: Info@Acme.com\r\n", seen, {}), QStringList{u"Info@Acme.com"_s});
    QCOMPARE(ExtractEmailToArray("info@acme.com INFO@ACME.COM new@acme.com\r\n", seen, {}),
             QStringList{u"new@acme.com"_s});
    QCOMPARE(ExtractEmailToArray("NEW@acme.com\r\n", seen, {}), QStringList());
    QCOMPARE(seen.size(), 2);

    // Another run remembers nothing of this one.
    SeenAddresses other;
    QCOMPARE(ExtractEmailToArray("info@ACME.com\r\n", other, {}), QStringList{u"info@ACME.com"_s});
}

void TestAddressExtraction::seenKeysIgnoreLetterCase_data()
{
    QTest::addColumn<QByteArrayList>("inserted");
    QTest::addColumn<QList<bool>>("isNew");
    QTest::addColumn<int>("firstCount"); // sightings of the first one, in any spelling

    QTest::newRow("case variants") << QByteArrayList{"Info@Acme.com", "info@acme.com", "INFO@ACME.COM"}
                                   << QList<bool>{true, false, false} << 3;
    QTest::newRow("lower case first")
        << QByteArrayList{"a@b.org", "A@B.ORG", "a@b.org"} << QList<bool>{true, false, false} << 3;
    QTest::newRow("differ beyond case")
        << QByteArrayList{"a@b.org", "a@b.orgs", "b@b.org"} << QList<bool>{true, true, true} << 1;
}

void TestAddressExtraction::seenKeysIgnoreLetterCase()
{
    QFETCH(QByteArrayList, inserted);
    QFETCH(QList<bool>, isNew);
    QFETCH(int, firstCount);
    // As bytes and as text (how the run counts) the keys are the same.
    for (const bool asText : {false, true}) {
        SeenAddresses seen;
        QList<bool> answers;
        for (const QByteArray &address : std::as_const(inserted))
            answers.append(asText ? seen.insert(QString::fromLatin1(address)) : seen.insert(address));
        QCOMPARE(answers, isNew);
        QCOMPARE(seen.size(), isNew.count(true));
        QCOMPARE(seen.count(inserted.first().toUpper()), firstCount);
        QCOMPARE(seen.count(QString::fromLatin1(inserted.first()).toUpper()), firstCount);
    }
}

void TestAddressExtraction::remembersManyAddresses()
{
    // Enough keys to make the set grow many times over; every one is met again later,
    // in another letter case, and must be known then.
    SeenAddresses seen;
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        QVERIFY(seen.insert(u"user%1@host%2.example"_s.arg(i).arg(i % 97).toLatin1()));
    for (int i = count - 1; i >= 0; --i)
        QVERIFY(!seen.insert(u"USER%1@Host%2.EXAMPLE"_s.arg(i).arg(i % 97).toLatin1()));
    QVERIFY(seen.insert(u"user%1@host0.example"_s.arg(count).toLatin1()));
    QCOMPARE(seen.size(), count + 1);
}

void TestAddressExtraction::countsEverySighting()
{
    SeenAddresses seen;
    QCOMPARE(ExtractEmailToArray("a@x.org A@X.ORG b@x.org", seen, {}),
             (QStringList{u"a@x.org"_s, u"b@x.org"_s}));
    // Repeats count whatever their spelling; words that are no address do not.
    QCOMPARE(ExtractEmailToArray("B@x.org c@x.org a@x.org. +a@x.org a.@x.org a@x.org_", seen, {}),
             QStringList{u"c@x.org"_s});
    QCOMPARE(seen.count("A@x.org"), 3);
    QCOMPARE(seen.count("b@X.org"), 2);
    QCOMPARE(seen.count("c@x.org"), 1);
    QCOMPARE(seen.count("never@x.org"), 0);
    // A run adds each file's own counts as it takes the file's addresses in.
    QVERIFY(!seen.insert("a@x.org", 4));
    QCOMPARE(seen.count("a@x.org"), 7);
    QVERIFY(seen.insert("D@x.org", 2));
    QCOMPARE(seen.count("d@x.org"), 2);
    QCOMPARE(seen.size(), 4);
}

void TestAddressExtraction::agreesWithThePlainStepsOnRandomText()
{
    TextMaker maker(20210831);
    qsizetype found = 0;
    qsizetype dropped = 0;
    QList<QStringList> returned, expectedReturned;
    for (int runNumber = 0; runNumber < 200; ++runNumber) {
        SeenAddresses seen;
        QSet<QString> plainSeen;
        for (int call = 0; call < 20; ++call) {
            const QByteArray text = maker.text();
            const QString shown = escaped(text);

            // Alone, the text gives every address once and counts each sighting.
            const QStringList all = plain::addresses(text);
            SeenAddresses alone;
            QSet<QString> plainAlone;
            QVERIFY2(ExtractEmailToArray(text, alone, AddressRules::patternOnly()) ==
                         plain::extract(text, plainAlone),
                     qPrintable(shown));
            qsizetype sightings = 0;
            for (const QString &address : plainAlone)
                sightings += alone.count(address.toLatin1());
            QVERIFY2(sightings == all.size(), qPrintable(shown));

            const QStringList fresh = ExtractEmailToArray(text, seen, AddressRules::patternOnly());
            const QStringList plainFresh = plain::extract(text, plainSeen);
            QVERIFY2(fresh == plainFresh, qPrintable(shown));
            returned.append(fresh);
            expectedReturned.append(plainFresh);
            found += fresh.size();
            dropped += all.size() - fresh.size();

            // Every word the plain split gives is judged alike by both rule sets.
            for (const QByteArray &word : plain::words(text))
                QVERIFY2(IsValidEmail(word) == plain::isAddress(word), qPrintable(escaped(word)));
        }
        QCOMPARE(seen.size(), plainSeen.size());
    }
    // Results handed out earlier stay as they were while later texts are searched.
    QCOMPARE(returned, expectedReturned);
    // The generated text must exercise both outcomes, or agreement means little.
    QVERIFY2(found > 1000, qPrintable(QString::number(found)));
    QVERIFY2(dropped > 1000, qPrintable(QString::number(dropped)));
}

void TestAddressExtraction::givesTheSameAnswersFromSeveralThreads()
{
    TextMaker maker(7);
    QList<QByteArray> texts;
    for (int i = 0; i < 4000; ++i)
        texts.append(maker.text());
    QList<QStringList> expected;
    for (const QByteArray &text : std::as_const(texts)) {
        QSet<QString> seen;
        expected.append(plain::extract(text, seen));
    }
    const QList<QStringList> actual =
        QtConcurrent::blockingMapped<QList<QStringList>>(texts, [](const QByteArray &text) {
            SeenAddresses seen;
            return ExtractEmailToArray(text, seen, AddressRules::patternOnly());
        });
    QCOMPARE(actual, expected);
    // The default rules share the list of known domains between the threads.
    const auto byDefault = [](const QByteArray &text) {
        SeenAddresses seen;
        return ExtractEmailToArray(text, seen, {});
    };
    QList<QStringList> serial;
    for (const QByteArray &text : std::as_const(texts))
        serial.append(byDefault(text));
    QCOMPARE(QtConcurrent::blockingMapped<QList<QStringList>>(texts, byDefault), serial);
}

void TestAddressExtraction::followsEachRule_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<AddressRuleSet>("without"); // the rule (or none) taken from the defaults
    QTest::addColumn<QStringList>("addresses");

    const AddressRuleSet all;
    const AddressRuleSet known = {AddressRule::KnownDomains, AddressRule::BracketArtefacts};
    const QByteArray names = "ver@array.sty logo@2x.png pearson@stats.heaven y@bar.example x@server.local";
    QTest::newRow("unknown endings") << names << all << QStringList();
    QTest::newRow("unknown endings, any domain") << names << known << QString::fromLatin1(names).split(u' ');
    QTest::newRow("endings in any case, punycode")
        << QByteArray("Info@Example.COM a@b.cd r@example.xn--p1ai q@host.xn--zzzz") << all
        << QStringList{u"Info@Example.COM"_s, u"a@b.cd"_s, u"r@example.xn--p1ai"_s};
    // .za is listed only by the names under it (ac.za, co.za, ...).
    QTest::newRow("a domain listed by its second levels")
        << QByteArray("dnjels@sun.ac.za shop@store.co.za") << all
        << QStringList{u"dnjels@sun.ac.za"_s, u"shop@store.co.za"_s};
    QTest::newRow("address literal, as before") << QByteArray("user@[192.0.2.1]") << all << QStringList();

    const QByteArray brackets = "hD.Wujastyk@ucl.ac.uki, hver@array.styi hx@host.moi hfoo@bar.com "
                                "D.Wujastyk@ucl.ac.uki hsame@x.orgi. hsame@x.orgi";
    QTest::newRow("angle brackets read as h and i")
        << brackets << all
        << QStringList{u"D.Wujastyk@ucl.ac.uk"_s, u"hx@host.moi"_s, u"hfoo@bar.com"_s, u"same@x.org"_s};
    QTest::newRow("angle brackets, not repaired") << brackets << AddressRuleSet(AddressRule::BracketArtefacts)
                                                  << QStringList{u"hx@host.moi"_s, u"hfoo@bar.com"_s};

    // En, em, figure dash, minus; quotes; brackets; no-break, narrow and ideographic spaces.
    const QByteArray glued =
        "\xe2\x80\x93"
        "a@x.org \xe2\x80\x94"
        "b@x.org\xe2\x80\x92 c@x.org\xe2\x88\x92 "
        "\xe2\x80\x9c"
        "d@x.org\xe2\x80\x9d \xe2\x80\x9e"
        "e@x.org\xe2\x80\x9c \xc2\xab"
        "f@x.org\xc2\xbb "
        "\xe2\x80\xb9g@x.org\xe2\x80\xba \xe2\x9f\xa8h@x.org\xe2\x9f\xa9 \xe3\x80\x8ci@x.org\xe3\x80\x8d "
        "\xef\xbc\x88j@x.org\xef\xbc\x89 Mail:\xc2\xa0k@x.org\xc2\xa0x \xe2\x80\xafl@x.org\xe3\x80\x80";
    QStringList freed;
    for (const char name : QByteArrayView("abcdefghijkl"))
        freed.append(QLatin1Char(name) + u"@x.org"_s);
    QTest::newRow("Unicode boundaries") << glued << all << freed;
    // Full-width colon, comma, semicolon, parentheses; ideographic comma and full stop. A
    // full-width at-sign or full stop is no ASCII: the word fails as written.
    QTest::newRow("full-width punctuation")
        << QByteArray("\xe9\x82\xae\xe7\xae\xb1\xef\xbc\x9a"
                      "wang@x.cn\xef\xbc\x8c"
                      "li@x.cn\xef\xbc\x9b\xef\xbc\x88zhao@x.cn\xef\xbc\x89\xe3\x80\x81sun@x.cn\xe3\x80\x82 "
                      "qian\xef\xbc\xa0x.cn zhou@x\xef\xbc\x8e"
                      "cn")
        << all << QStringList{u"wang@x.cn"_s, u"li@x.cn"_s, u"zhao@x.cn"_s, u"sun@x.cn"_s};
    QTest::newRow("Unicode boundaries off")
        << glued << AddressRuleSet(AddressRule::UnicodeBoundaries) << QStringList();
    // Control characters that a font without a Unicode map gives for brackets or a visible
    // space; footnote marks and symbols; the replacement character and a noncharacter.
    const QByteArray marked = "\x03m@x.org\x04 a\x02n@x.org\x7f o@x.org\xe2\x88\x97 p@x.org\xe2\x80\xa0 "
                              "\xe2\x80\xa1q@x.org\xef\xbf\xbd \xe2\x9c\x89r@x.org\xef\xbf\xbf";
    QTest::newRow("control characters and symbols")
        << marked << all
        << QStringList{u"m@x.org"_s, u"n@x.org"_s, u"o@x.org"_s, u"p@x.org"_s, u"q@x.org"_s, u"r@x.org"_s};
    QTest::newRow("control characters and symbols, Unicode boundaries off")
        << marked << AddressRuleSet(AddressRule::UnicodeBoundaries) << QStringList();
    // A combining mark and a modifier letter belong to the word: no tail after them.
    QTest::newRow("no tail after an accent")
        << QByteArray("jo\xcc\x88rg@example.com jo\xc2\xa8rg@example.com s\xca\xbcr@example.com") << all
        << QStringList();
    // Soft hyphen, zero-width space, byte order mark; the Unicode hyphens; an accent or a
    // byte that is no UTF-8 still spoils the word.
    QTest::newRow("invisible characters and hyphens")
        << QByteArray(
               "soft\xc2\xadhyphen@shy.org zw\xe2\x80\x8bsp@zero.org \xef\xbb\xbf"
               "bom@zero.org "
               "mary\xe2\x80\x90jane@x.org nb\xe2\x80\x91hyphen@x.org j\xc3\xbcrgen@umlaut.de \xffnot@x.org")
        << all
        << QStringList{u"softhyphen@shy.org"_s, u"zwsp@zero.org"_s, u"bom@zero.org"_s, u"mary-jane@x.org"_s,
                       u"nb-hyphen@x.org"_s};
    const QByteArray encoded = "name%40encoded.com entity&#64;encoded.org hex&#x40;encoded.net "
                               "HEX&#X40;Encoded.NET but 50%40 of %40alone.org &#64;none.org end%40 "
                               "http://example.net/forum.php?thread_name=4C0F342B.5040008%40ins.example.de";
    // A Cyrillic "ј" and "о", a Greek "Ο" among Latin letters; not where they are too many.
    QTest::newRow("look-alike letters")
        << QByteArray("urosta\xd1\x98ms@gmail.com b\xd0\xbe"
                      "b@x.org \xce\x9ftto@x.org "
                      "\xd1\x81\xd0\xbe\xd1\x80@x.org")
        << all << QStringList{u"urostajms@gmail.com"_s, u"bob@x.org"_s, u"Otto@x.org"_s};
    QTest::newRow("encoded at-signs")
        << encoded << all
        << QStringList{u"name@encoded.com"_s, u"entity@encoded.org"_s, u"hex@encoded.net"_s};
    QTest::newRow("encoded at-signs off")
        << encoded << (AddressRule::PercentEncoding | AddressRule::CharacterReferences) << QStringList();
    // An encoded at-sign is read only where it makes no second one in a word, as a "#" or
    // another encoded one joins it; left encoded, its leftover is no part of the address.
    QTest::newRow("encoded at-signs beside another")
        << QByteArray("ab%40cd#ef@x.org a%40b.com%40c Write%40jane@example.com") << all
        << QStringList{u"cd#ef@x.org"_s, u"a@b.com"_s, u"jane@example.com"_s};
    const QByteArray grouped = "{alice,bob}@cs.example.edu {carol, dave}@lab.example.org. {erin}@x.org "
                               "{not a list}@x.org {a,,b}@x.org {ann,bob}@b.heaven";
    QTest::newRow("grouped") << grouped << all
                             << QStringList{u"alice@cs.example.edu"_s, u"bob@cs.example.edu"_s,
                                            u"carol@lab.example.org"_s, u"dave@lab.example.org"_s,
                                            u"erin@x.org"_s};
    QTest::newRow("grouped off") << grouped << AddressRuleSet(AddressRule::Grouped) << QStringList();

    const QByteArray plus = "name+project@gmail.com sdc+@cs.cmu.edu, Scott+BF@x.org. a++b@x.org +lead@x.org "
                            "x@y+z.org";
    QTest::newRow("plus sign") << plus << all
                               << QStringList{u"name+project@gmail.com"_s, u"sdc+@cs.cmu.edu"_s,
                                              u"Scott+BF@x.org"_s, u"a++b@x.org"_s};
    QTest::newRow("plus sign off, as the pattern has it")
        << plus << AddressRuleSet(AddressRule::PlusSign) << QStringList();

    // Mail routes; an encoded space ("%20") is none, so its tail stays as the "%" cuts it.
    const QByteArray routes = "myself%node@gateway.net, a%b%c@x.org %lead@x.org a@x.org%b@y.org "
                              "user%de.relay@x.org john%20doe@x.org http://u%v@host.org/";
    QTest::newRow("percent sign") << routes << all << QStringList{u"myself%node@gateway.net"_s,
                                                                  u"a%b%c@x.org"_s,
                                                                  u"lead@x.org"_s,
                                                                  u"a@x.org"_s,
                                                                  u"b@y.org"_s,
                                                                  u"user%de.relay@x.org"_s,
                                                                  u"doe@x.org"_s};
    // A route into TeX code or past 64 characters would spoil the address the text gives.
    QTest::newRow("percent sign, no route")
        << QByteArray("\\foo%noe@x.org #1%lee@x.org ") + QByteArray(60, 'r') +
               "%node@y.org <a$b$org%kim@x.org>"
        << all << QStringList{u"noe@x.org"_s, u"lee@x.org"_s, u"node@y.org"_s, u"kim@x.org"_s};
    QTest::newRow("percent sign off")
        << routes << AddressRuleSet(AddressRule::PercentSign)
        << QStringList{u"node@gateway.net"_s, u"c@x.org"_s,        u"lead@x.org"_s, u"a@x.org"_s,
                       u"b@y.org"_s,          u"de.relay@x.org"_s, u"doe@x.org"_s};

    const QByteArray local64(64, 'a');
    const QByteArray label63(63, 'b');
    const QByteArray limits = local64 + "@x.org a" + local64 + "@x.org y@" + label63 + ".org y@b" + label63 +
                              ".org end.@x.org a..b@x.org";
    QTest::newRow("RFC 5321 limits") << limits << all
                                     << QStringList{QString::fromLatin1(local64 + "@x.org"),
                                                    u"y@"_s + QString::fromLatin1(label63) + u".org"_s,
                                                    u"a..b@x.org"_s};
    QTest::newRow("RFC 5321 limits off")
        << limits << AddressRuleSet(AddressRule::Limits) << QString::fromLatin1(limits).split(u' ');

    // Broken at a line end, as typeset paragraphs break them; beside them, line ends that
    // only look like such breaks.
    const QByteArray broken =
        "write to gnpaulle@\nbluebox.example.org or philippe.heinrich@univ-lille.\nfr, "
        "david.latchman@texnical-\ndesigns.com (matthias.\neisner@ethz.ch) a.dimitriadis\n"
        "@uu.nl\n"
        "Chile.\ndiego.arcis@uautonoma.cl e.g.\nann@x.org v1.1.\njan@x.org "
        "in the subject.\nkim@x.org "
        "done@x.org.\nThen macro@atletter.\nupper page@\n\nx.org g@latitude.\nIn "
        "name@host.\fcom\n";
    QTest::newRow("broken lines") << broken << all
                                  << QStringList{u"gnpaulle@bluebox.example.org"_s,
                                                 u"philippe.heinrich@univ-lille.fr"_s,
                                                 u"david.latchman@texnical-designs.com"_s,
                                                 u"matthias.eisner@ethz.ch"_s,
                                                 u"a.dimitriadis@uu.nl"_s,
                                                 u"diego.arcis@uautonoma.cl"_s,
                                                 u"ann@x.org"_s,
                                                 u"jan@x.org"_s,
                                                 u"kim@x.org"_s,
                                                 u"done@x.org"_s};
    QTest::newRow("broken lines off") << broken << AddressRuleSet(AddressRule::BrokenLines)
                                      << QStringList{u"eisner@ethz.ch"_s, u"diego.arcis@uautonoma.cl"_s,
                                                     u"ann@x.org"_s,      u"jan@x.org"_s,
                                                     u"kim@x.org"_s,      u"done@x.org"_s};

    // A hard-wrapped printout cuts lines at its wrap column, inside words: joined there, also
    // into an address whole by itself. A column is where two lines or more reach.
    const QByteArray wrapped = "Printed as it is, this mail wraps its long lines: write to kim.l\n"
                               "ee@example.org, a line that runs to the wrap column too, and sal\n"
                               "es@example.com for the shop.\n";
    QTest::newRow("wrap column") << wrapped << all
                                 << QStringList{u"kim.lee@example.org"_s, u"sales@example.com"_s};
    QTest::newRow("no wrap column") << wrapped.sliced(1) << all
                                    << QStringList{u"ee@example.org"_s, u"es@example.com"_s};
    // A brackets' pair or the name beside it is evidence enough; "Topics: ..., privacy." is none.
    QTest::newRow("joins into whole addresses")
        << QByteArray("Thorsten S <thorsten.\nschwander@gmail.com>. Tomas Hnizdil, tomash.\ncz@gmail.com. "
                      "Topics: security, privacy.\nalice@example.org")
        << all
        << QStringList{u"thorsten.schwander@gmail.com"_s, u"tomash.cz@gmail.com"_s, u"alice@example.org"_s};

    const QByteArray hashes = "Tickets: ref#4711@tickets.acme-corp.com, Ticket #4711@help.example.org "
                              "#1@example.org mailto:#1.#2@institute.fr x#1@tex.example.org";
    QTest::newRow("hash sign") << hashes << all
                               << QStringList{u"ref#4711@tickets.acme-corp.com"_s,
                                              u"4711@help.example.org"_s};
    QTest::newRow("hash sign off") << hashes << AddressRuleSet(AddressRule::HashSign)
                                   << QStringList{u"4711@tickets.acme-corp.com"_s,
                                                  u"4711@help.example.org"_s};

    const QByteArray files =
        "release@v2.zip build@main.py, config@app.sh libfoo@1.2.3.so notes@readme.md "
        "matplotlib@3.9.dev; but: Contact hello@notion.so, <team@deno.sh>, info@shop.com.py";
    QTest::newRow("file names") << files << all
                                << QStringList{u"hello@notion.so"_s, u"team@deno.sh"_s,
                                               u"info@shop.com.py"_s};

    // What stands around a word tells that it is no address; beside them, look-alikes that are.
    const QByteArray context =
        "git clone git@gitee.com:org/repo.git; scp f deploy@build.example.net:~/\n"
        "http://lisserv@lists.example.org/ https://user:pass@example.com/ "
        "scp://ann,tex@web.example.net/htdocs\n"
        "Message-ID: <123@mail.example.com>\nReferences: <a@x.example.org> <b@x.example.org>\n"
        "<5f3a2b1c-4d5e-6f7a-8b9c-0d1e2f3a4b5c@example.com> "
        "<1672531200000.JavaMail.app@host.example.com>\n"
        "news:idbo94$uka$1@four.example.net, news:qf4obmua0v.fsf@sxp10.example.ac.uk "
        "<dh058t$qbd$1@news.example.edu> "
        "\xe2\x9f\xa8"
        "9b07c9c8-ff92-4cbf-b3a9-84efecfeb506@l24g2000yqm.example.com\xe2\x9f\xa9 US$5@pay.example.com\n"
        "\\dtt@figname.dot (\\snk@oldname.center) mailto:#1.#2@institute.fr #1@example.org\n"
        "Jane <jane@example.com>, QQ <12345678@qq.com>, Mail: info@x.com: or "
        "ssh git@example.org; mailto:sales@shop.com. See www.x.org/info@x.org mail:info@run.example.com:Tel\n"
        "scp notes.txt kris,xy@web.example.net:htdocs\nrsync -a out deploy@mirror.example.org:site";
    QTest::newRow("context") << context << all
                             << QStringList{u"5@pay.example.com"_s, u"jane@example.com"_s,
                                            u"12345678@qq.com"_s,   u"info@x.com"_s,
                                            u"git@example.org"_s,   u"sales@shop.com"_s,
                                            u"info@x.org"_s,        u"info@run.example.com"_s};
    // Message identifiers as bibliographies cite them: after a header on the line before, without
    // brackets, on the lines of a header's list, Gnus's ".fsf"; addresses beside such headers stay.
    QTest::newRow("message identifiers cited")
        << QByteArray(
               "comp.text.tex, Message-ID:\nd3f1a2b4c5@g21g2000prn.example.com, 2010-08-12.\n"
               "Message-Id: "
               "yfivd6svl8y.fsf@mutant.example.ca\nReferences:\n<3ojiks8in1f5s575@4ax.example.com>\n"
               "<39492C50.A962193B@boeing.example.com>\n\n<after.blank@x.example.org>\n"
               "MID: <23MAR199815480027@erich.example.ca>,\nand <m3el63q67v@beldin.example.de>.\n"
               "<wdafcrw8a0.fsf@mpie.example.de> Usenet message ID\nPyramid: <jane@pyramid.example.com> "
               "References: see jane.roe@example.org <bob@example.org> and mail\n<carl@example.org>")
        << all
        << QStringList{u"after.blank@x.example.org"_s, u"jane@pyramid.example.com"_s,
                       u"jane.roe@example.org"_s, u"bob@example.org"_s, u"carl@example.org"_s};
    QTest::newRow("context off") << context << AddressRuleSet(AddressRule::Context)
                                 << QStringList{
                                        u"git@gitee.com"_s,
                                        u"deploy@build.example.net"_s,
                                        u"lisserv@lists.example.org"_s,
                                        u"pass@example.com"_s,
                                        u"tex@web.example.net"_s,
                                        u"123@mail.example.com"_s,
                                        u"a@x.example.org"_s,
                                        u"b@x.example.org"_s,
                                        u"5f3a2b1c-4d5e-6f7a-8b9c-0d1e2f3a4b5c@example.com"_s,
                                        u"1672531200000.JavaMail.app@host.example.com"_s,
                                        u"1@four.example.net"_s,
                                        u"qf4obmua0v.fsf@sxp10.example.ac.uk"_s,
                                        u"1@news.example.edu"_s,
                                        u"9b07c9c8-ff92-4cbf-b3a9-84efecfeb506@l24g2000yqm.example.com"_s,
                                        u"5@pay.example.com"_s,
                                        u"dtt@figname.dot"_s,
                                        u"snk@oldname.center"_s,
                                        u"2@institute.fr"_s,
                                        u"1@example.org"_s,
                                        u"jane@example.com"_s,
                                        u"12345678@qq.com"_s,
                                        u"info@x.com"_s,
                                        u"git@example.org"_s,
                                        u"sales@shop.com"_s,
                                        u"info@x.org"_s,
                                        u"info@run.example.com"_s,
                                        u"xy@web.example.net"_s,
                                        u"deploy@mirror.example.org"_s};
}

void TestAddressExtraction::followsEachRule()
{
    QFETCH(QByteArray, text);
    QFETCH(AddressRuleSet, without);
    QFETCH(QStringList, addresses);
    AddressRules rules;
    rules.on &= ~without;
    SeenAddresses seen;
    QCOMPARE(ExtractEmailToArray(text, seen, rules), addresses);
    // An address the rules turn away is not counted either.
    QCOMPARE(seen.size(), addresses.size());
}

void TestAddressExtraction::eachRepairMendsItsCaseOnly_data()
{
    QTest::addColumn<int>("index");
    for (std::size_t i = 0; i < AddressRepairs().size(); ++i)
        QTest::newRow(AddressRepairs()[i].name) << int(i);
}

void TestAddressExtraction::eachRepairMendsItsCaseOnly()
{
    QFETCH(int, index);
    const AddressRepair &repair = AddressRepairs()[index];
    const auto extract = [](const char *text, const AddressRules &rules, QList<AddressRuleSet> *made) {
        SeenAddresses seen;
        return ExtractEmailToArray(QByteArray(text), seen, rules, made);
    };
    const auto list = [](const char *addresses) {
        return QString::fromUtf8(addresses).split(u' ', Qt::SkipEmptyParts);
    };
    // Its case gives the addresses it exists for, each naming it; without it, none of them.
    QList<AddressRuleSet> made;
    QCOMPARE(extract(repair.forText, {}, &made), list(repair.gives));
    for (const AddressRuleSet repairs : std::as_const(made))
        QVERIFY(repairs.testFlag(repair.rule));
    AddressRules without;
    without.on &= ~AddressRuleSet(repair.rule);
    const QStringList unrepaired = extract(repair.forText, without, nullptr);
    for (const QString &address : list(repair.gives))
        QVERIFY2(!unrepaired.contains(address), qPrintable(address));
    // The case it must not touch gives what it gives by default, and nothing names it.
    QCOMPARE(extract(repair.notText, {}, &made), list(repair.notGives));
    for (const AddressRuleSet repairs : std::as_const(made))
        QVERIFY(!repairs.testFlag(repair.rule));
    QCOMPARE(RepairsNamed(RepairNames(repair.rule)), std::optional<AddressRuleSet>(repair.rule));
}

void TestAddressExtraction::readsDisguisedAddresses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("addresses");

    QTest::newRow("every form")
        << QByteArray("jane [at] example [dot] org, john (at) example (dot) org\nkate(at)example.de; "
                      "liam AT example DOT org. mia@example[.]org x [AT] cs [Dot] example (DOT) edu")
        << QStringList{u"jane@example.org"_s, u"john@example.org"_s, u"kate@example.de"_s,
                       u"liam@example.org"_s, u"mia@example.org"_s,  u"x@cs.example.edu"_s};
    QTest::newRow("inside the local part too, every bracket and joined form")
        << QByteArray(
               "christoph(dot)minz(AT)gmail(dot)com adrien[dot]vion3[at]gmail[dot]com\n"
               "michel (dot) fruchart [at] ens-lyon (dot) org, ischo <at> ktug.org; ann{at}example{dot}org "
               "bo-at-example-dot-com carl_at_example.net <software(at)chschneider(dot)eu>")
        << QStringList{
               u"christoph.minz@gmail.com"_s, u"adrien.vion3@gmail.com"_s, u"michel.fruchart@ens-lyon.org"_s,
               u"ischo@ktug.org"_s,           u"ann@example.org"_s,        u"bo@example.com"_s,
               u"carl@example.net"_s,         u"software@chschneider.eu"_s};
    QTest::newRow("words with spaces")
        << QByteArray(
               "Email: dora at example dot org\nemil dot berg at uni-x dot de, LIAM.O AT EXAMPLE DOT ORG")
        << QStringList{u"dora@example.org"_s, u"emil.berg@uni-x.de"_s, u"LIAM.O@EXAMPLE.ORG"_s};
    QTest::newRow("a plain domain after a label, in angle brackets, after a dotted name or its owner")
        << QByteArray(
               "E-mail: jane.roe at example.org\nWrite to <ho-tex at tug.org>; (Mail: bob at uni-x.de)\n"
               "mailto:carl at example.net, Internet: TeXniek at braams.example.nl\n"
               "drop me an email, marco.daniel at mada-nada.de. Karl Berry (karl at freefriends.org)")
        << QStringList{u"jane.roe@example.org"_s,
                       u"ho-tex@tug.org"_s,
                       u"bob@uni-x.de"_s,
                       u"carl@example.net"_s,
                       u"TeXniek@braams.example.nl"_s,
                       u"marco.daniel@mada-nada.de"_s,
                       u"karl@freefriends.org"_s};
    QTest::newRow("marked 'at', the dots plain or spaced")
        << QByteArray("kai (at) host.de, Anna dot Berg (at) host dot it; Max DOT Muster [AT] example DOT com")
        << QStringList{u"kai@host.de"_s, u"Anna.Berg@host.it"_s, u"Max.Muster@example.com"_s};
    QTest::newRow("broken at a line end")
        << QByteArray(
               "jane [at]\nexample [dot] org\nClaudio dot\nBeccari (at) uni-x dot it\nE-mail: emil at\n"
               "example.com\nwrite to dora\n[at] example.net today")
        << QStringList{u"jane@example.org"_s, u"Claudio.Beccari@uni-x.it"_s, u"emil@example.com"_s,
                       u"dora@example.net"_s};
    QTest::newRow("broken by a footnote's lines")
        << QByteArray("\xe2\x88\x97 claudio\n\ndot beccari at gmail dot com\n\xe2\x80\xa1 e-mail: ezio\n"
                      "dot aime at fastwebnet dot it")
        << QStringList{u"claudio.beccari@gmail.com"_s, u"ezio.aime@fastwebnet.it"_s};
    // An underscore drawn as a rule reads as "_", as in plain text; an accent, combining or
    // not, leaves no tail.
    QTest::newRow("drawn underscore, accents")
        << QByteArray("dr\xee\x81\x9fkremlin (at) example (dot) org jo\xcc\x88rg(dot)minz(at)gmail(dot)com")
        << QStringList{u"dr_kremlin@example.org"_s};
    QTest::newRow("footnotes side by side")
        << QByteArray(
               "\xe2\x80\xa0 e-mail: scavino\n\xe2\x80\xa1 e-mail: ezio\n\ndot marco93 at gmail dot com\n"
               "dot aime at fastwebnet dot it\n")
        << QStringList();
    QTest::newRow("not disguised")
        << QByteArray("we meet AT noon, dinner at eight dot thirty, see (at) home, liam AT example.org, "
                      "visit us at example dot com, plain@example.org, jane [at] example [dot] heaven, "
                      "write to me at example.org, meet-at-noon, state_of_the_art\navailable at ctan.org, "
                      "(see at example.com), email me at example.org, Mail: look at home.html, <at tug.org>\n"
                      "we looked at\nexample [dot] org; found at\nctan.org\navailable at ctan.org and more\n"
                      "mail at kuhnert.de\nand at TeX.SE\nemail: lastname at gmail dot com, first.lastname "
                      "at gmail.com, First.Last (at) uni-x.de\nCTAN (available at ctan.org), Karl Berry (see "
                      "at example.org)")
        << QStringList();
    // Never the tail of a longer disguise that is no address as a whole.
    QTest::newRow("no fragments")
        << QByteArray("j\xc3\xb6rg(dot)minz(at)gmail(dot)com\ndot marco93 at gmail dot com\n"
                      "x [at] y [dot] org [at] z [dot] org")
        << QStringList();
}

void TestAddressExtraction::readsDisguisedAddresses()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, addresses);
    SeenAddresses seen;
    QCOMPARE(ExtractDisguised(text, seen, {}), addresses);
    // Written plainly later, an address found disguised is another sighting of it.
    QCOMPARE(ExtractEmailToArray("mia@example.org", seen, {}).isEmpty(),
             addresses.contains(u"mia@example.org"_s));
}

void TestAddressExtraction::filtersDomainsBeforeCounting_data()
{
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("addresses");

    QTest::newRow("none") << QStringList() << QStringList()
                          << QStringList{u"a@Example.com"_s, u"b@mail.example.com"_s, u"c@other.org"_s};
    QTest::newRow("exclude a domain") << QStringList{u"EXAMPLE.com"_s} << QStringList()
                                      << QStringList{u"b@mail.example.com"_s, u"c@other.org"_s};
    QTest::newRow("exclude below a domain") << QStringList{u"*.example.com"_s} << QStringList()
                                            << QStringList{u"a@Example.com"_s, u"c@other.org"_s};
    QTest::newRow("keep only") << QStringList() << QStringList{u"*.org"_s, u"example.*"_s}
                               << QStringList{u"a@Example.com"_s, u"c@other.org"_s};
    QTest::newRow("both") << QStringList{u"o*r.org"_s} << QStringList{u"*.org"_s, u"*example.com"_s}
                          << QStringList{u"a@Example.com"_s, u"b@mail.example.com"_s};
}

void TestAddressExtraction::filtersDomainsBeforeCounting()
{
    QFETCH(QStringList, excluded);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, addresses);
    AddressRules rules;
    for (const QString &pattern : excluded)
        rules.domains.exclude(pattern);
    for (const QString &pattern : kept)
        rules.domains.keepOnly(pattern);
    SeenAddresses seen;
    QCOMPARE(ExtractEmailToArray("a@Example.com b@mail.example.com c@other.org A@example.COM", seen, rules),
             addresses);
    // A filtered address is no first sighting: none of its sightings count.
    QCOMPARE(seen.count("a@example.com"), addresses.contains(u"a@Example.com"_s) ? 2 : 0);
    QCOMPARE(seen.size(), addresses.size());
    // A converter worker reads the same rules back from their line.
    rules.on = AddressRules::patternOnly().on | AddressRule::Disguised;
    const std::optional<AddressRules> sent = AddressRules::fromLine(rules.toLine().toLatin1());
    QVERIFY(sent);
    QCOMPARE(sent->describe(), rules.describe());
    SeenAddresses seenBySent;
    QCOMPARE(ExtractEmailToArray("a@Example.com b@mail.example.com c@other.org", seenBySent, *sent),
             addresses);
    for (const char *notALine : {"x", "-1", "0 example.com", "0 -exa_mple.com", "0 +"})
        QVERIFY2(!AddressRules::fromLine(notALine), notALine);

    for (const QString &notADomain : {u"exa mple.com"_s, u"@list.txt"_s, u""_s, u"m\u00fcller.de"_s}) {
        try {
            rules.domains.exclude(notADomain);
            QFAIL(qPrintable(notADomain));
        } catch (const AppError &error) {
            QVERIFY(error.description().contains(u"is no domain pattern"_s));
        }
    }
}

void TestAddressExtraction::saysWhenTheListOfDomainsIsMissing()
{
    QVERIFY(KnownDomains::system().problem().isEmpty());
    const KnownDomains missing(u"/nonexistent/public_suffix_list.dafsa"_s);
    QVERIFY2(missing.problem().startsWith(u"The list of known top-level domains, "
                                          u"/nonexistent/public_suffix_list.dafsa, cannot be read; the list "
                                          u"built into libpsl"_s),
             qPrintable(missing.problem()));
    // The built-in list still tells domains apart.
    QVERIFY(missing.isTopLevel("COM") && missing.isTopLevel("xn--p1ai") && !missing.isTopLevel("sty"));
}

QTEST_GUILESS_MAIN(TestAddressExtraction)
#include "tst_addressextraction.moc"
