// The operator window, headless: layout and scaling, the idle and listening
// states, Start and Stop with their log lines and error boxes, the event log
// under traffic, and closing.
#include <QApplication>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "app/cp1252.h"
#include "app/tform1.h"
#include "core/instructions.h"
#include "core/local_address.h"
#include "http/test_client.h"

namespace vokra::app {
namespace {

// A TCP port held open for as long as the object lives, listening or not.
class HeldPort {
 public:
  explicit HeldPort(bool listen_on_it) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (listen_on_it) listen(fd_, 1);
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~HeldPort() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A port that nothing uses right now.
std::uint16_t FreePort() { return HeldPort(false).Port(); }

std::unique_ptr<TForm1> MakeForm(int ppi = 120, bool french = true) {
  TForm1Setup setup;
  setup.ppi = ppi;
  setup.system_typing = false;
  setup.french_mode = french;
  return std::make_unique<TForm1>(setup);
}

// The log view's lines, as single-byte text, after everything appended so far
// has been shown.
std::vector<std::string> MemoLines(TForm1& form) {
  form.ShowAllPendingLines();
  std::vector<std::string> lines;
  for (const QString& line : form.Memo1->toPlainText().split(QLatin1Char('\n'))) {
    lines.push_back(ToCp1252(line));
  }
  if (lines.size() == 1 && lines[0].empty() && form.Memo1->document()->isEmpty()) lines.clear();
  return lines;
}

std::vector<std::string> ExpectedInstructions(bool french, const std::string& port_text) {
  std::vector<std::string> lines;
  for (int n = 1; n <= kInstructionLineCount; ++n) {
    lines.push_back(InstructionLine(n, french, GetLocalAddress(), port_text));
  }
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void ExpectIdle(TForm1& form) {
  QVERIFY(!form.IdHTTPServer1.Active());
  QVERIFY(!form.Image1->isHidden());
  QVERIFY(form.Image2->isHidden());
  QVERIFY(form.Button1->isEnabled());
  QVERIFY(!form.Button2->isEnabled());
}

void ExpectListening(TForm1& form) {
  QVERIFY(form.IdHTTPServer1.Active());
  QVERIFY(form.Image1->isHidden());
  QVERIFY(!form.Image2->isHidden());
  QVERIFY(!form.Button1->isEnabled());
  QVERIFY(form.Button2->isEnabled());
}

struct DesignControl {
  const char* name;
  QRect rect;
};

const DesignControl kDesign[] = {
    {"Label1", {674, 480, 32, 16}},   {"Image1", {-119, 0, 425, 513}},
    {"Image2", {-119, 0, 425, 513}},  {"Image3", {0, 469, 865, 404}},
    {"Button1", {281, 9, 501, 25}},   {"Button2", {281, 478, 108, 25}},
    {"Memo1", {281, 40, 501, 431}},   {"Button3", {395, 478, 94, 25}},
    {"Edit1", {712, 477, 69, 24}},    {"Button4", {281, 528, 501, 25}},
};

}  // namespace

class TForm1Test : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Closing a test's window must not quit the application under the tests.
    QGuiApplication::setQuitOnLastWindowClosed(false);
  }

  void OpensIdleWithTheStoredControls() {
    auto form = MakeForm();
    form->show();
    QVERIFY(form->FrenchMode());
    ExpectIdle(*form);
    QVERIFY(form->windowTitle().startsWith(QStringLiteral("VOKRA, oct. 2012")));
    QCOMPARE(form->Button1->text(), QStringLiteral("Start Text Listener (Activer VOKRA)"));
    QCOMPARE(form->Button2->text(), QStringLiteral("Stop"));
    QCOMPARE(form->Button3->text(), QStringLiteral("Clear log"));
    QCOMPARE(ToCp1252(form->Button4->text()),
             std::string("Comment utiliser VOKRA (vid\xE9o youtube)?"));
    QCOMPARE(form->Label1->text(), QStringLiteral("Port :"));
    QCOMPARE(form->Edit1->text(), QStringLiteral("7777"));
    QVERIFY(form->Memo1->document()->isEmpty());
    QVERIFY(!form->Memo1->isReadOnly());

    // Fixed size, no maximise box.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);

    // Tab order from Button1.
    const std::vector<QWidget*> expected_order = {form->Button1, form->Button2, form->Memo1,
                                                  form->Button3, form->Edit1,   form->Button4};
    std::vector<QWidget*> order;
    QWidget* widget = form->Button1;
    do {
      if (std::find(expected_order.begin(), expected_order.end(), widget) != expected_order.end()) {
        order.push_back(widget);
      }
      widget = widget->nextInFocusChain();
    } while (widget != form->Button1);
    QCOMPARE(order, expected_order);

    // Stacking: input controls over pictures, the sky strip over the microphone.
    auto top_at = [&](int x, int y) { return form->childAt(x, y); };
    QCOMPARE(top_at(100, 100), form->Image1);
    QCOMPARE(top_at(100, 490), form->Image3);  // both pictures cover this point
    QVERIFY(form->Memo1->isAncestorOf(top_at(290, 100)));  // Image1 reaches column 306
    QCOMPARE(top_at(300, 490), form->Button2);              // over the sky strip

    // The pictures at their natural size, the icon with alpha.
    QCOMPARE(form->Image1->pixmap().size(), QSize(512, 512));
    QCOMPARE(form->Image2->pixmap().size(), QSize(512, 512));
    QCOMPARE(form->Image3->pixmap().size(), QSize(1318, 806));
    QImage icon = form->windowIcon().pixmap(128, 128).toImage();
    QCOMPARE(icon.size(), QSize(128, 128));
    QVERIFY(icon.hasAlphaChannel());
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(form->Image1->pixmap().toImage().pixelColor(20, 20), QColor(Qt::white));

    // The log's look.
    QCOMPARE(form->Memo1->palette().color(QPalette::Base), QColor(Qt::black));
    QCOMPARE(form->Memo1->palette().color(QPalette::Text), QColor(Qt::white));
    QCOMPARE(form->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    if (QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) {
      QCOMPARE(QFontInfo(form->Memo1->font()).family(), QStringLiteral("Tahoma"));
    }
  }

  void LayoutFollowsTheScreenResolution_data() {
    QTest::addColumn<int>("ppi");
    QTest::newRow("120 ppi, as designed") << 120;
    QTest::newRow("96 ppi, four fifths") << 96;
    QTest::newRow("144 ppi") << 144;
  }
  void LayoutFollowsTheScreenResolution() {
    QFETCH(int, ppi);
    auto form = MakeForm(ppi);
    const double factor = ppi / 120.0;
    auto near = [&](int actual, int design) { return std::abs(actual - design * factor) <= 1.0; };
    for (const DesignControl& control : kDesign) {
      auto* widget = form->findChild<QWidget*>(QLatin1String(control.name));
      QVERIFY2(widget, control.name);
      QRect got = widget->geometry();
      if (ppi == 120) {
        QCOMPARE(got, control.rect);
      } else {
        QVERIFY2(near(got.x(), control.rect.x()) && near(got.y(), control.rect.y()) &&
                     near(got.width(), control.rect.width()) &&
                     near(got.height(), control.rect.height()),
                 control.name);
      }
    }
    // Every font height, the client width and the outer height scale alike.
    QCOMPARE(form->font().pixelSize(), static_cast<int>(std::lround(13 * factor)));
    QCOMPARE(form->Memo1->font().pixelSize(), static_cast<int>(std::lround(13 * factor)));
    QCOMPARE(form->Label1->font().pixelSize(), static_cast<int>(std::lround(13 * factor)));
    QVERIFY(near(form->width(), 782));
    QVERIFY(near(form->OuterHeight(), 587));
    // With no frame from the window system, the designed client height.
    QVERIFY(near(form->height(), 556));
    if (ppi == 96) {
      QCOMPARE(form->OuterHeight(), 470);
      QCOMPARE(form->size(), QSize(626, 445));
      QCOMPARE(form->font().pixelSize(), 10);
      QCOMPARE(form->Button1->geometry(), QRect(225, 7, 401, 20));
    }
    // Pictures keep their natural size at every resolution.
    QCOMPARE(form->Image3->pixmap().size(), QSize(1318, 806));
  }

  void ClientHeightMakesTheOuterHeight_data() {
    QTest::addColumn<int>("ppi");
    QTest::addColumn<bool>("french");
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("client");
    QTest::newRow("design frame") << 120 << true << 31 << 556;
    QTest::newRow("frame not known yet") << 120 << true << 0 << 556;
    QTest::newRow("thin frame") << 120 << true << 20 << 567;
    QTest::newRow("tall title bar keeps the help button") << 120 << true << 40 << 556;
    QTest::newRow("English, design frame") << 120 << false << 31 << 508;
    QTest::newRow("English, tall title bar") << 120 << false << 40 << 499;
    QTest::newRow("96 ppi, frame not known yet") << 96 << true << 0 << 445;
    QTest::newRow("96 ppi, English") << 96 << false << 0 << 406;
  }
  void ClientHeightMakesTheOuterHeight() {
    QFETCH(int, ppi);
    QFETCH(bool, french);
    QFETCH(int, frame);
    QFETCH(int, client);
    const int outer = ScaleToScreen(french ? 587 : 539, ppi);
    QCOMPARE(ClientHeightFor(outer, frame, french, ppi), client);
  }

  void EnglishWindowIsShorterAndKeepsTheStoredCaption() {
    auto form = MakeForm(120, false);
    QVERIFY(!form->FrenchMode());
    QCOMPARE(form->OuterHeight(), 539);
    QCOMPARE(form->Button1->text(), QStringLiteral("Start Text Listener"));
    QVERIFY(form->height() <= form->Button4->y());  // the help button is out of sight
  }

  void StartListensAndShowsRequests() {
    auto form = MakeForm();
    std::vector<QString> errors;
    form->show_error = [&](const QString& text) { errors.push_back(text); };
    const std::uint16_t port = FreePort();
    const std::string typed = " 0" + std::to_string(port);  // leading blank and zero stay in the lines
    form->Edit1->setText(QString::fromStdString(typed));

    form->Button1->click();
    QVERIFY(errors.empty());
    ExpectListening(*form);
    QCOMPARE(form->IdHTTPServer1.BoundPort(), port);
    QCOMPARE(form->IdHTTPServer1.DefaultPort(), static_cast<std::int32_t>(port));
    QCOMPARE(MemoLines(*form), ExpectedInstructions(true, typed));

    std::string answer =
        http::Exchange(port, "GET / HTTP/1.1\r\nHost: pc\r\nUser-Agent: Probe/1.0\r\n\r\n");
    QVERIFY(answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0);
    QTRY_VERIFY(Contains(MemoLines(*form), "- UA:Probe/1.0"));

    form->Button2->click();
    ExpectIdle(*form);
    QCOMPARE(MemoLines(*form).back(), std::string("VOKRA arr\xEAt\xE9."));
    QVERIFY(errors.empty());

    // A second Start binds the port now in the field and adds a fresh block.
    const std::uint16_t second = FreePort();
    form->Edit1->setText(QString::number(second));
    form->Button1->click();
    ExpectListening(*form);
    QCOMPARE(form->IdHTTPServer1.BoundPort(), second);
    std::vector<std::string> lines = MemoLines(*form);
    std::vector<std::string> block(lines.end() - kInstructionLineCount, lines.end());
    QCOMPARE(block, ExpectedInstructions(true, std::to_string(second)));
    form->Button2->click();
  }

  void EnglishStartAndStopLines() {
    auto form = MakeForm(120, false);
    form->show_error = [](const QString& text) { QFAIL(qPrintable(text)); };
    const std::string port = std::to_string(FreePort());
    form->Edit1->setText(QString::fromStdString(port));
    form->Button1->click();
    form->Button2->click();
    std::vector<std::string> expected = ExpectedInstructions(false, port);
    expected.push_back("Sever stopped.");
    QCOMPARE(MemoLines(*form), expected);
  }

  void PortFieldConversion_data() {
    // %p stands for a free port in decimal, %h for it in hexadecimal.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("outcome");  // "listens", "not an integer", "cannot bind"
    QTest::newRow("blanks before") << "   %p" << "listens";
    QTest::newRow("plus sign") << "+%p" << "listens";
    QTest::newRow("dollar hex") << "$%h" << "listens";
    QTest::newRow("x hex") << "x%h" << "listens";
    QTest::newRow("0x hex") << "0x%h" << "listens";
    QTest::newRow("blank after") << "%p " << "not an integer";
    QTest::newRow("letter after") << "%pa" << "not an integer";
    QTest::newRow("empty") << "" << "not an integer";
    QTest::newRow("blank only") << " " << "not an integer";
    QTest::newRow("word") << "port" << "not an integer";
    QTest::newRow("beyond 32 bits") << "4294967296" << "not an integer";
    QTest::newRow("accented") << QString::fromUtf16(u"\u00E9t\u00E9") << "not an integer";
    QTest::newRow("70000") << "70000" << "cannot bind";
    QTest::newRow("-1") << "-1" << "cannot bind";
    QTest::newRow("0, which no phone could guess") << "0" << "cannot bind";
  }
  void PortFieldConversion() {
    QFETCH(QString, field);
    QFETCH(QString, outcome);
    auto form = MakeForm();
    std::vector<QString> errors;
    form->show_error = [&](const QString& text) { errors.push_back(text); };
    const std::uint16_t port = FreePort();
    field.replace(QLatin1String("%p"), QString::number(port));
    field.replace(QLatin1String("%h"), QString::number(port, 16).toUpper());
    form->Edit1->setText(field);

    form->Button1->click();
    const std::string typed = ToCp1252(field);
    if (outcome == QLatin1String("listens")) {
      QVERIFY(errors.empty());
      ExpectListening(*form);
      QCOMPARE(form->IdHTTPServer1.BoundPort(), port);
      QCOMPARE(MemoLines(*form), ExpectedInstructions(true, typed));
      form->Button2->click();
    } else if (outcome == QLatin1String("not an integer")) {
      QCOMPARE(errors.size(), std::size_t{1});
      QCOMPARE(ToCp1252(errors[0]), "'" + typed + "' n'est pas une valeur enti\xE8re correcte.");
      ExpectIdle(*form);
      QVERIFY(MemoLines(*form).empty());
      QCOMPARE(form->IdHTTPServer1.DefaultPort(), 7777);
    } else {
      QCOMPARE(errors.size(), std::size_t{1});
      QCOMPARE(errors[0],
               QStringLiteral("Could not bind socket. Address and port are already in use."));
      ExpectIdle(*form);
      QCOMPARE(MemoLines(*form), ExpectedInstructions(true, typed));
    }
  }

  void BusyPortFailsThenAFreeOneWorks() {
    auto form = MakeForm();
    std::vector<QString> errors;
    form->show_error = [&](const QString& text) { errors.push_back(text); };
    HeldPort busy(true);
    form->Edit1->setText(QString::number(busy.Port()));
    form->Button1->click();
    QCOMPARE(errors.size(), std::size_t{1});
    QCOMPARE(errors[0],
             QStringLiteral("Could not bind socket. Address and port are already in use."));
    ExpectIdle(*form);
    QCOMPARE(MemoLines(*form), ExpectedInstructions(true, std::to_string(busy.Port())));

    const std::uint16_t free_port = FreePort();
    form->Edit1->setText(QString::number(free_port));
    form->Button1->click();
    QCOMPARE(errors.size(), std::size_t{1});
    ExpectListening(*form);
    QCOMPARE(form->IdHTTPServer1.BoundPort(), free_port);
    QCOMPARE(MemoLines(*form).size(), std::size_t{2 * kInstructionLineCount});
    form->Button2->click();
  }

  void ErrorBoxIsModalWithTitleIconAndOneButton() {
    auto form = MakeForm();
    form->show();
    form->Edit1->setText(QStringLiteral("7777x"));
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      box->button(QMessageBox::Ok)->click();
    });
    form->Button1->click();  // returns once OK has been pressed
    QCOMPARE(title, QStringLiteral("VOKRA 2012"));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
    QCOMPARE(ToCp1252(text), std::string("'7777x' n'est pas une valeur enti\xE8re correcte."));
    ExpectIdle(*form);  // and the program carries on
    QVERIFY(MemoLines(*form).empty());
  }

  void StopWithAKeepAliveConnectionEndsItsLinesFirst() {
    auto form = MakeForm();
    form->show_error = [](const QString& text) { QFAIL(qPrintable(text)); };
    const std::uint16_t port = FreePort();
    form->Edit1->setText(QString::number(port));
    form->Button1->click();
    form->IdHTTPServer1.KeepAlive() = true;

    http::TestClient phone(port);
    phone.Send("GET / HTTP/1.1\r\nUser-Agent: Phone-1\r\nConnection: keep-alive\r\n\r\n");
    QVERIFY(!phone.ReadResponse().empty());
    // A second request goes out and Stop follows at once: whether or not the
    // listener read it in time, nothing may come after the stop line.
    phone.Send("GET / HTTP/1.1\r\nUser-Agent: Phone-2\r\nConnection: keep-alive\r\n\r\n");
    form->Button2->click();
    ExpectIdle(*form);
    QVERIFY(phone.ClosedByServer());

    std::vector<std::string> lines = MemoLines(*form);
    QCoreApplication::processEvents();
    QCOMPARE(MemoLines(*form), lines);
    QCOMPARE(lines.back(), std::string("VOKRA arr\xEAt\xE9."));
    QVERIFY(Contains(lines, "- UA:Phone-1"));
  }

  void LogLinesShowInOrderAsWhole_data() {
    QTest::addColumn<QStringList>("before");  // text the operator typed first
    QTest::addColumn<QByteArrayList>("appended");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty line stays") << QStringList{} << QByteArrayList{"", "a"}
                                      << QStringLiteral("\na");
    QTest::newRow("CR LF inside a line")
        << QStringList{} << QByteArrayList{"- Typed text: **x\r\ny**", "next"}
        << QStringLiteral("- Typed text: **x\ny**\nnext");
    QTest::newRow("after the operator's text")
        << QStringList{QStringLiteral("typed")} << QByteArrayList{"line"}
        << QStringLiteral("typed\nline");
    QTest::newRow("single-byte accents")
        << QStringList{} << QByteArrayList{"arr\xEAt\xE9 \x80"}
        << QString::fromUtf16(u"arr\u00EAt\u00E9 \u20AC");
  }
  void LogLinesShowInOrderAsWhole() {
    QFETCH(QStringList, before);
    QFETCH(QByteArrayList, appended);
    QFETCH(QString, shown);
    auto form = MakeForm();
    for (const QString& text : before) form->Memo1->insertPlainText(text);
    for (const QByteArray& line : appended) form->Log().Append(line.toStdString());
    QTRY_COMPARE(form->Memo1->toPlainText(), shown);
  }

  void LongLinesWrapAndTheNewestLineIsInView() {
    auto form = MakeForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    for (int i = 0; i < 500; ++i) form->Log().Append("line " + std::to_string(i));
    std::string wide;
    for (int i = 0; i < 60; ++i) wide += "word" + std::to_string(i) + ' ';
    form->Log().Append(wide);
    form->Log().Append("last");
    QTRY_COMPARE(form->Memo1->document()->blockCount(), 502);
    QCoreApplication::processEvents();

    QTextBlock wrapped = form->Memo1->document()->lastBlock().previous();
    QVERIFY(wrapped.layout()->lineCount() > 1);
    QTextCursor end(form->Memo1->document());
    end.movePosition(QTextCursor::End);
    QRect last = form->Memo1->cursorRect(end);
    QVERIFY(form->Memo1->viewport()->rect().contains(last));
  }

  void ClearDropsExactlyTheEarlierLines() {
    auto form = MakeForm();
    // Lines appended but not shown yet go too.
    form->Log().Append("shown");
    form->ShowAllPendingLines();
    form->Log().Append("waiting 1");
    form->Log().Append("waiting 2");
    form->Button3->click();
    form->Log().Append("after");
    QCOMPARE(MemoLines(*form), std::vector<std::string>{"after"});

    form->Button3->click();
    form->Button3->click();  // an empty log stays empty
    QVERIFY(MemoLines(*form).empty());
  }

  void ClearDuringTrafficKeepsAnUnbrokenTail() {
    auto form = MakeForm();
    form->show();
    std::atomic<int> appended{0};
    std::atomic<bool> stop{false};
    std::thread connection([&] {
      for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
        form->Log().Append(std::to_string(i));
        appended.store(i + 1, std::memory_order_release);
      }
    });
    // Clear while lines keep coming, from the window's thread, then let more come.
    while (appended.load(std::memory_order_acquire) < 20000) QCoreApplication::processEvents();
    form->Button3->click();
    const int at_clear = appended.load(std::memory_order_acquire);
    while (appended.load(std::memory_order_acquire) < at_clear + 20000) {
      QCoreApplication::processEvents();
    }
    stop = true;
    connection.join();

    std::vector<std::string> lines = MemoLines(*form);
    QVERIFY(!lines.empty());
    QVERIFY(std::stoi(lines.front()) > 0);
    // Nothing appended after the clear was lost. The line being appended while
    // the counter was read may have gone either way, hence the one line of slack.
    QVERIFY(std::stoi(lines.front()) <= at_clear + 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      QCOMPARE(std::stoi(lines[i]), std::stoi(lines[i - 1]) + 1);
    }
    QCOMPARE(lines.back(), std::to_string(appended.load() - 1));
  }

  void CloseStopsTheListenerWithoutAStopLine() {
    auto form = MakeForm();
    form->show_error = [](const QString& text) { QFAIL(qPrintable(text)); };
    form->show();
    const std::uint16_t port = FreePort();
    form->Edit1->setText(QString::number(port));
    form->Button1->click();
    form->IdHTTPServer1.KeepAlive() = true;
    http::TestClient phone(port);
    phone.Send("GET / HTTP/1.1\r\nUser-Agent: Phone\r\nConnection: keep-alive\r\n\r\n");
    QVERIFY(!phone.ReadResponse().empty());

    QVERIFY(form->close());
    QVERIFY(!form->IdHTTPServer1.Active());
    QVERIFY(phone.ClosedByServer());
    QVERIFY(!Contains(MemoLines(*form), "VOKRA arr\xEAt\xE9."));
    auto idle = MakeForm();
    idle->show();
    QVERIFY(idle->close());
    QVERIFY(!idle->IdHTTPServer1.Active());
  }
};

}  // namespace vokra::app

QTEST_MAIN(vokra::app::TForm1Test)
#include "tform1_test.moc"
