// The window's text helpers: single-byte conversion and the error box's
// full-stop rule.
#include <QTest>

#include "app/cp1252.h"
#include "app/error_box.h"

namespace vokra::app {

class TextTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryByteSurvivesARoundTrip() {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    QString text = FromCp1252(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(ToCp1252(text), all);
  }

  void ConvertsTheCodePagesOwnCharacters_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("- UA:Mozilla") << QStringLiteral("- UA:Mozilla");
    QTest::newRow("latin-1") << QByteArray("activ\xE9 \xE0 l'\xE9t\xE9")
                             << QString::fromUtf16(u"activ\u00E9 \u00E0 l'\u00E9t\u00E9");
    QTest::newRow("euro and quotes") << QByteArray("\x80 \x93x\x94 \x85")
                                     << QString::fromUtf16(u"\u20AC \u201Cx\u201D \u2026");
    QTest::newRow("oe and Y diaeresis") << QByteArray("\x9C\x9F") << QString::fromUtf16(u"\u0153\u0178");
  }
  void ConvertsTheCodePagesOwnCharacters() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(FromCp1252(bytes.toStdString()), text);
    QCOMPARE(ToCp1252(text), bytes.toStdString());
  }

  void CharactersOutsideTheCodePageBecomeQuestionMarks() {
    QCOMPARE(ToCp1252(QString::fromUtf16(u"a\u4E2Db")), std::string("a?b"));
    QCOMPARE(ToCp1252(QString::fromUtf16(u"a\U0001F600b")), std::string("a?b"));  // one character
  }

  void FullStopRule_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("letter") << QByteArray("abc") << QByteArray("abc.");
    QTest::newRow("digit") << QByteArray("port 7777") << QByteArray("port 7777.");
    QTest::newRow("French message") << QByteArray("'x' n'est pas une valeur enti\xE8re correcte")
                                            << QByteArray("'x' n'est pas une valeur enti\xE8re correcte.");
    QTest::newRow("accented last letter") << QByteArray("arr\xEAt\xE9") << QByteArray("arr\xEAt\xE9.");
    QTest::newRow("full stop") << QByteArray("Could not bind socket. Address and port are already in use.")
                               << QByteArray("Could not bind socket. Address and port are already in use.");
    QTest::newRow("blank") << QByteArray("abc ") << QByteArray("abc ");
    QTest::newRow("comma") << QByteArray("abc,") << QByteArray("abc,");
    QTest::newRow("hyphen") << QByteArray("abc-") << QByteArray("abc-");
    QTest::newRow("parenthesis") << QByteArray("(abc)") << QByteArray("(abc)");
    QTest::newRow("slash sorts after") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
  }
  void FullStopRule() {
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);
    QCOMPARE(ErrorBoxText(message.toStdString()), shown.toStdString());
  }
};

}  // namespace vokra::app

QTEST_GUILESS_MAIN(vokra::app::TextTest)
#include "text_test.moc"
