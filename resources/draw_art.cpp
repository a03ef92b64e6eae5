// Draws the window's pictures and the program icon, all of them our own art:
//   mic_idle.png       512 x 512, 24-bit: a grey studio microphone on white
//   mic_listening.png  512 x 512, 24-bit: the same microphone in blue
//   sky.png           1318 x 806, 24-bit: a light-blue sky with clouds
//   icon.png           128 x 128, 32-bit with alpha: a black hand-held microphone
//
// Run once after changing a drawing: draw_art <output folder>. The PNGs are
// kept beside this file and embedded in the program.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cstdio>

namespace {

struct MicColours {
  QColor light;   // highlight of the metal
  QColor base;    // body colour
  QColor dark;    // shadow side
  QColor grille;  // mesh lines
};

// Metal shading across a vertical body: dark edges, light streak left of centre.
QLinearGradient Metal(qreal left, qreal right, const MicColours& c) {
  QLinearGradient g(left, 0, right, 0);
  g.setColorAt(0.0, c.dark);
  g.setColorAt(0.28, c.light);
  g.setColorAt(0.55, c.base);
  g.setColorAt(1.0, c.dark.darker(120));
  return g;
}

// A studio microphone on a yoke and stand. The visible part of the picture in
// the window is columns 119 to 400 and rows 0 to 468, so it stands around
// column 260.
QImage StudioMicrophone(const MicColours& c) {
  QImage image(512, 512, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  const qreal cx = 260;
  // Soft floor shadow.
  QRadialGradient shadow(cx, 452, 110);
  shadow.setColorAt(0, QColor(0, 0, 0, 60));
  shadow.setColorAt(1, QColor(0, 0, 0, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(shadow);
  p.drawEllipse(QPointF(cx, 452), 120, 18);

  // Base and stem.
  p.setBrush(Metal(cx - 90, cx + 90, c));
  p.drawRoundedRect(QRectF(cx - 90, 428, 180, 24), 12, 12);
  p.setBrush(Metal(cx - 9, cx + 9, c));
  p.drawRect(QRectF(cx - 9, 330, 18, 104));

  // Yoke: a U that holds the capsule at its sides.
  QPainterPath yoke;
  yoke.moveTo(cx - 96, 170);
  yoke.lineTo(cx - 96, 260);
  yoke.cubicTo(cx - 96, 330, cx + 96, 330, cx + 96, 260);
  yoke.lineTo(cx + 96, 170);
  QPen yoke_pen(QBrush(Metal(cx - 104, cx + 104, c)), 14, Qt::SolidLine, Qt::RoundCap);
  p.setPen(yoke_pen);
  p.setBrush(Qt::NoBrush);
  p.drawPath(yoke);
  p.setPen(Qt::NoPen);
  p.setBrush(c.dark);
  p.drawEllipse(QPointF(cx - 96, 200), 11, 11);
  p.drawEllipse(QPointF(cx + 96, 200), 11, 11);

  // Capsule: a tall pill with a mesh grille over its upper part.
  const QRectF body(cx - 70, 40, 140, 260);
  QPainterPath capsule;
  capsule.addRoundedRect(body, 70, 70);
  p.setBrush(Metal(body.left(), body.right(), c));
  p.drawPath(capsule);

  p.save();
  p.setClipPath(capsule);
  const QRectF grille(body.left(), body.top(), body.width(), 150);
  QPen mesh(c.grille, 1.6);
  p.setPen(mesh);
  for (qreal x = grille.left() - grille.height(); x < grille.right(); x += 9) {
    p.drawLine(QPointF(x, grille.top()), QPointF(x + grille.height(), grille.bottom()));
    p.drawLine(QPointF(x + grille.height(), grille.top()), QPointF(x, grille.bottom()));
  }
  // Band between grille and body.
  p.setPen(Qt::NoPen);
  p.setBrush(Metal(body.left(), body.right(), MicColours{c.light.darker(110), c.dark, c.dark.darker(140), c.grille}));
  p.drawRect(QRectF(body.left(), grille.bottom(), body.width(), 16));
  // Lower body: a few vents.
  p.setBrush(c.dark.darker(130));
  for (int i = 0; i < 3; ++i) {
    p.drawRoundedRect(QRectF(cx - 30, grille.bottom() + 40 + i * 18, 60, 6), 3, 3);
  }
  // Glint.
  QLinearGradient glint(body.left(), 0, body.left() + 60, 0);
  glint.setColorAt(0, QColor(255, 255, 255, 0));
  glint.setColorAt(0.5, QColor(255, 255, 255, 110));
  glint.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(glint);
  p.drawRoundedRect(QRectF(body.left() + 14, body.top() + 24, 36, body.height() - 60), 18, 18);
  p.restore();

  p.setPen(QPen(c.dark.darker(150), 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(capsule);
  return image;
}

void Cloud(QPainter& p, qreal x, qreal y, qreal size, QRandomGenerator& random) {
  QPainterPath cloud;
  cloud.setFillRule(Qt::WindingFill);  // overlapping puffs fill, not cancel
  cloud.addRoundedRect(QRectF(x - size, y - size * 0.28, size * 2, size * 0.56), size * 0.28,
                       size * 0.28);
  int puffs = 4 + random.bounded(3);
  for (int i = 0; i < puffs; ++i) {
    qreal px = x - size * 0.7 + (size * 1.4) * i / (puffs - 1);
    qreal r = size * (0.30 + random.bounded(0.22));
    qreal lift = (i == 0 || i == puffs - 1) ? 0.05 : 0.25 + random.bounded(0.15);
    cloud.addEllipse(QPointF(px, y - size * lift), r, r * 0.85);
  }
  cloud = cloud.simplified();
  QLinearGradient shade(0, y - size * 0.8, 0, y + size * 0.3);
  shade.setColorAt(0, QColor(255, 255, 255));
  shade.setColorAt(0.7, QColor(246, 249, 253));
  shade.setColorAt(1, QColor(214, 226, 240));
  p.setPen(Qt::NoPen);
  p.setBrush(shade);
  p.drawPath(cloud);
}

QImage Sky() {
  QImage image(1318, 806, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 806);
  sky.setColorAt(0, QColor(150, 200, 240));
  sky.setColorAt(0.5, QColor(186, 222, 248));
  sky.setColorAt(1, QColor(222, 240, 252));
  p.fillRect(image.rect(), sky);

  QRandomGenerator random(2012);  // fixed seed: the same picture every run
  // The window shows the top 87 rows of the strip; clouds there first.
  const struct {
    qreal x, y, size;
  } near_top[] = {{90, 52, 70}, {330, 36, 50}, {560, 64, 85}, {790, 30, 45}, {1010, 58, 75},
                  {1230, 40, 60}};
  for (const auto& c : near_top) Cloud(p, c.x, c.y, c.size, random);
  for (int i = 0; i < 14; ++i) {
    Cloud(p, random.bounded(1318.0), 150 + random.bounded(620.0), 50 + random.bounded(90.0),
          random);
  }
  return image;
}

// A black hand-held microphone, ball head up and to the right.
QImage Icon() {
  QImage image(128, 128, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(64, 64);
  p.rotate(35);

  // Handle: a tapered shaft.
  QPainterPath handle;
  handle.moveTo(-11, -8);
  handle.lineTo(11, -8);
  handle.lineTo(6, 58);
  handle.quadTo(0, 62, -6, 58);
  handle.closeSubpath();
  QLinearGradient handle_shade(-11, 0, 11, 0);
  handle_shade.setColorAt(0, QColor(10, 10, 10));
  handle_shade.setColorAt(0.35, QColor(70, 70, 70));
  handle_shade.setColorAt(1, QColor(0, 0, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(handle_shade);
  p.drawPath(handle);
  p.setBrush(QColor(40, 40, 40));
  p.drawRoundedRect(QRectF(-13, -12, 26, 9), 3, 3);  // collar

  // Ball head with a grille.
  const QPointF centre(0, -32);
  const qreal radius = 24;
  QRadialGradient ball(centre + QPointF(-8, -8), radius * 1.3);
  ball.setColorAt(0, QColor(90, 90, 90));
  ball.setColorAt(0.6, QColor(25, 25, 25));
  ball.setColorAt(1, QColor(0, 0, 0));
  p.setBrush(ball);
  p.drawEllipse(centre, radius, radius);
  QPainterPath head;
  head.addEllipse(centre, radius - 1, radius - 1);
  p.setClipPath(head);
  p.setPen(QPen(QColor(120, 120, 120, 150), 1.2));
  for (qreal d = -radius; d <= radius; d += 5) {
    p.drawLine(centre + QPointF(d, -radius), centre + QPointF(d, radius));
    p.drawLine(centre + QPointF(-radius, d), centre + QPointF(radius, d));
  }
  return image;
}

bool Save(const QImage& image, const QString& path) {
  if (!image.save(path, "PNG", 9)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

  const MicColours silver{QColor(246, 246, 248), QColor(184, 186, 192), QColor(108, 110, 118),
                          QColor(92, 94, 102)};
  const MicColours blue{QColor(206, 228, 255), QColor(58, 128, 220), QColor(18, 52, 120),
                        QColor(16, 44, 104)};
  // The pictures are 24-bit; the icon keeps its alpha channel.
  bool ok = Save(StudioMicrophone(silver).convertToFormat(QImage::Format_RGB888),
                 folder + "/mic_idle.png") &&
            Save(StudioMicrophone(blue).convertToFormat(QImage::Format_RGB888),
                 folder + "/mic_listening.png") &&
            Save(Sky().convertToFormat(QImage::Format_RGB888), folder + "/sky.png") &&
            Save(Icon(), folder + "/icon.png");
  return ok ? 0 : 1;
}
