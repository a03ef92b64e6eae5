#include "app/tform1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/cp1252.h"
#include "app/error_box.h"
#include "core/errors.h"
#include "core/instructions.h"
#include "core/local_address.h"
#include "core/str_to_int.h"
#include "typing/platform.h"

namespace vokra::app {
namespace {

// The stored layout, at 120 pixels per inch.
constexpr int kClientWidth = 782;
constexpr int kClientHeight = 556;
constexpr int kFontHeight = 13;  // character height, internal leading not counted
constexpr int kOuterHeightFrench = 587;
constexpr int kOuterHeightEnglish = 539;
// Title bar and borders of the frame the layout was designed in; used until
// the window system tells the real frame.
constexpr int kDesignFrameHeight = kOuterHeightFrench - kClientHeight;

const QRect kLabel1(674, 480, 32, 16);
const QRect kImage1(-119, 0, 425, 513);
const QRect kImage2(-119, 0, 425, 513);
const QRect kImage3(0, 469, 865, 404);
const QRect kButton1(281, 9, 501, 25);
const QRect kButton2(281, 478, 108, 25);
const QRect kMemo1(281, 40, 501, 431);
const QRect kButton3(395, 478, 94, 25);
const QRect kEdit1(712, 477, 69, 24);
const QRect kButton4(281, 528, 501, 25);

// The window's caption; it begins with the product name and release month.
constexpr char kCaption[] = "VOKRA, oct. 2012 - votre t\xE9l\xE9phone devient le clavier du PC";

// One slice of the log shown at a time: the window repaints and takes input
// between slices, however fast lines arrive.
constexpr int kSliceMilliseconds = 8;
constexpr int kLinesPerInsert = 256;

QLabel* MakePicture(QWidget* parent, const char* resource) {
  auto* picture = new QLabel(parent);
  QPixmap pixmap(QString::fromLatin1(resource));
  // One picture pixel on one screen pixel: the natural size, whatever the
  // window system's own scaling.
  pixmap.setDevicePixelRatio(parent->devicePixelRatioF());
  picture->setPixmap(pixmap);
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  picture->setScaledContents(false);
  return picture;
}

// Line breaks of a log line as the view shows them: CR LF, a lone CR or a
// lone LF each make one break.
QString DisplayText(const std::string& line) {
  QString text = FromCp1252(line);
  if (text.contains(QLatin1Char('\r'))) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  }
  return text;
}

}  // namespace

int ScaleToScreen(int design_value, int ppi) {
  if (ppi == kDesignPixelsPerInch) return design_value;
  return static_cast<int>(
      std::lround(static_cast<double>(design_value) * ppi / kDesignPixelsPerInch));
}

QRect ScaleToScreen(const QRect& design_rect, int ppi) {
  int left = ScaleToScreen(design_rect.left(), ppi);
  int top = ScaleToScreen(design_rect.top(), ppi);
  int right = ScaleToScreen(design_rect.left() + design_rect.width(), ppi);
  int bottom = ScaleToScreen(design_rect.top() + design_rect.height(), ppi);
  return QRect(left, top, right - left, bottom - top);
}

QStringList FormFontFamilies() {
  static const bool tahoma_ready = [] {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"))) return true;
    // The free Tahoma shipped with the Windows compatibility fonts.
    const char* const files[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                 "/usr/share/fonts/truetype/wine/tahoma.ttf"};
    for (const char* file : files) {
      if (QFile::exists(QString::fromLatin1(file)) &&
          QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0) {
        return true;
      }
    }
    return false;
  }();
  (void)tahoma_ready;
  return {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
          QStringLiteral("DejaVu Sans")};
}

TForm1::TForm1(const TForm1Setup& setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ppi_(setup.ppi > 0 ? setup.ppi
                         : static_cast<int>(std::lround(
                               (screen() ? screen() : QGuiApplication::primaryScreen())
                                   ->logicalDotsPerInchY()))),
      french_mode_at_create_(setup.french_mode),
      IdHTTPServer1(
          [this](http::HttpRequest& request, http::HttpResponse& response) {
            http::IdHTTPServer1CommandGet(context_, request, response);
          },
          log_) {
  show_error = [this](const QString& text) { ShowErrorBox(this, text); };

  if (setup.system_typing) {
    try {
      typer_ = typing::CreateSystemTypingPlatform();
    } catch (const std::exception&) {
      typer_.reset();  // no desktop to type on: texts are logged, not typed
    }
  }
  context_.log = &log_;
  context_.keep_alive = &IdHTTPServer1.KeepAlive();
  context_.program_folder = std::filesystem::path(
      QFile::encodeName(QCoreApplication::applicationDirPath() + QLatin1Char('/')).toStdString());
  context_.typer = typer_.get();

  // Runs on whichever thread appends; it only posts.
  log_.SetWakeup([this] {
    QMetaObject::invokeMethod(this, &TForm1::OnLinesWaiting, Qt::QueuedConnection);
  });

  BuildControls();
  FormCreate();
  CentreOnScreen();
}

TForm1::~TForm1() {
  IdHTTPServer1.SetActive(false);
  log_.SetWakeup({});
}

void TForm1::BuildControls() {
  setWindowTitle(FromCp1252(kCaption));
  setWindowIcon(QIcon(QStringLiteral(":/vokra/icon.png")));

  QFont font;
  font.setFamilies(FormFontFamilies());
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(ScaleToScreen(kFontHeight, ppi_));
  setFont(font);

  QPalette form_palette = palette();
  form_palette.setColor(QPalette::Window, form_palette.color(QPalette::Light));  // button highlight
  setPalette(form_palette);
  setAutoFillBackground(true);

  // Creation order is stacking order: pictures first, the sky strip over the
  // microphones, then the label, then the controls that take input.
  Image1 = MakePicture(this, ":/vokra/mic_idle.png");
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(ScaleToScreen(kImage1, ppi_));
  Image2 = MakePicture(this, ":/vokra/mic_listening.png");
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(ScaleToScreen(kImage2, ppi_));
  Image2->hide();
  Image3 = MakePicture(this, ":/vokra/sky.png");
  Image3->setObjectName(QStringLiteral("Image3"));
  Image3->setGeometry(ScaleToScreen(kImage3, ppi_));

  // Above the sky strip, so the port field keeps its caption; transparent as
  // with the system's visual themes on.
  Label1 = new QLabel(QStringLiteral("Port :"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(ScaleToScreen(kLabel1, ppi_));
  QPalette label_palette = Label1->palette();
  label_palette.setColor(QPalette::WindowText, Qt::black);
  Label1->setPalette(label_palette);

  Button1 = new QPushButton(QStringLiteral("Start Text Listener"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(ScaleToScreen(kButton1, ppi_));

  Button2 = new QPushButton(QStringLiteral("Stop"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(ScaleToScreen(kButton2, ppi_));
  Button2->setEnabled(false);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(ScaleToScreen(kMemo1, ppi_));
  QPalette memo_palette = Memo1->palette();
  memo_palette.setColor(QPalette::Base, Qt::black);
  memo_palette.setColor(QPalette::Text, Qt::white);
  Memo1->setPalette(memo_palette);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The log grows without limit; an undo history of every line would double it.
  Memo1->setUndoRedoEnabled(false);

  Button3 = new QPushButton(QStringLiteral("Clear log"), this);
  Button3->setObjectName(QStringLiteral("Button3"));
  Button3->setGeometry(ScaleToScreen(kButton3, ppi_));

  Edit1 = new QLineEdit(QStringLiteral("7777"), this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(ScaleToScreen(kEdit1, ppi_));

  Button4 = new QPushButton(FromCp1252("Comment utiliser VOKRA (vid\xE9o youtube)?"), this);
  Button4->setObjectName(QStringLiteral("Button4"));
  Button4->setGeometry(ScaleToScreen(kButton4, ppi_));

  for (QPushButton* button : {Button1, Button2, Button3, Button4}) button->setAutoDefault(false);
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Memo1);
  setTabOrder(Memo1, Button3);
  setTabOrder(Button3, Edit1);
  setTabOrder(Edit1, Button4);

  connect(Button1, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button1Click); });
  connect(Button2, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button2Click); });
  connect(Button3, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button3Click); });
  connect(Button4, &QPushButton::clicked, this, [this] { Guarded(&TForm1::Button4Click); });

  setFixedSize(ScaleToScreen(kClientWidth, ppi_), ScaleToScreen(kClientHeight, ppi_));
}

void TForm1::FormCreate() {
  french_mode_ = french_mode_at_create_;
  if (french_mode_) {
    outer_height_ = ScaleToScreen(kOuterHeightFrench, ppi_);
    Button1->setText(QStringLiteral("Start Text Listener (Activer VOKRA)"));
  } else {
    outer_height_ = ScaleToScreen(kOuterHeightEnglish, ppi_);
  }
  FitOuterHeight();
}

int ClientHeightFor(int outer_height, int frame_height, bool french_mode, int ppi) {
  if (frame_height <= 0) frame_height = ScaleToScreen(kDesignFrameHeight, ppi);
  int client = outer_height - frame_height;
  // A title bar taller than the one the layout was drawn with would cut the
  // help-video button off the bottom of the French window.
  if (french_mode) client = std::max(client, ScaleToScreen(kClientHeight, ppi));
  return client;
}

void TForm1::FitOuterHeight() {
  // Zero until the window system has framed the window.
  int frame = frameGeometry().height() - geometry().height();
  if (frame == frame_height_used_) return;
  frame_height_used_ = frame;
  setFixedSize(ScaleToScreen(kClientWidth, ppi_),
               ClientHeightFor(outer_height_, frame, french_mode_, ppi_));
}

void TForm1::CentreOnScreen() {
  QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
  if (where == nullptr) return;
  QRect desktop = where->availableGeometry();
  move(desktop.x() + (desktop.width() - width()) / 2,
       desktop.y() + (desktop.height() - outer_height_) / 2);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitOuterHeight();
}

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FitOuterHeight();  // the window manager has framed the window by now
}

void TForm1::closeEvent(QCloseEvent* event) {
  Guarded(&TForm1::FormClose);
  QWidget::closeEvent(event);
}

void TForm1::FormClose() {
  IdHTTPServer1.SetActive(false);
  terminating_.Set();
}

void TForm1::Button1Click() {
  std::int32_t port = StrToInt(ToCp1252(Edit1->text()));
  IdHTTPServer1.SetDefaultPort(port);
  for (int number = 1; number <= kInstructionLineCount; ++number) {
    std::string address;
    std::string port_text;
    if (InstructionLineShowsAddress(number)) {
      address = GetLocalAddress();
      port_text = ToCp1252(Edit1->text());
    }
    log_.Append(InstructionLine(number, french_mode_, address, port_text));
  }
  // Port 0 would bind a port of the system's choosing, which the lines above
  // cannot show and no phone can guess: refused like any port a phone cannot
  // open.
  if (port == 0) {
    throw EIdCouldNotBindSocket("Could not bind socket. Address and port are already in use.");
  }
  IdHTTPServer1.SetActive(true);
  Image1->hide();
  Image2->show();
  Button1->setEnabled(false);
  Button2->setEnabled(true);
}

void TForm1::Button2Click() {
  IdHTTPServer1.SetActive(false);  // returns when every connection thread has ended
  Image1->show();
  Image2->hide();
  // Through the log like every other line, so it comes after whatever the
  // connection threads appended before they ended.
  log_.Append(std::string(StopLine(french_mode_)));
  Button1->setEnabled(true);
  Button2->setEnabled(false);
}

void TForm1::Button3Click() {
  log_.Clear();  // lines appended from here on stay
  unshown_.clear();
  Memo1->clear();
  memo_has_lines_ = false;
}

void TForm1::Button4Click() { OpenUrlAndWait(kHelpVideoUrl, terminating_, url_launcher); }

void TForm1::Guarded(void (TForm1::*handler)()) {
  try {
    (this->*handler)();
  } catch (const std::exception& failure) {
    ShowError(failure);
  }
}

void TForm1::ShowError(const std::exception& failure) {
  const auto* ours = dynamic_cast<const vokra::Exception*>(&failure);
  std::string message = ours ? ours->Message() : std::string(failure.what());
  show_error(FromCp1252(ErrorBoxText(message)));
}

void TForm1::OnLinesWaiting() {
  if (slice_queued_) return;  // the queued slice takes these lines too
  ShowLines(kSliceMilliseconds);
}

void TForm1::ShowLineSlice() {
  slice_queued_ = false;
  ShowLines(kSliceMilliseconds);
}

void TForm1::ShowAllPendingLines() { ShowLines(-1); }

void TForm1::ShowLines(int budget_milliseconds) {
  for (std::string& line : log_.Drain()) unshown_.push_back(std::move(line));
  if (unshown_.empty()) return;

  QElapsedTimer elapsed;
  elapsed.start();
  QTextCursor end(Memo1->document());
  end.movePosition(QTextCursor::End);
  bool line_break = memo_has_lines_ || !Memo1->document()->isEmpty();
  end.beginEditBlock();
  do {
    QString text;
    for (int i = 0; i < kLinesPerInsert && !unshown_.empty(); ++i) {
      if (line_break) text += QLatin1Char('\n');
      line_break = true;
      text += DisplayText(unshown_.front());
      unshown_.pop_front();
    }
    end.insertText(text);
    memo_has_lines_ = true;
  } while (!unshown_.empty() &&
           (budget_milliseconds < 0 || elapsed.elapsed() < budget_milliseconds));
  end.endEditBlock();

  QScrollBar* bar = Memo1->verticalScrollBar();
  bar->setValue(bar->maximum());

  if (!unshown_.empty() && !slice_queued_) {
    slice_queued_ = true;
    QMetaObject::invokeMethod(this, &TForm1::ShowLineSlice, Qt::QueuedConnection);
  }
}

}  // namespace vokra::app
